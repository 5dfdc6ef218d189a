// Scope guard: a window whose top-level page landed on its origin's launcher page (or came from
// it) goes back to its own panel, with a bounce limit so a start page that leads to the launcher
// cannot loop for ever.
(function () {
  "use strict";

  var KEEP_PARAMS = ["auth", "next", "redirect", "share", "kelto_sso", "signin", "login", "ticket"];
  var LAUNCHER_PATHS = ["", "/", "/index.html", "/index.htm", "/home"];
  var OPEN_PANEL = "/app/browser";
  var BOUNCE_KEY = "kelto.scope.bounce";
  var BOUNCE_LIMIT = 3;
  var BOUNCE_RUN_MS = 15000;
  var FALLBACK_PARAM = "ktb";
  var FALLBACK_LIMIT = 2;
  var NativeURL = URL;
  var nativeStringify = JSON.stringify;
  var nativeParse = JSON.parse;

  function parseUrl(text) {
    try {
      return new NativeURL(text);
    } catch (e) {
      return null;
    }
  }

  function isLauncherEntry(path) {
    return LAUNCHER_PATHS.indexOf(path) !== -1;
  }

  function scopeTarget(startText, hereText, referrerText) {
    var start = parseUrl(startText);
    var here = parseUrl(hereText);
    if (!start || !here || start.origin !== here.origin) return "";
    var panel = /^\/app\/[^\/]+/.exec(start.pathname);
    if (!panel) return "";
    var panelPath = panel[0];
    if (panelPath === OPEN_PANEL) return "";
    if (here.pathname === panelPath || here.pathname.indexOf(panelPath + "/") === 0) return "";
    for (var i = 0; i < KEEP_PARAMS.length; i++)
      if (here.searchParams.has(KEEP_PARAMS[i])) return "";
    if (isLauncherEntry(here.pathname)) return start.href;
    if (referrerText) {
      var referrer = parseUrl(referrerText);
      if (referrer && referrer.origin === start.origin && isLauncherEntry(referrer.pathname)) return start.href;
    }
    return "";
  }

  function fallbackBounce(win, here, target) {
    var seen = 0;
    var match = /[?&]ktb=([0-9]+)/.exec(here);
    if (match) seen = parseInt(match[1], 10) | 0;
    if (seen >= FALLBACK_LIMIT) return;
    try {
      var url = new NativeURL(target);
      url.searchParams.set(FALLBACK_PARAM, String(seen + 1));
      win.location.replace(url.href);
    } catch (e) { /* leave the page alone */ }
  }

  function runGuard(win, now) {
    try {
      if (win.__KT_SCOPE_GUARD__) return;
      win.__KT_SCOPE_GUARD__ = true;
      win.__ktScopeTarget = scopeTarget;
      if (win.top !== win.self) return;
      var start = win.__KT_PANEL_URL;
      if (typeof start !== "string" || !start) return;
      var here = String(win.location.href);
      var referrer = "";
      try {
        referrer = String(win.document.referrer || "");
      } catch (e) {
        referrer = "";
      }
      var target = scopeTarget(start, here, referrer);
      if (!target) return;

      var counted = false;
      try {
        var count = 0;
        var storage = win.sessionStorage;
        var stored = storage.getItem(BOUNCE_KEY);
        var time = now();
        if (stored) {
          var record = nativeParse(stored);
          if (record && typeof record.t === "number" && time - record.t < BOUNCE_RUN_MS &&
              typeof record.n === "number")
            count = record.n | 0;
        }
        if (count >= BOUNCE_LIMIT) return;
        storage.setItem(BOUNCE_KEY, nativeStringify({ n: count + 1, t: time }));
        counted = true;
      } catch (e) {
        counted = false;
      }
      if (counted) win.location.replace(target);
      else fallbackBounce(win, here, target);
    } catch (e) { /* never break a page */ }
  }

  if (typeof window !== "undefined") runGuard(window, Date.now);
  if (typeof module !== "undefined" && module && module.exports) {
    module.exports.scopeTarget = scopeTarget;
    module.exports.runGuard = runGuard;
  }
})();
