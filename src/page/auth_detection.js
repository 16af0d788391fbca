// Tells sign-in addresses and popups (OAuth, OpenID Connect, SAML, ADFS) apart, so that the link
// routing keeps them in the app instead of sending them to the default browser.
// Its own scope: the page may use the same names for anything of its own.
(() => {
  // Tried in order on the host name, the path and the whole address, all lower-cased.
  const oauthPatterns = [
    /accounts\.google\.com/,
    /accounts\.google\.[a-z]+/,
    /login\.microsoftonline\.com/,
    /github\.com\/login/,
    /facebook\.com\/.*\/dialog/,
    /twitter\.com\/oauth/,
    /appleid\.apple\.com/,
    /\/oauth\//,
    /\/auth\//,
    /\/authorize/,
    /\/login\/oauth/,
    /\/signin/,
    /\/login/,
    /servicelogin/,
    /\/o\/oauth2/,
  ];

  // Identity-provider domains, on the host name only.
  const enterpriseHostPatterns = [/(^|\.)okta\.com$/, /(^|\.)onelogin\.com$/];

  // Single sign-on endpoints, on the path only: a query that merely mentions them does not count.
  const enterprisePathPatterns = [
    /\/saml2?\/(sso|acs|login|metadata|consume|redirect|callback|continue)/,
    /\/sso\/(saml|oidc|oauth|login|authorize|redirect|callback|acs|start|continue|metadata)/,
    /\/adfs\/ls\b/,
  ];

  // Popup names that sign-in libraries use; compared exactly.
  const authWindowNames = ['AppleAuthentication', 'oauth2', 'oauth', 'google-auth', 'auth-popup', 'signin', 'login'];

  function matchesAuthUrl(url, baseUrl = window.location.href) {
    try {
      const parsed = new URL(url, baseUrl);
      const host = parsed.hostname.toLowerCase();
      const path = parsed.pathname.toLowerCase();
      const full = parsed.href.toLowerCase();
      const matched =
        oauthPatterns.some((pattern) => pattern.test(host) || pattern.test(path) || pattern.test(full)) ||
        enterpriseHostPatterns.some((pattern) => pattern.test(host)) ||
        enterprisePathPatterns.some((pattern) => pattern.test(path));
      if (matched) console.log('[Quab] OAuth URL detected:', url);
      return matched;
    } catch (_) {
      return false;
    }
  }

  function isAuthLink(url) {
    return matchesAuthUrl(url);
  }

  function isAuthPopup(url, name) {
    if (authWindowNames.includes(name)) return true;
    return matchesAuthUrl(url);
  }

  window.matchesAuthUrl = matchesAuthUrl;
  window.isAuthLink = isAuthLink;
  window.isAuthPopup = isAuthPopup;

  // The link routing of the main events script keeps these very functions, not what the window holds later.
  const handOver = window.__quabAuthTests;
  if (typeof handOver === 'function') {
    delete window.__quabAuthTests;
    handOver({ isAuthLink, isAuthPopup });
  }
})();
