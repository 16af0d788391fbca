// Find in page: a panel at the top right with a search field, a match counter and step buttons,
// the find shortcuts, and highlighting of every match with the current one marked.
(function () {
  'use strict';
  if (window.__QUAB_FIND_SCRIPT__) return;
  window.__QUAB_FIND_SCRIPT__ = true;

  const PANEL_ID = 'quab-find-panel';
  const STYLE_ID = 'quab-find-style';
  const MARK_ATTR = 'data-quab-find';
  const ACTIVE_ATTR = 'data-quab-find-active';
  const MATCH_HIGHLIGHT = 'quab-find-match';
  const ACTIVE_HIGHLIGHT = 'quab-find-active';
  const MAX_MATCHES = 1000;
  const SEARCH_DEBOUNCE_MS = 120;
  const SKIPPED_TAGS = new Set(['script', 'style', 'noscript', 'input', 'textarea', 'select', 'option']);

  const state = {
    enabled: Boolean(window.quabConfig) && window.quabConfig.enable_find === true,
    panel: null,
    input: null,
    counter: null,
    status: null,
    matches: [],
    activeIndex: -1,
    query: '',
    truncated: false,
    domMarks: [],
    observer: null,
    searchTimer: null,
    searchFromInput: false,
    isOpen: false,
  };

  function getState() {
    return {
      enabled: state.enabled,
      isOpen: state.isOpen,
      query: state.query,
      matchCount: state.matches.length,
      activeIndex: state.activeIndex,
      truncated: state.truncated,
    };
  }

  if (!state.enabled) {
    window.quabFind = {
      open: getState,
      close: getState,
      next: getState,
      previous: getState,
      search: getState,
      getState,
      getFindShortcutAction: () => '',
    };
    return;
  }

  const FONT_FAMILY = '-apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';
  const PANEL = '#' + PANEL_ID;
  const STYLE_TEXT = `
${PANEL} {
  position: fixed; top: 14px; right: 14px; z-index: 2147483647; display: none; align-items: center; gap: 6px;
  box-sizing: border-box; min-width: 278px; max-width: min(420px, calc(100vw - 28px)); padding: 8px;
  border: 1px solid rgba(0, 0, 0, 0.14); border-radius: 8px; background: rgba(255, 255, 255, 0.96); color: #1f2328;
  box-shadow: 0 10px 26px rgba(0, 0, 0, 0.18); font: 13px/1.4 ${FONT_FAMILY}; backdrop-filter: blur(16px);
}
${PANEL}[data-visible="true"] { display: flex; }
${PANEL} input {
  min-width: 0; flex: 1 1 auto; height: 28px; box-sizing: border-box; border: 1px solid rgba(0, 0, 0, 0.16);
  border-radius: 6px; padding: 0 8px; background: #fff; color: #1f2328; font: inherit; outline: none;
}
${PANEL} input:focus { border-color: #3b82f6; box-shadow: 0 0 0 2px rgba(59, 130, 246, 0.16); }
${PANEL} [data-quab-find-counter] {
  flex: 0 0 auto; min-width: 42px; color: #5f6b7a; text-align: center; font-size: 12px; white-space: nowrap;
}
${PANEL} button {
  flex: 0 0 auto; width: 28px; height: 28px; border: 0; border-radius: 6px; background: transparent; color: #30363d;
  font: 15px/1 ${FONT_FAMILY}; cursor: pointer;
}
${PANEL} button:hover { background: rgba(0, 0, 0, 0.08); }
${PANEL} [data-quab-find-status] {
  position: absolute; left: 10px; top: calc(100% + 4px); color: #d1242f; font-size: 12px; white-space: nowrap;
}
@media (prefers-color-scheme: dark) {
  ${PANEL} {
    border-color: rgba(255, 255, 255, 0.16); background: rgba(31, 35, 40, 0.94); color: #f0f3f6;
    box-shadow: 0 10px 26px rgba(0, 0, 0, 0.36);
  }
  ${PANEL} input { border-color: rgba(255, 255, 255, 0.18); background: rgba(255, 255, 255, 0.08); color: #f0f3f6; }
  ${PANEL} [data-quab-find-counter] { color: #b7c0cc; }
  ${PANEL} button { color: #f0f3f6; }
  ${PANEL} button:hover { background: rgba(255, 255, 255, 0.12); }
}
::highlight(${MATCH_HIGHLIGHT}) { background-color: rgba(255, 214, 10, 0.58); color: inherit; }
::highlight(${ACTIVE_HIGHLIGHT}) { background-color: rgba(255, 149, 0, 0.9); color: inherit; }
mark[${MARK_ATTR}] { background: rgba(255, 214, 10, 0.58); color: inherit; padding: 0; }
mark[${MARK_ATTR}][${ACTIVE_ATTR}] { background: rgba(255, 149, 0, 0.9); }
`;

  // Pages without the constants still get their standard values.
  const NODE_FILTER = window.NodeFilter || { SHOW_TEXT: 4, FILTER_ACCEPT: 1, FILTER_REJECT: 2 };

  function highlightRegistry() {
    return window.CSS && window.CSS.highlights ? window.CSS.highlights : null;
  }

  // Decided per search, so a page that lacks the API (or takes it away) gets the mark path.
  function usesHighlightApi() {
    return Boolean(highlightRegistry()) && typeof window.Highlight === 'function';
  }

  // Under a policy that refuses inline styles the element gets no sheet; a constructed sheet is not refused.
  function adoptIfRefused(style) {
    if (style.sheet || !('adoptedStyleSheets' in document)) return;
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(style.textContent);
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  }

  function ensurePanel() {
    if (state.panel) return;
    const style = document.createElement('style');
    style.id = STYLE_ID;
    style.textContent = STYLE_TEXT;
    (document.head || document.body || document.documentElement).appendChild(style);
    adoptIfRefused(style);

    const panel = document.createElement('div');
    panel.id = PANEL_ID;
    panel.setAttribute('role', 'search');
    panel.setAttribute('aria-label', 'Find in page');

    const input = document.createElement('input');
    input.type = 'search';
    input.setAttribute('autocomplete', 'off');
    input.setAttribute('spellcheck', 'false');
    input.placeholder = 'Find';
    input.setAttribute('aria-label', 'Find in page');
    input.addEventListener('input', () => scheduleSearch(true));
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        event.stopPropagation();
        if (event.shiftKey) previous();
        else next();
      } else if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        close();
      }
    });

    const counter = document.createElement('span');
    counter.setAttribute('data-quab-find-counter', '');
    counter.textContent = '0/0';

    const button = (label, title, action) => {
      const element = document.createElement('button');
      element.type = 'button';
      element.textContent = label;
      element.title = title;
      element.setAttribute('aria-label', title);
      element.addEventListener('click', () => action());
      return element;
    };

    const status = document.createElement('span');
    status.setAttribute('data-quab-find-status', '');

    panel.append(input, counter, button('<', 'Find Previous', previous), button('>', 'Find Next', next),
      button('x', 'Close Find', close), status);
    (document.body || document.documentElement).appendChild(panel);

    state.panel = panel;
    state.input = input;
    state.counter = counter;
    state.status = status;
  }

  // Whether text under this element is out of the search; remembered per element during one walk.
  function isSkipped(element, verdicts) {
    if (!element || element.nodeType !== 1) return false;
    if (verdicts.has(element)) return verdicts.get(element);
    const own =
      element.id === PANEL_ID ||
      SKIPPED_TAGS.has(element.tagName.toLowerCase()) ||
      element.isContentEditable === true ||
      element.getAttribute('contenteditable') === 'true' ||
      element.hasAttribute('hidden') ||
      element.getAttribute('aria-hidden') === 'true';
    const skipped = own || isSkipped(element.parentElement, verdicts);
    verdicts.set(element, skipped);
    return skipped;
  }

  function searchableTextNodes() {
    const nodes = [];
    if (!document.body || typeof document.createTreeWalker !== 'function') return nodes;
    const verdicts = new Map();
    const walker = document.createTreeWalker(document.body, NODE_FILTER.SHOW_TEXT, {
      acceptNode(node) {
        if (!node.nodeValue || isSkipped(node.parentElement, verdicts)) return NODE_FILTER.FILTER_REJECT;
        return NODE_FILTER.FILTER_ACCEPT;
      },
    });
    for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node);
    return nodes;
  }

  function collectMatches(query) {
    const needle = query.toLocaleLowerCase();
    const matches = [];
    if (!needle) return { matches, truncated: false };
    const stride = Math.max(query.length, 1);
    for (const node of searchableTextNodes()) {
      const text = node.nodeValue;
      const haystack = text.toLocaleLowerCase();
      for (let at = haystack.indexOf(needle); at !== -1; at = haystack.indexOf(needle, at + stride)) {
        // Lower-casing can change lengths; a range must stay inside its node.
        const start = Math.min(at, text.length);
        const end = Math.min(at + query.length, text.length);
        const range = document.createRange();
        range.setStart(node, start);
        range.setEnd(node, end);
        matches.push({ node, start, end, range, mark: null });
        if (matches.length >= MAX_MATCHES) return { matches, truncated: true };
      }
    }
    return { matches, truncated: false };
  }

  // Runs a change of the find feature's own marks without the observer seeing it. It runs only
  // within a search or a close, which make any page change queued before it moot.
  function withoutObserving(change) {
    change();
    if (state.observer) state.observer.takeRecords();
  }

  function markMatches() {
    const byNode = new Map();
    for (const match of state.matches) {
      if (!byNode.has(match.node)) byNode.set(match.node, []);
      byNode.get(match.node).push(match);
    }
    // From the last match of a node to its first, so earlier ranges keep their offsets.
    for (const list of byNode.values()) {
      for (let i = list.length - 1; i >= 0; i -= 1) {
        const match = list[i];
        const mark = document.createElement('mark');
        mark.setAttribute(MARK_ATTR, '');
        try {
          match.range.surroundContents(mark);
        } catch (_) {
          continue;
        }
        match.mark = mark;
        state.domMarks.push(mark);
      }
    }
  }

  function clearHighlights() {
    const registry = highlightRegistry();
    if (registry) {
      registry.delete(MATCH_HIGHLIGHT);
      registry.delete(ACTIVE_HIGHLIGHT);
    }
    const marks = document.querySelectorAll('mark[' + MARK_ATTR + ']');
    if (marks.length) {
      withoutObserving(() => {
        // Each parent is joined back once, after all its marks are text again.
        const parents = new Set();
        for (const mark of marks) {
          const parent = mark.parentNode;
          if (!parent) continue;
          parent.replaceChild(document.createTextNode(mark.textContent), mark);
          parents.add(parent);
        }
        for (const parent of parents) parent.normalize();
      });
    }
    state.domMarks = [];
  }

  function showActive() {
    const active = state.matches[state.activeIndex];
    // A search that made marks keeps marking the current match with them.
    if (usesHighlightApi() && state.domMarks.length === 0) {
      if (active) highlightRegistry().set(ACTIVE_HIGHLIGHT, new window.Highlight(active.range));
      return;
    }
    for (const mark of state.domMarks) {
      if (active && mark === active.mark) mark.setAttribute(ACTIVE_ATTR, '');
      else mark.removeAttribute(ACTIVE_ATTR);
    }
  }

  function highlightMatches() {
    if (!state.matches.length) return;
    if (usesHighlightApi()) {
      highlightRegistry().set(MATCH_HIGHLIGHT, new window.Highlight(...state.matches.map((m) => m.range)));
    } else {
      withoutObserving(markMatches);
    }
    showActive();
  }

  function updateCounter() {
    if (!state.panel) return;
    const current = state.activeIndex >= 0 ? state.activeIndex + 1 : 0;
    state.counter.textContent = current + '/' + state.matches.length + (state.truncated ? '+' : '');
    state.status.textContent = state.query !== '' && state.matches.length === 0 ? 'No results' : '';
  }

  function scrollToActive() {
    const active = state.matches[state.activeIndex];
    if (!active) return;
    let target = active.mark;
    if (!target) {
      const start = active.range.startContainer;
      target = start.nodeType === 1 ? start : start.parentElement;
    }
    if (target && typeof target.scrollIntoView === 'function') {
      target.scrollIntoView({ block: 'center', inline: 'nearest' });
    }
  }

  function cancelPendingSearch() {
    if (state.searchTimer !== null) clearTimeout(state.searchTimer);
    state.searchTimer = null;
    state.searchFromInput = false;
  }

  function runSearch(query) {
    // A search now supersedes a pending one, which would otherwise undo a step taken meanwhile.
    cancelPendingSearch();
    state.query = query === undefined ? state.query : String(query);
    clearHighlights();
    if (state.query === '') {
      state.matches = [];
      state.activeIndex = -1;
      state.truncated = false;
      updateCounter();
      return;
    }
    const found = collectMatches(state.query);
    state.matches = found.matches;
    state.truncated = found.truncated;
    state.activeIndex = state.matches.length ? 0 : -1;
    highlightMatches();
    updateCounter();
    scrollToActive();
  }

  function scheduleSearch(fromInput) {
    // A typed search still waiting already sees the changed page; it keeps the typed text.
    if (!fromInput && state.searchTimer !== null && state.searchFromInput) return;
    cancelPendingSearch();
    state.searchFromInput = fromInput;
    state.searchTimer = setTimeout(() => {
      state.searchTimer = null;
      state.searchFromInput = false;
      runSearch(fromInput && state.input ? state.input.value : state.query);
    }, SEARCH_DEBOUNCE_MS);
  }

  function isOwnChange(record) {
    const panel = state.panel;
    if (panel && (record.target === panel || panel.contains(record.target))) return true;
    const touched = Array.from(record.addedNodes || []).concat(Array.from(record.removedNodes || []));
    return panel !== null && touched.length > 0 && touched.every((node) => node === panel);
  }

  function onDocumentChange(records) {
    if (!state.isOpen || state.query === '') return;
    if (records.every(isOwnChange)) return;
    scheduleSearch(false);
  }

  function startObserving() {
    if (state.observer || !document.body || typeof window.MutationObserver !== 'function') return;
    state.observer = new MutationObserver(onDocumentChange);
    state.observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  }

  function stopObserving() {
    if (!state.observer) return;
    state.observer.disconnect();
    state.observer = null;
  }

  function step(delta) {
    if (state.query === '' && state.input && state.input.value !== '') runSearch(state.input.value);
    const count = state.matches.length;
    if (count === 0) return getState();
    state.activeIndex = (state.activeIndex + delta + count) % count;
    showActive();
    updateCounter();
    scrollToActive();
    return getState();
  }

  function next() {
    return step(1);
  }

  function previous() {
    return step(-1);
  }

  function open() {
    ensurePanel();
    state.panel.setAttribute('data-visible', 'true');
    state.isOpen = true;
    startObserving();
    const focusField = () => {
      state.input.focus();
      state.input.select();
    };
    if (typeof window.requestAnimationFrame === 'function') window.requestAnimationFrame(focusField);
    else setTimeout(focusField, 0);
    if (state.input.value !== '') runSearch(state.input.value);
    else updateCounter();
    return getState();
  }

  function close() {
    cancelPendingSearch();
    state.isOpen = false;
    if (state.panel) state.panel.removeAttribute('data-visible');
    clearHighlights();
    stopObserving();
    state.matches = [];
    state.activeIndex = -1;
    state.truncated = false;
    updateCounter();
    return getState();
  }

  function search(query) {
    const text = query === undefined || query === null ? '' : String(query);
    if (state.input) state.input.value = text;
    runSearch(text);
    return getState();
  }

  function getFindShortcutAction(event) {
    if (!event) return '';
    const isMac = /macintosh|mac os x/i.test(navigator.userAgent || '');
    const modifier = isMac ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
    if (!modifier || event.altKey) return '';
    const key = String(event.key || '').toLowerCase();
    if (key === 'f') return event.shiftKey ? '' : 'open';
    if (key === 'g') return event.shiftKey ? 'previous' : 'next';
    return '';
  }

  // The shortcuts call these functions, whatever the page later puts under window.quabFind.
  const api = { open, close, next, previous, search, getState, getFindShortcutAction };
  window.quabFind = api;

  document.addEventListener(
    'keydown',
    (event) => {
      const action = getFindShortcutAction(event);
      if (!action) return;
      event.preventDefault();
      event.stopPropagation();
      api[action]();
    },
    true
  );
})();
