// Main events script: the context menu for images, videos and links (download, copy the address,
// open in the default handler), in place of the webview's own.
/* global getFilenameFromUrl, getUserLanguage, isChineseLanguage, isDownloadableFile, isSpecialDownload,
   showDownloadError, triggerNativeDownload */
/* exported setUpContextMenu */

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

// Set-up: the menu's texts in the page's language, and its listeners.
function setUpContextMenu(call) {
  const chinese = isChineseLanguage();
  const menuTexts = chinese
    ? { downloadImage: '下载图片', downloadVideo: '下载视频', downloadFile: '下载文件', copyAddress: '复制地址', openInBrowser: '浏览器打开' }
    : { downloadImage: 'Download Image', downloadVideo: 'Download Video', downloadFile: 'Download File', copyAddress: 'Copy Address', openInBrowser: 'Open in Browser' };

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
}
