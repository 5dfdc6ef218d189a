"""Start-up and the main window: title by locale, boot globals, start address, WebKit switches,
window size, the packaged page."""
import json

from harness import PERSIAN_TITLE, START_ADDRESS, case, check, eq

# Several programs run side by side in one case; each one's page tells which it is by its
# address (a same-host command-line address with a marker) or by its boot language.


def start_many(ctx, runs):
    """runs: {marker: (args, env)}; answers {marker: (proc, window, start report)}."""
    procs = {m: ctx.start(args, env=env, name=f"shell-{m}") for m, (args, env) in runs.items()}
    out = {}
    for m, p in procs.items():
        w = ctx.wait_window(pid=p.pid)[0]
        out[m] = [p, w, None]
    return out


@case("title_and_boot_language_by_locale")
def title_and_boot_language_by_locale(ctx):
    table = {   # marker: (env, title, boot language)
        "fa": ({"LANG": "fa_IR.UTF-8"}, PERSIAN_TITLE, "fa"),
        "en": ({"LANG": "en_US.UTF-8"}, "Live TV", "en"),
        "c-language-fa": ({"LC_ALL": "C", "LANGUAGE": "fa"}, "Live TV", ""),
        "c-utf8-lang-fa": ({"LC_ALL": "C.UTF-8", "LANG": "fa_IR.UTF-8"}, "Live TV", "fa"),
        "language-list": ({"LANG": "en_US.UTF-8", "LANGUAGE": "fa:en"}, PERSIAN_TITLE, "en"),
    }
    runs = {m: ([f"{START_ADDRESS}&run={m}"], env) for m, (env, _, _) in table.items()}
    started = start_many(ctx, runs)
    reports = {r["href"].rsplit("run=", 1)[1]: r for r in ctx.wait_reports("start", len(table))}
    for m, (env, title, lang) in table.items():
        wid = started[m][1]["wid"]
        eq(ctx.xprop(wid, "_NET_WM_NAME"), title, f"title with {env}")
        eq(reports[m]["bootLang"], lang, f"boot language with {env}")
        eq(reports[m]["panelUrl"], runs[m][0][0], f"panel address with {env}")


@case("main_window_size_icon_and_globals")
def main_window_size_icon_and_globals(ctx):
    p = ctx.start()
    r = ctx.wait_report("start")
    eq(r["href"], START_ADDRESS, "address of the main window")
    eq(r["panelUrl"], START_ADDRESS, "__KT_PANEL_URL")
    eq(r["bootLang"], "", "__KT_BOOT_LANG with LANG=C.UTF-8")
    eq(r["desktop"], True, "__KELTO_DESKTOP__")
    eq(r["bridge"], True, "bridge global object")
    # Mock capture devices belong to the test-only build, never to the shipped one.
    eq(ctx.js("main", "return (await navigator.mediaDevices.enumerateDevices()).length;"), 0,
       "capture devices in the shipped build")
    w = ctx.wait_window(pid=p.pid)
    eq(len(w), 1, "windows of the shell")
    wid = w[0]["wid"]
    eq(ctx.xprop(wid, "_NET_WM_NAME"), "Live TV", "title")
    g = ctx.geometry(wid)
    eq((g["w"], g["h"]), (1280, 800), "inner size")
    hints = ctx.xprop(wid, "WM_NORMAL_HINTS") or ""
    check("minimum size: 480 by 360" in hints, f"minimum size in WM_NORMAL_HINTS: {hints!r}")
    icon = ctx.xprop(wid, "_NET_WM_ICON") or ""
    check("Icon (32 x 32)" in icon, f"32x32 window icon: {icon[:40]!r}")
    eq(p.stderr(), "[kelto-signin] start: off\n", "standard error with the shared sign-in off")
    ctx.screenshot(ctx.work / "main-window.png")


@case("start_address_from_command_line", timeout=90)
def start_address_from_command_line(ctx):
    # Accepted: https on the service's host, kept as typed. Refused: everything else, which
    # opens the built-in address; those runs tell themselves apart by their boot language.
    accepted = {
        "path": "https://app.kelto.tv/app/lumo/?standalone=1&run=path",
        "capitals": "https://APP.Kelto.TV/app/lumo?run=capitals",
        "port": "https://app.kelto.tv:443/app/lumo?run=port",
        "userinfo": "https://someone:secret@app.kelto.tv/app/lumo?run=userinfo",
    }
    refused = {   # boot language: args
        "de": ["http://app.kelto.tv/app/lumo?run=http"],
        "it": ["https://other.kelto.tv/app/lumo?run=sub"],
        "nl": ["https://foreign.example/app/lumo?run=foreign"],
        "pl": ["/app/lumo?run=relative"],
        "sv": ["--kelto-signin-statex"],
        "ru": ["--kelto-other", "https://app.kelto.tv/app/lumo?run=second"],
    }
    for m, url in accepted.items():
        ctx.start([url], env={"LANG": "en_US.UTF-8"}, name=f"shell-{m}")
    for lang, args in refused.items():
        ctx.start(args, env={"LANG": f"{lang}_XX.UTF-8"}, name=f"shell-{lang}")
    # Ten web views start at once: on a loaded machine that takes a while.
    reports = ctx.wait_reports("start", len(accepted) + len(refused), timeout=75)
    by_run = {}
    for r in reports:
        if "run=" in r["href"]:
            by_run[r["href"].rsplit("run=", 1)[1]] = r
        else:
            by_run[r["bootLang"]] = r
    for m, url in accepted.items():
        check(m in by_run, f"no page from the run with {url}")
        eq(by_run[m]["panelUrl"], url, "__KT_PANEL_URL of an accepted address")
    for lang, args in refused.items():
        check(lang in by_run, f"no page from the run with {args}")
        eq(by_run[lang]["href"], START_ADDRESS, f"address opened for {args}")
        eq(by_run[lang]["panelUrl"], START_ADDRESS, f"__KT_PANEL_URL for {args}")


@case("upper_case_scheme_opens_packaged_page")
def upper_case_scheme_opens_packaged_page(ctx):
    # The packaged page carries no test script: it is reached through WebKit's remote inspector.
    typed = "HTTPS://app.kelto.tv/app/lumo?run=caps"
    p = ctx.start([typed], inspector=True)
    w = ctx.wait_window(pid=p.pid)[0]
    eq(w["title"], "Live TV", "title")
    pages = ctx.wait(lambda: (lambda u: u if u and u[0][0] not in ("", "about:blank") else None)(
        ctx.inspector_pages()), 15, "the web view's address in the inspector list")
    eq(len(pages), 1, f"web views {pages}")
    url, sock = pages[0]
    check(not url.lower().startswith("http") and url.endswith("/index.html"),
          f"the packaged page is shown, not {url!r}")
    eq(ctx.inspector_eval(sock, "window.__KT_PANEL_URL"), typed, "__KT_PANEL_URL, as typed")
    eq(ctx.inspector_eval(sock, "document.body.innerHTML.trim()"), "", "the placeholder's body")
    call = """window.__KT_BRIDGE__.core.invoke(%s, {}).then(
                  v => ({ok: true, value: v === undefined ? null : v}), e => ({ok: false, error: String(e)}))"""
    # A local page in window "main" is admitted; it is not the own page (no https address).
    table = [
        ("kelto_app_ready", {"ok": False, "error": "ready: not the application's own page"}),
        ("zorv_devtools", {"ok": False, "error": "Command zorv_devtools not found"}),
        ("plugin:app|version", {"ok": True, "value": "1.0.0"}),
    ]
    for cmd, want in table:
        eq(ctx.inspector_eval(sock, call % json.dumps(cmd)), want, f"{cmd} from the packaged page")
    eq([r["path"] for r in ctx.requests()], [], "requests to the service")


@case("webkit_switches_set_only_when_unset")
def webkit_switches_set_only_when_unset(ctx):
    table = {   # name: (env, expected in the web engine's processes)
        "unset": ({}, (b"1", b"1")),
        "empty": ({"WEBKIT_DISABLE_DMABUF_RENDERER": ""}, (b"", b"1")),
        "zero": ({"WEBKIT_DISABLE_DMABUF_RENDERER": "0", "WEBKIT_DISABLE_COMPOSITING_MODE": "x"},
                 (b"0", b"x")),
    }
    procs = {n: ctx.start(env=env, name=f"shell-{n}") for n, (env, _) in table.items()}
    ctx.wait_reports("start", len(table))
    # The shell's own /proc environ shows only what it was started with; the web engine's
    # processes are started with the environment as the shell left it.
    for n, (env, want) in table.items():
        kids = [c for c in ctx.children(procs[n].pid) if ctx.comm(c).startswith("WebKit")]
        check(kids, f"{n}: no web engine processes")
        for c in kids:
            e = ctx.environ(c) or {}
            got = (e.get(b"WEBKIT_DISABLE_DMABUF_RENDERER"), e.get(b"WEBKIT_DISABLE_COMPOSITING_MODE"))
            eq(got, want, f"{n}: switches seen by {ctx.comm(c)}")


@case("signin_flags_found_anywhere_exactly", secrets=True)
def signin_flags_found_anywhere_exactly(ctx):
    # The program name counts too; anything added to a flag makes it no flag, and the shell starts.
    p = ctx.start([], argv0="--kelto-signout")
    eq((p.wait(15), p.stdout(), p.stderr()), (0, "shared sign-in: signed out (no record)\n", ""),
       "--kelto-signout as the program name")
    eq(ctx.windows(), [], "windows of a command-line action")
    for lang, flag in (("de", "--kelto-signout=1"), ("it", "--KELTO-SIGNIN-STATE"), ("nl", "--kelto-signout ")):
        ctx.start(["https://app.kelto.tv/app/lumo?run=x", flag], env={"LANG": f"{lang}_XX.UTF-8"})
    reports = ctx.wait_reports("start", 3)
    eq(sorted(r["bootLang"] for r in reports), ["de", "it", "nl"], "shells started despite the near-flags")
