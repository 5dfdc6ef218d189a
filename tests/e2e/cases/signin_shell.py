"""The shared sign-in from outside: the page's sign-in commands, the start-up hand-off, the
signed-out-elsewhere watch and the command-line actions, against the real Secret Service of the
case's session, the test service and the sign-in directory in the private runtime directory."""
import json
import os
import signal
import subprocess
import tempfile
import time
from pathlib import Path

from harness import HARNESS, START_ADDRESS, Failure, case, check, eq

ON = {"KELTO_SHARED_SIGNIN": None}   # the harness starts programs with the sign-in off
VAULT_SERVICE_ID = "io.kelto.desktop.signin"
LOG = "[kelto-signin] "
WALL_LINE = "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"
OK_TRUE = {"ok": True, "value": True}
OK_FALSE = {"ok": True, "value": False}
USER = "user-1"
TOKEN = "refresh-token-0001/=+~._-"
MIB = 1 << 20


# -- the shared state outside the program ------------------------------------------------------

def signin_dir():
    """Where every app of this user meets: the runtime directory and the hash of HOME."""
    h = 0xCBF29CE484222325
    for b in os.environ.get("HOME", "").encode():
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    base = os.environ.get("XDG_RUNTIME_DIR") or tempfile.gettempdir()
    return Path(base) / f"kelto-signin-{h & 0xFFFFFFFF:08x}"


def write_marker(text):
    d = signin_dir()
    d.mkdir(mode=0o700, parents=True, exist_ok=True)
    (d / "signed-out-at").write_text(text)


def read_marker():
    try:
        return int((signin_dir() / "signed-out-at").read_text().strip())
    except (OSError, ValueError):
        return None


def now_ms():
    return int(time.time() * 1000)


def record_text(user=USER, token=TOKEN, at=1700000000000):
    return json.dumps({"v": 1, "user_id": user, "refresh_token": token, "updated_at": at},
                      separators=(",", ":"))


def store(text):
    # The item as the platform's apps write it (generic schema), so that the shell's own store
    # replaces it rather than adding a second item beside it.
    subprocess.run(["secret-tool", "store", "--label=kelto shared sign-in", "service", VAULT_SERVICE_ID,
                    "username", "shared", "xdg:schema", "org.freedesktop.Secret.Generic"],
                   input=text, text=True, check=True, timeout=10)


def lookup():
    """The entry's text as another app reads it, or None when there is none."""
    r = subprocess.run(["secret-tool", "lookup", "service", VAULT_SERVICE_ID, "username", "shared"],
                       capture_output=True, text=True, timeout=10)
    return r.stdout if r.returncode == 0 and r.stdout else None


def stored_record():
    text = lookup()
    return None if text is None else json.loads(text)


def clear_store():
    subprocess.run(["secret-tool", "clear", "service", VAULT_SERVICE_ID, "username", "shared"], timeout=10)


def hold_lock(ctx, seconds):
    """Another process takes the device lock the way every app does and keeps it."""
    d = signin_dir()
    d.mkdir(mode=0o700, parents=True, exist_ok=True)
    lock = d / "device.lock"
    p = ctx.spawn("lock-holder", ["/usr/bin/python3", "-c",
                                  "import os, signal, sys, time\n"
                                  "signal.signal(signal.SIGTERM, lambda *_: (os.unlink(sys.argv[1]), sys.exit(0)))\n"
                                  "fd = os.open(sys.argv[1], os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o666)\n"
                                  "os.write(fd, b'%d\\n' % os.getpid())\n"
                                  "time.sleep(float(sys.argv[2]))\n"
                                  "os.unlink(sys.argv[1])\n", str(lock), str(seconds)])
    ctx.wait(lambda: lock.exists() or not p.alive(), 5, "the lock holder to take the lock")
    check(p.alive(), f"lock holder failed: {p.stderr()}")
    return p


# -- the program and the service -----------------------------------------------------------------

def lines(proc):
    """The program's sign-in log lines, without their frame."""
    return [l[len(LOG):] for l in proc.stderr().splitlines() if l.startswith(LOG)]


def wait_line(ctx, proc, text, after=0, timeout=10, poll=None):
    """Waits for text among the sign-in lines from index after on; answers when it was seen."""
    end = time.monotonic() + min(timeout, ctx.deadline.left())
    while True:
        if text in lines(proc)[after:]:
            return time.monotonic()
        if time.monotonic() >= end:
            raise Failure(f"timed out waiting for the sign-in line {text!r}; lines: {lines(proc)}")
        time.sleep(poll or 0.02)


def api(ctx, path=None):
    """The server calls the service saw (pages and test traffic left out)."""
    return [r for r in ctx.requests() if r["path"].startswith("/api/") and r["path"] != "/api/sso/session"
            and (path is None or r["path"] == path)]


def reply(ctx, path, body, status=200, **timing):
    ctx.script(path, status=status, body=body if isinstance(body, str) else json.dumps(body), times=1, **timing)


def page_requests(ctx):
    """What the web view asked for (pages and their files, the hand-off address among them), in
    arrival order; the server calls left out."""
    return sorted((r for r in ctx.requests() if not r["path"].startswith("/api/") or r["path"] == "/api/sso/session"),
                  key=lambda r: r["t"])


def check_first_load(ctx, want, decided_at, what):
    """The web view's first request is the address want (path and query), and none came before
    decided_at (the service's clock: when the hand-off's last reply was out), if given."""
    pages = page_requests(ctx)
    check(pages, f"{what}: no page was asked for")
    first = pages[0]
    eq(first["path"] + (f"?{first['query']}" if first["query"] else ""), want, f"{what}: the first address loaded")
    if decided_at is not None:
        check(first["t"] >= decided_at,
              f"{what}: the first page was asked for {decided_at - first['t']:.2f} s before the hand-off decided")


def path_of(url):
    return url.removeprefix("https://app.kelto.tv")


def session_reply(user=USER, token=TOKEN):
    return {"user": {"id": user}, "token": "access-from-session", "refreshToken": token}


def start_shell(ctx, url=None, env=ON, name=None, binary="shell"):
    """Starts the shell on url (the built-in address by default); answers it with its first page."""
    p = ctx.start([url] if url else [], binary=binary, env=env, name=name)
    want = url or START_ADDRESS
    r = ctx.wait(lambda: [x for x in ctx.reports("start") if x["href"] == want], 20, f"the page {want}")[0]
    return p, r


def starts(ctx, href):
    return [r for r in ctx.reports("start") if r["href"] == href]


def run_cli(ctx, args, env=ON, timeout=15):
    p = ctx.start(args, env=env, name=f"cli-{len(ctx.procs)}")
    rc = p.wait(timeout)
    check(rc is not None, f"{args} did not end")
    return rc, p.stdout(), p.stderr()


SET_SITE_DATA = """document.cookie = "kt=1; max-age=3600; path=/; secure";
localStorage.setItem("kt", "1");
return [document.cookie, localStorage.getItem("kt")];"""
READ_SITE_DATA = 'return [document.cookie, localStorage.getItem("kt")];'


def site_data_gone(ctx, channel):
    # Clearing is not awaited by the shell: give the data manager a moment after the load.
    ctx.wait(lambda: ctx.js(channel, READ_SITE_DATA) == ["", None], 5, "cookies and local storage gone")


# -- the page's commands ---------------------------------------------------------------------------

@case("signin_page_mints_and_shares", timeout=60, secrets=True)
def signin_page_mints_and_shares(ctx):
    p, _ = start_shell(ctx)
    eq(lines(p), ["start: own sign-in (no-record)"], "start-up without a record")
    eq(api(ctx), [], "server calls at start-up without a record")
    eq(ctx.invoke("main", "kelto_signin_state"), {"ok": True, "value": {"signed_in": False}}, "state, no record")

    # A blank token is refused before the lock: the sign-in directory does not change at all.
    before = signin_dir().stat().st_mtime_ns
    n = len(lines(p))
    for blank in ("   ", "", "\u2003\t\n"):
        eq(ctx.invoke("main", "kelto_signin_mint", {"access": blank}), {"ok": False, "error": "bad-token"},
           f"mint {blank!r}")
    for blank in ("   ", "\u00a0"):
        eq(ctx.invoke("main", "kelto_signin_share", {"ticket": blank}), {"ok": False, "error": "bad-ticket"},
           f"share {blank!r}")
    eq(lines(p)[n:], ["mint: bad-token"] * 3 + ["adopt: bad-ticket"] * 2, "lines of blank input")
    eq(signin_dir().stat().st_mtime_ns, before, "sign-in directory after blank input (no lock file made)")
    eq(api(ctx), [], "server calls for blank input")

    # Mint: the token goes out exactly as the page gave it, spaces and all.
    reply(ctx, "/api/sso/ticket", {"ticket": "ticket-0123456789"})
    reply(ctx, "/api/sso/client-session", session_reply())
    eq(ctx.invoke("main", "kelto_signin_mint", {"access": " access-1 "}), OK_TRUE, "mint")
    wait_line(ctx, p, "mint: shared record written")
    t = api(ctx, "/api/sso/ticket")[-1]
    check(t["headers"].get("Authorization", "").startswith("Bearer  access-1"), f"bearer header {t['headers']}")
    eq(json.loads(t["body"]), {"panel": "zorv-desktop"}, "ticket body")
    eq(json.loads(api(ctx, "/api/sso/client-session")[-1]["body"]), {"ticket": "ticket-0123456789"},
       "client-session body")
    rec = stored_record()
    eq((rec["v"], rec["user_id"], rec["refresh_token"]), (1, USER, TOKEN), "record after mint")
    check(abs(rec["updated_at"] - now_ms()) < 60000, f"updated_at {rec['updated_at']}")
    eq(ctx.invoke("main", "kelto_signin_state"), {"ok": True, "value": {"signed_in": True}}, "state, signed in")

    # Share: the ticket goes out exactly, control characters and all, JSON-escaped.
    odd = "ticket\u0001with\ncontrol\u007f"
    reply(ctx, "/api/sso/client-session", session_reply("user-2", "second-refresh-token"))
    eq(ctx.invoke("main", "kelto_signin_share", {"ticket": odd}), OK_TRUE, "share")
    eq(json.loads(api(ctx, "/api/sso/client-session")[-1]["body"]), {"ticket": odd}, "ticket sent by share")
    eq(stored_record()["user_id"], "user-2", "record after share")
    kept = lookup()

    # Failures leave the stored record alone.
    tickets = {"ticket": "ticket-0123456789"}
    table = [   # (command, args, scripted replies, answer, line)
        ("kelto_signin_mint", {"access": "a"}, [("/api/sso/ticket", 401, "{}")], "refused", "mint: refused"),
        ("kelto_signin_mint", {"access": "a"}, [("/api/sso/ticket", 503, "{}")], "unavailable", "mint: unavailable"),
        ("kelto_signin_mint", {"access": "a"}, [("/api/sso/ticket", 200, "<html>")], "bad-reply", "mint: bad-reply"),
        ("kelto_signin_mint", {"access": "a"}, [("/api/sso/ticket", 200, tickets),
                                                ("/api/sso/client-session", 403, "")], "refused", "mint: refused"),
        ("kelto_signin_mint", {"access": "a"}, [("/api/sso/ticket", 200, tickets),
                                                ("/api/sso/client-session", 200, session_reply("bad user!"))],
         "no-vault", "mint: no-vault"),
        ("kelto_signin_share", {"ticket": "t"}, [("/api/sso/client-session", 200, session_reply(token="short"))],
         "no-vault", "adopt: no-vault"),
        ("kelto_signin_share", {"ticket": "t"}, [("/api/sso/client-session", 200, {"token": "x"})],
         "bad-reply", "adopt: bad-reply"),
        # Bad input: a header value with a line break is never sent; a 1 MiB token or ticket is.
        ("kelto_signin_mint", {"access": "a\r\nX-Injected: 1"}, [], "unavailable", "mint: unavailable"),
        ("kelto_signin_share", {"ticket": "x" * MIB}, [("/api/sso/client-session", 400, "{}")],
         "unavailable", "adopt: unavailable"),
    ]
    for cmd, args, replies, word, line in table:
        for path, status, body in replies:
            reply(ctx, path, body, status)
        n = len(lines(p))
        eq(ctx.invoke("main", cmd, args, timeout=20), {"ok": False, "error": word}, f"{cmd} with {replies}")
        eq(lines(p)[n:], [line], f"log of {cmd} with {replies}")
    check(not any("X-Injected" in r["headers"] for r in api(ctx)), "no injected header reached the service")
    eq(len(api(ctx, "/api/sso/client-session")[-1]["body"]), MIB + len('{"ticket":""}'), "1 MiB ticket sent")
    eq(lookup(), kept, "record after the failures")
    check(not (signin_dir() / "device.lock").exists(), "the lock is released")

    # A 1 MiB access token: whatever the service makes of it, the answer is a failure word.
    r = ctx.invoke("main", "kelto_signin_mint", {"access": "y" * MIB}, timeout=30)
    check(not r["ok"] and r["error"] in ("unavailable", "refused", "bad-reply"), f"mint with 1 MiB: {r}")
    eq(lookup(), kept, "record after a 1 MiB token")
    check(p.alive(), "the shell is still running")


@case("signin_busy_lock_and_strangers", timeout=60, secrets=True)
def signin_busy_lock_and_strangers(ctx):
    p, _ = start_shell(ctx)
    store(record_text())
    kept = lookup()
    holder = hold_lock(ctx, 12)
    # The job waits on the blocking pool; the main loop answers other calls meanwhile.
    r = ctx.js("main", """
        const t0 = performance.now();
        const mint = KT.invoke("kelto_signin_mint", {access: "access-busy"}).then(r => [r, performance.now() - t0]);
        const share = KT.invoke("kelto_signin_share", {ticket: "ticket-busy"});
        const forget = KT.invoke("kelto_signin_forget", {});
        await KT.sleep(300);
        const t1 = performance.now();
        const state = await KT.invoke("kelto_signin_state", {});
        const stateMs = performance.now() - t1;
        return {mint: await mint, share: await share, forget: await forget, state, stateMs};""", timeout=20)
    eq(r["mint"][0], {"ok": False, "error": "busy"}, "mint while another process holds the lock")
    check(2500 <= r["mint"][1] <= 6000, f"busy after about 3 s, not {r['mint'][1]:.0f} ms")
    eq((r["share"], r["forget"]), ({"ok": False, "error": "busy"},) * 2, "share and forget")
    eq(r["state"], {"ok": True, "value": {"signed_in": True}}, "state needs no lock")
    check(r["stateMs"] < 1000, f"main loop held up {r['stateMs']:.0f} ms")
    eq(sorted(lines(p)[1:]), ["adopt: busy", "forget: busy", "mint: busy"], "lines")
    eq(api(ctx), [], "server calls while busy")
    eq(lookup(), kept, "record while busy")
    holder.stop()

    # Strangers get "no" from every sign-in command and nothing is logged: a further window on
    # the own host, and the main window once it left for a sub-domain.
    ok = {"ok": True, "value": None}
    eq(ctx.invoke("main", "kelto_open_window", {"url": "https://app.kelto.tv/blank.html?ch=other",
                                                "label": "private-1", "title": "other"}), ok, "open a window")
    ctx.wait_report("loaded")
    calls = [("kelto_signin_state", {}), ("kelto_signin_mint", {"access": "a"}),
             ("kelto_signin_share", {"ticket": "t"}), ("kelto_signin_forget", {}),
             ("kelto_signin_forget_here", {})]
    n = len(lines(p))
    ctx.navigate("main", "https://other.kelto.tv/blank.html?ch=sub")
    for channel in ("other", "sub"):
        for cmd, args in calls:
            eq(ctx.invoke(channel, cmd, args), {"ok": False, "error": "no"}, f"{cmd} from {channel}")
    bad = ctx.invoke("other", "kelto_signin_mint", {})
    check(not bad["ok"] and bad["error"].startswith("invalid args `access` for command `kelto_signin_mint`: "),
          f"mint without access: {bad}")
    eq(lines(p)[n:], [], "lines for strangers")
    eq(lookup(), kept, "record after strangers")
    eq(api(ctx), [], "server calls for strangers")


@case("signin_jobs_hold_no_worker", timeout=60, secrets=True, needs=("oneworker",))
def signin_jobs_hold_no_worker(ctx):
    # The shell has one worker thread for asynchronous commands. A mint stalls on the server with
    # the lock held, a share and a forget wait for that lock: none of them may hold the worker.
    p, _ = start_shell(ctx, binary="oneworker")
    reply(ctx, "/api/sso/ticket", {"ticket": "ticket-0123456789"}, delay=12)
    ctx.js("main", """window.t0 = performance.now();
        window.mint = KT.invoke("kelto_signin_mint", {access: "access-stalled"})
            .then(r => [r, performance.now() - window.t0]);""")
    ctx.wait(lambda: api(ctx, "/api/sso/ticket"), 10, "the mint to reach the stalled server")
    r = ctx.js("main", """
        const since = t => performance.now() - t;
        const share = KT.invoke("kelto_signin_share", {ticket: "ticket-waits"});
        const forget = KT.invoke("kelto_signin_forget", {});
        await KT.sleep(300);
        let t = performance.now();
        const ctl = await KT.invoke("kelto_window_ctl", {op: "front"});
        const ctlMs = since(t);
        t = performance.now();
        const open = await KT.invoke("kelto_open_window", {url: "https://app.kelto.tv/blank.html?ch=other",
                                                           label: "private-1", title: "other"});
        const openMs = since(t);
        return {ctl, ctlMs, open, openMs, share: await share, forget: await forget, mint: await window.mint};""",
             timeout=30)
    print(f"FIGURE one worker, three sign-in jobs waiting: window control {r['ctlMs']:.0f} ms, "
          f"further window {r['openMs']:.0f} ms")
    ok = {"ok": True, "value": None}
    eq((r["ctl"], r["open"]), (ok, ok), "window commands while the sign-in jobs wait")
    # The old way, with the worker held by the mint, these took the server's whole 8 s.
    check(r["ctlMs"] < 2000, f"window control answered after {r['ctlMs']:.0f} ms")
    check(r["openMs"] < 2000, f"further window answered after {r['openMs']:.0f} ms")
    ctx.wait_report("loaded")
    eq((r["share"], r["forget"]), ({"ok": False, "error": "busy"},) * 2, "share and forget behind the lock")
    eq(r["mint"][0], {"ok": False, "error": "unavailable"}, "mint against the stalled server")
    check(7000 <= r["mint"][1] <= 12000, f"mint answered after the reply head's 8 s, not {r['mint'][1]:.0f} ms")
    eq(sorted(lines(p)[1:]), ["adopt: busy", "forget: busy", "mint: unavailable"], "lines")
    check(not (signin_dir() / "device.lock").exists(), "the lock is released")

    # The server answers again: the next mint goes through.
    reply(ctx, "/api/sso/ticket", {"ticket": "ticket-0123456789"})
    reply(ctx, "/api/sso/client-session", session_reply())
    eq(ctx.invoke("main", "kelto_signin_mint", {"access": "access-1"}), OK_TRUE, "mint once the server answers")
    eq(stored_record()["user_id"], USER, "record after the mint")


# -- the start-up hand-off -------------------------------------------------------------------------

@case("signin_handoff_at_start", timeout=45, secrets=True)
def signin_handoff_at_start(ctx):
    store(record_text())
    write_marker("1234\n")
    # A stall before each reply's head and in the ticket's body: nothing is shown or loaded
    # meanwhile; the window comes with its first address.
    reply(ctx, "/api/auth/refresh", {"token": "access-2", "refreshToken": "rotated-refresh-token"}, delay=2.0)
    reply(ctx, "/api/sso/ticket", {"ticket": "one-time-ticket-42"}, delay=0.5, stall=1.0)
    t0 = time.monotonic()
    p = ctx.start(env=ON)
    ctx.wait(lambda: api(ctx, "/api/auth/refresh"), 10, "the refresh call")
    ctx.sleep(1.0)
    eq([w for w in ctx.windows() if w["pid"] == p.pid], [], "no window while the hand-off runs")
    eq(page_requests(ctx), [], "nothing loaded while the hand-off runs")
    # The engine is ready for the first address before the hand-off has decided it.
    engines = [ctx.comm(c) for c in ctx.children(p.pid)]
    check("WebKitWebProces" in engines, f"the web process runs while the hand-off waits: {engines}")
    s = ctx.wait_report("session", timeout=20)
    ctx.wait_window(pid=p.pid, title="Live TV")
    took = time.monotonic() - t0
    eq(lines(p), ["start: shared session \u2192 ticket hand-off"], "log")
    check(took >= 3.5, f"hand-off address opened after {took:.1f} s, before the replies were in")
    eq(s["href"], "https://app.kelto.tv/api/sso/session?ticket=one-time-ticket-42"
       "&next=%2Fapp%2Flumo%3Fstandalone%3D1%26sv%3D1.0.0.13", "hand-off address")
    eq((s["ticket"], s["next"]), ("one-time-ticket-42", "/app/lumo?standalone=1&sv=1.0.0.13"), "its parameters")
    eq(s["panelUrl"], START_ADDRESS, "__KT_PANEL_URL keeps the start address")
    eq(s["history"], 1, "the hand-off address is the web view's first page")
    calls = api(ctx)
    eq([c["path"] for c in calls], ["/api/auth/refresh", "/api/sso/ticket"], "server calls")
    check_first_load(ctx, path_of(s["href"]), calls[1]["t"] + 1.5, "hand-off")
    eq(json.loads(calls[0]["body"]), {"refreshToken": TOKEN}, "refresh body")
    eq(calls[1]["headers"].get("Authorization"), "Bearer access-2", "ticket minted with the new access token")
    rec = stored_record()
    eq((rec["v"], rec["user_id"], rec["refresh_token"]), (1, USER, "rotated-refresh-token"), "rotated record")
    check(abs(rec["updated_at"] - now_ms()) < 60000, f"updated_at {rec['updated_at']}")
    check(not (signin_dir() / "device.lock").exists(), "the lock is released")
    # The marker from before the start is the baseline: the watch does not act on it, also when
    # the window gains focus.
    ctx.x("xdotool", "windowfocus", ctx.wait_window(pid=p.pid)[0]["wid"])
    ctx.sleep(2)
    eq(len(lines(p)), 1, f"lines after 2 s: {lines(p)}")


DECIDE_DELAY = 0.5   # before each scripted reply: the first page must wait for it


@case("signin_handoff_failures", timeout=90, secrets=True)
def signin_handoff_failures(ctx):
    rotated = record_text(token="rotated-refresh-token")
    table = [   # (name, stored, scripted replies, word, calls, record afterwards)
        ("no-record", None, [], "no-record", [], None),
        ("refused-refresh", record_text(), [("/api/auth/refresh", 401, "not json")], "refused",
         ["/api/auth/refresh"], None),
        ("offline-refresh", record_text(), [("/api/auth/refresh", 500, "{}")], "offline",
         ["/api/auth/refresh"], "same"),
        ("no-token", record_text(), [("/api/auth/refresh", 200, {"refreshToken": "rotated-refresh-token"})],
         "offline", ["/api/auth/refresh"], "same"),
        ("short-token", record_text(), [("/api/auth/refresh", 200, {"token": "a", "refreshToken": "short"})],
         "no-vault", ["/api/auth/refresh"], "same"),
        ("refused-ticket", record_text(), [("/api/auth/refresh", 200, {"token": "a", "refreshToken": "rotated-refresh-token"}),
                                           ("/api/sso/ticket", 403, "")], "refused",
         ["/api/auth/refresh", "/api/sso/ticket"], None),
        ("offline-ticket", record_text(), [("/api/auth/refresh", 200, {"token": "a", "refreshToken": "rotated-refresh-token"}),
                                           ("/api/sso/ticket", 200, {"ticket": "fifteen-bytes!!"})], "offline",
         ["/api/auth/refresh", "/api/sso/ticket"], rotated),
    ]
    for name, stored, replies, word, calls, after in table:
        ctx.api("/__test/reset", {})
        clear_store()
        if stored:
            store(stored)
        for path, status, body in replies:
            reply(ctx, path, body, status, delay=DECIDE_DELAY)
        url = f"{START_ADDRESS}&run={name}"
        p, r = start_shell(ctx, url, name=f"shell-{name}")
        eq(lines(p), [f"start: own sign-in ({word})"], f"{name}: log")
        eq(r["panelUrl"], url, f"{name}: page global")
        eq(r["history"], 1, f"{name}: the start address is the web view's first page")
        made = api(ctx)
        eq([c["path"] for c in made], calls, f"{name}: server calls")
        check_first_load(ctx, path_of(url), made[-1]["t"] + DECIDE_DELAY if made else None, name)
        got = stored_record()
        if after == "same":
            eq(got, json.loads(stored), f"{name}: record unchanged")
        elif after is None:
            eq(got, None, f"{name}: record deleted")
        else:
            want = json.loads(after)
            eq((got["user_id"], got["refresh_token"]), (want["user_id"], want["refresh_token"]), f"{name}: record")
        p.stop()
    # Another app holds the lock for longer than the wait: the record is not even read.
    ctx.api("/__test/reset", {})
    store(record_text())
    holder = hold_lock(ctx, 8)
    t0 = time.monotonic()
    began = time.time()
    p, r = start_shell(ctx, f"{START_ADDRESS}&run=busy", name="shell-busy")
    took = time.monotonic() - t0
    eq(lines(p), ["start: own sign-in (busy)"], "busy: log")
    check(took >= 2.8, f"busy after {took:.1f} s")
    eq(r["history"], 1, "busy: the start address is the web view's first page")
    check_first_load(ctx, path_of(f"{START_ADDRESS}&run=busy"), began + 2.8, "busy")
    eq(lookup(), record_text(), "busy: record untouched")
    holder.stop()


@case("signin_handoff_stalled_server", timeout=45, secrets=True)
def signin_handoff_stalled_server(ctx):
    # The refresh reply's head comes at once, then its body stalls past the body deadline: the
    # window opens on the start address when that deadline passes, and the record is kept.
    store(record_text())
    reply(ctx, "/api/auth/refresh", {"token": "a", "refreshToken": "rotated-refresh-token"}, stall=20)
    t0 = time.monotonic()
    p, r = start_shell(ctx)
    took = time.monotonic() - t0
    eq(lines(p), ["start: own sign-in (offline)"], "log")
    check(7.5 <= took <= 14, f"window opened after {took:.1f} s")
    eq(lookup(), record_text(), "record unchanged")
    check(not (signin_dir() / "device.lock").exists(), "the lock is released")


# -- the watch -------------------------------------------------------------------------------------

@case("signin_watch_signed_out_elsewhere", timeout=60, secrets=True)
def signin_watch_signed_out_elsewhere(ctx):
    wall = f"{START_ADDRESS}&run=wall"
    p, _ = start_shell(ctx, wall)
    wid = ctx.wait_window(pid=p.pid, title="Live TV")[0]["wid"]
    eq(ctx.js("main", SET_SITE_DATA), ["kt=1", "1"], "site data set")

    # A second process signs out everywhere.
    rc, out, err = run_cli(ctx, ["--kelto-signout"])
    done = time.monotonic()
    eq((rc, out, err), (0, "shared sign-in: signed out (no record)\n", ""), "the other process")
    seen = wait_line(ctx, p, WALL_LINE, timeout=5)
    check(seen - done <= 1.5 + 0.5, f"noticed after {seen - done:.2f} s")
    ctx.wait(lambda: len(starts(ctx, wall)) == 2, 10, "the wall address to load again")
    site_data_gone(ctx, "main")

    # Focus gained with a new marker acts at once, between two steps of the watcher.
    eq(ctx.invoke("main", "kelto_open_window", {"url": "https://app.kelto.tv/blank.html?ch=other",
                                                "label": "private-1", "title": "other"}),
       {"ok": True, "value": None}, "open a second window")
    other = ctx.wait_window(pid=p.pid, title="other")[0]["wid"]
    ctx.x("xdotool", "windowactivate", "--sync", other)
    ctx.wait(lambda: ctx.active_window() == int(other, 16), 10, "the second window active")
    eq(ctx.js("main", SET_SITE_DATA), ["kt=1", "1"], "site data set again")
    n = len(lines(p))
    # The watcher steps every 1.5 s from its last action: act 0.3 s after one of its steps.
    phase = (time.monotonic() - seen) % 1.5
    ctx.sleep((0.3 - phase) % 1.5)
    write_marker(f"{now_ms()}\n")
    t0 = time.monotonic()
    ctx.x("xdotool", "windowactivate", wid)
    focus_seen = wait_line(ctx, p, WALL_LINE, after=n, timeout=5, poll=0.01)
    check(focus_seen - t0 < 0.9, f"focus acted after {focus_seen - t0:.2f} s, not at once")
    ctx.wait(lambda: len(starts(ctx, wall)) == 3, 10, "the wall again")
    site_data_gone(ctx, "main")
    eq(ctx.active_window(), int(wid, 16), "main window active")
    ctx.sleep(1.7)
    eq(lines(p)[n:], [WALL_LINE], "each stamp acted on once")

    # kelto_signin_forget from the page: this app's own watch takes it for a sign-out elsewhere.
    n = len(lines(p))
    eq(ctx.invoke("main", "kelto_signin_forget"), OK_FALSE, "forget without a record")
    wait_line(ctx, p, WALL_LINE, after=n, timeout=3)
    eq(lines(p)[n:], ["forget: no record", WALL_LINE], "forget, then the watch")
    ctx.wait(lambda: len(starts(ctx, wall)) == 4, 10, "the wall after forget")

    # kelto_signin_forget_here clears and navigates itself, to the built-in address.
    eq(ctx.js("main", SET_SITE_DATA), ["kt=1", "1"], "site data set once more")
    store(record_text())
    reply(ctx, "/api/auth/logout", "{}")
    n = len(lines(p))
    ctx.js("main", 'KT.invoke("kelto_signin_forget_here", {}); await KT.sleep(5000);', wait=False)
    ctx.wait(lambda: starts(ctx, START_ADDRESS), 10, "the built-in start address")
    eq(lines(p)[n:], ["forget: record removed", "forget: this app clears its cookies now"], "forget here")
    eq(json.loads(api(ctx, "/api/auth/logout")[-1]["body"]), {"everywhere": True, "refreshToken": TOKEN},
       "logout everywhere")
    eq(lookup(), None, "record removed")
    site_data_gone(ctx, "main")
    ctx.sleep(2)
    eq(len(lines(p)), n + 2, f"the watch does not act on this app's own stamp: {lines(p)[n:]}")


@case("signin_watch_odd_markers", timeout=45, secrets=True)
def signin_watch_odd_markers(ctx):
    before_start = now_ms() - 1000
    write_marker(f"{before_start}\n")
    wall = f"{START_ADDRESS}&run=odd"
    p, _ = start_shell(ctx, wall)
    # The stamp from before the start, the same stamp written again, garbage, an empty marker and
    # a smaller stamp: nothing happens.
    for text in (f"{before_start}\n", f" +{before_start} ", "garbage\n", "", "12 34", "-5",
                 "99999999999999999999", f"{before_start - 1}"):
        write_marker(text)
        ctx.sleep(0.3)
    ctx.sleep(1.6)
    eq(lines(p), ["start: own sign-in (no-record)"], "lines after odd markers")
    eq(len(starts(ctx, wall)), 1, "the page was left alone")
    # A stamp from the future acts at once, and a sign-out after it still counts.
    future = now_ms() + 10 * 365 * 86400 * 1000
    write_marker(f"{future}\n")
    wait_line(ctx, p, WALL_LINE, timeout=3)
    ctx.wait(lambda: len(starts(ctx, wall)) == 2, 10, "the wall")
    rc, out, _ = run_cli(ctx, ["--kelto-signout"])
    eq((rc, out), (0, "shared sign-in: signed out (no record)\n"), "sign-out")
    eq(read_marker(), future + 1, "the marker only grows")
    ctx.wait(lambda: lines(p).count(WALL_LINE) == 2, 3, "the sign-out after the future stamp acted on")
    ctx.wait(lambda: len(starts(ctx, wall)) == 3, 10, "the wall again")


@case("signin_switched_off", timeout=45, secrets=True)
def signin_switched_off(ctx):
    store(record_text())
    kept = lookup()
    wall = f"{START_ADDRESS}&run=off"
    p, r = start_shell(ctx, wall, env={"KELTO_SHARED_SIGNIN": " 0\n"})
    eq(lines(p), ["start: off"], "log")
    eq(api(ctx), [], "no hand-off")
    eq(r["history"], 1, "the start address is the web view's first page")
    check_first_load(ctx, path_of(wall), None, "off")
    table = [
        ("kelto_signin_state", {}, {"ok": True, "value": {"signed_in": False}}),
        ("kelto_signin_mint", {"access": "access-1"}, OK_FALSE),
        ("kelto_signin_mint", {"access": "  "}, OK_FALSE),
        ("kelto_signin_share", {"ticket": "ticket-1"}, OK_FALSE),
        ("kelto_signin_forget", {}, OK_FALSE),
    ]
    for cmd, args, want in table:
        eq(ctx.invoke("main", cmd, args), want, f"{cmd} {args}")
    eq(lines(p), ["start: off"], "nothing logged")
    eq(lookup(), kept, "record untouched")
    # No watch: neither a new marker nor a focus change does anything.
    write_marker(f"{now_ms() + 1000}\n")
    wid = ctx.wait_window(pid=p.pid, title="Live TV")[0]["wid"]
    ctx.x("xdotool", "windowfocus", wid)
    ctx.sleep(2)
    eq(len(starts(ctx, wall)), 1, "the page was left alone")
    # forget here still clears and navigates to the built-in address.
    eq(ctx.js("main", SET_SITE_DATA), ["kt=1", "1"], "site data set")
    ctx.js("main", 'KT.invoke("kelto_signin_forget_here", {}); await KT.sleep(5000);', wait=False)
    ctx.wait(lambda: starts(ctx, START_ADDRESS), 10, "the built-in start address")
    eq(lines(p), ["start: off", "forget: this app clears its cookies now"], "forget here")
    site_data_gone(ctx, "main")
    eq(lookup(), kept, "record untouched")
    eq(api(ctx), [], "server calls")


# -- the command line --------------------------------------------------------------------------------

@case("signin_command_line", timeout=45, secrets=True)
def signin_command_line(ctx):
    state_in = (0, "shared sign-in: signed in\n", "")
    state_out = (0, "shared sign-in: signed out\n", "")
    eq(run_cli(ctx, ["--kelto-signin-state"]), state_out, "state, no record")
    eq(run_cli(ctx, ["--kelto-signout"]), (0, "shared sign-in: signed out (no record)\n", ""), "sign-out, no record")
    first = read_marker()
    check(first and abs(first - now_ms()) < 60000, f"marker {first}")

    store(record_text())
    reply(ctx, "/api/auth/logout", "{}", status=500)   # the server's answer does not matter
    eq(run_cli(ctx, ["--kelto-signin-state"]), state_in, "state, record")
    eq(run_cli(ctx, ["--kelto-signout", "--kelto-signin-state"]), state_in, "both flags: only the state")
    eq(run_cli(ctx, ["--kelto-signin-state"], env={"KELTO_SHARED_SIGNIN": "0"}), state_in, "state, switch off")
    eq(api(ctx), [], "the state action calls no server")
    eq(run_cli(ctx, ["--kelto-signout"], env={"KELTO_SHARED_SIGNIN": "0"}),
       (0, "shared sign-in: signed out (record removed)\n", ""), "sign-out, record, switch off")
    eq(json.loads(api(ctx, "/api/auth/logout")[-1]["body"]), {"everywhere": True, "refreshToken": TOKEN}, "logout")
    eq(lookup(), None, "record removed")
    check(read_marker() > first, "marker advanced")
    eq(run_cli(ctx, ["--kelto-signin-state"]), state_out, "state after sign-out")

    # An entry that is no valid record counts as none, and is removed without a logout.
    store('{"v":2,"user_id":"u","refresh_token":"refresh-token-0001"}')
    eq(run_cli(ctx, ["--kelto-signin-state"]), state_out, "state, invalid record")
    eq(run_cli(ctx, ["--kelto-signout"]), (0, "shared sign-in: signed out (no record)\n", ""), "sign-out, invalid")
    eq(lookup(), None, "invalid entry removed")
    eq(len(api(ctx, "/api/auth/logout")), 1, "no logout for an invalid record")

    # The lock held by another process: "busy" after about 3 s, nothing touched.
    store(record_text())
    marker = read_marker()
    holder = hold_lock(ctx, 8)
    t0 = time.monotonic()
    eq(run_cli(ctx, ["--kelto-signout"]), (2, "", "shared sign-in: sign-out failed (busy)\n"), "sign-out, busy")
    took = time.monotonic() - t0
    check(2.8 <= took <= 7, f"busy after {took:.1f} s")
    eq(lookup(), record_text(), "record kept while busy")
    eq(read_marker(), marker, "marker kept while busy")
    holder.stop()


@case("signin_signal_during_a_hold", timeout=60, secrets=True)
def signin_signal_during_a_hold(ctx):
    """Ending signals while the lock is held, during a slow server call: the lock file goes first,
    then the process ends by the signal itself."""
    lock = signin_dir() / "device.lock"

    def end_during(p, path, sig, what, within=10):
        ctx.wait(lambda: api(ctx, path) or not p.alive(), 15, f"{what}: the call to {path}")
        check(lock.exists(), f"{what}: the lock is held during the call")
        os.kill(p.pid, sig)
        eq(p.wait(within), -sig, f"{what}: ended by the signal")
        check(not lock.exists(), f"{what}: the lock file is gone")

    store(record_text())
    # The command line, with each signal at its default (a background job ignores SIGINT).
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        ctx.api("/__test/reset", {})
        reply(ctx, "/api/auth/logout", "{}", delay=20)
        p = ctx.spawn(f"cli-{sig.name}", ["/usr/bin/env", "--default-signal=TERM,INT,HUP", ctx.bins["shell"],
                                          "--kelto-signout"], ctx.shell_env(env=ON))
        end_during(p, "/api/auth/logout", sig, f"sign-out, {sig.name}")
        eq(p.stdout(), "", f"sign-out, {sig.name}: nothing printed")
        eq(lookup(), record_text(), f"sign-out, {sig.name}: the record stays")
    # The shell, held up in its start-up hand-off while its window waits for the first address: a
    # refresh whose answer would have to be stored runs to its time-out (8 s to the head) before
    # the process ends.
    ctx.api("/__test/reset", {})
    reply(ctx, "/api/auth/refresh", {"token": "a", "refreshToken": "rotated-refresh-token"}, delay=20)
    end_during(ctx.start(env=ON, name="shell-term"), "/api/auth/refresh", signal.SIGTERM, "hand-off", within=20)
    eq(lookup(), record_text(), "hand-off: the record stays")


@case("signin_without_secret_service", timeout=40, secrets=False)
def signin_without_secret_service(ctx):
    eq(run_cli(ctx, ["--kelto-signin-state"]), (0, "shared sign-in: signed out\n", ""), "state")
    eq(run_cli(ctx, ["--kelto-signout"]), (2, "", "shared sign-in: sign-out failed (no-vault)\n"), "sign-out")
    eq(read_marker(), None, "no marker written")
    check(not (signin_dir() / "device.lock").exists(), "the lock is released")
    # The shell: the hand-off cannot read, the page's sign-in cannot store.
    p, _ = start_shell(ctx)
    eq(lines(p), ["start: own sign-in (no-vault)"], "hand-off")
    eq(ctx.invoke("main", "kelto_signin_state"), {"ok": True, "value": {"signed_in": False}}, "state")
    reply(ctx, "/api/sso/client-session", session_reply())
    eq(ctx.invoke("main", "kelto_signin_share", {"ticket": "ticket-1"}), {"ok": False, "error": "no-vault"}, "share")
    eq(ctx.invoke("main", "kelto_signin_forget"), {"ok": False, "error": "no-vault"}, "forget")
    eq(lines(p)[1:], ["adopt: no-vault", "forget: no-vault"], "lines")


# -- other clients' items and the keyring daemon ------------------------------------------------

# Other clients' copies of the entry, each as its own secret-store client writes it: (label,
# extra attributes, collection). The bare one goes first: a store replaces an item whose
# attributes include the new one's.
PEER_ITEMS = [("bare", [], None),
              ("peer-app", ["application", "peer-app"], None),
              ("session-copy", [], "session"),
              ("other-schema", ["xdg:schema", "org.example.Peer", "application", "other"], None)]


def peer_store(text, label, extra, collection=None):
    subprocess.run(["secret-tool", "store", f"--label={label}"] +
                   ([f"--collection={collection}"] if collection else []) +
                   ["service", VAULT_SERVICE_ID, "username", "shared"] + extra,
                   input=text, text=True, check=True, timeout=10)


def peer_lookup(extra):
    r = subprocess.run(["secret-tool", "lookup", "service", VAULT_SERVICE_ID, "username", "shared"] + extra,
                       capture_output=True, text=True, timeout=10)
    return r.stdout if r.returncode == 0 and r.stdout else None


def matching_items():
    """The labels of every readable matching item, and how many more are locked (the daemon lists
    a locked item without its secret, and not always with its label)."""
    r = subprocess.run(["secret-tool", "search", "--all", "service", VAULT_SERVICE_ID, "username", "shared"],
                       capture_output=True, text=True, timeout=10)
    items = []
    for line in r.stdout.splitlines():
        if line.startswith("["):
            items.append({})
        elif items and " = " in line:
            key, value = line.split(" = ", 1)
            items[-1][key] = value
    readable = sorted(item.get("label", "") for item in items if "secret" in item)
    return readable, sum(1 for item in items if "secret" not in item)


def secrets_call(method, *args):
    subprocess.run(["gdbus", "call", "--session", "-d", "org.freedesktop.secrets", "-o", "/org/freedesktop/secrets",
                    "-m", f"org.freedesktop.Secret.Service.{method}"] + list(args),
                   check=True, capture_output=True, timeout=10)


@case("signin_every_clients_item", timeout=60, secrets=True, needs=("shell", "secret-collection"))
def signin_every_clients_item(ctx):
    """Every client's copy of the entry holds the rotated record after the hand-off, a locked
    collection's copy is never touched nor unlocked, and the sign-out removes every other one."""
    # Every prompt and every lock on the bus, as it happens.
    monitor = ctx.spawn("bus-monitor", ["dbus-monitor", "--session",
                                        "interface='org.freedesktop.Secret.Prompt'",
                                        "type='method_call',member='Lock'"])
    ctx.sleep(0.5)
    made = subprocess.run([ctx.bins["secret-collection"], "create", "second", "kt-second"],
                          capture_output=True, text=True, check=True, timeout=10)
    second = made.stdout.strip()
    peer_store(record_text(), "locked-copy", ["application", "locked-peer"], second)
    secrets_call("Lock", f"['{second}']")
    for label, extra, collection in PEER_ITEMS:
        peer_store(record_text(), label, extra, collection)

    reply(ctx, "/api/auth/refresh", {"token": "access-2", "refreshToken": "rotated-refresh-token"})
    reply(ctx, "/api/sso/ticket", {"ticket": "one-time-ticket-42"})
    p = ctx.start(env=ON)
    ctx.wait_report("session", timeout=20)
    eq(lines(p), ["start: shared session \u2192 ticket hand-off"], "hand-off")
    for label, extra, _ in PEER_ITEMS:
        text = peer_lookup(extra)
        check(text is not None, f"{label}: its own lookup finds nothing")
        eq(json.loads(text)["refresh_token"], "rotated-refresh-token", f"{label}: its own lookup")
    eq(matching_items(), (sorted(label for label, _, _ in PEER_ITEMS), 1),
       "every item keeps its label, none added")

    eq(run_cli(ctx, ["--kelto-signout"]), (0, "shared sign-in: signed out (record removed)\n", ""), "sign-out")
    eq(matching_items(), ([], 1), "only the locked copy is left")
    check(read_marker() is not None, "marker written")
    eq(run_cli(ctx, ["--kelto-signin-state"]), (0, "shared sign-in: signed out\n", ""), "state")

    out = monitor.stdout()
    check("member=Lock" in out, f"the bus monitor saw nothing: {out[-400:]}")
    check("org.freedesktop.Secret.Prompt" not in out, "something prompted")
    subprocess.run([ctx.bins["secret-collection"], "unlock", second, "kt-second"], check=True, timeout=10)
    eq(peer_lookup(["application", "locked-peer"]), record_text(), "the locked copy is untouched")


def restart_keyring():
    subprocess.run([str(HARNESS / "keyring-daemon"), "restart"], check=True, timeout=15)


@case("signin_keyring_restarted", timeout=60, secrets=True)
def signin_keyring_restarted(ctx):
    """The keyring daemon restarts between a read and the write that follows it: the write reaches
    the new daemon. In the hand-off, while the refresh waits; in the command-line sign-out, while
    the logout call waits."""
    for n in range(2):
        ctx.api("/__test/reset", {})
        store(record_text())
        rotated = f"rotated-refresh-token-{n}"
        reply(ctx, "/api/auth/refresh", {"token": "access-2", "refreshToken": rotated}, delay=2)
        reply(ctx, "/api/sso/ticket", {"ticket": "one-time-ticket-42"})
        p = ctx.start(env=ON, name=f"shell-{n}")
        ctx.wait(lambda: api(ctx, "/api/auth/refresh") or not p.alive(), 15, "the refresh call")
        restart_keyring()
        wait_line(ctx, p, "start: shared session \u2192 ticket hand-off", timeout=15)
        eq(stored_record()["refresh_token"], rotated, f"hand-off {n}: the rotated token is stored")
        p.stop()

        ctx.api("/__test/reset", {})
        reply(ctx, "/api/auth/logout", "{}", delay=2)
        cli = ctx.start(["--kelto-signout"], env=ON, name=f"cli-{n}")
        ctx.wait(lambda: api(ctx, "/api/auth/logout") or not cli.alive(), 15, "the logout call")
        restart_keyring()
        check(cli.wait(15) is not None, f"sign-out {n} did not end")
        eq((cli.popen.returncode, cli.stdout(), cli.stderr()),
           (0, "shared sign-in: signed out (record removed)\n", ""), f"sign-out {n}")
        eq(lookup(), None, f"sign-out {n}: the record is gone")


# -- other apps that know only the file protocol, signals in a step, odd files -------------------

PEER = Path(__file__).resolve().parent.parent / "peer" / "file_lock_peer.py"
ROTATED = {"token": "access-2", "refreshToken": "rotated-refresh-token"}
HANDED_OFF = "start: shared session \u2192 ticket hand-off"


def peer(ctx, name, *args):
    return ctx.spawn(name, ["/usr/bin/python3", str(PEER), str(signin_dir())] + [str(a) for a in args])


def peer_events(p):
    return [l.split()[0] for l in p.stdout().splitlines()]


def wait_request(ctx, path, poll=0.005, timeout=15):
    """Waits until the service has seen a request for path; answers when this run saw it."""
    ctx.wait(lambda: ctx.requests(path), timeout, f"a request for {path}")
    return time.monotonic()


@case("signin_peer_releases_during_the_refresh", timeout=60, secrets=True)
def signin_peer_releases_during_the_refresh(ctx):
    """A peer that held the lock past 20 s finishes while our hand-off refreshes, and releases by
    removing the path, which then holds our file: the rotated token is still stored."""
    rounds = 3
    for i in range(rounds):
        ctx.api("/__test/reset", {})
        clear_store()
        store(record_text())
        q = peer(ctx, f"peer-{i}", "--backdate", 21, "--release-when-taken", 0.3)
        ctx.wait(lambda: peer_events(q), 5, "the peer to take the lock")
        reply(ctx, "/api/auth/refresh", ROTATED, delay=1.0)
        reply(ctx, "/api/sso/ticket", {"ticket": "one-time-ticket-42"})
        p = ctx.start([f"{START_ADDRESS}&run={i}"], env=ON, name=f"shell-{i}")
        ctx.wait(lambda: lines(p), 20, "the hand-off's line")
        eq(q.wait(5), 0, f"round {i}: the peer ended")
        eq(peer_events(q), ["took", "released"], f"round {i}: the peer")
        eq(lines(p), [HANDED_OFF], f"round {i}: log")
        eq(stored_record()["refresh_token"], "rotated-refresh-token", f"round {i}: the rotated token is stored")
        check(not (signin_dir() / "device.lock").exists(), f"round {i}: no lock left")
        p.stop()


@case("signin_peer_holds_past_the_stale_age", timeout=75, secrets=True)
def signin_peer_holds_past_the_stale_age(ctx):
    """A peer really holds the lock 21.5 s; ours takes it as abandoned after 20 s and refreshes,
    and the peer's release removes our file during the refresh."""
    store(record_text())
    q = peer(ctx, "peer", "--hold", 21.5)
    ctx.wait(lambda: peer_events(q), 5, "the peer to take the lock")
    took = time.monotonic()
    reply(ctx, "/api/auth/refresh", ROTATED, delay=2.5)
    reply(ctx, "/api/sso/ticket", {"ticket": "one-time-ticket-42"})
    ctx.sleep(19 - (time.monotonic() - took))
    p = ctx.start(env=ON)
    ctx.wait(lambda: lines(p), 30, "the hand-off's line")
    eq(q.wait(5), 0, "the peer ended")
    eq(lines(p), [HANDED_OFF], "log")
    eq(stored_record()["refresh_token"], "rotated-refresh-token", "the rotated token is stored")
    check(not (signin_dir() / "device.lock").exists(), "no lock left")


@case("signin_peers_race_the_handoff_on_a_stale_lock", timeout=120, secrets=True)
def signin_peers_race_the_handoff_on_a_stale_lock(ctx):
    """Three peers and our hand-off meet an abandoned lock at once. Each refresh token is good
    once at the server: after every round the stored token must be the one the server holds valid."""
    rounds, outcomes, wrong = 10, {}, []
    for i in range(rounds):
        ctx.api("/__test/reset", {})
        clear_store()
        old, new = f"round-{i:02d}-refresh-token", f"round-{i + 1:02d}-refresh-token"
        store(record_text(token=old))
        ctx.script("/api/auth/refresh", status=200, when=old, times=1, delay=1.0,
                   body=json.dumps({"token": "access-2", "refreshToken": new}))
        ctx.script("/api/auth/refresh", status=401, body="{}")
        reply(ctx, "/api/sso/ticket", {"ticket": "one-time-ticket-42"})
        d = signin_dir()
        d.mkdir(mode=0o700, parents=True, exist_ok=True)
        (d / "device.lock").write_text("1\n")
        os.utime(d / "device.lock", (time.time() - 60, time.time() - 60))
        # Each peer finds the abandoned file at once and removes it a little later, by its path:
        # by then it may be another's, ours included, while our refresh is on its way.
        jitter = 0.1 * (i % 4)
        peers = [peer(ctx, f"peer-{i}-{k}", "--judge-pause", 0.5 + 0.3 * k + jitter, "--hold", 0.5)
                 for k in range(3)]
        p = ctx.start([f"{START_ADDRESS}&run={i}"], env=ON, name=f"shell-{i}")
        ctx.wait(lambda: lines(p), 20, f"round {i}: the hand-off's line")
        for q in peers:
            q.wait(10)
        p.stop()
        valid = new if any(old in r["body"] for r in ctx.requests("/api/auth/refresh")) else old
        rec = stored_record()
        got = rec and rec["refresh_token"]
        outcomes[lines(p)[0]] = outcomes.get(lines(p)[0], 0) + 1
        if got != valid:
            wrong.append((i, lines(p), got, valid))
    print(f"outcomes of {rounds} rounds: {outcomes}", flush=True)
    eq(wrong, [], "rounds whose stored token is not the one the server holds valid")


@case("signin_signal_after_the_refresh_reply", timeout=120, secrets=True)
def signin_signal_after_the_refresh_reply(ctx):
    """SIGTERM at moments around the refresh reply: the hand-off stores the rotated token first,
    then releases the lock and ends by the signal."""
    lock = signin_dir() / "device.lock"
    delay = 0.8
    for k, moment in enumerate((-0.4, 0.0, 0.01, 0.02, 0.03, 0.04, 0.06, 0.1)):
        ctx.api("/__test/reset", {})
        clear_store()
        store(record_text())
        rotated = f"rotated-refresh-token-{k:02d}"
        reply(ctx, "/api/auth/refresh", {"token": "a", "refreshToken": rotated}, delay=delay)
        p = ctx.start(env=ON, name=f"shell-{k}")
        seen = wait_request(ctx, "/api/auth/refresh")
        time.sleep(max(0.0, seen + delay + moment - time.monotonic()))
        os.kill(p.pid, signal.SIGTERM)
        eq(p.wait(25), -signal.SIGTERM, f"{moment:+.2f} s: ended by the signal")
        eq(stored_record()["refresh_token"], rotated, f"{moment:+.2f} s: the rotated token is kept")
        check(not lock.exists(), f"{moment:+.2f} s: the lock file is gone")


@case("signin_signal_during_the_signout", timeout=90, secrets=True)
def signin_signal_during_the_signout(ctx):
    """SIGTERM at moments after the logout reply, around the delete: whenever the record is gone,
    the marker says so, and the lock file is gone."""
    lock = signin_dir() / "device.lock"
    delay = 0.5
    for k, moment in enumerate((0.0, 0.003, 0.006, 0.01, 0.015, 0.02, 0.03, 0.05)):
        ctx.api("/__test/reset", {})
        clear_store()
        store(record_text())
        before = read_marker()
        reply(ctx, "/api/auth/logout", "{}", delay=delay)
        p = ctx.spawn(f"cli-{k}", ["/usr/bin/env", "--default-signal=TERM", ctx.bins["shell"], "--kelto-signout"],
                      ctx.shell_env(env=ON))
        seen = wait_request(ctx, "/api/auth/logout")
        time.sleep(max(0.0, seen + delay + moment - time.monotonic()))
        os.kill(p.pid, signal.SIGTERM)
        rc = p.wait(25)
        check(rc in (0, -signal.SIGTERM), f"{moment:+.3f} s: exit {rc}")
        gone = lookup() is None
        eq(read_marker() != before, gone, f"{moment:+.3f} s: a new marker exactly when the record is gone")
        check(not lock.exists(), f"{moment:+.3f} s: the lock file is gone")


@case("signin_directory_left_open_by_a_peer", timeout=45, secrets=True)
def signin_directory_left_open_by_a_peer(ctx):
    """A peer made the sign-in directory 0775 (umask 002): ours sets it to 0700 and works in it."""
    d = signin_dir()
    d.mkdir(parents=True, exist_ok=True)
    os.chmod(d, 0o775)
    write_marker("1000\n")
    os.chmod(d, 0o775)
    wall = f"{START_ADDRESS}&run=open-dir"
    p, _ = start_shell(ctx, wall)
    eq(lines(p), ["start: own sign-in (no-record)"], "hand-off")
    eq(run_cli(ctx, ["--kelto-signout"]), (0, "shared sign-in: signed out (no record)\n", ""), "sign-out")
    eq(d.stat().st_mode & 0o777, 0o700, "the directory's mode")
    check(read_marker() > 1000, "a new stamp")
    wait_line(ctx, p, WALL_LINE, timeout=3)
    # Opened up again: the watch still reads the next stamp.
    os.chmod(d, 0o775)
    n = len(lines(p))
    write_marker(f"{now_ms() + 5000}\n")
    wait_line(ctx, p, WALL_LINE, after=n, timeout=3)


def shell_with_a_second_window(ctx, wall):
    """The shell on wall, and a second window to move the focus to: (process, main, other)."""
    p, _ = start_shell(ctx, wall)
    wid = ctx.wait_window(pid=p.pid, title="Live TV")[0]["wid"]
    eq(ctx.invoke("main", "kelto_open_window", {"url": "https://app.kelto.tv/blank.html?ch=other",
                                                "label": "private-1", "title": "other"}),
       {"ok": True, "value": None}, "open a second window")
    return p, wid, ctx.wait_window(pid=p.pid, title="other")[0]["wid"]


@case("signin_odd_files_as_marker_and_lock", timeout=90, secrets=True)
def signin_odd_files_as_marker_and_lock(ctx):
    """A FIFO, a directory and a link to /dev/zero as the marker and as the lock: the window keeps
    answering within a second, and a sign-out from the command line does not hang on them."""
    wall = f"{START_ADDRESS}&run=odd-files"
    p, wid, other = shell_with_a_second_window(ctx, wall)
    d = signin_dir()
    timed_call = ('const t = performance.now(); await KT.invoke("kelto_signin_state", {});'
                  'return performance.now() - t;')
    for name in ("signed-out-at", "device.lock"):
        for kind in ("fifo", "directory", "zero-link"):
            what = f"{kind} as {name}"
            path = d / name
            if path.is_dir() and not path.is_symlink():
                os.rmdir(path)
            elif path.exists() or path.is_symlink():
                path.unlink()
            if kind == "fifo":
                os.mkfifo(path, 0o600)
            elif kind == "directory":
                path.mkdir()
            else:
                path.symlink_to("/dev/zero")
            # The main window gains focus: its focus hook reads the marker on the main thread.
            ctx.x("xdotool", "windowactivate", "--sync", other)
            ctx.x("xdotool", "windowactivate", "--sync", wid)
            walls = len(starts(ctx, wall))
            if name == "device.lock":
                ctx.js("main", 'KT.invoke("kelto_signin_forget", {}); return 1;', wait=False)
            if (name, kind) == ("device.lock", "zero-link"):
                # A link to a device stands for a lock abandoned long ago: the forget goes through,
                # and this app's watch takes its stamp for a sign-out elsewhere and shows the wall.
                ctx.wait(lambda: len(starts(ctx, wall)) > walls, 10, f"{what}: back on the wall address")
                eq(lines(p).count(WALL_LINE), 1, f"{what}: one sign-out seen")
            ctx.sleep(0.3)
            took = ctx.js("main", timed_call)
            check(took < 1000, f"{what}: the bridge answered after {took:.0f} ms")
            if name == "signed-out-at":
                t0 = time.monotonic()
                rc, out, _ = run_cli(ctx, ["--kelto-signout"], timeout=10)
                eq(rc, 0, f"{what}: sign-out")
                check(time.monotonic() - t0 < 5, f"{what}: the sign-out took {time.monotonic() - t0:.1f} s")
            ctx.sleep(3.2 if name == "device.lock" else 0)   # the forget's lock wait
        path = d / name
        if path.is_dir() and not path.is_symlink():
            os.rmdir(path)
        elif path.exists() or path.is_symlink():
            path.unlink()
    check(p.alive(), "the shell still runs")


@case("signin_fallback_when_the_shared_directory_is_taken", timeout=45, secrets=True)
def signin_fallback_when_the_shared_directory_is_taken(ctx):
    """Without a runtime directory the sign-in directory's name in the shared temporary directory
    is computable: another user made it first. The sign-out moves to a private place and says so."""
    shared = ctx.work / "shared-tmp"
    shared.mkdir()
    os.chmod(shared, 0o1777)
    taken = Path(str(signin_dir()).replace(os.environ["XDG_RUNTIME_DIR"], str(shared), 1))
    taken.mkdir()
    os.chown(taken, 65534, 65534)
    fallback = Path(os.environ["HOME"]) / ".local" / "state" / taken.name
    env = dict(ON, XDG_RUNTIME_DIR=None, TMPDIR=str(shared), XDG_STATE_HOME=None)
    store(record_text())
    rc, out, err = run_cli(ctx, ["--kelto-signout"], env=env)
    eq((rc, out), (0, "shared sign-in: signed out (record removed)\n"), "sign-out")
    eq(err, f"{LOG}sign-in directory {taken} belongs to another user; using {fallback}\n", "where it went")
    eq(lookup(), None, "record removed")
    eq(fallback.stat().st_mode & 0o777, 0o700, "the private directory's mode")
    check(int((fallback / "signed-out-at").read_text()) > 0, "the marker in the private directory")
    eq(list(taken.iterdir()), [], "nothing written into the other user's directory")


@case("signin_forget_here_beside_a_busy_watch", timeout=120, secrets=True)
def signin_forget_here_beside_a_busy_watch(ctx):
    """The app's own sign-out while focus changes keep the watch checking: never taken for a
    sign-out made elsewhere."""
    wall = f"{START_ADDRESS}&run=busy-watch"
    p, wid, other = shell_with_a_second_window(ctx, wall)
    flapper = ctx.spawn("focus-flapper", ["/bin/sh", "-c",
                                          f"while :; do xdotool windowactivate {other}; "
                                          f"xdotool windowactivate {wid}; done"], dict(os.environ))
    rounds = 15
    for i in range(rounds):
        reply(ctx, "/api/auth/logout", "{}")
        store(record_text())
        before = len(starts(ctx, START_ADDRESS))
        ctx.js("main", 'KT.invoke("kelto_signin_forget_here", {}); await KT.sleep(5000);', wait=False)
        ctx.wait(lambda: len(starts(ctx, START_ADDRESS)) > before, 10, f"round {i}: the built-in address")
        ctx.js("main", f'location.href = {json.dumps(wall)}; return 1;', wait=False)
        ctx.wait(lambda: starts(ctx, wall) and starts(ctx, wall)[-1] == ctx.reports("start")[-1], 10,
                 f"round {i}: back on the wall address")
    flapper.stop()
    ctx.sleep(1.7)
    eq(lines(p).count("forget: this app clears its cookies now"), rounds, "own sign-outs")
    eq(lines(p).count(WALL_LINE), 0, f"taken for a sign-out elsewhere: {lines(p)}")
