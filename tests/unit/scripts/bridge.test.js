"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { part, domain } = require("./load.js");

const bridge = part("desktop_bridge.js");
const PAGE = "https://app." + domain;
const flush = () => new Promise((resolve) => setImmediate(resolve));

function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

// A window with one bridge installed; invoke answers from `answers` (a value, a function, or a
// deferred) and records every call.
function setup({ origin = PAGE, answers = {}, withBridge = true } = {}) {
  const calls = [];
  const posted = [];
  const listeners = [];
  const win = {
    origin,
    location: { origin },
    addEventListener(type, fn) { if (type === "message") listeners.push(fn); },
    postMessage(data, target) { posted.push({ to: "self", data, target }); },
  };
  if (withBridge) {
    win.__KT_BRIDGE__ = {
      core: {
        invoke(cmd, args) {
          calls.push({ cmd, args });
          const answer = answers[cmd];
          if (answer && answer.promise) return answer.promise;
          if (typeof answer === "function") return answer(args);
          return Promise.resolve(answer === undefined ? null : answer);
        },
      },
    };
  }
  bridge.installBridge(win);
  const send = (data, extra = {}) => listeners.forEach((fn) => fn({ data, origin: PAGE, source: null, ...extra }));
  return { win, calls, posted, listeners, send };
}

test("trusted origins", () => {
  const cases = [
    [PAGE, PAGE, true],
    ["https://" + domain, PAGE, true],
    ["https://a.b." + domain + ":8443", PAGE, true],
    ["http://x." + domain, PAGE, true],
    ["https://." + domain, PAGE, true],
    ["https://evil" + domain, PAGE, false],
    ["https://" + domain + ".evil.example", PAGE, false],
    ["http://localhost:3000", PAGE, true],
    ["http://LOCALHOST", PAGE, true],
    ["http://127.0.0.1:8080", PAGE, true],
    ["http://127.0.0.2", PAGE, false],
    ["http://[::1]", PAGE, false],
    ["http://localhost.example", PAGE, false],
    ["https://evil.example", PAGE, false],
    ["https://evil.example", "https://evil.example", true],
    ["null", PAGE, false],
    ["null", "null", true],
    ["", PAGE, false],
    ["not a url", PAGE, false],
    [undefined, undefined, false],
  ];
  for (const [origin, page, trusted] of cases)
    assert.equal(bridge.isTrustedOrigin(origin, page), trusted, `${origin} on ${page}`);
});

test("install sets the globals once", () => {
  const { win, listeners } = setup();
  assert.equal(win.__KELTO_DESKTOP_BRIDGE_INSTALLED__, true);
  assert.equal(win.__KELTO_DESKTOP__, true);
  bridge.installBridge(win);
  assert.equal(listeners.length, 1);
});

test("two pings before the probe answers give one pong", async () => {
  const probe = deferred();
  const { calls, posted, send } = setup({ answers: { tts_available: probe } });
  send({ type: "kelto.tts.ping" });
  send({ type: "kelto.tts.ping" });
  probe.resolve(true);
  await flush();
  assert.deepEqual(calls.map((c) => c.cmd), ["tts_available"]);
  assert.deepEqual(calls[0].args, {});
  assert.equal(posted.length, 1);
  assert.deepEqual(posted[0].data, { type: "kelto.tts.pong" });
  assert.equal(posted[0].target, PAGE);
  send({ type: "kelto.tts.ping" });
  await flush();
  assert.equal(posted.length, 2);
  assert.equal(calls.length, 1);
});

test("a pong goes to the source window, and to * for an opaque origin", async () => {
  const { send, posted } = setup({ origin: "null", answers: { tts_available: true } });
  const source = { postMessage(data, target) { posted.push({ to: "source", data, target }); } };
  send({ type: "kelto.tts.ping" }, { origin: "null", source });
  await flush();
  assert.deepEqual(posted, [{ to: "source", data: { type: "kelto.tts.pong" }, target: "*" }]);
});

test("a failing post is swallowed", async () => {
  const { send } = setup({ answers: { tts_available: true } });
  const source = { postMessage() { throw new Error("gone"); } };
  send({ type: "kelto.tts.ping" }, { source });
  await flush();
});

test("speak while the probe is pending is dropped", async () => {
  const probe = deferred();
  const { calls, send } = setup({ answers: { tts_available: probe } });
  send({ type: "kelto.tts.ping" });
  send({ type: "kelto.tts.speak", text: "salam" });
  probe.resolve(true);
  await flush();
  assert.deepEqual(calls.map((c) => c.cmd), ["tts_available"]);
});

test("speak: text cut and trimmed, lang and rate rules", async () => {
  const long = "  " + "a".repeat(397) + "  bbbb";
  const astral = "x".repeat(399) + "\u{1F600}";
  const cases = [
    [{ text: "hello" }, { text: "hello", lang: "fa-IR", rate: 1 }],
    [{ text: long }, { text: "a".repeat(397), lang: "fa-IR", rate: 1 }],
    [{ text: astral }, { text: "x".repeat(399) + "\uD83D", lang: "fa-IR", rate: 1 }],
    [{ text: " hi ", lang: "" }, { text: "hi", lang: "", rate: 1 }],
    [{ text: "hi", lang: 7 }, { text: "hi", lang: "fa-IR", rate: 1 }],
    [{ text: "hi", lang: "en-US", rate: 2 }, { text: "hi", lang: "en-US", rate: 2 }],
    [{ text: "hi", rate: 0.05 }, { text: "hi", lang: "fa-IR", rate: 0.05 }],
    [{ text: "hi", rate: 0 }, { text: "hi", lang: "fa-IR", rate: 1 }],
    [{ text: "hi", rate: -1 }, { text: "hi", lang: "fa-IR", rate: 1 }],
    [{ text: "hi", rate: 2.5 }, { text: "hi", lang: "fa-IR", rate: 1 }],
    [{ text: "hi", rate: "1.5" }, { text: "hi", lang: "fa-IR", rate: 1 }],
    [{ text: "hi", rate: NaN }, { text: "hi", lang: "fa-IR", rate: 1 }],
  ];
  for (const [message, args] of cases) {
    const { calls, send } = setup({ answers: { tts_available: true } });
    send({ type: "kelto.tts.speak", ...message });
    await flush();
    assert.deepEqual(calls.map((c) => c.cmd), ["tts_available", "tts_speak"], JSON.stringify(message));
    assert.deepEqual(calls[1].args, args, JSON.stringify(message));
  }
});

test("speak with nothing to say starts no probe", async () => {
  for (const text of ["   ", "", 42, undefined, null]) {
    const { calls, send } = setup({ answers: { tts_available: true } });
    send({ type: "kelto.tts.speak", text });
    await flush();
    assert.equal(calls.length, 0, String(text));
  }
});

test("a failing tts_speak is not reported", async () => {
  const { send, calls } = setup({ answers: { tts_available: true, tts_speak: () => Promise.reject("no tts backend") } });
  send({ type: "kelto.tts.speak", text: "hi" });
  await flush();
  assert.equal(calls.length, 2);
});

test("stop only once speech is known to be available", async () => {
  const probe = deferred();
  const { calls, send } = setup({ answers: { tts_available: probe } });
  send({ type: "kelto.tts.stop" });
  send({ type: "kelto.tts.ping" });
  send({ type: "kelto.tts.stop" });
  probe.resolve(true);
  await flush();
  assert.deepEqual(calls.map((c) => c.cmd), ["tts_available"]);
  send({ type: "kelto.tts.stop" });
  await flush();
  assert.deepEqual(calls.map((c) => c.cmd), ["tts_available", "tts_stop"]);
  assert.deepEqual(calls[1].args, {});
});

test("probe answers: false, failure, non-promise, throwing invoke, no bridge", async () => {
  const variants = [
    { answers: { tts_available: false } },
    { answers: { tts_available: () => Promise.reject(new Error("refused")) } },
    { answers: { tts_available: () => 42 } },
    { answers: { tts_available: () => { throw new Error("boom"); } } },
    { withBridge: false },
  ];
  for (const variant of variants) {
    const { send, posted, calls } = setup(variant);
    send({ type: "kelto.tts.ping" });
    send({ type: "kelto.tts.speak", text: "later" });
    await flush();
    send({ type: "kelto.tts.ping" });
    send({ type: "kelto.tts.stop" });
    await flush();
    assert.equal(posted.length, 0, JSON.stringify(variant));
    assert.ok(calls.every((c) => c.cmd === "tts_available"), JSON.stringify(variant));
    assert.ok(calls.length <= 1);
  }
});

test("ignored messages", async () => {
  const { calls, send, posted } = setup({ answers: { tts_available: true } });
  send({ type: "kelto.tts.ping" }, { origin: "https://evil.example" });
  send({ type: "kelto.tts.ping" }, { origin: "https://evil" + domain });
  send({ type: "other.tts.ping" });
  send({ type: "kelto.tts.unknown" });
  send({ type: 5 });
  send(null);
  send("kelto.tts.ping");
  await flush();
  assert.equal(calls.length, 0);
  assert.equal(posted.length, 0);
});

test("messages from a sub-domain of the service are handled", async () => {
  const { send, posted } = setup({ answers: { tts_available: true } });
  send({ type: "kelto.tts.ping" }, { origin: "https://games." + domain });
  await flush();
  assert.equal(posted.length, 1);
  assert.equal(posted[0].target, "https://games." + domain);
});
