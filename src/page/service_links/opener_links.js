// The URL opener's link handling: a main-button click on an http(s), mailto or tel link that targets
// "_blank", or is made with Ctrl or Shift, goes to the opener's open command. Bubbling phase on the
// window, after every other listener; clicks cancelled before are left alone.
(function () {
  'use strict';
  if (window.__QUAB_OPENER_LINKS__) return;
  Object.defineProperty(window, '__QUAB_OPENER_LINKS__', { value: true });

  const protocols = ['http:', 'https:', 'mailto:', 'tel:'];

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    const link = path.find((node) => node instanceof HTMLAnchorElement);
    if (!link || !link.href) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    if (!protocols.includes(link.protocol)) return;
    event.preventDefault();
    const bridge = window.pageBridge;
    if (bridge) Promise.resolve(bridge.invoke('plugin:opener|open_url', { url: link.href })).catch(() => {});
  });
})();
