// Main events script: keyboard shortcuts, zoom, F11, the drag strip and the platform tests.
/* global pageConfig */
/* exported addProcessKeyFilter, isNonMacDesktop, setDefaultZoom, setUpDragStrip, setUpShortcutKeys */

const shortcuts = {
  '[': () => window.history.back(),
  ']': () => window.history.forward(),
  '-': () => zoomOut(),
  '=': () => zoomIn(),
  '+': () => zoomIn(),
  0: () => setZoom('100%'),
  r: () => window.location.reload(),
  ArrowUp: () => window.scrollTo(0, 0),
  ArrowDown: () => window.scrollTo(0, document.body.scrollHeight),
};

function normalizeZoomPercent(zoom) {
  const percent = parseFloat(zoom);
  return Number.isFinite(percent) ? percent : 100;
}

// No bounds here: the native side limits the factor, the shortcuts limit the steps.
function setZoom(zoom) {
  const percent = normalizeZoomPercent(zoom);
  const bridge = window.pageBridge;
  if (bridge && typeof bridge.invoke === 'function') {
    Promise.resolve(bridge.invoke('set_zoom', { percent })).catch(() => {});
  }
  window.localStorage.setItem('htmlZoom', `${percent}%`);
}

function zoomIn() {
  const current = normalizeZoomPercent(window.localStorage.getItem('htmlZoom') || '100%');
  setZoom(`${Math.min(current + 10, 200)}%`);
}

function zoomOut() {
  const current = normalizeZoomPercent(window.localStorage.getItem('htmlZoom') || '100%');
  setZoom(`${Math.max(current - 10, 30)}%`);
}

// A stored zoom wins over the configured one, which applies only to a site that has none yet.
function setDefaultZoom() {
  const stored = window.localStorage.getItem('htmlZoom');
  if (stored) {
    setZoom(stored);
    return;
  }
  const configured = pageConfig.zoom;
  if (configured && configured !== 100) setZoom(`${configured}%`);
}

function handleShortcut(event) {
  if (!Object.prototype.hasOwnProperty.call(shortcuts, event.key)) return;
  event.preventDefault();
  shortcuts[event.key]();
}

function toggleNativeFullscreen(appWindow) {
  Promise.resolve()
    .then(() => appWindow.isFullscreen())
    .then((fullscreen) => appWindow.setFullscreen(!fullscreen))
    .catch((error) => console.warn('[Quab] Failed to toggle native fullscreen:', error));
}

function handleWindowFullscreenShortcut(event) {
  if (!event.isTrusted || event.repeat || event.key !== 'F11' || !isNonMacDesktop()) return;
  const bridge = window.pageBridge;
  const appWindow = bridge && typeof bridge.currentWindow === 'function' ? bridge.currentWindow() : null;
  if (!appWindow) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  toggleNativeFullscreen(appWindow);
}

function getDesktopPlatform() {
  const data = navigator.userAgentData;
  return (data && data.platform) || navigator.platform || navigator.userAgent || '';
}

function isNonMacDesktop() {
  return /win|linux/i.test(getDesktopPlatform());
}

// A window without a title bar (macOS) or without decorations (elsewhere) needs a drag strip.
function hasImmersiveHeader(config = window.quabConfig || {}) {
  const settings = config || {};
  if (/mac/i.test(getDesktopPlatform())) return settings.hide_title_bar === true;
  return settings.hide_window_decorations === true;
}

// Set-up: the drag strip for a window without a title bar, or the page's own strip of that id.
function setUpDragStrip(appWindow) {
  if (!document.getElementById('quab-top-dom') && hasImmersiveHeader(pageConfig) && document.body) {
    const strip = document.createElement('div');
    strip.id = 'quab-top-dom';
    document.body.appendChild(strip);
  }
  const dragStrip = document.getElementById('quab-top-dom');
  if (dragStrip) {
    const startDragging = () => Promise.resolve(appWindow.startDragging()).catch(() => {});
    dragStrip.addEventListener('touchstart', startDragging);
    dragStrip.addEventListener('mousedown', (event) => {
      event.preventDefault();
      // The second press of a double click belongs to the fullscreen toggle.
      if (event.buttons === 1 && event.detail !== 2) startDragging();
    });
    dragStrip.addEventListener('dblclick', () => toggleNativeFullscreen(appWindow));
  }
}

// Set-up: F11 and the shortcut keys.
function setUpShortcutKeys() {
  document.addEventListener('keydown', handleWindowFullscreenShortcut, true);
  document.addEventListener('keyup', (event) => {
    const agent = navigator.userAgent;
    if (/windows|linux/i.test(agent) && event.ctrlKey) handleShortcut(event);
    if (/macintosh|mac os x/i.test(agent) && event.metaKey) handleShortcut(event);
  });
}

// Set-up: keys an input method consumed (such as the Enter that confirms a composition).
function addProcessKeyFilter() {
  document.addEventListener(
    'keydown',
    (event) => {
      if (event.key === 'Process') event.stopPropagation();
    },
    true
  );
}

// This part's page globals, for the later scripts and the page; its own handlers keep calling the
// functions above, whatever the page later puts under the same names.
Object.assign(window, {
  normalizeZoomPercent, setZoom, zoomIn, zoomOut, setDefaultZoom, handleShortcut, toggleNativeFullscreen,
  handleWindowFullscreenShortcut, getDesktopPlatform, isNonMacDesktop, hasImmersiveHeader,
});
