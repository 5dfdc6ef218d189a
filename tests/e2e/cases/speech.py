"""Speech: the page's window messages through the desktop bridge, and the speech commands,
with a fake spd-say (and a logging which) first on PATH."""
import json

from harness import FAKES, case, check, eq

LISTEN = """
  window.__pongs = window.__pongs || 0;
  if (!window.__listening) {
    window.__listening = true;
    addEventListener("message", e => { if (e.data && e.data.type === "kelto.tts.pong") window.__pongs++; });
  }"""


def post(ctx, channel, *messages, wait_ms=400):
    """Posts messages to the page's own window; answers the pongs counted after wait_ms."""
    js = LISTEN + "".join(f"\n  postMessage({json.dumps(m)}, '*');" for m in messages)
    return ctx.js(channel, js + f"\n  await KT.sleep({wait_ms}); return window.__pongs;")


def spoken(ctx):
    return [c for c in ctx.fake_calls("spd-say") if c != ["-C"]]


@case("speech_messages_and_commands")
def speech_messages_and_commands(ctx):
    ctx.start(fakes=True)
    ctx.wait_report("start")
    # Two pings at once: the second finds the probe still pending (false), so one pong.
    eq(post(ctx, "main", {"type": "kelto.tts.ping"}, {"type": "kelto.tts.ping"}), 1, "pongs")
    eq(ctx.fake_calls("which"), [["spd-say"]], "the probe ran which once")
    table = [   # message fields, the speaking call expected (None: nothing spoken)
        ({"text": "  salam  ", "lang": "fa-IR", "rate": 1.125}, ["-r", "13", "-l", "fa", "--", "salam"]),
        ({"text": "-dash", "lang": 5, "rate": "2"}, ["-r", "0", "-l", "fa", "--", "-dash"]),
        ({"text": "hi", "lang": "", "rate": 0}, ["-r", "0", "-l", "", "--", "hi"]),
        ({"text": "hi", "lang": "en_US", "rate": 2}, ["-r", "100", "-l", "en", "--", "hi"]),
        ({"text": "hi", "lang": "pt-BR", "rate": 0.05}, ["-r", "-90", "-l", "pt", "--", "hi"]),
        ({"text": "a" * 500}, ["-r", "0", "-l", "fa", "--", "a" * 400]),
        # The cut splits the emoji; its lone surrogate reaches the tool as U+FFFD.
        ({"text": "x" * 399 + "\U0001F600"}, ["-r", "0", "-l", "fa", "--", "x" * 399 + "\ufffd"]),
        ({"text": "   "}, None),
        ({"text": 42}, None),
    ]
    for fields, call in table:
        before = len(spoken(ctx))
        post(ctx, "main", dict(type="kelto.tts.speak", **fields), wait_ms=0)
        if call is None:
            ctx.sleep(0.5)
            eq(len(spoken(ctx)), before, f"nothing spoken for {fields}")
        else:
            got = ctx.wait(lambda: spoken(ctx)[before:], 5, f"speech for {fields}")
            eq(got, [call], f"spd-say arguments for {fields}")
    stops = ctx.fake_calls("spd-say").count(["-C"])
    post(ctx, "main", {"type": "kelto.tts.stop"}, wait_ms=300)
    eq(ctx.fake_calls("spd-say").count(["-C"]), stops + 1, "stop cut speech off")
    # The commands themselves.
    table = [
        ("tts_available", {}, {"ok": True, "value": True}),
        ("tts_speak", {"text": "   "}, {"ok": True, "value": None}),
        ("tts_speak", {}, {"ok": False, "error": "invalid args `text` for command `tts_speak`: "
                                                  "command tts_speak missing required key text"}),
        ("tts_stop", {}, {"ok": True, "value": None}),
    ]
    for cmd, args, want in table:
        eq(ctx.invoke("main", cmd, args), want, f"{cmd} {args}")
    # The command itself passes the text with its blanks; no lang, no -l.
    before = len(spoken(ctx))
    eq(ctx.invoke("main", "tts_speak", {"text": "  hi  ", "rate": 0.875}), {"ok": True, "value": None}, "speak")
    eq(ctx.wait(lambda: spoken(ctx)[before:], 5, "speech"), [["-r", "-13", "--", "  hi  "]], "spoken")
    bad = ctx.invoke("main", "tts_speak", {"text": "a", "rate": "fast"})
    check(not bad["ok"] and bad["error"].startswith("invalid args `rate` for command `tts_speak`: "),
          f"tts_speak with a text rate: {bad}")
    # A new page load probes again; the command answers from its cache without running which.
    whiches = len(ctx.fake_calls("which"))
    ctx.js("main", "setTimeout(() => location.reload(), 30);", wait=False)
    ctx.wait_reports("start", 2)
    eq(post(ctx, "main", {"type": "kelto.tts.ping"}), 1, "pong after a reload")
    eq(len(ctx.fake_calls("which")), whiches, "which runs after the reload")


@case("speech_messages_from_frames_by_origin")
def speech_messages_from_frames_by_origin(ctx):
    ctx.start(fakes=True)
    ctx.wait_report("start")
    post(ctx, "main", {"type": "kelto.tts.ping"})   # the bridge knows speech is there
    table = [   # frame origin, trusted
        ("https://other.kelto.tv", True),
        ("https://foreign.example", False),
        ("https://evilkelto.tv", False),
    ]
    for origin, trusted in table:
        ch = origin.split("//")[1].replace(".", "-")
        ctx.js("main", f"""
            const f = document.createElement("iframe");
            f.src = "{origin}/frame.html?ch={ch}";
            document.body.appendChild(f);""")
        ctx.wait(lambda: [r for r in ctx.reports("frame-loaded") if r["origin"] == origin], 10,
                 f"frame from {origin}")
        before = len(spoken(ctx))
        pongs = ctx.js(ch, """
            let pongs = 0;
            addEventListener("message", e => { if (e.data && e.data.type === "kelto.tts.pong") pongs++; });
            parent.postMessage({type: "kelto.tts.ping"}, "*");
            parent.postMessage({type: "kelto.tts.speak", text: "from " + location.host}, "*");
            await KT.sleep(600);
            return pongs;""")
        eq(pongs, 1 if trusted else 0, f"pongs to a frame from {origin}")
        if trusted:
            got = ctx.wait(lambda: spoken(ctx)[before:], 5, f"speech from {origin}")
            eq(got, [["-r", "0", "-l", "fa", "--", "from " + origin.split("//")[1]]], "spoken")
        else:
            eq(spoken(ctx)[before:], [], f"speech from {origin}")


@case("speech_without_the_tool")
def speech_without_the_tool(ctx):
    # Only the logging which on PATH: spd-say cannot be found.
    ctx.start(path=str(FAKES / "which"))
    ctx.wait_report("start")
    eq(post(ctx, "main", {"type": "kelto.tts.ping"}), 0, "pongs")
    table = [
        ("tts_available", {}, {"ok": True, "value": False}),
        ("tts_speak", {"text": "salam"}, {"ok": False, "error": "no tts backend"}),
        ("tts_speak", {"text": "   "}, {"ok": False, "error": "no tts backend"}),
        ("tts_stop", {}, {"ok": True, "value": None}),
    ]
    for cmd, args, want in table:
        eq(ctx.invoke("main", cmd, args), want, f"{cmd} {args}")
    # One probe for tts_available, one look-up for each speak and stop.
    eq(ctx.fake_calls("which"), [["spd-say"]] * 4, "which calls")
