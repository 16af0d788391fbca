// The http service's interface on the page bridge (read-only, like every member).
if (window.pageBridge) {
  const call = (command) => (args) => window.pageBridge.invoke('plugin:http|' + command, args || {});
  Object.defineProperty(window.pageBridge, 'http', { value: Object.freeze({ fetch: call('fetch'), fetchSend: call('fetch_send'), fetchReadBody: call('fetch_read_body'), }) });
}
