"""After the app signs out here (kelto_signin_forget_here) or notices a sign-out made elsewhere,
no step back in the history brings the signed-in page back: not from memory, not with the old
sign-in. Every way back is tried: the page's own history calls, the mouse's back button and the
usual back keys, each first without a sign-out, to know whether it goes back at all."""
import time

from cases.signin_shell import ON, WALL_LINE, lines, now_ms, wait_line, write_marker
from harness import START_ADDRESS, case, check, eq

ACCOUNT = "https://app.kelto.tv/account/home"
# A page that shows who is signed in from its cookie, and says so whenever it is shown: a fresh
# load reports persisted false, a page brought back from memory persisted true.
ACCOUNT_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>account</title><script src="/__kt/t.js"></script></head>
<body><p id="who"></p><script>
  const load = Math.random().toString(36).slice(2);
  document.getElementById("who").textContent = document.cookie.includes("kt=1") ? "signed in" : "signed out";
  addEventListener("pageshow", (e) => KT.report("account", {
    persisted: e.persisted, load: load, shown: document.getElementById("who").textContent }));
</script></body></html>"""
SIGN_IN = 'document.cookie = "kt=1; max-age=3600; path=/; secure"; return document.cookie;'


def xdo(ctx, wid, *argv):
    ctx.x("xdotool", "windowactivate", "--sync", wid)
    ctx.x("xdotool", *argv)


# Each way back, taken from the start page, and whether it goes back at all: the engine binds
# no mouse button and no key to a step back here.
ROUTES = {
    "history.back()": True,
    "history.go(-1)": True,
    "mouse back button": False,
    "Alt+Left": False,
    "BackSpace": False,
    "Back key": False,
}
TAKE = {
    "history.back()": lambda ctx, wid: ctx.js("main", "history.back(); return 1;", wait=False),
    "history.go(-1)": lambda ctx, wid: ctx.js("main", "history.go(-1); return 1;", wait=False),
    "mouse back button": lambda ctx, wid: xdo(ctx, wid, "mousemove", "--window", wid, "300", "300", "click", "8"),
    "Alt+Left": lambda ctx, wid: xdo(ctx, wid, "key", "alt+Left"),
    "BackSpace": lambda ctx, wid: xdo(ctx, wid, "key", "BackSpace"),
    "Back key": lambda ctx, wid: xdo(ctx, wid, "key", "XF86Back"),
}


def shows(ctx, after):
    return [r for r in ctx.reports("account") if r["_t"] > after]


def to_account(ctx):
    """From the start page to the account page, signed in."""
    before = time.time()
    ctx.js("main", f"location.href = {ACCOUNT + '?ch=acct'!r}; return 1;", wait=False)
    ctx.wait(lambda: shows(ctx, before), 15, "the account page")
    eq(ctx.js("acct", SIGN_IN), "kt=1", "signed in")
    before = time.time()
    ctx.js("acct", "location.reload(); return 1;", wait=False)
    shown = ctx.wait(lambda: shows(ctx, before), 15, "the account page signed in")[-1]
    eq(shown["shown"], "signed in", "the account page shows the sign-in")


def walls(ctx):
    return [r for r in ctx.reports("start") if r["href"] == START_ADDRESS]


def to_wall(ctx, channel):
    """From the page on channel to the start page."""
    n = len(walls(ctx))
    ctx.js(channel, f"location.href = {START_ADDRESS!r}; return 1;", wait=False)
    ctx.wait(lambda: len(walls(ctx)) > n, 15, "the start page again")


def after_route(ctx, wid, route):
    """Takes the route from the start page; answers the account page's reports, the first one
    or none within 3 s."""
    t0 = time.time()
    TAKE[route](ctx, wid)
    end = time.monotonic() + 3
    while not shows(ctx, t0) and time.monotonic() < end:
        ctx.sleep(0.05)
    ctx.sleep(0.3)   # a second showing (a page from memory, then a load) would come at once
    return shows(ctx, t0)


def sign_out(ctx, proc, how):
    """Signs out from the account page, here or in another app; waits for the wall."""
    n, logged = len(walls(ctx)), len(lines(proc))
    if how == "here":
        ctx.js("acct", 'KT.invoke("kelto_signin_forget_here", {}); await KT.sleep(5000);', wait=False)
    else:
        write_marker(f"{now_ms()}\n")
        wait_line(ctx, proc, WALL_LINE, after=logged, timeout=5)
    ctx.wait(lambda: len(walls(ctx)) > n, 15, f"the wall after signing out {how}")
    # The shell does not wait for the clearing: one order to the wall first.
    ctx.js("main", "return 1;")


@case("history_after_signout_shows_no_signed_in_page", timeout=150, secrets=True)
def history_after_signout_shows_no_signed_in_page(ctx):
    ctx.script("/account/home", body=ACCOUNT_PAGE,
               headers={"Content-Type": "text/html", "Cache-Control": "no-cache"})
    p = ctx.start(env=ON)
    ctx.wait(lambda: walls(ctx), 20, "the start page")
    wid = ctx.wait_window(pid=p.pid, title="Live TV")[0]["wid"]
    found = {}
    for route in ROUTES:
        # Without a sign-out: does the route go back to the account page at all?
        to_account(ctx)
        to_wall(ctx, "acct")
        back = after_route(ctx, wid, route)
        found[route] = bool(back)
        if back:
            to_wall(ctx, "acct")
        # After each way of signing out: no signed-in page, and nothing from memory.
        for how in ("here", "elsewhere"):
            to_account(ctx)
            sign_out(ctx, p, how)
            shown = after_route(ctx, wid, route)
            eq(bool(shown), bool(back), f"{route} after signing out {how} goes back as it did before")
            for s in shown:
                eq((s["persisted"], s["shown"]), (False, "signed out"),
                   f"{route} after signing out {how}: the page shown")
            if shown:
                to_wall(ctx, "acct")
    eq(found, ROUTES, "the routes that go back")
