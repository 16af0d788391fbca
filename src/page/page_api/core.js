// The page bridge: pageBridge.invoke(name, args) sends one call to the native side and
// returns a promise that settles with its result or its error text. Bound to this
// webview's token and label by the native side, which appends the call of this function.
(function (token, label) {
  'use strict';
  if (window.pageBridge) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quab;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  // A call posted as JSON text is answered with its result, or rejected with the failure text as
  // the error's message. What JSON cannot write (a cycle, a BigInt) goes as an object, answered {ok, value}.
  const failed = (error) => Promise.reject(error && typeof error.message === 'string' ? error.message : String(error));
  const settled = (reply) => reply && reply.ok ? reply.value : Promise.reject(reply ? reply.value : 'no reply');

  function invoke(name, args) {
    const message = { t: token, n: String(name), a: args === undefined ? {} : args, h: location.href };
    let text;
    try {
      text = stringify(message);
    } catch (_) {
      text = undefined;
    }
    try {
      return text === undefined ? Promise.resolve(post(message)).then(settled) : post(text).catch(failed);
    } catch (error) {
      return Promise.reject(String(error));
    }
  }

  function windowHandle(windowLabel) {
    const call = (command, extra) =>
      invoke('plugin:window|' + command, Object.assign({ label: windowLabel }, extra));
    return Object.freeze({
      label: windowLabel,
      isFullscreen: () => call('is_fullscreen'),
      setFullscreen: (value) => call('set_fullscreen', { value: Boolean(value) }),
      startDragging: () => call('start_dragging'),
      isMaximized: () => call('is_maximized'),
      minimize: () => call('minimize'),
      maximize: () => call('maximize'),
      toggleMaximize: () => call('toggle_maximize'),
      close: () => call('close'),
      setResizable: (value) => call('set_resizable', { value: Boolean(value) }),
      theme: () => call('theme'),
    });
  }

  const path = Object.freeze({
    basename: (p, ext) => invoke('plugin:path|basename', { path: p, ext }),
    dirname: (p) => invoke('plugin:path|dirname', { path: p }),
    extname: (p) => invoke('plugin:path|extname', { path: p }),
    isAbsolute: (p) => invoke('plugin:path|is_absolute', { path: p }),
    join: (...paths) => invoke('plugin:path|join', { paths }),
    normalize: (p) => invoke('plugin:path|normalize', { path: p }),
    resolve: (...paths) => invoke('plugin:path|resolve', { paths }),
    resolveDirectory: (directory, p) => invoke('plugin:path|resolve_directory', { directory, path: p }),
  });

  const bridge = {
    invoke,
    currentWindow: () => windowHandle(label),
    path,
    webview: Object.freeze({
      toggleDevtools: () => invoke('plugin:webview|internal_toggle_devtools', {}),
    }),
  };
  // Services add their members later, each read-only; nothing can replace the global itself.
  Object.defineProperty(window, 'pageBridge', { value: bridge, writable: false, configurable: false, enumerable: false });
})
