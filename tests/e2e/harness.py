"""End-to-end harness: one case = one private network, keyring session and display, a test
service on https://*:443 serving pages/, the real program under test, and checks from outside.

A case is a function registered with @case; it gets a Ctx. Everything it starts is stopped when
it ends, and every wait has a deadline.
"""
import json
import os
import re
import signal
import ssl
import subprocess
import time
import urllib.request
from pathlib import Path

HERE = Path(__file__).resolve().parent
HARNESS = HERE.parent / "harness"
PAGES = HERE / "pages"
FAKES = HERE / "fakes"
SERVICE_HOST = "app.kelto.tv"
START_ADDRESS = "https://app.kelto.tv/app/lumo?standalone=1&sv=1.0.0.13"
PERSIAN_TITLE = "\u062a\u0644\u0648\u06cc\u0632\u06cc\u0648\u0646\u0650 \u0632\u0646\u062f\u0647\u0654"
INSPECTOR_PORT = 9223

CASES = {}


class Failure(Exception):
    pass


def case(name, timeout=30, needs=("shell",), secrets=False, plain_http=False):
    """Registers a case. needs: the programs it runs (keys of the --bin map); secrets: a real
    Secret Service in the session; plain_http: a second service on port 80 without TLS."""
    def register(fn):
        CASES[name] = dict(fn=fn, timeout=timeout, needs=tuple(needs), secrets=secrets,
                           plain_http=plain_http)
        return fn
    return register


class Deadline:
    def __init__(self, seconds):
        self.end = time.monotonic() + seconds

    def left(self):
        return self.end - time.monotonic()


class Proc:
    """A child in a process group of its own, with its output in files under the work dir."""

    def __init__(self, name, argv, env, work):
        self.name = name
        self.argv = argv
        self.out_path = work / f"{name}.out"
        self.err_path = work / f"{name}.err"
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.popen = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                          stderr=err, start_new_session=True)
        self.pid = self.popen.pid

    def alive(self):
        return self.popen.poll() is None

    def wait(self, timeout):
        try:
            return self.popen.wait(timeout=max(timeout, 0))
        except subprocess.TimeoutExpired:
            return None

    def stdout(self):
        return self.out_path.read_text(errors="replace")

    def stderr(self):
        return self.err_path.read_text(errors="replace")

    def stop(self):
        # The group also holds what the program started (web engine processes, second instances).
        for sig, grace in ((signal.SIGTERM, 3), (signal.SIGKILL, 3)):
            try:
                os.killpg(self.pid, sig)
            except ProcessLookupError:
                break
            if self.wait(grace) is not None:
                try:
                    os.killpg(self.pid, 0)
                except ProcessLookupError:
                    break
                time.sleep(0.1)
        self.wait(1)


def _x_text(value):
    """Decodes one quoted value as xprop prints it (escapes, UTF-8)."""
    raw = bytearray()
    i = 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            m = re.match(r"[0-7]{3}", value[i + 1:])
            if m:
                raw.append(int(m.group(0), 8))
                i += 4
                continue
            raw += value[i + 1].encode()
            i += 2
            continue
        raw += c.encode()
        i += 1
    return raw.decode("utf-8", "replace")


class Ctx:
    def __init__(self, work, bins, deadline, plain_http):
        self.work = work
        self.bins = bins
        self.deadline = deadline
        self.procs = []
        self.ca = work / "ca"
        self.tmp = work / "tmp"
        self.tmp.mkdir(exist_ok=True)
        self.fake_logs = work / "fake-logs"
        self.fake_logs.mkdir(exist_ok=True)
        self.ssl = ssl.create_default_context(cafile=str(self.ca / "ca.crt"))
        self.service = self._service(["--cert", str(self.ca / "server.crt"), "--key",
                                      str(self.ca / "server.key"), "--port", "443"], "service")
        if plain_http:
            self._service(["--plain", "--port", "80"], "service-plain")

    # -- processes ---------------------------------------------------------------------------

    def spawn(self, name, argv, env=None):
        p = Proc(name, argv, env if env is not None else dict(os.environ), self.work)
        self.procs.append(p)
        return p

    def _service(self, args, name):
        ready = self.work / f"{name}.ready"
        p = self.spawn(name, ["/usr/bin/python3", str(HARNESS / "service.py"), "--root", str(PAGES),
                              "--ready", str(ready)] + args)
        self.wait(lambda: ready.exists() or not p.alive(), 10, f"{name} to listen")
        if not p.alive():
            raise Failure(f"{name} did not start: {p.stderr()}")
        return p

    def shell_env(self, env=None, fakes=False, path=None, inspector=False):
        """The program's environment: the session's, a fixed locale, sign-in off, private TMPDIR;
        fakes puts the fake tools and the logging "which" first on PATH; path replaces PATH;
        env entries override the rest (None removes a variable)."""
        e = dict(os.environ)
        for k in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "WEBKIT_DISABLE_DMABUF_RENDERER",
                  "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_INSPECTOR_HTTP_SERVER"):
            e.pop(k, None)
        e.update(LANG="C.UTF-8", KELTO_SHARED_SIGNIN="0", TMPDIR=str(self.tmp),
                 KT_FAKE_LOG_DIR=str(self.fake_logs), NO_AT_BRIDGE="1")
        if inspector:
            e["WEBKIT_INSPECTOR_HTTP_SERVER"] = f"127.0.0.1:{INSPECTOR_PORT}"
        if fakes:
            e["PATH"] = f"{FAKES / 'which'}:{FAKES / 'tools'}:{e['PATH']}"
        if path is not None:
            e["PATH"] = path
        for k, v in (env or {}).items():
            if v is None:
                e.pop(k, None)
            else:
                e[k] = v
        return e

    def start(self, args=(), binary="shell", name=None, **env_options):
        """Starts the program under test (a key of the --bin map) with args. Each start gets
        web data and cache directories of its own, so that several can run side by side."""
        if binary not in self.bins:
            raise Failure(f"no program '{binary}' given to the harness")
        name = name or f"{binary}-{len(self.procs)}"
        env = self.shell_env(**env_options)
        for var in ("XDG_DATA_HOME", "XDG_CACHE_HOME"):
            if var not in (env_options.get("env") or {}):
                d = self.work / "data" / name / var.lower()
                d.mkdir(parents=True, exist_ok=True)
                env[var] = str(d)
        return self.spawn(name, [self.bins[binary]] + list(args), env)

    def stop_all(self):
        for p in reversed(self.procs):
            p.stop()

    # -- waiting -----------------------------------------------------------------------------

    def wait(self, cond, timeout, what):
        end = time.monotonic() + min(timeout, self.deadline.left())
        while True:
            v = cond()
            if v:
                return v
            if time.monotonic() >= end:
                raise Failure(f"timed out waiting for {what}")
            time.sleep(0.05)

    def sleep(self, seconds):
        time.sleep(max(0, min(seconds, self.deadline.left())))

    # -- the test service --------------------------------------------------------------------

    def api(self, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(f"https://{SERVICE_HOST}{path}", data=data,
                                     method="GET" if data is None else "POST")
        with urllib.request.urlopen(req, context=self.ssl, timeout=5) as r:
            return json.loads(r.read() or b"null")

    def reports(self, name=None):
        return [r for r in self.api("/__test/reports") if name is None or r.get("name") == name]

    def wait_reports(self, name, count=1, timeout=15):
        return self.wait(lambda: (lambda rs: rs if len(rs) >= count else None)(self.reports(name)),
                         timeout, f"{count} report(s) '{name}'")[:count] if count else []

    def wait_report(self, name, timeout=15):
        return self.wait_reports(name, 1, timeout)[0]

    def requests(self, path=None):
        return [r for r in self.api("/__test/requests") if path is None or r["path"] == path]

    def script(self, path, **reply):
        self.api("/__test/script", dict(path=path, **reply))

    # -- the display ---------------------------------------------------------------------------

    def x(self, *argv):
        r = subprocess.run(list(argv), capture_output=True, text=True, timeout=10,
                           env=dict(os.environ, LC_ALL="C.UTF-8"))
        return r.stdout if r.returncode == 0 else None

    def windows(self):
        """Managed top-level windows: dicts with wid, pid, x, y, w, h, title."""
        out = self.x("wmctrl", "-lpG") or ""
        wins = []
        for line in out.splitlines():
            f = line.split(None, 8)
            if len(f) < 8:
                continue
            wins.append(dict(wid=f[0], pid=int(f[2]), x=int(f[3]), y=int(f[4]), w=int(f[5]),
                             h=int(f[6]), title=f[8] if len(f) > 8 else ""))
        return wins

    def wait_window(self, pid=None, title=None, timeout=15, count=1):
        def found():
            ws = [w for w in self.windows() if (pid is None or w["pid"] == pid)
                  and (title is None or w["title"] == title)]
            return ws if len(ws) >= count else None
        return self.wait(found, timeout, f"{count} window(s) pid={pid} title={title!r}")

    def xprop(self, wid, prop):
        """A property as text (strings decoded), or None when it is not set."""
        out = self.x("xprop", "-id", wid, "-notype", prop) or ""
        m = re.match(r'^\S+ = "(.*)"\s*$', out, re.S)
        if m:
            return _x_text(m.group(1))
        m = re.match(r"^\S+ = (.*?)\s*$", out, re.S)
        if m:
            return m.group(1)
        m = re.match(r"^\S+:\s*\n(.*)$", out, re.S)   # WM_NORMAL_HINTS and friends
        return m.group(1) if m else None

    def wm_state(self, wid):
        return self.xprop(wid, "_NET_WM_STATE") or ""

    def geometry(self, wid):
        """Inner size and absolute position of a client window."""
        out = self.x("xwininfo", "-id", wid) or ""
        g = {}
        for key, name in (("Absolute upper-left X", "x"), ("Absolute upper-left Y", "y"),
                          ("Width", "w"), ("Height", "h"), ("Map State", "map")):
            m = re.search(rf"^\s*{key}:\s*(\S+)", out, re.M)
            if m:
                g[name] = m.group(1) if name == "map" else int(m.group(1))
        return g

    def click(self, wid, x=20, y=20):
        self.x("xdotool", "mousemove", "--window", wid, str(x), str(y), "click", "1")

    def inspector_pages(self):
        """The addresses of the web views, as WebKit's remote inspector lists them (programs
        started with inspector=True)."""
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{INSPECTOR_PORT}/", timeout=3) as r:
                html = r.read().decode("utf-8", "replace")
        except OSError:
            return None
        return re.findall(r'<div class="targeturl">(.*?)</div>', html)

    def screenshot(self, path):
        self.x("import", "-window", "root", str(path))

    # -- processes seen from outside -------------------------------------------------------------

    def children(self, pid):
        """Every descendant pid of pid."""
        parents = {}
        for d in Path("/proc").iterdir():
            if d.name.isdigit():
                try:
                    stat = (d / "stat").read_text()
                except OSError:
                    continue
                parents.setdefault(int(stat.rsplit(")", 1)[1].split()[1]), []).append(int(d.name))
        out, todo = [], [pid]
        while todo:
            for c in parents.get(todo.pop(), []):
                out.append(c)
                todo.append(c)
        return out

    @staticmethod
    def environ(pid):
        try:
            raw = Path(f"/proc/{pid}/environ").read_bytes()
        except OSError:
            return None
        return dict(kv.split(b"=", 1) for kv in raw.split(b"\0") if b"=" in kv)

    @staticmethod
    def comm(pid):
        try:
            return Path(f"/proc/{pid}/comm").read_text().strip()
        except OSError:
            return ""

    def fake_calls(self, tool):
        """The calls that a fake tool logged, in order: a list of argument lists."""
        try:
            text = (self.fake_logs / f"{tool}.log").read_text()
        except OSError:
            return []
        return [json.loads(line) for line in text.splitlines() if line]

def check(cond, message):
    if not cond:
        raise Failure(message)


def eq(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}: expected {expected!r}, got {actual!r}")
