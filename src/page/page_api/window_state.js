// The window-state service's interface on the page bridge (read-only, like every member).
if (window.pageBridge) {
  const call = (command) => (args) => window.pageBridge.invoke('plugin:window-state|' + command, args || {});
  Object.defineProperty(window.pageBridge, 'windowState', { value: Object.freeze({ saveWindowState: call('save_window_state'), restoreState: call('restore_state'), }) });
}
