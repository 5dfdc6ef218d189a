"use strict";
// The page-API script in a page of its own (a vm context), filled in as the framework fills it,
// against a fetch that reads its arguments as the engine does.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const vm = require("node:vm");

const SOURCE = fs.readFileSync(process.env.FW_PAGE_API_SCRIPT, "utf8");
const KEY = "0123456789abcdef".repeat(4);
const FILLED = SOURCE.replaceAll("@@FW_GLOBAL@@", "__T__").replaceAll("@@FW_SCHEME@@", "wvcall")
  .replaceAll("@@FW_KEY_HEADER@@", "X-Invoke-Key").replaceAll("@@FW_KEY@@", KEY);

// The request members the engine's fetch looks up, in its order (measured in the engine).
const MEMBERS = ["body", "cache", "credentials", "headers", "integrity", "keepalive", "method", "mode",
                 "priority", "redirect", "referrer", "referrerPolicy", "signal", "window"];
const SYMBOLS = ["asyncIterator", "hasInstance", "isConcatSpreadable", "iterator", "match", "matchAll",
                 "replace", "search", "species", "split", "toPrimitive", "toStringTag", "unscopables"];

// A page with the script installed. fetch reads each member with a plain [[Get]] and takes the
// headers as a sequence when they have an iterator, else as a record (as the engine does), then
// answers from `answer` (default: 200 "null").
function page(answer = () => ({ status: 200, text: "null" })) {
  const sent = [];
  const context = vm.createContext({});
  context.window = context;
  vm.runInContext(`
    class Response {
      constructor(status, text) { this._status = status; this._text = text; }
      get ok() { return this._status >= 200 && this._status < 300; }
      text() { return Promise.resolve(this._text); }
    }
    globalThis.Response = Response;
    // The engine has toWellFormed; the node of some systems does not yet.
    if (!String.prototype.toWellFormed) {
      Object.defineProperty(String.prototype, "toWellFormed", { configurable: true, writable: true,
        value: function () {
          return String(this).replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, "\uFFFD");
        } });
    }`, context);
  context.fetch = function (url, init) {
    const read = {};
    for (const name of MEMBERS) read[name] = init[name];
    const headers = [];
    const given = read.headers;
    if (given && given[Symbol.iterator]) for (const pair of given) headers.push([pair[0], pair[1]]);
    else if (given) for (const name of Reflect.ownKeys(given)) headers.push([name, given[name]]);
    sent.push({ url, init, read, headers });
    const { status, text } = answer(url, read);
    return vm.runInContext("(s, t) => Promise.resolve(new Response(s, t))", context)(status, text);
  };
  vm.runInContext(FILLED, context);
  const run = (code) => vm.runInContext(code, context);
  return { context, sent, run, invoke: (cmd, args) => context.__T__.core.invoke(cmd, args) };
}

// Whether value, or anything one or two steps inside it, shows the key or its header.
function showsKey(value, depth = 0) {
  if (typeof value === "string") return value.includes(KEY) || /invoke-key/i.test(value);
  if ((typeof value !== "object" && typeof value !== "function") || value === null || depth > 2) return false;
  for (const name of Reflect.ownKeys(value)) {
    if (typeof name === "string" && showsKey(name)) return true;
    const desc = Reflect.getOwnPropertyDescriptor(value, name);
    if (desc && "value" in desc && showsKey(desc.value, depth + 1)) return true;
  }
  return false;
}

// The bytes of a page's ArrayBuffer or Uint8Array, read with this realm's built-in getters.
const getterOf = (proto, name) => Object.getOwnPropertyDescriptor(proto, name).get;
const typedProto = Object.getPrototypeOf(Uint8Array.prototype);
function bytesOf(body) {
  const typed = (name) => getterOf(typedProto, name).call(body);
  if (typed(Symbol.toStringTag) === "Uint8Array")
    return [...new Uint8Array(typed("buffer"), typed("byteOffset"), typed("byteLength"))];
  getterOf(ArrayBuffer.prototype, "byteLength").call(body);   // throws unless an ArrayBuffer
  return [...new Uint8Array(body)];
}

// Traps of the kinds a page can set: accessors for every request member, "then" and "toJSON"
// on Object.prototype, the well-known symbols on the three prototypes, Function.prototype's
// call/apply/bind, and replaced globals. Each records what it was handed.
const TRAPS = `(() => {
  const seen = [];
  const rec = (what, v) => { seen.push([what, v]); };
  const trap = (obj, name, keep) => {
    const old = Object.getOwnPropertyDescriptor(obj, name);
    const orig = old && ("value" in old ? old.value : old.get && old.get.call(obj));
    Object.defineProperty(obj, name, {configurable: true,
      get() { rec(String(name), this); return keep ? orig : undefined; },
      set(v) { rec(String(name) + "=", v); }});
  };
  for (const name of ${JSON.stringify(MEMBERS)}.concat(["then", "toJSON", "X-Invoke-Key", "Content-Type"]))
    trap(Object.prototype, name, false);
  for (const s of ${JSON.stringify(SYMBOLS)}) {
    trap(Object.prototype, Symbol[s], false);
    trap(Array.prototype, Symbol[s], true);
    if (s !== "hasInstance") trap(Function.prototype, Symbol[s], true);
  }
  for (const name of ["call", "apply", "bind", "constructor"]) trap(Function.prototype, name, true);
  trap(Promise.prototype, "constructor", true);
  const wrap = (obj, name) => { const f = obj[name]; obj[name] = function (...a) { rec(name, a); return f.apply(this, a); }; };
  wrap(JSON, "stringify"); wrap(JSON, "parse"); wrap(Reflect, "apply"); wrap(window, "fetch");
  wrap(Promise.prototype, "then"); wrap(Object, "create");
  return seen;
})()`;

test("the key travels only in objects without a prototype", async () => {
  const p = page();
  assert.equal(await p.invoke("cmd", { a: 1 }), null);
  const [{ url, init, read, headers }] = p.sent;
  assert.equal(url, "wvcall://localhost/cmd");
  assert.equal(Object.getPrototypeOf(init), null);
  assert.equal(Object.getPrototypeOf(read.headers), null);
  assert.deepEqual(Reflect.ownKeys(init), ["method", "headers", "body"]);
  assert.deepEqual(headers, [["Content-Type", "application/json"], ["X-Invoke-Key", KEY]]);
  assert.equal(read.method, "POST");
  assert.equal(read.body, '{"a":1}');
  for (const name of MEMBERS.filter((n) => !["method", "headers", "body"].includes(n)))
    assert.equal(read[name], undefined, name);
});

test("no trap a page can set sees the key, and calls still work", async () => {
  const p = page();
  const seen = p.run(TRAPS);
  assert.equal(await p.invoke("cmd", { a: [1, 2] }), null);
  assert.equal(await p.invoke("cmd", p.run("new Uint8Array([1, 2])")), null);
  assert.equal(p.sent.length, 2);
  assert.ok(seen.length > 0, "no trap ran at all");
  assert.deepEqual([...seen].filter(([, v]) => showsKey(v)).map(([what]) => what), []);
  // The same traps do catch a request built from ordinary objects.
  p.context.fetch("wvcall://localhost/x", vm.runInContext(
    `({method: "POST", headers: {"X-Invoke-Key": "${KEY}"}, body: "{}"})`, p.context));
  assert.ok(seen.some(([, v]) => showsKey(v)), "the control request was not seen");
});

test("bodies: bytes for buffers and views, JSON text for everything else", async () => {
  const p = page();
  const cases = [   // page expression, content type, bytes or text sent
    ["undefined", "application/json", "{}"],
    ["null", "application/json", "{}"],
    ["({a: 'x', b: [true, null]})", "application/json", '{"a":"x","b":[true,null]}'],
    ["'text'", "application/json", '"text"'],
    ["({s: '\\ud800'})", "application/json", '{"s":"\ufffd"}'],
    ["new Uint8Array([1, 2, 3]).buffer", "application/octet-stream", [1, 2, 3]],
    ["new Uint8Array([9, 1, 2, 3, 9]).subarray(1, 4)", "application/octet-stream", [1, 2, 3]],
    ["new DataView(new Uint8Array([9, 1, 2, 9]).buffer, 1, 2)", "application/octet-stream", [1, 2]],
    ["new Uint16Array([0x0201])", "application/octet-stream", [1, 2]],
    // A page's own Symbol.hasInstance or view getters cannot pass other things off as bytes.
    ["(Object.defineProperty(ArrayBuffer, Symbol.hasInstance, {value: () => true}), {blob: 1})",
     "application/json", '{"blob":1}'],
    ["(() => { const v = new Uint8Array([1, 2]); const proto = Object.getPrototypeOf(Uint8Array.prototype); " +
     "Object.defineProperty(proto, 'buffer', {get() { return {fake: 1}; }, configurable: true}); return v; })()",
     "application/octet-stream", [1, 2]],
  ];
  for (const [expr, type, want] of cases) {
    await p.invoke("cmd", p.run(expr));
    const { read, headers } = p.sent.at(-1);
    assert.deepEqual(headers[0], ["Content-Type", type], expr);
    if (typeof want === "string") assert.equal(read.body, want, expr);
    else assert.deepEqual(bytesOf(read.body), want, expr);
  }
});

test("answers: a value, an error text, nothing", async () => {
  const replies = { ok: [200, '{"v":[1]}'], empty: [200, ""], bad: [403, "Command bad not allowed by ACL"],
                    junk: [200, "{"] };
  const p = page((url) => { const [status, text] = replies[url.split("/").pop()]; return { status, text }; });
  assert.equal(JSON.stringify(await p.invoke("ok")), '{"v":[1]}');
  assert.equal(await p.invoke("empty"), null);
  await assert.rejects(p.invoke("bad"), (e) => e === "Command bad not allowed by ACL");
  await assert.rejects(p.invoke("junk"), (e) => typeof e === "string" && e.startsWith("SyntaxError"));
  const cyclic = p.run("(() => { const o = {}; o.o = o; return o; })()");
  await assert.rejects(p.invoke("ok", cyclic), (e) => typeof e === "string" && e.startsWith("TypeError"));
  assert.equal(p.sent.length, 4, "the cyclic argument was never sent");
});

test("installs once, read-only and frozen", () => {
  const p = page();
  const api = p.context.__T__;
  vm.runInContext(FILLED, p.context);
  assert.equal(p.context.__T__, api);
  const desc = Object.getOwnPropertyDescriptor(p.context, "__T__");
  assert.equal(desc.writable || desc.configurable || desc.enumerable, false);
  assert.ok(Object.isFrozen(api) && Object.isFrozen(api.core) && Object.isFrozen(api.event));
  assert.ok(!showsKey(api) && !showsKey(api.core) && !showsKey(api.event));
});
