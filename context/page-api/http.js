// Adds the http service's interface to the page bridge.
(function () {
  'use strict';
  const bridge = window.pageBridge;
  if (!bridge) return;
  const call = (command, args) => bridge.invoke('plugin:http|' + command, args || {});
  Object.defineProperty(bridge, 'http', {
    value: Object.freeze({
      fetch: (args) => call('fetch', args),
      fetchCancel: (args) => call('fetch_cancel', args),
      fetchSend: (args) => call('fetch_send', args),
      fetchReadBody: (args) => call('fetch_read_body', args),
    }),
    writable: false,
    configurable: false,
  });
})();
