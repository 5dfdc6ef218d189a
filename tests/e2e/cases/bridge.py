"""The command bridge and its access table, seen from real pages on real origins."""
import json
import statistics
import time

from harness import Failure, case, check, eq

PROBES = ["kelto_app_ready", "kelto_gate_show", "zorv_devtools", "zorv_private_window",
          "zorv_set_options", "plugin:app|version", "plugin:window|set_size", "KELTO_APP_READY",
          "tts_speak", "kelto_update_begin"]
PROBE_ARGS = {"tts_speak": {"text": "refused?"}, "kelto_update_begin": {"filename": "probe.deb"}}


def expected(kind, cmd):
    refused = f"Command {cmd} not allowed by ACL"
    if kind == "refused" or cmd in ("plugin:window|set_size", "KELTO_APP_READY"):
        return {"ok": False, "error": refused}
    if cmd.startswith("zorv_"):
        return {"ok": False, "error": f"Command {cmd} not found"}
    if cmd == "plugin:app|version":
        return {"ok": True, "value": "1.0.0"}
    if cmd == "kelto_app_ready":
        return {"ok": True, "value": None} if kind == "own" else \
            {"ok": False, "error": "ready: not the application's own page"}
    if cmd == "kelto_gate_show":
        return {"ok": True, "value": None} if kind == "own" else \
            {"ok": False, "error": "gate: not the application's own page"}
    if cmd == "tts_speak":
        return {"ok": True, "value": None}
    return None   # kelto_update_begin answers a path: checked by the caller


def probe(ctx, channel):
    calls = [[c, PROBE_ARGS.get(c, {})] for c in PROBES]
    return {r["cmd"]: {k: v for k, v in r.items() if k != "cmd"}
            for r in ctx.js(channel, f"return await KT.invokeAll({json.dumps(calls)});")}


def check_probe(got, kind, where):
    for cmd in PROBES:
        want = expected(kind, cmd)
        if want is not None:
            eq(got[cmd], want, f"{cmd} from {where}")
    if kind != "refused":
        path = got["kelto_update_begin"].get("value") or ""
        check(path.endswith("/kelto-update/probe.deb"), f"download begun from {where}: {got['kelto_update_begin']}")


@case("access_by_origin_in_main_window", timeout=60, plain_http=True)
def access_by_origin_in_main_window(ctx):
    ctx.start(fakes=True)
    ctx.wait_report("start")
    check_probe(probe(ctx, "main"), "own", "the start page")
    table = [   # page, kind
        ("https://app.kelto.tv/blank.html?ch=main", "own"),
        ("https://battle-api.kelto.tv/blank.html?ch=main", "admitted"),
        ("https://other.kelto.tv/blank.html?ch=main", "admitted"),
        ("https://a.b.kelto.tv/blank.html?ch=main", "admitted"),
        ("https://kelto.tv/blank.html?ch=main", "refused"),
        ("https://evilkelto.tv/blank.html?ch=main", "refused"),
        ("https://foreign.example/blank.html?ch=main", "refused"),
        ("http://app.kelto.tv/blank.html?ch=main", "refused"),
    ]
    for url, kind in table:
        page = ctx.navigate("main", url)
        eq(page["bridge"], True, f"bridge object on {url}")
        check_probe(probe(ctx, "main"), kind, url)
    # Refused calls run no body: nothing spoken, no download begun. (The admitted ones did.)
    spoken = [c for c in ctx.fake_calls("spd-say") if c and c[-1] == "refused?"]
    eq(len(spoken), 5, "speech from the five admitted pages only")
    eq(sorted(p.name for p in (ctx.tmp / "kelto-update").iterdir()), ["probe.deb"], "downloads")


@case("cross_origin_frame_cannot_call")
def cross_origin_frame_cannot_call(ctx):
    ctx.start()
    ctx.wait_report("start")
    ctx.js("main", """
        const f = document.createElement("iframe");
        f.src = "https://foreign.example/frame.html?ch=frame";
        document.body.appendChild(f);""")
    eq(ctx.wait_report("frame-loaded")["bridge"], False, "bridge object inside the frame")
    got = ctx.js("frame", """
        async function call(headers) {
          try {
            const r = await fetch("wvcall://localhost/kelto_app_ready",
                                  {method: "POST", headers: headers, body: "{}"});
            return [r.status, await r.text()];
          } catch (e) { return ["threw", String(e)]; }
        }
        let parentBridge;
        try { parentBridge = typeof parent.__KT_BRIDGE__; } catch (e) { parentBridge = "blocked"; }
        return {
          noKey: await call({"Content-Type": "application/json"}),
          guessed: await call({"Content-Type": "application/json", "X-Invoke-Key": "0".repeat(64)}),
          parentBridge: parentBridge,
        };""")
    eq(got["noKey"], [403, "invalid invoke key"], "call without the key")
    eq(got["guessed"], [403, "invalid invoke key"], "call with a guessed key")
    eq(got["parentBridge"], "blocked", "the parent's bridge object from the frame")


@case("bad_calls_are_refused_cleanly")
def bad_calls_are_refused_cleanly(ctx):
    p = ctx.start()
    ctx.wait_report("start")
    table = [   # JS expression of the arguments, command, answer
        ("[1, 2]", "kelto_app_ready", "invalid request body: expected a JSON object"),
        ('"text"', "kelto_app_ready", "invalid request body: expected a JSON object"),
        ("5", "kelto_app_ready", "invalid request body: expected a JSON object"),
        ("new Uint8Array([1, 2])", "kelto_update_begin",
         "invalid args `filename` for command `kelto_update_begin`: command kelto_update_begin "
         "expected a value for key filename but the IPC call used a bytes payload"),
        ("{}", "nope", "Command nope not allowed by ACL"),
        ("{}", "kelto_app_ready ", "Command kelto_app_ready  not allowed by ACL"),
        ("{}", "tts_sto", "Command tts_sto not allowed by ACL"),
        ("{}", "kelto_app_ready/x", "Command kelto_app_ready/x not allowed by ACL"),
        ("{}", "", "invalid command name"),
    ]
    for args, cmd, answer in table:
        got = ctx.js("main", f"return await KT.invoke({json.dumps(cmd)}, {args});")
        eq(got, {"ok": False, "error": answer}, f"{cmd!r} with {args}")
    # A lone surrogate has no UTF-8 form: it travels as U+FFFD instead of spoiling the call.
    got = ctx.js("main", 'return await KT.invoke("kelto_app_ready", {x: "\\ud800"});')
    eq(got, {"ok": True, "value": None}, "a lone surrogate in an argument")
    got = ctx.js("main", """
        async function call(method, headers) {
          const r = await fetch("wvcall://localhost/kelto_app_ready",
                                {method: method, headers: headers, body: method == "GET" ? undefined : "{}"});
          return [r.status, await r.text()];
        }
        return {
          noKey: await call("POST", {"Content-Type": "application/json"}),
          wrongKey: await call("POST", {"Content-Type": "application/json", "X-Invoke-Key": "x"}),
          get: await call("GET", {}),
        };""")
    eq(got["noKey"], [403, "invalid invoke key"], "own page without the key")
    eq(got["wrongKey"], [403, "invalid invoke key"], "own page with a wrong key")
    eq(got["get"][0] in (403, 405), True, f"GET on the bridge: {got['get']}")
    # Over the body limit: refused before anything is parsed; the shell stays up.
    got = ctx.js("main", """
        return await KT.invoke("kelto_app_ready", {pad: "x".repeat(65 * 1024 * 1024)});""",
                 timeout=60)
    eq(got, {"ok": False, "error": "request body too large"}, "a 65 MiB body")
    eq(ctx.invoke("main", "kelto_app_ready"), {"ok": True, "value": None}, "a call after all that")
    check(p.alive(), "the shell is still running")


@case("invoke_key_cannot_be_trapped")
def invoke_key_cannot_be_trapped(ctx):
    ctx.start()
    ctx.wait_report("start")
    leaked = ctx.js("main", """
        let seen;
        Object.defineProperty(Object.prototype, "X-Invoke-Key",
                              {set(v) { seen = v; }, configurable: true});
        const r = await KT.invoke("kelto_app_ready", {});
        delete Object.prototype["X-Invoke-Key"];
        return {seen: seen === undefined ? null : "leaked", call: r};""")
    eq(leaked, {"seen": None, "call": {"ok": True, "value": None}}, "invoke key trap")


@case("gate_and_ready_from_own_page_only")
def gate_and_ready_from_own_page_only(ctx):
    ctx.start()
    ctx.wait_report("start")
    for cmd in ("kelto_gate_open", "kelto_gate_show", "kelto_app_ready"):
        eq(ctx.invoke("main", cmd), {"ok": True, "value": None}, f"{cmd} from the own page")
    ctx.navigate("main", "https://other.kelto.tv/blank.html?ch=main")
    for cmd, err in (("kelto_gate_open", "gate"), ("kelto_gate_show", "gate"), ("kelto_app_ready", "ready")):
        eq(ctx.invoke("main", cmd), {"ok": False, "error": f"{err}: not the application's own page"},
           f"{cmd} from another sub-domain")


@case("bridge_round_trip_figures", timeout=90)
def bridge_round_trip_figures(ctx):
    ctx.start()
    ctx.wait_report("start")
    # performance.now() is coarse in pages: time batches of calls and divide.
    got = ctx.js("main", """
        const inv = window.__KT_BRIDGE__.core.invoke;
        for (let i = 0; i < 200; i++) await inv("kelto_app_ready", {});
        const perCall = [];
        for (let b = 0; b < 120; b++) {
          const t0 = performance.now();
          for (let i = 0; i < 20; i++) await inv("kelto_app_ready", {});
          perCall.push((performance.now() - t0) / 20);
        }
        const pad = "x".repeat(1024 * 1024);
        await inv("kelto_app_ready", {pad: pad});
        const t1 = performance.now();
        for (let i = 0; i < 32; i++) await inv("kelto_app_ready", {pad: pad});
        const secs = (performance.now() - t1) / 1000;
        return {perCall: perCall, mibPerSec: 32 / secs};""", timeout=80)
    per = sorted(got["perCall"])
    median = statistics.median(per)
    p99 = per[min(len(per) - 1, int(len(per) * 0.99))]
    print(f"FIGURE bridge round trip kelto_app_ready: median {median:.3f} ms, p99 {p99:.3f} ms "
          f"(per-call means of {len(per)} batches of 20 = {len(per) * 20} calls)")
    print(f"FIGURE bridge 1 MiB string argument: {got['mibPerSec']:.1f} MiB/s")
    check(median > 0, "timings measured")


LARGE_CALL_MIB = 48
# Above the UI process's level before the first large call, once the bridge has given its kept
# buffers back: the engine keeps nothing of a call in this process (measured: within 1 MiB).
MEMORY_SLACK_MIB = 8
MEMORY_WAIT = 30   # seconds for the give-back, 5 s after the last large body on an idle machine


@case("bridge_memory_given_back_after_large_calls", timeout=150)
def bridge_memory_given_back_after_large_calls(ctx):
    p = ctx.start()
    ctx.wait_report("start")
    # Every path of a small call has run before the level is taken.
    ctx.js("main", 'for (let i = 0; i < 50; i++) await KT.invoke("kelto_app_ready", {});')
    ctx.sleep(1)
    levels = []
    for _ in range(5):
        levels.append(ctx.memory_mib(p.pid))
        ctx.sleep(0.2)
    before = min(levels)
    print(f"FIGURE UI process before the first large call: Rss {before[0]:.1f} MiB, "
          f"private dirty {before[1]:.1f} MiB")
    # A small call every second from here on, as a page that polls does.
    ctx.js("main", """
        window.__small = 0;
        setInterval(() => KT.invoke("kelto_app_ready", {}).then(r => { if (r.ok) window.__small++; }), 1000);""")

    def small_calls():
        return ctx.js("main", "return window.__small;")

    # The second round comes after the first give-back, when the allocator serves large pieces
    # from its heap instead of mappings of their own.
    for rnd in (1, 2):
        got = ctx.js("main", f'return await KT.invoke("kelto_app_ready", {{pad: "x".repeat({LARGE_CALL_MIB} << 20)}});',
                     timeout=60)
        eq(got, {"ok": True, "value": None}, f"large call {rnd}")
        began, peak = time.monotonic(), ctx.memory_mib(p.pid)
        small_before = small_calls()
        check(peak[0] >= before[0] + LARGE_CALL_MIB / 2,
              f"round {rnd}: Rss {peak[0]:.1f} MiB just after a {LARGE_CALL_MIB} MiB call, "
              f"{before[0]:.1f} MiB before: the call's body was not kept, this case measures nothing")
        timeline = []

        def shown():
            return "; ".join(timeline if len(timeline) <= 12 else timeline[:6] + ["..."] + timeline[-6:])

        def sample():
            m = ctx.memory_mib(p.pid)
            check(m is not None, "the shell is still running")
            timeline.append(f"+{time.monotonic() - began:.1f}s Rss {m[0]:.1f} dirty {m[1]:.1f}")
            return m

        while (m := sample())[0] > before[0] + MEMORY_SLACK_MIB:
            if time.monotonic() - began > min(MEMORY_WAIT, ctx.deadline.left()):
                raise Failure(
                    f"round {rnd}: the UI process's Rss stayed above {before[0]:.1f} + {MEMORY_SLACK_MIB} MiB "
                    f"for {MEMORY_WAIT} s after a {LARGE_CALL_MIB} MiB call ({small_calls() - small_before} small "
                    f"calls meanwhile); MiB: {shown()}")
            ctx.sleep(0.5)
        back, small = time.monotonic() - began, small_calls() - small_before
        check(small >= 2, f"round {rnd}: only {small} small calls answered in the {back:.1f} s before the give-back")
        # It stays there while the small calls go on.
        ctx.sleep(3)
        m = sample()
        check(m[0] <= before[0] + MEMORY_SLACK_MIB,
              f"round {rnd}: Rss rose again to {m[0]:.1f} MiB with small calls; MiB: {shown()}")
        print(f"FIGURE round {rnd}: Rss {peak[0]:.1f} MiB just after the large call, back to {m[0]:.1f} MiB "
              f"(private dirty {m[1]:.1f}) after {back:.1f} s and {small} small calls")
