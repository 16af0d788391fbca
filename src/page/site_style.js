// Style sheets for every page once it is parsed: the shared content rules, and for a window without
// a title bar the header room of known web apps (Mac) or the drag strip alone (elsewhere).
// A function of the three style sheet texts: the native side appends the call with them.
(function (contentCSS, topPaddingCSS, dragStripCSS) {
  'use strict';

  // Under a policy that refuses inline styles the element gets no sheet; a constructed sheet is not refused.
  function adoptIfRefused(style) {
    if (style.sheet || !('adoptedStyleSheets' in document)) return;
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(style.textContent);
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  }

  function addStyleSheet(text) {
    const style = document.createElement('style');
    style.textContent = text;
    (document.head || document.documentElement).appendChild(style);
    adoptIfRefused(style);
  }

  // Taken now from the main events script, which ran before this one and before the page's scripts.
  const hasImmersiveHeader = window.hasImmersiveHeader;
  const config = window.quabConfig;

  window.addEventListener('DOMContentLoaded', () => {
    addStyleSheet(contentCSS);
    const isMac = /mac/i.test(navigator.userAgent || '');
    const immersive = typeof hasImmersiveHeader === 'function' && hasImmersiveHeader(config);
    if (immersive) addStyleSheet(isMac ? topPaddingCSS : dragStripCSS);
  });
})
