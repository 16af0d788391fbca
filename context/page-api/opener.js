// Adds the opener service's interface to the page bridge.
(function () {
  'use strict';
  const bridge = window.pageBridge;
  if (!bridge) return;
  const call = (command, args) => bridge.invoke('plugin:opener|' + command, args || {});
  Object.defineProperty(bridge, 'opener', {
    value: Object.freeze({
      openUrl: (args) => call('open_url', args),
      openPath: (args) => call('open_path', args),
      revealItemInDir: (args) => call('reveal_item_in_dir', args),
    }),
    writable: false,
    configurable: false,
  });
})();
