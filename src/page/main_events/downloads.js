// Main events script: which addresses are downloads, their file names, and the two ways a download
// starts (the download command, or the webview's own download for blob and data addresses).
/* exported isSpecialDownload, triggerNativeDownload */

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

// Blob and data addresses stay with the webview: the bridge may be blocked where they occur.
function isSpecialDownload(url) {
  return String(url).startsWith('blob') || String(url).startsWith('data');
}

// The webview's own download, through a hidden link that the click router lets pass.
function triggerNativeDownload(url, filename) {
  const link = document.createElement('a');
  link.href = url;
  link.download = filename || '';
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  document.body.removeChild(link);
}

// This part's page globals (see the shortcuts part).
Object.assign(window, {
  getUserLanguage, isChineseLanguage, showDownloadError, getExtension, isPreviewableMedia, isDownloadableFile,
  getFilenameFromUrl,
});
