// The page's fullscreen calls, standard and WebKit-prefixed, drive the native window instead:
// the requested element (or the video it holds) fills the viewport and the window goes fullscreen.
(function () {
  'use strict';
  if (window.__QUAB_FULLSCREEN_POLYFILL__) return;
  window.__QUAB_FULLSCREEN_POLYFILL__ = true;

  const STYLE_ID = 'quab-fullscreen-style';
  const ACTIVE_CLASS = 'quab-fullscreen-active';
  const ELEMENT_CLASS = 'quab-fullscreen-element';
  const SAVED_PROPERTIES = ['position', 'top', 'left', 'width', 'height', 'max-width', 'max-height', 'margin',
    'padding', 'z-index', 'background', 'object-fit'];
  const SETUP_RETRY_MS = 100;
  const MONITOR_MS = 500;
  const STYLE_TEXT = `
body.${ACTIVE_CLASS} { overflow: hidden !important; }
.${ELEMENT_CLASS} {
  position: fixed !important; top: 0 !important; left: 0 !important; width: 100vw !important;
  height: 100vh !important; max-width: 100vw !important; max-height: 100vh !important; margin: 0 !important;
  padding: 0 !important; z-index: 2147483647 !important; background: #000 !important; object-fit: contain !important;
}
.${ELEMENT_CLASS} video { width: 100% !important; height: 100% !important; object-fit: contain !important; }
`;

  let appWindow = null;
  let requestedElement = null;
  let styledElement = null;
  let savedStyle = [];
  let formerPlace = null; // { parent, nextSibling } when the styled element was moved into the body
  let monitorTimer = null;

  // Taken at first use, so that a page script may still stand in for the native window until then.
  function nativeWindow() {
    if (!appWindow) appWindow = window.pageBridge.currentWindow();
    return appWindow;
  }

  function findMediaElement() {
    const videos = document.querySelectorAll('video');
    if (videos.length === 0) return null;
    let choice = videos[0];
    let recordedArea = 0;
    for (const video of videos) {
      const box = video.getBoundingClientRect();
      const area = box.width * box.height;
      if (area > recordedArea || !video.paused) {
        choice = video;
        recordedArea = area;
      }
    }
    return choice;
  }

  function dispatchChange(element) {
    for (const type of ['fullscreenchange', 'webkitfullscreenchange']) {
      document.dispatchEvent(new Event(type, { bubbles: true }));
      if (element) element.dispatchEvent(new Event(type, { bubbles: true }));
    }
  }

  function startMonitor() {
    if (monitorTimer !== null) return;
    monitorTimer = setInterval(() => {
      nativeWindow().isFullscreen().then(
        (fullscreen) => {
          if (requestedElement && !fullscreen) exitFullscreen().catch(() => {});
        },
        () => {}
      );
    }, MONITOR_MS);
  }

  function stopMonitor() {
    if (monitorTimer === null) return;
    clearInterval(monitorTimer);
    monitorTimer = null;
  }

  // Puts the styled element back where and as it was; the page side of leaving fullscreen.
  function restoreStyledElement() {
    const element = styledElement;
    if (!element) return;
    element.classList.remove(ELEMENT_CLASS);
    if (document.body) document.body.classList.remove(ACTIVE_CLASS);
    for (const [property, value, priority] of savedStyle) {
      // Shorthands read back empty when only some longhands are set; rewriting them would lose those.
      if (element.style.getPropertyValue(property) === value) continue;
      if (value) element.style.setProperty(property, value, priority);
      else element.style.removeProperty(property);
    }
    if (formerPlace) {
      const { parent, nextSibling } = formerPlace;
      if (nextSibling && nextSibling.parentNode === parent) parent.insertBefore(element, nextSibling);
      else if (parent.isConnected) parent.appendChild(element);
    }
    styledElement = null;
    savedStyle = [];
    formerPlace = null;
  }

  function enterFullscreen(element) {
    // A second request replaces the first: its element goes back to its place first.
    restoreStyledElement();
    requestedElement = element;
    const root = document.documentElement;
    const body = document.body;
    const wholePage = element === root || element === body;
    const target = wholePage ? findMediaElement() || element : element;
    styledElement = target;
    savedStyle = SAVED_PROPERTIES.map((property) => [
      property,
      target.style.getPropertyValue(property),
      target.style.getPropertyPriority(property),
    ]);
    if (target !== root && target !== body && body && target.parentNode && target.parentNode !== body) {
      formerPlace = { parent: target.parentNode, nextSibling: target.nextSibling };
    }
    target.classList.add(ELEMENT_CLASS);
    if (body) body.classList.add(ACTIVE_CLASS);
    if (formerPlace) body.appendChild(target);
    // Refused outside the main window or on ungranted origins: the element stays enlarged in the page.
    nativeWindow().setFullscreen(true).then(() => {
      startMonitor();
      dispatchChange(element);
    });
    return Promise.resolve();
  }

  function exitFullscreen() {
    if (!requestedElement) return Promise.resolve();
    const element = requestedElement;
    stopMonitor();
    restoreStyledElement();
    requestedElement = null;
    return nativeWindow().setFullscreen(false).then(() => dispatchChange(element));
  }

  function install() {
    const getters = {
      fullscreenEnabled: () => true,
      webkitFullscreenEnabled: () => true,
      fullscreenElement: () => requestedElement || null,
      webkitFullscreenElement: () => requestedElement || null,
      webkitCurrentFullScreenElement: () => requestedElement || null,
    };
    for (const [name, get] of Object.entries(getters)) {
      Object.defineProperty(document, name, { configurable: true, get });
    }
    const request = function () {
      return enterFullscreen(this);
    };
    for (const name of ['requestFullscreen', 'webkitRequestFullscreen', 'webkitRequestFullScreen']) {
      Object.defineProperty(Element.prototype, name, { configurable: true, writable: true, value: request });
    }
    const exit = () => exitFullscreen();
    for (const name of ['exitFullscreen', 'webkitExitFullscreen', 'webkitCancelFullScreen']) {
      Object.defineProperty(document, name, { configurable: true, writable: true, value: exit });
    }
    document.addEventListener(
      'keydown',
      (event) => {
        if (event.key === 'Escape' && requestedElement) exitFullscreen().catch(() => {});
      },
      true
    );
  }

  // Under a policy that refuses inline styles the element gets no sheet; a constructed sheet is not refused.
  function adoptIfRefused(style) {
    if (style.sheet || !('adoptedStyleSheets' in document)) return;
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(style.textContent);
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  }

  function addStyle() {
    if (!document.head || document.getElementById(STYLE_ID)) return;
    const style = document.createElement('style');
    style.id = STYLE_ID;
    style.textContent = STYLE_TEXT;
    document.head.appendChild(style);
    adoptIfRefused(style);
  }

  // The interfaces are replaced at once, before the page's own scripts look for them; the style waits
  // until the document is parsed, so that nothing restyles the page while its parse is under way.
  function setUp() {
    if (!window.pageBridge) {
      setTimeout(setUp, SETUP_RETRY_MS);
      return;
    }
    install();
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', addStyle);
    else addStyle();
  }

  setUp();
})();
