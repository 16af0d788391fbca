// The notification service's interface on the page bridge (read-only, like every member).
if (window.pageBridge) {
  const call = (command) => (args) => window.pageBridge.invoke('plugin:notification|' + command, args || {});
  Object.defineProperty(window.pageBridge, 'notification', { value: Object.freeze({ notify: call('notify'), isPermissionGranted: call('is_permission_granted'), requestPermission: call('request_permission'), }) });
}
