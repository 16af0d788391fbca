// The shell service's link handling: a click on an http(s), mailto or tel link that targets a new
// browsing context ("_blank") opens it with the default handler. Bubbling phase on the body, so it
// sees only the clicks that the page's own listeners let through.
(function () {
  'use strict';
  if (window.__QUAB_SHELL_LINKS__) return;
  Object.defineProperty(window, '__QUAB_SHELL_LINKS__', { value: true });

  function onClick(event) {
    const target = event.target;
    const link = target && typeof target.closest === 'function' ? target.closest('a') : null;
    const href = link && typeof link.href === 'string' ? link.href : '';
    if (!/^(https?:\/\/|mailto:|tel:)/.test(href) || link.target !== '_blank') return;
    // Whether or not an earlier listener cancelled it: the address belongs to the default handler.
    event.preventDefault();
    const bridge = window.pageBridge;
    if (bridge) Promise.resolve(bridge.invoke('plugin:shell|open', { path: href })).catch(() => {});
  }

  function attach() {
    if (document.body) document.body.addEventListener('click', onClick);
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', attach);
  else attach();
})();
