"""Window control, further windows and new application instances, checked from outside."""
from harness import START_ADDRESS, case, check, eq

PRODUCT_WORD = "\u06a9\u0644\u062a\u0648"


def ctl(ctx, channel, **args):
    return ctx.invoke(channel, "kelto_window_ctl", args)


def main_window(ctx, proc):
    return ctx.wait_window(pid=proc.pid, title="Live TV")[0]["wid"]


def near_centre(g, screen=(1920, 1080), slack=30):
    cx, cy = g["x"] + g["w"] / 2, g["y"] + g["h"] / 2
    return abs(cx - screen[0] / 2) <= slack and abs(cy - screen[1] / 2) <= slack


@case("window_control_ops", timeout=60)
def window_control_ops(ctx):
    p = ctx.start()
    ctx.wait_report("start")
    wid = main_window(ctx, p)

    def state():
        return ctx.wm_state(wid)

    def wait_geometry(pred, what):
        return ctx.wait(lambda: (lambda g: g if pred(g) else None)(ctx.geometry(wid)), 10, what,
                        show=lambda: ctx.geometry(wid))

    eq(ctl(ctx, "main", op="maximize"), {"ok": True, "value": None}, "maximize")
    ctx.wait(lambda: "MAXIMIZED_HORZ" in state() and "MAXIMIZED_VERT" in state(), 10, "maximized")
    eq(ctl(ctx, "main", op="fullscreen"), {"ok": True, "value": None}, "fullscreen")
    ctx.wait(lambda: "FULLSCREEN" in state(), 10, "fullscreen")
    wait_geometry(lambda g: (g["w"], g["h"]) == (1920, 1080), "fullscreen covers the screen")
    # size leaves fullscreen and maximized state, sets the size and centres the window.
    eq(ctl(ctx, "main", op="size"), {"ok": True, "value": None}, "size")
    wait_geometry(lambda g: (g["w"], g["h"]) == (1280, 800) and near_centre(g), "1280x800, centred")
    check("FULLSCREEN" not in state() and "MAXIMIZED" not in state(), f"state after size: {state()}")
    # The main window's minimum size (480 x 360) holds below the command's own lower bounds,
    # and the window is centred for the size it got.
    for (w, h), want in (((100, 100), (480, 360)), ((1000.5, 600), (1000, 600)), ((-5, 700), (480, 700))):
        eq(ctl(ctx, "main", op="size", width=w, height=h), {"ok": True, "value": None}, f"size {w}x{h}")
        wait_geometry(lambda g: abs(g["w"] - want[0]) <= 1 and g["h"] == want[1] and
                      near_centre(g), f"{want} for size {w}x{h}, centred")
    # Frame on and off: the window manager's frame extents tell.
    eq(ctl(ctx, "main", op="frameless"), {"ok": True, "value": None}, "frameless")
    ctx.wait(lambda: ctx.xprop(wid, "_NET_FRAME_EXTENTS") == "0, 0, 0, 0", 10, "no frame")
    eq(ctl(ctx, "main", op="framed"), {"ok": True, "value": None}, "framed")
    ctx.wait(lambda: (ctx.xprop(wid, "_NET_FRAME_EXTENTS") or "0, 0, 0, 0") != "0, 0, 0, 0", 10, "a frame")
    # Argument errors change nothing.
    table = [
        ({"op": "Size"}, "kelto_window_ctl: unknown op"),
        ({"op": "FULLSCREEN"}, "kelto_window_ctl: unknown op"),
        ({"op": ""}, "kelto_window_ctl: unknown op"),
        ({}, "invalid args `op` for command `kelto_window_ctl`: command kelto_window_ctl missing required key op"),
    ]
    for args, err in table:
        eq(ctl(ctx, "main", **args), {"ok": False, "error": err}, f"kelto_window_ctl {args}")
    bad = ctl(ctx, "main", op="close", width="wide")
    check(not bad["ok"] and bad["error"].startswith("invalid args `width` for command `kelto_window_ctl`: "),
          f"close with a text width: {bad}")
    ctx.sleep(0.5)
    check(ctx.windows(), "the window is still open")
    # front: another window takes the focus, then the main window takes it back.
    eq(ctx.invoke("main", "kelto_open_window", {"url": "https://app.kelto.tv/blank.html?ch=other",
                                                "label": "private-1", "title": "other"}),
       {"ok": True, "value": None}, "open a second window")
    other = ctx.wait_window(pid=p.pid, title="other")[0]["wid"]
    ctx.wait(lambda: ctx.active_window() == int(other, 16), 10, "the second window active")
    # A further window has no minimum size: there the command's bounds show.
    og = lambda: ctx.geometry(other)
    for (w, h), want in (((100, 100), (320, 240)), ((10000, 10000), (7680, 4320))):
        eq(ctl(ctx, "other", op="size", width=w, height=h), {"ok": True, "value": None}, f"other: size {w}x{h}")
        ctx.wait(lambda: (og()["w"], og()["h"]) == want, 10, f"other: {want} for size {w}x{h}")
    eq(ctl(ctx, "main", op="front"), {"ok": True, "value": None}, "front")
    ctx.wait(lambda: ctx.active_window() == int(wid, 16), 10, "the main window active again")
    # The page that closes its window cannot report the answer: the effect is the check.
    ctx.js("main", 'await KT.invoke("kelto_window_ctl", {op: "close"});', wait=False)
    ctx.wait(lambda: [w["wid"] for w in ctx.windows()] == [other], 10, "only the second window left")


def window_titled(ctx, pid, title):
    return ctx.wait_window(pid=pid, title=title)[0]


@case("further_windows", timeout=60)
def further_windows(ctx):
    p = ctx.start()
    ctx.wait_report("start")

    def open_window(**args):
        return ctx.invoke("main", "kelto_open_window", args)

    ok = {"ok": True, "value": None}
    eq(open_window(url="https://app.kelto.tv/blank.html?ch=w1&label=private-1", label="private-1",
                   title="T1", width=700, height=500), ok, "open private-1")
    w1 = window_titled(ctx, p.pid, "T1")
    eq((ctx.geometry(w1["wid"])["w"], ctx.geometry(w1["wid"])["h"]), (700, 500), "size of private-1")
    page = ctx.wait(lambda: [r for r in ctx.reports("loaded") if r["label"] == "private-1"], 10, "w1 page")[0]
    eq(page["panelUrl"], START_ADDRESS, "__KT_PANEL_URL in a further window")
    eq(page["bootLang"], "<undefined>", "__KT_BOOT_LANG in a further window")
    eq(page["desktop"], True, "desktop bridge in a further window")
    # The same label again: brought forward, nothing new opened, its page kept.
    eq(open_window(url="https://app.kelto.tv/blank.html?ch=w9", label="private-1", title="T9"), ok,
       "the same label again")
    ctx.sleep(0.7)
    eq(len(ctx.windows()), 2, "windows after reusing a label")
    eq(len([r for r in ctx.reports("loaded") if "ch=w9" in r["href"]]), 0, "the second address not loaded")
    # Defaults and bounds.
    eq(open_window(url="https://app.kelto.tv:443/blank.html?ch=dflt"), ok, "open with defaults")
    d = window_titled(ctx, p.pid, PRODUCT_WORD)
    eq((ctx.geometry(d["wid"])["w"], ctx.geometry(d["wid"])["h"]), (1280, 800), "default size")
    eq(open_window(url="https://app.kelto.tv/blank.html?ch=small", label="kelto-battle-", title="small",
                   width=100, height=100), ok, "open a small one")
    s = window_titled(ctx, p.pid, "small")
    eq((ctx.geometry(s["wid"])["w"], ctx.geometry(s["wid"])["h"]), (480, 360), "size raised to the minimum")
    eq(open_window(url="https://app.kelto.tv/blank.html?ch=untitled", label="untitled", title=""), ok,
       "an empty title")
    ctx.wait_window(pid=p.pid, count=5)
    check([w for w in ctx.windows() if w["title"] == ""], "a window with an empty title")
    # "#  #" sanitises to the default label, which the defaults window already holds; "main"
    # is the main window. Neither opens anything.
    eq(open_window(url="https://app.kelto.tv/blank.html?ch=hash", label="#  #", title="hash"), ok, "label #  #")
    eq(open_window(url="https://app.kelto.tv/blank.html?ch=main2", label="main"), ok, "label main")
    ctx.sleep(0.7)
    eq(len(ctx.windows()), 5, "windows: main, private-1, kelto-game, kelto-battle-, untitled")
    table = [
        ("http://app.kelto.tv/blank.html", "kelto_open_window: foreign host refused"),
        ("https://other.kelto.tv/blank.html", "kelto_open_window: foreign host refused"),
        ("https://foreign.example/blank.html", "kelto_open_window: foreign host refused"),
        ("/blank.html", "kelto_open_window: bad address"),
        ("not an address", "kelto_open_window: bad address"),
    ]
    for url, err in table:
        eq(open_window(url=url), {"ok": False, "error": err}, f"kelto_open_window {url}")
    bad = ctx.invoke("main", "kelto_open_window", {"url": 5})
    check(not bad["ok"] and bad["error"].startswith("invalid args `url` for command `kelto_open_window`: "),
          f"a number for url: {bad}")
    ctx.sleep(0.5)
    eq(len(ctx.windows()), 5, "windows after the refusals")


@case("further_window_labels_and_access", timeout=60)
def further_window_labels_and_access(ctx):
    p = ctx.start()
    ctx.wait_report("start")
    table = [   # label asked for, label it gets, admitted
        ("kelto-battle-x", "kelto-battle-x", True),
        ("kelto-battle-", "kelto-battle-", True),
        ("kelto-battle", "kelto-battle", False),
        ("private-1", "private-1", True),
        ("Main", "Main", False),
        ("pri vate-#2", "private-2", True),
        (None, "kelto-game", False),
    ]
    for asked, label, _ in table:
        args = {"url": f"https://app.kelto.tv/blank.html?ch={label}&label={label}", "title": label}
        if asked is not None:
            args["label"] = asked
        eq(ctx.invoke("main", "kelto_open_window", args), {"ok": True, "value": None}, f"open {asked}")
    ctx.wait_window(pid=p.pid, count=len(table) + 1)
    for asked, label, admitted in table:
        ctx.wait(lambda: [r for r in ctx.reports("loaded") if r["label"] == label], 15, f"page in {label}")
        got = ctx.invoke(label, "kelto_app_ready")
        want = "ready: not the application's own page" if admitted else \
            "Command kelto_app_ready not allowed by ACL"
        eq(got, {"ok": False, "error": want}, f"kelto_app_ready in window {label}")
        got = ctx.invoke(label, "plugin:event|listen", {"event": "x"})
        if admitted:
            check(got["ok"], f"event listen in window {label}: {got}")
        else:
            eq(got, {"ok": False, "error": "Command plugin:event|listen not allowed by ACL"},
               f"event listen in window {label}")


@case("new_application_instance", timeout=60)
def new_application_instance(ctx):
    p = ctx.start()
    ctx.wait_report("start")

    def shells():
        return [c for c in ctx.children(p.pid) if ctx.comm(c) == "kelto-lumo"]

    table = [
        ("http://app.kelto.tv/app/lumo", "foreign host refused"),
        ("https://other.kelto.tv/app/lumo", "foreign host refused"),
        ("https://foreign.example/app/lumo", "foreign host refused"),
        ("/app/lumo", "bad address"),
        ("not an address", "bad address"),
    ]
    for url, err in table:
        eq(ctx.invoke("main", "kelto_open_app_window", {"url": url}), {"ok": False, "error": err},
           f"kelto_open_app_window {url}")
    eq(shells(), [], "instances started by refused calls")
    eq(ctx.invoke("main", "kelto_open_app_window", {"url": "https://APP.Kelto.tv:443/app/lumo/?ch=second"}),
       {"ok": True, "value": None}, "open a new instance")
    second = ctx.wait(shells, 10, "a second process")
    want = "https://app.kelto.tv/app/lumo/?ch=second"
    r = ctx.wait(lambda: [x for x in ctx.reports("start") if x["href"] == want], 20, "its page")[0]
    eq(r["panelUrl"], want, "the new instance's start address, serialised")
    ctx.wait_window(pid=second[0], title="Live TV")
    eq(ctx.invoke("second", "kelto_app_ready"), {"ok": True, "value": None}, "its page is its own page")
