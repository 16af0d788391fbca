// Main events script: where followed links and window.open calls lead (in the page, a new program
// window, the default handler or a download), and sign-in pages kept in the app.
/* global authTests, getFilenameFromUrl, getUserLanguage, isDownloadableFile, isPreviewableMedia, isSpecialDownload */
/* exported routingSettings, setUpLinkRouting */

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

const authPopupFeatures = 'width=1200,height=800,scrollbars=yes,resizable=yes';

// The routing settings of the page configuration, read once by the set-up.
function routingSettings(config) {
  let internalUrlPattern = null;
  if (typeof config.internal_url_regex === 'string' && config.internal_url_regex !== '') {
    try {
      internalUrlPattern = new RegExp(config.internal_url_regex);
    } catch (error) {
      console.error('[Quab] Invalid internal_url_regex pattern:', error);
    }
  }
  return {
    forceInternalNavigation: config.force_internal_navigation === true,
    internalUrlPattern,
    // Read at every use, as the object's member may change.
    opensNewWindows: () => Boolean(config.new_window),
  };
}

function rootDomain(host) {
  const labels = host.split('.');
  return labels.length >= 2 ? labels.slice(-2).join('.') : host;
}

function isSameDomain(url) {
  try {
    const target = new URL(url);
    const current = new URL(window.location.href);
    if (target.hostname === current.hostname) return true;
    return rootDomain(target.hostname) === rootDomain(current.hostname);
  } catch (_) {
    return false;
  }
}

// Where the link opens: its own target, else the document's base target; keywords such as
// "_blank" are matched whatever their letter case.
function effectiveTarget(anchor) {
  if (anchor.hasAttribute('target')) return anchor.target.toLowerCase();
  const base = document.querySelector('base[target]');
  return base ? base.target.toLowerCase() : '';
}

function isDownloadRequired(anchor, event, url) {
  return Boolean(anchor.download) || event.metaKey || event.ctrlKey || isDownloadableFile(url);
}

// A name that the page itself resolves: the keywords for this window and its ancestors, or a frame of the page.
function namesOwnBrowsingContext(name) {
  const text = name === undefined || name === null ? '' : String(name);
  if (['_self', '_parent', '_top'].includes(text.toLowerCase())) return true;
  return text !== '' && Array.from(document.getElementsByName(text)).some(
    (element) => element instanceof HTMLIFrameElement || element instanceof HTMLFrameElement);
}

// Set-up: the click router, then the replacement of window.open; both share the page's own
// window.open as it was at this point.
function setUpLinkRouting(routing, call) {
  const { forceInternalNavigation, internalUrlPattern, opensNewWindows } = routing;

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

  // A new window that a real click asked for; where none opens, the page goes there itself.
  const openInNewWindow = (url) => {
    if (!originalWindowOpen.call(window, url, '_blank')) navigateInCurrentWindow(url);
  };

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

  const originalWindowOpen = window.open;
  const pageBase = () => window.location.origin + window.location.pathname;
  const openOriginal = (url, name, features) => originalWindowOpen.call(window, url, name, features);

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
}

// This part's page globals (see the shortcuts part).
Object.assign(window, {
  normalizeAnchorHref, shouldBypassQuabLinkHandling, shouldNavigateAuthInCurrentWindow, canNavigateAuthUrl,
  isAppleAuthPopup, navigateInCurrentWindow, openAuthNavigation,
});
