// The global-shortcut service's interface on the page bridge (read-only, like every member).
if (window.pageBridge) {
  const call = (command) => (args) => window.pageBridge.invoke('plugin:global-shortcut|' + command, args || {});
  Object.defineProperty(window.pageBridge, 'globalShortcut', { value: Object.freeze({ register: call('register'), unregister: call('unregister'), isRegistered: call('is_registered'), }) });
}
