// Adds the global-shortcut service's interface to the page bridge.
(function () {
  'use strict';
  const bridge = window.pageBridge;
  if (!bridge) return;
  const call = (command, args) => bridge.invoke('plugin:global-shortcut|' + command, args || {});
  Object.defineProperty(bridge, 'globalShortcut', {
    value: Object.freeze({
      register: (args) => call('register', args),
      unregister: (args) => call('unregister', args),
      unregisterAll: (args) => call('unregister_all', args),
      isRegistered: (args) => call('is_registered', args),
    }),
    writable: false,
    configurable: false,
  });
})();
