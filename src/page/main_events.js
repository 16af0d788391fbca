// Desktop conduct for every page: shortcuts, zoom, clipboard keys, the drag strip, link and
// window.open routing, downloads, the context menu, and the notification and badge bridge.
// Everything lives in this script's own scope, so that no name of it meets the page's names; the
// shared functions are also published on the window (at the end), while the script's own handlers
// keep calling the ones they see here, whatever the page later puts under the same names.
(() => {
  // Read once, before the page's own scripts can put anything else under the name.
  const pageConfig = window.quabConfig || {};

  // The auth detection script runs after this one, still before the page, and hands its tests over here.
  const authTests = { isAuthLink: () => false, isAuthPopup: () => false };
  Object.defineProperty(window, '__quabAuthTests', {
    configurable: true,
    value: (tests) => Object.assign(authTests, tests),
  });

  // Notification and badge bridge. It runs at document start, before the site's scripts, so that a
  // site testing for these interfaces finds the replacements; its state stays inside.
  (() => {
    const bridge = window.pageBridge;
    if (!bridge || typeof bridge.invoke !== 'function') return;

    const maxBadgeCount = 99999;
    const badgeDot = '\u2022';
    const clickWindowMs = 5000;

    let permission = 'granted';
    let lastNotifTime = 0;
    let lastNotif = null;
    let pageManagedBadge = false;
    let autoBadgeActive = false;

    // Looked up at each call: the bridge object stays, but its invoke may be wrapped later.
    const invoke = (command, args) => {
      try {
        return Promise.resolve(bridge.invoke(command, args));
      } catch (error) {
        return Promise.reject(error);
      }
    };
    // Badge commands never fail towards the page.
    const quietly = (promise) => promise.then(() => undefined, () => undefined);

    function normalizeBadgeCount(count) {
      if (typeof count !== 'number' || !Number.isFinite(count)) {
        throw new TypeError('Badge count must be a finite number.');
      }
      const whole = Math.floor(count);
      return whole > 0 ? Math.min(whole, maxBadgeCount) : null;
    }

    function setBadgeCount(count) {
      pageManagedBadge = true;
      autoBadgeActive = false;
      return quietly(invoke('set_dock_badge', { count }));
    }

    function setBadgeLabel(label) {
      pageManagedBadge = true;
      autoBadgeActive = false;
      return quietly(invoke('set_dock_badge_label', { label }));
    }

    function clearBadge() {
      return quietly(invoke('clear_dock_badge'));
    }

    function incrementAutoBadge() {
      if (pageManagedBadge) return Promise.resolve();
      autoBadgeActive = true;
      return quietly(invoke('increment_dock_badge'));
    }

    function clearAutoBadge() {
      if (pageManagedBadge || !autoBadgeActive) return;
      autoBadgeActive = false;
      clearBadge();
    }

    function setAppBadge(count) {
      if (count === undefined) return setBadgeLabel(badgeDot);
      let normalized;
      try {
        normalized = normalizeBadgeCount(count);
      } catch (error) {
        return Promise.reject(error);
      }
      if (normalized === null) {
        pageManagedBadge = false;
        autoBadgeActive = false;
        return clearBadge();
      }
      return setBadgeCount(normalized);
    }

    function clearAppBadge() {
      pageManagedBadge = false;
      autoBadgeActive = false;
      return clearBadge();
    }

    // A plain function, so that both `new Notification(...)` and a plain call give the object.
    function wrappedNotification(title, options) {
      const body = (options && options.body) || '';
      let icon = (options && options.icon) || '';
      if (typeof icon === 'string' && icon.startsWith('/')) icon = window.location.origin + icon;

      const notification = {
        onclick: null,
        onclose: null,
        onshow: null,
        onerror: null,
        close() {},
      };
      lastNotif = notification;
      lastNotifTime = Date.now();

      invoke('send_notification', { params: { title, body, icon } })
        .then(() => incrementAutoBadge())
        .then(() => {
          if (typeof notification.onshow === 'function') notification.onshow(new Event('show'));
        });
      return notification;
    }

    Object.defineProperty(wrappedNotification, 'permission', {
      enumerable: true,
      get: () => permission,
      set: (value) => {
        permission = value;
      },
    });
    wrappedNotification.requestPermission = () => Promise.resolve('granted');

    const define = (object, name, value) => {
      try {
        Object.defineProperty(object, name, { value, configurable: true, writable: true });
      } catch (_) {
        // The page keeps what it had.
      }
    };
    define(window, 'Notification', wrappedNotification);
    define(navigator, 'setAppBadge', setAppBadge);
    define(navigator, 'clearAppBadge', clearAppBadge);

    // The desktop notification's click cannot be seen; the window gaining focus soon after stands in.
    window.addEventListener('focus', () => {
      const notification = lastNotif;
      if (!notification || typeof notification.onclick !== 'function') return;
      if (Date.now() - lastNotifTime >= clickWindowMs) return;
      lastNotif = null;
      notification.onclick.call(notification, new Event('click'));
    });

    // Registered before every other listener of this script, so even stopped events clear the badge.
    document.addEventListener('click', clearAutoBadge, true);
    document.addEventListener('keydown', clearAutoBadge, true);
  })();

  // ---- Keyboard shortcuts, zoom and platform tests ----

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

  // ---- Clipboard keys ----
  // WebKitGTK's own clipboard keys are unreliable on some desktops; these make copy, cut, select-all
  // and paste work while leaving the webview's paste (images, files, rich text) in charge.

  const NON_TEXT_INPUT_TYPES = ['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit'];

  let clipboardPasteFallbackTarget = null;

  function isEditableElement(element) {
    if (!element) return false;
    return element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement || element.isContentEditable === true;
  }

  function hasSelectedText() {
    const selection = typeof window.getSelection === 'function' ? window.getSelection() : null;
    return Boolean(selection) && selection.toString().length > 0;
  }

  function isTextInputElement(element) {
    if (!(element instanceof HTMLInputElement)) return false;
    const type = (element.type || 'text').toLowerCase();
    return !NON_TEXT_INPUT_TYPES.includes(type);
  }

  function selectEditableElement(element) {
    if (typeof element.select === 'function') {
      element.select();
      return true;
    }
    if (element.isContentEditable) {
      const selection = typeof window.getSelection === 'function' ? window.getSelection() : null;
      if (!selection) return false;
      const range = document.createRange();
      range.selectNodeContents(element);
      selection.removeAllRanges();
      selection.addRange(range);
      return true;
    }
    return false;
  }

  function canPasteIntoEditableElement(element) {
    if (!element) return false;
    if (element instanceof HTMLInputElement) return isTextInputElement(element) && !element.disabled && !element.readOnly;
    if (element instanceof HTMLTextAreaElement) return !element.disabled && !element.readOnly;
    return element.isContentEditable === true;
  }

  function insertTextIntoEditableElement(element, text) {
    if (!text) return false;
    try {
      if (document.execCommand('insertText', false, text)) return true;
    } catch (_) {
      // Fall back to replacing the selection by hand.
    }
    const replaceable = isTextInputElement(element) || element instanceof HTMLTextAreaElement;
    if (!replaceable || typeof element.setRangeText !== 'function') return false;
    try {
      const start = typeof element.selectionStart === 'number' ? element.selectionStart : element.value.length;
      const end = typeof element.selectionEnd === 'number' ? element.selectionEnd : start;
      element.setRangeText(text, start, end, 'end');
    } catch (_) {
      return false;
    }
    element.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  }

  function pasteClipboardText(element) {
    const clipboard = navigator.clipboard;
    if (!clipboard || typeof clipboard.readText !== 'function') return;
    Promise.resolve()
      .then(() => clipboard.readText())
      .then((text) => insertTextIntoEditableElement(element, text))
      .catch(() => {});
  }

  function handleClipboardShortcut(event) {
    if (!event.isTrusted || !isNonMacDesktop()) return;
    if (!event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return;
    const key = String(event.key || '').toLowerCase();
    const active = document.activeElement;
    const editable = isEditableElement(active);
    if (key === 'c') {
      if (editable || hasSelectedText()) {
        document.execCommand('copy');
        event.preventDefault();
      }
    } else if (key === 'x') {
      if (editable) {
        document.execCommand('cut');
        event.preventDefault();
      }
    } else if (key === 'v') {
      // The webview's own paste runs; the key release checks that it did.
      if (canPasteIntoEditableElement(active)) clipboardPasteFallbackTarget = active;
    } else if (key === 'a') {
      if (editable && selectEditableElement(active)) event.preventDefault();
    }
  }

  function handleClipboardPasteFallback(event) {
    if (!event.isTrusted || !isNonMacDesktop()) return;
    if (String(event.key || '').toLowerCase() !== 'v') return;
    const target = clipboardPasteFallbackTarget;
    clipboardPasteFallbackTarget = null;
    if (!target || document.activeElement !== target || !canPasteIntoEditableElement(target)) return;
    pasteClipboardText(target);
  }

  function handlePaste() {
    clipboardPasteFallbackTarget = null;
  }

  // ---- Link routing and sign-in navigation ----

  function normalizeAnchorHref(rawHref) {
    return typeof rawHref === 'string' ? rawHref.trim() : '';
  }

  // In-page and script links belong to the page.
  function shouldBypassQuabLinkHandling(rawHref) {
    const href = normalizeAnchorHref(rawHref).toLowerCase();
    return href !== '' && (href.startsWith('javascript:') || href.startsWith('#'));
  }

  function shouldNavigateAuthInCurrentWindow() {
    return /macintosh|mac os x/i.test(navigator.userAgent);
  }

  function canNavigateAuthUrl(url) {
    const href = normalizeAnchorHref(url).toLowerCase();
    return href !== '' && href !== 'about:blank';
  }

  function isAppleAuthPopup(url, name) {
    if (name === 'AppleAuthentication') return true;
    try {
      return new URL(url, window.location.href).hostname.toLowerCase() === 'appleid.apple.com';
    } catch (_) {
      return false;
    }
  }

  function navigateInCurrentWindow(url) {
    window.location.href = url;
    return window;
  }

  // Keeps a sign-in flow inside the app: a popup where one opens, else the page itself.
  function openAuthNavigation(originalWindowOpen, url, name, features) {
    if (isAppleAuthPopup(url, name)) {
      const popup = originalWindowOpen.call(window, url, name, features);
      if (popup) return popup;
    }
    if (shouldNavigateAuthInCurrentWindow() && canNavigateAuthUrl(url)) return navigateInCurrentWindow(url);
    const popup = originalWindowOpen.call(window, url, name, features);
    if (!popup) return navigateInCurrentWindow(url);
    return popup;
  }

  // ---- Download classification and naming ----

  const DOWNLOADABLE_FILE_EXTENSIONS = {
    documents: ['pdf', 'doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'txt', 'rtf', 'odt', 'ods', 'odp', 'pages', 'numbers', 'key', 'epub', 'mobi'],
    archives: ['zip', 'rar', '7z', 'tar', 'gz', 'gzip', 'bz2', 'xz', 'lzma', 'deb', 'rpm', 'pkg', 'msi', 'exe', 'dmg', 'apk', 'ipa'],
    data: ['json', 'xml', 'csv', 'sql', 'db', 'sqlite', 'yaml', 'yml', 'toml', 'ini', 'cfg', 'conf', 'log'],
    code: ['js', 'ts', 'jsx', 'tsx', 'css', 'scss', 'sass', 'less', 'sh', 'bat', 'ps1'],
    fonts: ['ttf', 'otf', 'woff', 'woff2', 'eot'],
    design: ['ai', 'psd', 'sketch', 'fig', 'xd'],
    system: ['iso', 'img', 'bin', 'torrent', 'jar', 'war', 'indd', 'fla', 'swf', 'raw'],
  };

  const ALL_DOWNLOADABLE_EXTENSIONS = Object.values(DOWNLOADABLE_FILE_EXTENSIONS).flat();

  // The webview shows these itself; they are never a download by their extension.
  const PREVIEWABLE_MEDIA_EXTENSIONS = [
    'png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'tiff', 'tif', 'avif', 'heic', 'heif',
    'mp4', 'webm', 'mov', 'm4v', 'mkv', 'avi', 'ogv',
    'mp3', 'wav', 'ogg', 'flac', 'aac', 'm4a',
  ];

  const DOWNLOAD_PATH_PATTERNS = ['/download/', '/files/', '/attachments/', '/assets/', '/releases/', '/dist/'];

  function getUserLanguage() {
    return navigator.language || navigator.userLanguage;
  }

  // The same test as the native download messages use.
  function isChineseLanguage(language = getUserLanguage()) {
    if (!language) return false;
    const text = String(language);
    return text.startsWith('zh') || text.includes('CN') || text.includes('TW') || text.includes('HK');
  }

  function showDownloadError(filename) {
    const chinese = isChineseLanguage();
    const message = (chinese ? '下载失败: ' : 'Download failed: ') + filename;
    const NotificationType = window.Notification;
    if (typeof NotificationType === 'function' && NotificationType.permission === 'granted') {
      new NotificationType(chinese ? '下载错误' : 'Download Error', { body: message });
    } else {
      console.error(message);
    }
  }

  function getExtension(url) {
    try {
      const path = new URL(url).pathname.toLowerCase();
      const dot = path.lastIndexOf('.');
      return dot === -1 ? '' : path.slice(dot + 1);
    } catch (_) {
      return '';
    }
  }

  function isPreviewableMedia(url) {
    return PREVIEWABLE_MEDIA_EXTENSIONS.includes(getExtension(url));
  }

  function isDownloadableFile(url) {
    if (isPreviewableMedia(url)) return false;
    let parsed;
    try {
      parsed = new URL(url);
    } catch (_) {
      return false;
    }
    if (parsed.searchParams.has('download') || parsed.searchParams.has('attachment')) return true;
    if (ALL_DOWNLOADABLE_EXTENSIONS.includes(getExtension(url))) return true;
    const path = parsed.pathname.toLowerCase();
    return DOWNLOAD_PATH_PATTERNS.some((pattern) => path.includes(pattern));
  }

  function getFilenameFromUrl(url) {
    const address = String(url);
    const stamp = new Date().toISOString().replace(/[:.]/g, '-');
    let parsed;
    try {
      parsed = new URL(address);
    } catch (_) {
      return `image-${stamp}.png`;
    }
    const last = parsed.pathname.slice(parsed.pathname.lastIndexOf('/') + 1);
    if (last && last.includes('.')) return last;

    let extension;
    if (address.startsWith('data:image/')) {
      const rest = address.slice('data:image/'.length);
      const end = rest.search(/[;,]/);
      extension = (end === -1 ? rest : rest.slice(0, end)).split('+')[0];
      if (extension === 'jpeg') extension = 'jpg';
    } else if (address.includes('jpg') || address.includes('jpeg')) {
      extension = 'jpg';
    } else {
      extension = ['png', 'gif', 'webp', 'svg'].find((candidate) => address.includes(candidate)) || 'png';
    }
    return `image-${stamp}.${extension}`;
  }

  // ---- Set-up, once the document is parsed ----

  document.addEventListener('DOMContentLoaded', () => {
    // 1. The bridge: pages always carry it.
    const bridge = window.pageBridge;
    const appWindow = bridge.currentWindow();
    const call = (command, args) => {
      try {
        return Promise.resolve(bridge.invoke(command, args));
      } catch (error) {
        return Promise.reject(error);
      }
    };

    // 2. Routing settings.
    const config = pageConfig;
    const forceInternalNavigation = config.force_internal_navigation === true;
    let internalUrlPattern = null;
    if (typeof config.internal_url_regex === 'string' && config.internal_url_regex !== '') {
      try {
        internalUrlPattern = new RegExp(config.internal_url_regex);
      } catch (error) {
        console.error('[Quab] Invalid internal_url_regex pattern:', error);
      }
    }
    // Read at every use, as the object's member may change.
    const opensNewWindows = () => Boolean(config.new_window);
    const authPopupFeatures = 'width=1200,height=800,scrollbars=yes,resizable=yes';

    // 3. The drag strip.
    if (!document.getElementById('quab-top-dom') && hasImmersiveHeader(config) && document.body) {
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

    // 4. F11 and the shortcut keys.
    if (config.disabled_web_shortcuts !== true) {
      document.addEventListener('keydown', handleWindowFullscreenShortcut, true);
      document.addEventListener('keyup', (event) => {
        const agent = navigator.userAgent;
        if (/windows|linux/i.test(agent) && event.ctrlKey) handleShortcut(event);
        if (/macintosh|mac os x/i.test(agent) && event.metaKey) handleShortcut(event);
      });
    }

    // 5. Clipboard keys.
    document.addEventListener('keydown', handleClipboardShortcut, true);
    document.addEventListener('keyup', handleClipboardPasteFallback, true);
    document.addEventListener('paste', handlePaste, true);

    // 6. Downloads and the click router.
    // Blob and data addresses stay with the webview: the bridge may be blocked where they occur.
    const isSpecialDownload = (url) => String(url).startsWith('blob') || String(url).startsWith('data');

    const triggerNativeDownload = (url, filename) => {
      const link = document.createElement('a');
      link.href = url;
      link.download = filename || '';
      link.style.display = 'none';
      document.body.appendChild(link);
      link.click();
      document.body.removeChild(link);
    };

    const rootDomain = (host) => {
      const labels = host.split('.');
      return labels.length >= 2 ? labels.slice(-2).join('.') : host;
    };

    const isSameDomain = (url) => {
      try {
        const target = new URL(url);
        const current = new URL(window.location.href);
        if (target.hostname === current.hostname) return true;
        return rootDomain(target.hostname) === rootDomain(current.hostname);
      } catch (_) {
        return false;
      }
    };

    const isInternalUrl = (url) => {
      if (internalUrlPattern) {
        try {
          return internalUrlPattern.test(url);
        } catch (error) {
          console.error('[Quab] Error testing internal_url_regex:', error);
        }
      }
      return isSameDomain(url);
    };

    const handleExternalLink = (url) => {
      if (isSpecialDownload(url)) {
        console.warn('Cannot open special URL with shell:', url);
        return;
      }
      call('plugin:shell|open', { path: url }).catch((error) => console.error('Failed to open URL with shell:', url, error));
    };

    // Where the link opens: its own target, else the document's base target; keywords such as
    // "_blank" are matched whatever their letter case.
    const effectiveTarget = (anchor) => {
      if (anchor.hasAttribute('target')) return anchor.target.toLowerCase();
      const base = document.querySelector('base[target]');
      return base ? base.target.toLowerCase() : '';
    };

    // A new window that a real click asked for; where none opens, the page goes there itself.
    const openInNewWindow = (url) => {
      if (!originalWindowOpen.call(window, url, '_blank')) navigateInCurrentWindow(url);
    };

    const isDownloadRequired = (anchor, event, url) =>
      Boolean(anchor.download) || event.metaKey || event.ctrlKey || isDownloadableFile(url);

    // Capture phase: decided before the page's own handlers and the services' link listeners.
    const detectAnchorElementClick = (event) => {
      const target = event.target;
      if (!target || typeof target.closest !== 'function') return;
      const anchor = target.closest('a');
      if (!anchor || !anchor.href) return;
      if (shouldBypassQuabLinkHandling(anchor.getAttribute('href') || '')) return;

      const linkTarget = effectiveTarget(anchor);
      let absoluteUrl;
      try {
        absoluteUrl = new URL(anchor.href).href;
      } catch (_) {
        return;
      }
      const filename = anchor.download ? anchor.download : getFilenameFromUrl(absoluteUrl);
      const cancelAndStop = () => {
        event.preventDefault();
        event.stopImmediatePropagation();
      };

      // Sign-in links stay in the app whatever their target.
      if (authTests.isAuthLink(absoluteUrl)) {
        console.log('[Quab] Handling OAuth navigation in-app:', absoluteUrl);
        cancelAndStop();
        if (opensNewWindows()) openAuthNavigation(originalWindowOpen, absoluteUrl, '_blank', authPopupFeatures);
        else navigateInCurrentWindow(absoluteUrl);
        return;
      }

      if (linkTarget === '_blank') {
        if (forceInternalNavigation) {
          cancelAndStop();
          navigateInCurrentWindow(absoluteUrl);
        } else if (isInternalUrl(absoluteUrl)) {
          // In place unless new windows are on; the link's own target overrides a base target.
          if (!opensNewWindows()) {
            anchor.target = '_self';
          } else if (event.isTrusted) {
            // Left to the webview, the shell service's listener would hand it to the default browser.
            cancelAndStop();
            openInNewWindow(absoluteUrl);
          }
        } else {
          cancelAndStop();
          handleExternalLink(absoluteUrl);
        }
        return;
      }

      if (linkTarget === '_new') {
        if (forceInternalNavigation) {
          cancelAndStop();
          navigateInCurrentWindow(absoluteUrl);
        } else {
          event.preventDefault();
          handleExternalLink(absoluteUrl);
        }
        return;
      }

      if (isDownloadRequired(anchor, event, absoluteUrl)) {
        if (isSpecialDownload(absoluteUrl)) return;
        cancelAndStop();
        call('download_file', { params: { url: absoluteUrl, filename, language: getUserLanguage() } });
        return;
      }

      if (linkTarget === '' || linkTarget === '_self') {
        if (isPreviewableMedia(absoluteUrl) || isInternalUrl(absoluteUrl) || forceInternalNavigation) return;
        cancelAndStop();
        handleExternalLink(absoluteUrl);
      }
    };
    document.addEventListener('click', detectAnchorElementClick, true);

    // 7. window.open.
    const originalWindowOpen = window.open;
    const pageBase = () => window.location.origin + window.location.pathname;
    const openOriginal = (url, name, features) => originalWindowOpen.call(window, url, name, features);

    // A name that the page itself resolves: the keywords for this window and its ancestors, or a frame of the page.
    const namesOwnBrowsingContext = (name) => {
      const text = name === undefined || name === null ? '' : String(name);
      if (['_self', '_parent', '_top'].includes(text.toLowerCase())) return true;
      return text !== '' && Array.from(document.getElementsByName(text)).some(
        (element) => element instanceof HTMLIFrameElement || element instanceof HTMLFrameElement);
    };

    window.open = function (url, name, features) {
      if (namesOwnBrowsingContext(name)) return openOriginal(url, name, features);
      // No address opens a blank window, as the page's own window.open does; the page itself stays.
      if (url === undefined || String(url) === '') return openOriginal(url, name, features);
      const href = normalizeAnchorHref(url);
      if (href.startsWith('#')) return navigateInCurrentWindow(new URL(href, window.location.href).href);
      if (shouldBypassQuabLinkHandling(url)) return openOriginal(url, name, features);

      if (authTests.isAuthPopup(url, name)) {
        let resolved = url;
        try {
          resolved = new URL(url, pageBase()).href;
        } catch (_) {
          // Handed on as the page wrote it.
        }
        return openAuthNavigation(originalWindowOpen, resolved, name, features);
      }

      let resolved;
      try {
        resolved = new URL(url, pageBase()).href;
      } catch (_) {
        return openOriginal(url, name, features);
      }
      if (!isInternalUrl(resolved)) {
        if (forceInternalNavigation) return openOriginal(resolved, name, features);
        handleExternalLink(resolved);
        return null;
      }
      if (!opensNewWindows()) return navigateInCurrentWindow(resolved);
      return openOriginal(resolved, name, features);
    };

    // 8. The remembered or configured zoom.
    try {
      setDefaultZoom();
    } catch (error) {
      console.log(error);
    }

    // 9. Keys an input method consumed (such as the Enter that confirms a composition).
    document.addEventListener(
      'keydown',
      (event) => {
        if (event.key === 'Process') event.stopPropagation();
      },
      true
    );

    // 10. The context menu for images, videos and links.
    const chinese = isChineseLanguage();
    const menuTexts = chinese
      ? { downloadImage: '下载图片', downloadVideo: '下载视频', downloadFile: '下载文件', copyAddress: '复制地址', openInBrowser: '浏览器打开' }
      : { downloadImage: 'Download Image', downloadVideo: 'Download Video', downloadFile: 'Download File', copyAddress: 'Copy Address', openInBrowser: 'Open in Browser' };

    const MENU_THEMES = {
      dark: { background: '#2d2d2d', border: '1px solid #404040', color: '#ffffff', shadow: '0 4px 16px rgba(0, 0, 0, 0.4)', hover: '#404040' },
      light: { background: '#ffffff', border: '1px solid #e0e0e0', color: '#333333', shadow: '0 4px 16px rgba(0, 0, 0, 0.15)', hover: '#d0d0d0' },
    };

    const MENU_CONFIG = {
      id: 'quab-context-menu',
      minWidth: '120px',
      borderRadius: '6px',
      fontSize: '13px',
      zIndex: '999999',
      fontFamily: "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, sans-serif",
      itemPadding: '8px 16px',
      itemLineHeight: '1.2',
      itemBorderRadius: '3px',
      itemTransition: 'background-color 0.1s ease',
    };

    const getTheme = () =>
      typeof window.matchMedia === 'function' && window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';

    const getMenuStyles = () => {
      const theme = MENU_THEMES[getTheme()];
      return {
        menu: {
          position: 'fixed',
          background: theme.background,
          border: theme.border,
          boxShadow: theme.shadow,
          color: theme.color,
          borderRadius: MENU_CONFIG.borderRadius,
          minWidth: MENU_CONFIG.minWidth,
          fontFamily: MENU_CONFIG.fontFamily,
          fontSize: MENU_CONFIG.fontSize,
          zIndex: MENU_CONFIG.zIndex,
          padding: '4px 0',
          display: 'none',
          userSelect: 'none',
          webkitUserSelect: 'none',
        },
        item: {
          padding: MENU_CONFIG.itemPadding,
          lineHeight: MENU_CONFIG.itemLineHeight,
          borderRadius: MENU_CONFIG.itemBorderRadius,
          transition: MENU_CONFIG.itemTransition,
          cursor: 'pointer',
          userSelect: 'none',
          webkitUserSelect: 'none',
          fontWeight: '400',
          whiteSpace: 'nowrap',
          margin: '2px 4px',
          borderBottom: 'none',
        },
        hover: theme.hover,
      };
    };

    const hideContextMenu = () => {
      const menu = document.getElementById(MENU_CONFIG.id);
      if (menu) menu.style.display = 'none';
    };

    // Built afresh for every menu, so that its colours follow the current theme.
    const createContextMenu = () => {
      const existing = document.getElementById(MENU_CONFIG.id);
      if (existing) existing.remove();
      const menu = document.createElement('div');
      menu.id = MENU_CONFIG.id;
      Object.assign(menu.style, getMenuStyles().menu);
      document.body.appendChild(menu);
      return menu;
    };

    const createMenuItem = (label, action) => {
      const styles = getMenuStyles();
      const item = document.createElement('div');
      Object.assign(item.style, styles.item);
      item.textContent = label;
      item.addEventListener('mouseenter', () => {
        item.style.backgroundColor = styles.hover;
      });
      item.addEventListener('mouseleave', () => {
        item.style.backgroundColor = 'transparent';
      });
      item.addEventListener('click', (event) => {
        event.preventDefault();
        event.stopPropagation();
        action();
        hideContextMenu();
      });
      return item;
    };

    const showContextMenu = (x, y, items) => {
      const menu = createContextMenu();
      for (const item of items) menu.appendChild(createMenuItem(item.label, item.action));
      menu.style.left = `${x}px`;
      menu.style.top = `${y}px`;
      menu.style.display = 'block';
      // Near the right or bottom edge the menu opens towards the pointer's other side.
      const box = menu.getBoundingClientRect();
      if (box.right > window.innerWidth) menu.style.left = `${x - box.width}px`;
      if (box.bottom > window.innerHeight) menu.style.top = `${y - box.height}px`;
    };

    const absoluteMediaUrl = (url) => {
      try {
        if (url.startsWith('/')) return window.location.origin + url;
        if (url.startsWith('./')) return new URL(url, window.location.href).href;
        if (!url.startsWith('http') && !url.startsWith('data:') && !url.startsWith('blob:')) {
          return new URL(url, window.location.href).href;
        }
      } catch (_) {
        // Used as found.
      }
      return url;
    };

    const downloadImage = (url) => {
      const address = absoluteMediaUrl(url);
      const filename = getFilenameFromUrl(address);
      if (isSpecialDownload(address)) {
        triggerNativeDownload(address, filename);
        return;
      }
      call('download_file', { params: { url: address, filename, language: getUserLanguage() } }).catch((error) => {
        console.error('Failed to download image:', filename, error);
        showDownloadError(filename);
      });
    };

    const backgroundUrlPattern = /url\(["']?([^"')]+)["']?\)/;
    const backgroundUrl = (element) => {
      const image = element && element.style ? element.style.backgroundImage : '';
      const match = image ? image.match(backgroundUrlPattern) : null;
      return match ? match[1] : '';
    };

    // Only inline styles count: style sheets are not consulted.
    const getMediaInfo = (target) => {
      if (target instanceof HTMLImageElement) return { isMedia: true, url: target.src, type: 'image' };
      if (target instanceof HTMLVideoElement) return { isMedia: true, url: target.src || target.currentSrc, type: 'video' };
      const own = backgroundUrl(target);
      if (own) return { isMedia: true, url: own, type: 'image' };
      const holder = target && typeof target.closest === 'function' ? target.closest('[style*="background-image"]') : null;
      const inherited = backgroundUrl(holder);
      if (inherited) return { isMedia: true, url: inherited, type: 'image' };
      return { isMedia: false, url: '', type: '' };
    };

    const buildMenuItems = (media, linkUrl) => {
      const address = media.isMedia ? media.url : linkUrl;
      const language = getUserLanguage();
      const items = [];
      if (media.isMedia) {
        items.push({
          label: media.type === 'video' ? menuTexts.downloadVideo : menuTexts.downloadImage,
          action: () => downloadImage(media.url),
        });
      } else if (isDownloadableFile(linkUrl)) {
        items.push({
          label: menuTexts.downloadFile,
          action: () => {
            const filename = getFilenameFromUrl(linkUrl);
            call('download_file', { params: { url: linkUrl, filename, language } }).catch((error) => {
              console.error('Failed to download file:', filename, error);
              showDownloadError(filename);
            });
          },
        });
      }
      items.push({ label: menuTexts.copyAddress, action: () => navigator.clipboard.writeText(address) });
      items.push({ label: menuTexts.openInBrowser, action: () => call('plugin:shell|open', { path: address }) });
      return items;
    };

    document.addEventListener(
      'contextmenu',
      (event) => {
        const target = event.target;
        const media = getMediaInfo(target);
        const anchor = target && typeof target.closest === 'function' ? target.closest('a') : null;
        const linkUrl = anchor && typeof anchor.href === 'string' ? anchor.href : '';
        if (!media.isMedia && !linkUrl) return;
        event.preventDefault();
        event.stopPropagation();
        showContextMenu(event.clientX, event.clientY, buildMenuItems(media, linkUrl));
      },
      true
    );
    document.addEventListener('click', hideContextMenu);
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') hideContextMenu();
    });
  });

  // The page globals of this script: the same functions, for the later scripts and the page.
  Object.assign(window, {
    normalizeZoomPercent, setZoom, zoomIn, zoomOut, setDefaultZoom, handleShortcut, toggleNativeFullscreen,
    handleWindowFullscreenShortcut, getDesktopPlatform, isNonMacDesktop, hasImmersiveHeader,
    isEditableElement, hasSelectedText, isTextInputElement, selectEditableElement, canPasteIntoEditableElement,
    insertTextIntoEditableElement, pasteClipboardText, handleClipboardShortcut, handleClipboardPasteFallback, handlePaste,
    normalizeAnchorHref, shouldBypassQuabLinkHandling, shouldNavigateAuthInCurrentWindow, canNavigateAuthUrl,
    isAppleAuthPopup, navigateInCurrentWindow, openAuthNavigation,
    getUserLanguage, isChineseLanguage, showDownloadError, getExtension, isPreviewableMedia, isDownloadableFile,
    getFilenameFromUrl,
  });
  // The remembered paste target, readable as before; a page that assigns the name takes the name over.
  Object.defineProperty(window, 'clipboardPasteFallbackTarget', {
    configurable: true,
    enumerable: true,
    get: () => clipboardPasteFallbackTarget,
    set: (value) => Object.defineProperty(window, 'clipboardPasteFallbackTarget', { value, writable: true, enumerable: true, configurable: true }),
  });
})();
