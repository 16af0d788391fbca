// The opener service's interface on the page bridge (read-only, like every member).
if (window.pageBridge) {
  const call = (command) => (args) => window.pageBridge.invoke('plugin:opener|' + command, args || {});
  Object.defineProperty(window.pageBridge, 'opener', { value: Object.freeze({ openUrl: call('open_url'), openPath: call('open_path'), }) });
}
