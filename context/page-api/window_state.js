// Adds the window-state service's interface to the page bridge.
(function () {
  'use strict';
  const bridge = window.pageBridge;
  if (!bridge) return;
  const call = (command, args) => bridge.invoke('plugin:window-state|' + command, args || {});
  Object.defineProperty(bridge, 'windowState', {
    value: Object.freeze({
      saveWindowState: (args) => call('save_window_state', args),
      restoreState: (args) => call('restore_state', args),
      filename: (args) => call('filename', args),
    }),
    writable: false,
    configurable: false,
  });
})();
