"""The harness proves itself with the floor program: a plain web view, no shell."""
from harness import START_ADDRESS, case, eq


@case("floor_loads_start_page", timeout=30, needs=("floor",))
def floor_loads_start_page(ctx):
    p = ctx.start([START_ADDRESS], binary="floor")
    r = ctx.wait_report("start")
    eq(r["href"], START_ADDRESS, "address the page saw")
    eq(r["bridge"], False, "bridge in a plain web view")
    eq(r["panelUrl"], "<undefined>", "boot global in a plain web view")
    w = ctx.wait_window(pid=p.pid)[0]
    eq(w["title"], "kelto-floor", "window title")
    env = [ctx.environ(c) for c in ctx.children(p.pid) if ctx.comm(c).startswith("WebKit")]
    eq(bool(env), True, "web engine child processes seen")
    for e in env:
        eq(e.get(b"WEBKIT_DISABLE_DMABUF_RENDERER"), b"1", "dmabuf switch in a child")
        eq(e.get(b"WEBKIT_DISABLE_COMPOSITING_MODE"), b"1", "compositing switch in a child")
