// Lets the native window follow the site's own explicit theme: a "dark" or "light" class or
// data-theme on the root element or the body, or the root element's inline color-scheme.
(function () {
  'use strict';
  const FIRST_DETECTION_MS = 500;
  const SETTLE_MS = 200;

  function marksItself(mode) {
    const root = document.documentElement;
    const body = document.body;
    return Boolean(
      (root && root.classList.contains(mode)) ||
        (body && body.classList.contains(mode)) ||
        (root && root.getAttribute('data-theme') === mode) ||
        (body && body.getAttribute('data-theme') === mode) ||
        (root && root.style && root.style.getPropertyValue('color-scheme') === mode)
    );
  }

  // Sends the mode every time it finds one: the native side may have been changed meanwhile.
  function updateTheme() {
    const mode = marksItself('dark') ? 'dark' : marksItself('light') ? 'light' : null;
    if (!mode) return;
    const bridge = window.pageBridge;
    if (bridge && typeof bridge.invoke === 'function') bridge.invoke('update_theme_mode', { mode });
  }

  document.addEventListener('DOMContentLoaded', () => {
    setTimeout(updateTheme, FIRST_DETECTION_MS);

    if (typeof window.MutationObserver === 'function') {
      let settleTimer = null;
      const observer = new MutationObserver(() => {
        clearTimeout(settleTimer);
        settleTimer = setTimeout(updateTheme, SETTLE_MS);
      });
      const watched = { attributes: true, attributeFilter: ['class', 'data-theme', 'style'] };
      if (document.documentElement) observer.observe(document.documentElement, watched);
      if (document.body) observer.observe(document.body, watched);
    }

    const scheme = typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-color-scheme: dark)') : null;
    if (scheme && typeof scheme.addEventListener === 'function') scheme.addEventListener('change', updateTheme);
    else if (scheme && typeof scheme.addListener === 'function') scheme.addListener(updateTheme);
  });
})();
