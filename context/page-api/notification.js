// Adds the notification service's interface to the page bridge.
(function () {
  'use strict';
  const bridge = window.pageBridge;
  if (!bridge) return;
  const call = (command, args) => bridge.invoke('plugin:notification|' + command, args || {});
  Object.defineProperty(bridge, 'notification', {
    value: Object.freeze({
      notify: (args) => call('notify', args),
      isPermissionGranted: (args) => call('is_permission_granted', args),
      requestPermission: (args) => call('request_permission', args),
      permissionState: (args) => call('permission_state', args),
    }),
    writable: false,
    configurable: false,
  });
})();
