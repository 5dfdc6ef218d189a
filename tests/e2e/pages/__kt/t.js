// Helpers for the test pages: report to the test service, call the bridge.
(function () {
  "use strict";
  const REPORT = "https://app.kelto.tv/__test/report";
  function report(name, data) {
    const body = Object.assign({ name: name, href: location.href }, data || {});
    return fetch(REPORT, { method: "POST", body: JSON.stringify(body) }).catch(function () {});
  }
  function bridge() {
    const b = window.__KT_BRIDGE__;
    return b && b.core && typeof b.core.invoke === "function" ? b : null;
  }
  // Settles with {ok: true, value} or {ok: false, error}; never rejects.
  function invoke(cmd, args) {
    const b = bridge();
    if (!b) return Promise.resolve({ ok: false, error: "no bridge" });
    let p;
    try {
      p = b.core.invoke(cmd, args === undefined ? {} : args);
    } catch (e) {
      return Promise.resolve({ ok: false, error: "threw: " + String(e) });
    }
    return Promise.resolve(p).then(
      function (value) { return { ok: true, value: value === undefined ? null : value }; },
      function (error) { return { ok: false, error: typeof error === "string" ? error : String(error) }; });
  }
  // Runs a list of [cmd, args] calls one after another; answers their results in order.
  async function invokeAll(calls) {
    const out = [];
    for (const c of calls) out.push(Object.assign({ cmd: c[0] }, await invoke(c[0], c[1])));
    return out;
  }
  function globals() {
    return {
      panelUrl: window.__KT_PANEL_URL === undefined ? "<undefined>" : window.__KT_PANEL_URL,
      bootLang: window.__KT_BOOT_LANG === undefined ? "<undefined>" : window.__KT_BOOT_LANG,
      desktop: window.__KELTO_DESKTOP__ === true,
      bridge: bridge() !== null,
    };
  }
  function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
  // Takes orders from the harness: polls /__cmd/<channel> (a reply scripted once per order)
  // and runs each order's script body as an async function, reporting "eval" with its result.
  const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;
  async function serve(channel) {
    for (;;) {
      let order = null;
      try {
        const r = await fetch("https://app.kelto.tv/__cmd/" + channel + "?t=" + Date.now(), { cache: "no-store" });
        if (r.status === 200) order = await r.json();
      } catch (e) {}
      if (!order) { await sleep(50); continue; }
      let result;
      try {
        result = { ok: true, value: await new AsyncFunction(order.js)() };
      } catch (e) {
        result = { ok: false, error: String(e && e.stack ? e + "\n" + e.stack : e) };
      }
      if (result.ok && result.value === undefined) result.value = null;
      await report("eval", { channel: channel, seq: order.seq, result: result });
    }
  }
  window.KT = { report: report, invoke: invoke, invokeAll: invokeAll, globals: globals, sleep: sleep,
                serve: serve, params: new URLSearchParams(location.search) };
  const channel = window.KT.params.get("ch");
  if (channel) serve(channel);
})();
