// The shell service's interface on the page bridge: open an address with the default handler.
if (window.pageBridge) {
  const open = (path) => window.pageBridge.invoke('plugin:shell|open', { path });
  Object.defineProperty(window.pageBridge, 'shell', { value: Object.freeze({ open }) });
}
