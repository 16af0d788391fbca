// Main events script: desktop conduct for every page (shortcuts, zoom, clipboard keys, the drag
// strip, link and window.open routing, downloads, the context menu, and the notification and badge
// bridge). The build joins its parts, this one last, into one script whose own scope holds them
// all, so that no name of it meets the page's names; each part publishes its page globals on the
// window, while the script's own handlers keep calling the functions they see here, whatever the
// page later puts under the same names.
/* global addProcessKeyFilter, routingSettings, setDefaultZoom, setUpClipboardKeys, setUpContextMenu,
   setUpDragStrip, setUpLinkRouting, setUpShortcutKeys */
/* exported authTests, pageConfig */

// Read once, before the page's own scripts can put anything else under the name.
const pageConfig = window.quabConfig || {};
// The timer function as it is before the page can wrap it.
const runLater = window.setTimeout.bind(window);

// The auth detection script runs after this one, still before the page, and hands its tests over here.
const authTests = { isAuthLink: () => false, isAuthPopup: () => false };
Object.defineProperty(window, '__quabAuthTests', {
  configurable: true,
  value: (tests) => Object.assign(authTests, tests),
});

// The set-up, once the document is parsed, in this order.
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
  const routing = routingSettings(pageConfig);
  // 3. The drag strip.
  setUpDragStrip(appWindow);
  // 4. F11 and the shortcut keys.
  if (pageConfig.disabled_web_shortcuts !== true) setUpShortcutKeys();
  // 5. Clipboard keys.
  setUpClipboardKeys();
  // 6, 7. The click router (downloads among its outcomes), then window.open.
  setUpLinkRouting(routing, call);
  // 8. The remembered or configured zoom, in a task of its own: the first read of the site's storage
  // in a web process can take milliseconds, which the page's load event need not wait for.
  runLater(() => {
    try {
      setDefaultZoom();
    } catch (error) {
      console.log(error);
    }
  });
  // 9. Keys an input method consumed.
  addProcessKeyFilter();
  // 10. The context menu for images, videos and links.
  setUpContextMenu(call);
});
