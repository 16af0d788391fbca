// Adds the shell service's interface to the page bridge.
(function () {
  'use strict';
  const bridge = window.pageBridge;
  if (!bridge) return;
  const call = (command, args) => bridge.invoke('plugin:shell|' + command, args || {});
  Object.defineProperty(bridge, 'shell', {
    value: Object.freeze({
      open: (path) => call('open', { path }),
    }),
    writable: false,
    configurable: false,
  });
})();
