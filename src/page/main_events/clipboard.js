// Main events script: the clipboard keys. WebKitGTK's own clipboard keys are unreliable on some
// desktops; these make copy, cut, select-all and paste work while leaving the webview's paste
// (images, files, rich text) in charge.
/* global isNonMacDesktop */
/* exported setUpClipboardKeys */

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

// Set-up: the clipboard listeners, whatever the shortcut setting.
function setUpClipboardKeys() {
  document.addEventListener('keydown', handleClipboardShortcut, true);
  document.addEventListener('keyup', handleClipboardPasteFallback, true);
  document.addEventListener('paste', handlePaste, true);
}

// This part's page globals (see the shortcuts part).
Object.assign(window, {
  isEditableElement, hasSelectedText, isTextInputElement, selectEditableElement, canPasteIntoEditableElement,
  insertTextIntoEditableElement, pasteClipboardText, handleClipboardShortcut, handleClipboardPasteFallback, handlePaste,
});
// The remembered paste target, readable as before; a page that assigns the name takes the name over.
Object.defineProperty(window, 'clipboardPasteFallbackTarget', {
  configurable: true,
  enumerable: true,
  get: () => clipboardPasteFallbackTarget,
  set: (value) => {
    Object.defineProperty(window, 'clipboardPasteFallbackTarget', { value, writable: true, enumerable: true, configurable: true });
  },
});
