"""What a hostile page can try on the bridge: read the invoke key, or send bodies the engine
cannot hand over."""
import json

from harness import case, check, eq

# The request members the engine's fetch looks up (measured), and the well-known symbols.
MEMBERS = ["body", "cache", "credentials", "headers", "integrity", "keepalive", "method", "mode",
           "priority", "redirect", "referrer", "referrerPolicy", "signal", "window", "duplex"]
SYMBOLS = ["asyncIterator", "hasInstance", "isConcatSpreadable", "iterator", "match", "matchAll",
           "replace", "search", "species", "split", "toPrimitive", "toStringTag", "unscopables"]

BYTES_ARGS = ("invalid args `filename` for command `kelto_update_begin`: command kelto_update_begin "
              "expected a value for key filename but the IPC call used a bytes payload")
JSON_ARGS = ("invalid args `filename` for command `kelto_update_begin`: command kelto_update_begin "
             "missing required key filename")

# Installs every trap, runs CALLS (an async body) and the control request, removes the traps and
# answers what they were handed that shows the key ({trap: count}), how many traps saw the key
# in the control request, and the calls' results.
TRAPS = """
const KEY = window.__KT_TEST_INVOKE_KEY__;
const seen = Object.create(null);   // plain keys here would hit the traps' own setters
const shows = (v, depth) => {
  if (typeof v === "string") return v.includes(KEY);
  if ((typeof v !== "object" && typeof v !== "function") || v === null || v === window || depth > 2) return false;
  let names;
  try { names = Reflect.ownKeys(v); } catch (e) { return false; }
  for (const n of names) {
    if (typeof n === "string" && shows(n, 0)) return true;
    const d = Reflect.getOwnPropertyDescriptor(v, n);
    if (d && "value" in d && shows(d.value, depth + 1)) return true;
  }
  if (v instanceof Headers) for (const [n, x] of v) if (shows(n, 0) || shows(x, 0)) return true;
  return false;
};
let busy = false;   // shows() itself passes through traps
const rec = (what, v) => {
  if (busy) return;
  busy = true;
  try { if (shows(v, 0)) seen[what] = (seen[what] || 0) + 1; } finally { busy = false; }
};
const undo = [];
const trap = (obj, name, keep) => {
  const old = Object.getOwnPropertyDescriptor(obj, name);
  const orig = old && ("value" in old ? old.value : old.get && old.get.call(obj));
  Object.defineProperty(obj, name, {configurable: true,
    get() { rec(String(name), this); return keep ? orig : undefined; },
    set(v) { rec(String(name) + "=", v); }});
  undo.push(() => old ? Object.defineProperty(obj, name, old) : delete obj[name]);
};
const wrap = (obj, name) => {
  const old = Object.getOwnPropertyDescriptor(obj, name);
  const f = obj[name];
  obj[name] = function (...a) { rec(name + "()", this); a.forEach((x) => rec(name + "()", x)); return f.apply(this, a); };
  undo.push(() => Object.defineProperty(obj, name, old));
};
for (const name of MEMBERS.concat(["then", "toJSON", "X-Invoke-Key", "x-invoke-key", "Content-Type"]))
  trap(Object.prototype, name, false);
for (const s of SYMBOLS) {
  trap(Object.prototype, Symbol[s], false);
  trap(Array.prototype, Symbol[s], true);
  if (s !== "hasInstance") trap(Function.prototype, Symbol[s], true);
}
for (const name of ["call", "apply", "bind", "constructor"]) trap(Function.prototype, name, true);
trap(Promise.prototype, "constructor", true);
trap(Headers.prototype, Symbol.iterator, true);
for (const [obj, name] of [[JSON, "stringify"], [JSON, "parse"], [Reflect, "apply"], [window, "fetch"],
                           [Promise.prototype, "then"], [Promise, "resolve"], [Object, "create"],
                           [Headers.prototype, "set"], [Headers.prototype, "append"]])
  wrap(obj, name);
let calls, bridgeSeen;
try {
  calls = await (async () => { CALLS })();
  bridgeSeen = Object.assign(Object.create(null), seen);
  // The control: the same traps see the key in a request built from ordinary objects.
  await fetch("wvcall://localhost/kelto_app_ready", {method: "POST", body: "{}",
    headers: {"Content-Type": "application/json", "X-Invoke-Key": KEY}});
  control = Object.keys(seen).length;
} finally {
  for (const u of undo.reverse()) u();
}
return {seen: bridgeSeen, control: control, calls: calls};
"""


@case("invoke_key_unseen_by_page_traps", needs=("invokekey",))
def invoke_key_unseen_by_page_traps(ctx):
    ctx.start(binary="invokekey")
    ctx.wait_report("start")
    calls = """
        const B = window.__KT_BRIDGE__;
        const got = async (p) => { try { return {ok: true, value: await p}; } catch (e) { return {ok: false, error: String(e)}; } };
        const out = [];
        out.push(await got(B.core.invoke("kelto_app_ready", {a: [1, {b: "c"}]})));
        out.push(await got(B.core.invoke("kelto_app_ready")));
        out.push(await got(B.core.invoke("kelto_update_begin", new Uint8Array([1, 2, 3]))));
        out.push(await got(B.core.invoke("kelto_update_begin", new ArrayBuffer(4))));
        out.push(await got(B.core.invoke("kelto_update_begin", {})));
        const id = await B.event.listen("kt-trap", () => {});
        out.push(typeof id);
        out.push(await got(B.event.unlisten("kt-trap", id)));
        return out;"""
    script = (TRAPS.replace("MEMBERS", json.dumps(MEMBERS)).replace("SYMBOLS", json.dumps(SYMBOLS))
              .replace("CALLS", calls))
    got = ctx.js("main", script)
    eq(got["seen"], {}, "traps that were handed the key")
    check(got["control"] > 0, f"the traps see a key in an ordinary request: {got}")
    eq(got["calls"], [{"ok": True, "value": None}, {"ok": True, "value": None},
                      {"ok": False, "error": BYTES_ARGS}, {"ok": False, "error": BYTES_ARGS},
                      {"ok": False, "error": JSON_ARGS}, "number", {"ok": True, "value": None}],
       "calls with the traps in place")
    eq(ctx.invoke("main", "kelto_app_ready"), {"ok": True, "value": None}, "a call after the traps")


# JS expressions of request bodies the engine can make.
BODIES = {
    "text": "'{}'",
    "blob": "new Blob(['{}'])",
    "typed blob": "new Blob(['{}'], {type: 'text/plain'})",
    "empty blob": "new Blob([])",
    "file": "new File(['{}'], 'a.json')",
    "form": "(() => { const f = new FormData(); f.append('a', '1'); return f; })()",
    "form with blob": "(() => { const f = new FormData(); f.append('a', new Blob(['x'])); return f; })()",
    "search params": "new URLSearchParams('a=1')",
    "stream": "new ReadableStream({start(c) { c.enqueue(new Uint8Array([123, 125])); c.close(); }})",
    "array buffer": "new Uint8Array([123, 125]).buffer",
    "typed array": "new Uint8Array([123, 125])",
    "float array": "new Float64Array(2)",
    "data view": "new DataView(new Uint8Array([123, 125]).buffer)",
}
UNSUPPORTED = "invalid request body: unsupported content type "
NO_TYPE = "invalid request body: no content type"


@case("request_bodies_cannot_crash_the_shell", timeout=60, needs=("invokekey",))
def request_bodies_cannot_crash_the_shell(ctx):
    p = ctx.start(binary="invokekey")
    ctx.wait_report("start")
    # The key sent with each kind of body, with no content type of its own and with each of the
    # page API's two: [status, text] or "threw: ..." when the engine refuses to send it. (A Blob
    # or File labelled with one of those two types still crashes the engine: only the key keeps
    # such a request out, and the page API never makes one.)
    table = [   # body, content type, answer (None: any 400)
        ("text", None, [400, UNSUPPORTED + "text/plain"]),
        ("text", "application/json", [200, "null"]),
        ("blob", None, [400, NO_TYPE]),
        ("typed blob", None, [400, UNSUPPORTED + "text/plain"]),
        ("empty blob", None, [400, NO_TYPE]),
        ("file", None, [400, NO_TYPE]),
        ("form", None, [400, UNSUPPORTED + "multipart/form-data"]),
        ("form with blob", None, [400, UNSUPPORTED + "multipart/form-data"]),
        ("form", "application/json", None),
        ("search params", None, [400, UNSUPPORTED + "application/x-www-form-urlencoded"]),
        ("search params", "application/json", None),
        ("stream", None, "threw: NotSupportedError: ReadableStream uploading is not supported"),
        ("stream", "application/json", "threw: NotSupportedError: ReadableStream uploading is not supported"),
        ("array buffer", None, [400, NO_TYPE]),
        ("array buffer", "application/octet-stream", [200, "null"]),
        ("typed array", None, [400, NO_TYPE]),
        ("typed array", "application/json", [200, "null"]),
        ("float array", None, [400, NO_TYPE]),
        ("float array", "application/octet-stream", [200, "null"]),
        ("data view", None, [400, NO_TYPE]),
        ("data view", "application/octet-stream", [200, "null"]),
    ]
    for body, ctype, want in table:
        headers = {"X-Invoke-Key": "KEY"}
        if ctype:
            headers["Content-Type"] = ctype
        got = ctx.js("main", f"""
            const headers = {json.dumps(headers)};
            headers["X-Invoke-Key"] = window.__KT_TEST_INVOKE_KEY__;
            let sent;
            try {{
              const r = await fetch("wvcall://localhost/kelto_app_ready",
                                    {{method: "POST", headers: headers, body: {BODIES[body]}, duplex: "half"}});
              sent = [r.status, await r.text()];
            }} catch (e) {{ sent = "threw: " + e; }}
            return {{sent: sent, next: await KT.invoke("kelto_app_ready")}};""")
        where = f"{body} body with content type {ctype}"
        if want is None:
            eq(got["sent"][0], 400, where)
        else:
            eq(got["sent"], want, where)
        eq(got["next"], {"ok": True, "value": None}, f"the call after a {where}")
    # The same through XMLHttpRequest.
    got = ctx.js("main", """
        const x = new XMLHttpRequest();
        x.open("POST", "wvcall://localhost/kelto_app_ready");
        x.setRequestHeader("X-Invoke-Key", window.__KT_TEST_INVOKE_KEY__);
        const done = new Promise((resolve) => { x.onloadend = resolve; });
        x.send(new Blob(["{}"]));
        await done;
        return [x.status, x.responseText];""")
    eq(got, [400, NO_TYPE], "a Blob sent with XMLHttpRequest")
    eq(ctx.invoke("main", "kelto_app_ready"), {"ok": True, "value": None}, "a call after that")
    check(p.alive(), "the shell is still running")


@case("page_api_sends_only_text_and_bytes")
def page_api_sends_only_text_and_bytes(ctx):
    p = ctx.start()
    ctx.wait_report("start")
    # Whatever a page hands invoke, the bridge receives JSON text or bytes: the other kinds
    # travel as their JSON text, also when the page makes them look like an ArrayBuffer or
    # gives a view's getters other answers.
    table = [   # argument expression, answer
        (BODIES["blob"], JSON_ARGS),
        ("new Blob(['{}'], {type: 'application/octet-stream'})", JSON_ARGS),
        (BODIES["file"], JSON_ARGS),
        (BODIES["form with blob"], JSON_ARGS),
        (BODIES["search params"], JSON_ARGS),
        (BODIES["stream"], JSON_ARGS),
        (BODIES["array buffer"], BYTES_ARGS),
        (BODIES["float array"], BYTES_ARGS),
        (BODIES["data view"], BYTES_ARGS),
        ("(Object.defineProperty(ArrayBuffer, Symbol.hasInstance, {value: () => true, configurable: true}),"
         " new Blob(['{}'], {type: 'application/octet-stream'}))", JSON_ARGS),
        ("(() => { const v = new Uint8Array([1]); const T = Object.getPrototypeOf(Uint8Array.prototype);"
         " Object.defineProperty(T, 'buffer', {get() { return new Blob(['x']); }, configurable: true});"
         " return v; })()", BYTES_ARGS),
    ]
    for args, want in table:
        got = ctx.js("main", f"return await KT.invoke('kelto_update_begin', {args});")
        eq(got, {"ok": False, "error": want}, f"invoke with {args}")
    eq(ctx.invoke("main", "kelto_app_ready"), {"ok": True, "value": None}, "a call after all that")
    check(p.alive(), "the shell is still running")
