"""End-to-end harness: one case = one private network, keyring session and display, a test
service on https://*:443 serving pages/, the real program under test, and checks from outside.

A case is a function registered with @case; it gets a Ctx. Everything it starts is stopped when
it ends, and every wait has a deadline.
"""
import base64
import json
import os
import re
import signal
import socket
import ssl
import struct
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


def case(name, timeout=30, needs=("shell",), secrets=False, plain_http=False, disabled=None):
    """Registers a case. needs: the programs it runs (keys of the --bin map); secrets: a real
    Secret Service in the session; plain_http: a second service on port 80 without TLS;
    disabled: the known fault that keeps the case from passing (registered, but not run)."""
    def register(fn):
        CASES[name] = dict(fn=fn, timeout=timeout, needs=tuple(needs), secrets=secrets,
                           plain_http=plain_http, disabled=disabled)
        return fn
    return register


class Deadline:
    def __init__(self, seconds):
        self.end = time.monotonic() + seconds

    def left(self):
        return self.end - time.monotonic()


class Proc:
    """A child in a process group of its own, with its output in files under the work dir."""

    def __init__(self, name, argv, env, work, argv0=None):
        self.name = name
        self.argv = argv
        self.out_path = work / f"{name}.out"
        self.err_path = work / f"{name}.err"
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.popen = subprocess.Popen([argv0 or argv[0]] + argv[1:], executable=argv[0], env=env,
                                          stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                          start_new_session=True)
        self.pid = self.popen.pid
        self.started = time.monotonic()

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

    def spawn(self, name, argv, env=None, argv0=None):
        p = Proc(name, argv, env if env is not None else dict(os.environ), self.work, argv0)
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

    def start(self, args=(), binary="shell", name=None, argv0=None, **env_options):
        """Starts the program under test (a key of the --bin map) with args (and argv0 as its
        program name when given). Each start gets web data and cache directories of its own, so
        that several can run side by side."""
        if binary not in self.bins:
            raise Failure(f"no program '{binary}' given to the harness")
        name = name or f"{binary}-{len(self.procs)}"
        env = self.shell_env(**env_options)
        for var in ("XDG_DATA_HOME", "XDG_CACHE_HOME"):
            if var not in (env_options.get("env") or {}):
                d = self.work / "data" / name / var.lower()
                d.mkdir(parents=True, exist_ok=True)
                env[var] = str(d)
        return self.spawn(name, [self.bins[binary]] + list(args), env, argv0)

    def stop_all(self):
        for p in reversed(self.procs):
            p.stop()

    # -- waiting -----------------------------------------------------------------------------

    def wait(self, cond, timeout, what, show=None):
        """Polls cond until it answers something true and answers that; on time-out fails,
        naming what and, when given, the value of show()."""
        end = time.monotonic() + min(timeout, self.deadline.left())
        while True:
            v = cond()
            if v:
                return v
            if time.monotonic() >= end:
                raise Failure(f"timed out waiting for {what}" + (f"; last seen {show()}" if show else ""))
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
        """Requests the service saw, without the pages' polls for orders."""
        return [r for r in self.api("/__test/requests")
                if (path is None or r["path"] == path) and not r["path"].startswith("/__cmd/")]

    def js(self, channel, body, timeout=10, ok=True, wait=True):
        """Runs body (the body of an async function) in the page that serves channel (a page
        with ?ch=channel, or one that called KT.serve) and answers its return value; with
        ok=False answers the whole result {ok, value | error}; with wait=False does not wait
        for it (for orders that leave the page)."""
        self._seq = getattr(self, "_seq", 0) + 1
        seq = self._seq
        self.script(f"/__cmd/{channel}", body=json.dumps(dict(seq=seq, js=body)), times=1)
        if not wait:
            return None
        r = self.wait(lambda: [x for x in self.reports("eval")
                               if x.get("channel") == channel and x.get("seq") == seq],
                      timeout, f"page {channel} to run order {seq}")[0]["result"]
        if not ok:
            return r
        if not r["ok"]:
            raise Failure(f"page {channel}: {r['error']}")
        return r["value"]

    def navigate(self, channel, url, timeout=15):
        """Sends the page on channel to url, which must be a test page that reports "loaded"
        (blank.html); answers that report."""
        def loads():
            return [r for r in self.reports("loaded") if r["href"] == url]
        before = len(loads())
        self.js(channel, f"location.href = {json.dumps(url)};", wait=False)
        return self.wait(lambda: len(loads()) > before and loads()[-1], timeout, f"{url} to load")

    def invoke(self, channel, cmd, args=None, timeout=10):
        """Calls a command through the bridge of the page on channel: {ok, value | error}."""
        return self.js(channel, f"return await KT.invoke({json.dumps(cmd)}, {json.dumps(args)});",
                       timeout)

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
        began = time.monotonic()

        def found():
            ws = [w for w in self.windows() if (pid is None or w["pid"] == pid)
                  and (title is None or w["title"] == title)]
            return ws if len(ws) >= count else None
        return self.wait(found, timeout, f"{count} window(s) pid={pid} title={title!r}",
                         lambda: self.display_report(pid, began))

    def display_report(self, pid, began):
        """What the display held when a wait for a window failed: the times, the window
        manager's state and log, the window tree and the properties of the candidates."""
        now = time.monotonic()
        out = [f"after {now - began:.1f} s of waiting"]
        for p in self.procs:
            if p.pid == pid:
                out.append(f"{p.name} (pid {pid}) started {now - p.started:.1f} s ago, "
                           f"{'running' if p.alive() else f'exited with {p.popen.returncode}'}")
        env = os.environ
        if "KT_DISPLAY_T0" in env:
            t0 = float(env["KT_DISPLAY_T0"])
            out.append(f"display up {time.time() - t0:.1f} s; window manager ready after "
                       f"{float(env['KT_WM_READY_AT']) - t0:.1f} s and {env['KT_WM_PROBES']} probe(s)")
            wm = env["KT_WM_PID"]
            state = "gone"
            try:
                state = Path(f"/proc/{wm}/stat").read_text().rsplit(")", 1)[1].split()[0]
            except OSError:
                pass
            out.append(f"window manager pid {wm}: state {state}")
            try:
                out.append("window manager log: " + (Path(env["KT_WM_LOG"]).read_text(errors="replace")
                                                     .strip() or "(empty)"))
            except OSError as e:
                out.append(f"window manager log: {e}")

        def run(*argv):
            try:
                r = subprocess.run(list(argv), capture_output=True, text=True, timeout=10,
                                   env=dict(os.environ, LC_ALL="C.UTF-8"), errors="replace")
            except subprocess.TimeoutExpired:
                return f"$ {' '.join(argv)}: no answer in 10 s"
            return f"$ {' '.join(argv)} (exit {r.returncode})\n{r.stdout}{r.stderr}".rstrip()
        out.append(run("wmctrl", "-lpG"))
        out.append(run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST"))
        # The tree without the window manager's many small unnamed helper windows.
        tree = run("xwininfo", "-root", "-tree")
        def helper(line):
            m = re.search(r"\(has no name\): \(\)\s+(\d+)x(\d+)", line)
            return m and min(int(m.group(1)), int(m.group(2))) < 30
        out.append("\n".join(line for line in tree.splitlines() if not helper(line)))
        for wid in sorted(set(re.findall(r"^\s+(0x[0-9a-f]+) \"", tree, re.M))):
            state = re.search(r"Map State: (\S+)", run("xwininfo", "-id", wid))
            out.append(f"{wid}: {state.group(1) if state else 'gone'}")
            out.append(run("xprop", "-len", "120", "-id", wid))
        return "\n".join(out)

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

    def active_window(self):
        """The window id that the window manager calls active, as a number (0 for none)."""
        out = self.x("xprop", "-root", "_NET_ACTIVE_WINDOW") or ""
        m = re.search(r"# (0x[0-9a-fA-F]+)", out)
        return int(m.group(1), 16) if m else 0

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
        """The web views as WebKit's remote inspector lists them (programs started with
        inspector=True): a list of (address, socket path), or None while it does not answer."""
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{INSPECTOR_PORT}/", timeout=3) as r:
                html = r.read().decode("utf-8", "replace")
        except OSError:
            return None
        return re.findall(r'<div class="targeturl">(.*?)</div>.*?host \+ \'(/socket/[^\']*)\'', html, re.S)

    def inspector_eval(self, socket_path, expression, timeout=10):
        """Evaluates expression in a web view through the remote inspector and answers its value
        (a promise is awaited). This reaches pages that carry no test script, such as the
        packaged page. One connection per web view is kept for the whole case."""
        sessions = self.__dict__.setdefault("_inspectors", {})
        if socket_path not in sessions:
            sessions[socket_path] = _Inspector(socket_path, timeout)
        return sessions[socket_path].evaluate(expression)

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
    def memory_mib(pid):
        """Resident and private dirty memory of one process in MiB (its smaps_rollup), or None
        when it is gone."""
        try:
            text = Path(f"/proc/{pid}/smaps_rollup").read_text()
        except OSError:
            return None
        field = {k: int(v) for k, v in re.findall(r"^(\w+):\s+(\d+) kB", text, re.M)}
        return field.get("Rss", 0) / 1024, field.get("Private_Dirty", 0) / 1024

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

class _Inspector:
    """One remote-inspector connection to a web view's page target."""

    def __init__(self, socket_path, timeout):
        self.ws = _WebSocket("127.0.0.1", INSPECTOR_PORT, socket_path, timeout)
        self.next_id = 0
        self.target = None
        while self.target is None:
            m = json.loads(self.ws.receive())
            if m.get("method") == "Target.targetCreated":
                self.target = m["params"]["targetInfo"]["targetId"]

    def call(self, method, **params):
        self.next_id += 1
        inner = dict(id=self.next_id, method=method, params=params)
        self.ws.send(json.dumps(dict(id=self.next_id, method="Target.sendMessageToTarget",
                                     params=dict(targetId=self.target, message=json.dumps(inner)))))
        while True:
            m = json.loads(self.ws.receive())
            if m.get("method") != "Target.dispatchMessageFromTarget":
                continue
            answer = json.loads(m["params"]["message"])
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise Failure(f"inspector {method}: {answer['error']}")
                return answer["result"]

    def evaluate(self, expression):
        r = self.call("Runtime.evaluate", expression=f"Promise.resolve(({expression}))")
        if r.get("wasThrown"):
            raise Failure(f"inspector: {expression!r} threw {r['result']}")
        r = self.call("Runtime.awaitPromise", promiseObjectId=r["result"]["objectId"], returnByValue=True)
        if r.get("wasThrown"):
            raise Failure(f"inspector: {expression!r} rejected with {r['result']}")
        return r["result"].get("value")


class _WebSocket:
    """The least of a WebSocket client (RFC 6455) that the inspector needs: text frames."""

    def __init__(self, host, port, path, timeout):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        self.buf = b""
        while b"\r\n\r\n" not in self.buf:
            self._fill()
        head, self.buf = self.buf.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise Failure(f"inspector refused the connection: {head[:100]!r}")

    def _fill(self):
        data = self.sock.recv(65536)
        if not data:
            raise Failure("inspector closed the connection")
        self.buf += data

    def _take(self, n):
        while len(self.buf) < n:
            self._fill()
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def send(self, text):
        data = text.encode()
        n = len(data)
        head = bytes([0x81]) + (bytes([0x80 | n]) if n < 126 else
                                bytes([0x80 | 126]) + struct.pack(">H", n) if n < 65536 else
                                bytes([0x80 | 127]) + struct.pack(">Q", n))
        mask = os.urandom(4)
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def receive(self):
        while True:
            b0, b1 = self._take(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._take(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._take(8))[0]
            mask = self._take(4) if b1 & 0x80 else None
            data = self._take(n)
            if mask:
                data = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
            if b0 & 0x0F == 1:
                return data.decode()


def check(cond, message):
    if not cond:
        raise Failure(message)


def eq(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}: expected {expected!r}, got {actual!r}")
