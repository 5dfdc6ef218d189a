"""Scope guard: a window on the launcher entry page goes back to its panel, within limits."""
import json

from harness import case, eq

PAGE = "https://app.kelto.tv/app/lumo/scope-once.html"


def fetched(ctx, path):
    return len(ctx.requests(path))


@case("scope_guard_bounces_launcher_back")
def scope_guard_bounces_launcher_back(ctx):
    ctx.start([PAGE])
    r = ctx.wait_report("back")
    eq(json.loads(r["bounce"])["n"], 1, "bounce count stored in session storage")
    eq(fetched(ctx, "/"), 1, "launcher loads")
    eq(fetched(ctx, "/app/lumo/scope-once.html"), 2, "panel page loads")


@case("scope_guard_leaves_sign_in_return_alone")
def scope_guard_leaves_sign_in_return_alone(ctx):
    ctx.start([PAGE + "?launcher=%3Fauth%3D1"])
    r = ctx.wait_report("launcher-stayed")
    eq(r["href"], "https://app.kelto.tv/?auth=1", "the launcher with a sign-in parameter stays")
    eq(r["bounce"], None, "no bounce recorded")


@case("scope_guard_stops_after_three_bounces")
def scope_guard_stops_after_three_bounces(ctx):
    # The panel page itself sends the window to the launcher: three bounces, then it stays.
    ctx.start(["https://app.kelto.tv/app/lumo/scope-loop.html"])
    r = ctx.wait_report("launcher-stayed")
    eq(json.loads(r["bounce"])["n"], 3, "bounce count")
    ctx.sleep(1)
    eq(fetched(ctx, "/app/lumo/scope-loop.html"), 4, "panel page loads")
    eq(fetched(ctx, "/"), 4, "launcher loads")
    eq(len(ctx.reports("launcher-stayed")), 1, "the launcher stays for good")
