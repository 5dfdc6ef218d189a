// Desktop bridge: answers the panel's text-to-speech window messages with the shell's native
// speech commands. The build replaces @KELTO_SERVICE_DOMAIN@ with the service's domain.
(function () {
  "use strict";

  var SERVICE_DOMAIN = "@KELTO_SERVICE_DOMAIN@";
  var MAX_TEXT = 400;
  var PREFIX = "kelto.tts.";
  var NativePromise = Promise;
  var NativeURL = URL;

  function ownOrigin(win) {
    try {
      if (typeof win.origin === "string") return win.origin;
      return String(win.location.origin);
    } catch (e) {
      return undefined;
    }
  }

  function isTrustedOrigin(origin, pageOrigin) {
    if (typeof origin !== "string") return false;
    if (origin === pageOrigin) return true;
    var host;
    try {
      host = new NativeURL(origin).hostname;
    } catch (e) {
      return false;
    }
    var suffix = "." + SERVICE_DOMAIN;
    return host === SERVICE_DOMAIN ||
      host.slice(-suffix.length) === suffix ||
      host === "localhost" || host === "127.0.0.1";
  }

  function isPromiseLike(value) {
    return value !== null && (typeof value === "object" || typeof value === "function") &&
      typeof value.then === "function";
  }

  function ignore(result) {
    try {
      if (isPromiseLike(result)) result.then(null, function () {});
    } catch (e) { /* the answer is not wanted */ }
  }

  // One bridge per page load: its probe state lives here.
  function createBridge(win) {
    var nativeTtsProbed = false;
    var nativeTtsAvailable = false;

    function invoke(cmd, args) {
      try {
        var bridge = win.__KT_BRIDGE__;
        var core = bridge && bridge.core;
        if (!core || typeof core.invoke !== "function") return null;
        return core.invoke(cmd, args);
      } catch (e) {
        return null;
      }
    }

    function probeNativeTts() {
      if (nativeTtsProbed) return NativePromise.resolve(nativeTtsAvailable);
      nativeTtsProbed = true;
      var pending = invoke("tts_available", {});
      if (!isPromiseLike(pending)) {
        nativeTtsAvailable = false;
        return NativePromise.resolve(false);
      }
      return new NativePromise(function (resolve) {
        function failed() {
          nativeTtsAvailable = false;
          resolve(false);
        }
        try {
          pending.then(function (answer) {
            nativeTtsAvailable = !!answer;
            resolve(nativeTtsAvailable);
          }, failed);
        } catch (e) {
          failed();
        }
      });
    }

    function speak(data) {
      var text = typeof data.text === "string" ? data.text.slice(0, MAX_TEXT).trim() : "";
      if (!text) return;
      var lang = typeof data.lang === "string" ? data.lang : "fa-IR";
      var rate = typeof data.rate === "number" && data.rate > 0 && data.rate <= 2 ? data.rate : 1.0;
      probeNativeTts().then(function (available) {
        if (available) ignore(invoke("tts_speak", { text: text, lang: lang, rate: rate }));
      });
    }

    function ping(event) {
      probeNativeTts().then(function (available) {
        if (!available) return;
        try {
          var target = event.source || win;
          target.postMessage({ type: "kelto.tts.pong" }, event.origin === "null" ? "*" : event.origin);
        } catch (e) { /* the asking window is gone */ }
      });
    }

    function onMessage(event) {
      var data = event.data;
      if (!data || typeof data.type !== "string" || data.type.indexOf(PREFIX) !== 0) return;
      if (!isTrustedOrigin(event.origin, ownOrigin(win))) return;
      if (data.type === "kelto.tts.speak") speak(data);
      else if (data.type === "kelto.tts.stop") {
        if (nativeTtsAvailable) ignore(invoke("tts_stop", {}));
      } else if (data.type === "kelto.tts.ping") ping(event);
    }

    return { invoke: invoke, probeNativeTts: probeNativeTts, onMessage: onMessage };
  }

  function install(win) {
    if (win.__KELTO_DESKTOP_BRIDGE_INSTALLED__) return;
    win.__KELTO_DESKTOP_BRIDGE_INSTALLED__ = true;
    win.__KELTO_DESKTOP__ = true;
    win.addEventListener("message", createBridge(win).onMessage);
  }

  if (typeof window !== "undefined") install(window);
  if (typeof module !== "undefined" && module && module.exports) {
    module.exports.SERVICE_DOMAIN = SERVICE_DOMAIN;
    module.exports.isTrustedOrigin = isTrustedOrigin;
    module.exports.createBridge = createBridge;
    module.exports.installBridge = install;
  }
})();
