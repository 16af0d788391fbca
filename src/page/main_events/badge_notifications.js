// Main events script: the notification and badge bridge.
// It runs at once, at document start and before the site's scripts, so that a site testing for these
// interfaces finds the replacements; its state stays inside.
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
