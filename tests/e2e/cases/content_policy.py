"""What the shell decides for the pages about files: downloads (only from admitted pages, into
the download folder, under a fresh safe name, never over a file), the modes of the web data and
cache directories, and a start-up whose context cannot be built."""
import os
import resource
import signal
import subprocess
from pathlib import Path

from harness import START_ADDRESS, case, check, eq

FOREIGN_FRAME = "https://foreign.example/blank.html?ch="

# Replies by path; the service answers them on every host.
REPLIES = {
    "/evil/notes.txt": ("FOREIGN navigation\n", {"Content-Type": "text/plain",
                                                 "Content-Disposition": 'attachment; filename="notes.txt"'}),
    "/evil/x.bin": ("FOREIGN a-download\n", {"Content-Type": "application/octet-stream"}),
    "/ok/notes.txt": ("ADMITTED a-download\n", {"Content-Type": "text/plain"}),
    "/ok/notes-att": ("ADMITTED attachment\n", {"Content-Type": "text/plain",
                                                "Content-Disposition": 'attachment; filename="notes.txt"'}),
    "/ok/bashrc": ("ADMITTED hostile name\n", {"Content-Type": "text/plain",
                                               "Content-Disposition": 'attachment; filename="../../.bashrc"'}),
    "/ok/report.txt": ("ADMITTED report\n", {"Content-Type": "text/plain"}),
}


def file_mode():
    """The mode a program gives a new file here (0666 less the umask)."""
    mask = os.umask(0)
    os.umask(mask)
    return oct(0o666 & ~mask)


def tree(root):
    """Every file and directory under root: relative path -> (mode, bytes or None)."""
    out = {}
    for d, dirs, files in os.walk(root):
        for name in dirs + files:
            p = Path(d) / name
            st = p.lstat()
            out[str(p.relative_to(root))] = (oct(st.st_mode & 0o7777),
                                             None if p.is_dir() or p.is_symlink() else p.read_bytes())
    return out


def a_download(href, name, rel=""):
    """Page script: a link with a download attribute (and rel), clicked."""
    return (f"const a = document.createElement('a'); a.href = {href}; a.download = {name!r}; a.rel = {rel!r};"
            "document.body.appendChild(a); a.click(); return 1;")


def frame(src):
    """Page script: a frame on src."""
    return f"const f = document.createElement('iframe'); f.src = {src!r}; document.body.appendChild(f); return 1;"


def add_frame(ctx, channel, src):
    ctx.js(channel, frame(src))


def foreign_frame(ctx, channel, name):
    add_frame(ctx, channel, FOREIGN_FRAME + name)
    ctx.wait(lambda: [r for r in ctx.reports("loaded") if r["href"] == FOREIGN_FRAME + name], 10,
             f"the foreign frame {name}")


def log_lines(proc, prefix):
    return [line for line in proc.stderr().splitlines() if line.startswith(prefix)]


def wait_lines(ctx, proc, prefix, count):
    return ctx.wait(lambda: (lambda ls: ls if len(ls) >= count else None)(log_lines(proc, prefix)), 15,
                    f"{count} line(s) {prefix!r}", show=lambda: log_lines(proc, prefix))


@case("downloads_only_from_admitted_pages", timeout=60)
def downloads_only_from_admitted_pages(ctx):
    for path, (body, headers) in REPLIES.items():
        ctx.script(path, body=body, headers=headers)
    # A: the download folder is set ("Incoming"); B: none is set, so the engine's own choice
    # would be the home directory itself.
    home_a = Path(os.environ["HOME"])
    incoming = home_a / "Incoming"
    incoming.mkdir()
    config_a = Path(os.environ["XDG_CONFIG_HOME"])
    config_a.mkdir(parents=True, exist_ok=True)
    (config_a / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Incoming"\n')
    home_b, config_b = ctx.work / "home-b", ctx.work / "config-b"
    config_b.mkdir()
    for d in (incoming, home_a, home_b):
        d.mkdir(exist_ok=True)
        (d / "notes.txt").write_text(f"my notes in {d.name}\n")
        (d / "thesis.odt").write_bytes(b"PK my thesis")
    (home_a / ".bashrc").write_text("my shell settings\n")
    # Names the engine would write through or back up to when it wrote into the folder itself.
    for name in ("notes.txt.wkdownload", "notes.txt.wkdownload~", "report.txt.wkdownload",
                 "report.txt.wkdownload~", ".partial-download-XXXXXX"):
        (incoming / name).write_text(f"my {name}\n")
    (incoming / "bashrc").symlink_to(home_a / "link-target")   # dangling: still a taken name
    before_a, before_b = tree(home_a), tree(home_b)

    a = ctx.start()
    b = ctx.start([START_ADDRESS + "&ch=b"], env={"HOME": str(home_b), "XDG_CONFIG_HOME": str(config_b)})
    ctx.wait_reports("start", 2)

    # Foreign frames: by a link with a download attribute (to its own bytes and to a blob), by
    # navigating to an attachment on its own host and on the service's; an admitted page framing
    # a foreign attachment; an admitted page's data: address and its link without a referrer,
    # which name no page. Each is refused with one line.
    foreign_frame(ctx, "main", "evil")
    ctx.js("evil", a_download("'/evil/x.bin'", "thesis.odt"))
    ctx.js("evil", a_download("URL.createObjectURL(new Blob(['FOREIGN blob']))", "notes.txt"))
    ctx.js("evil", "location.href = '/evil/notes.txt'; return 1;", wait=False)
    ctx.js("evil", "location.href = 'https://app.kelto.tv/ok/notes-att'; return 1;", wait=False)
    add_frame(ctx, "main", "https://foreign.example/evil/notes.txt")
    ctx.js("main", a_download("'data:text/plain,DATA%20download'", "notes.txt"))
    ctx.js("main", a_download("'/ok/notes.txt'", "notes.txt", rel="noreferrer"))
    foreign_frame(ctx, "b", "evilb")
    ctx.js("evilb", "location.href = '/evil/notes.txt'; return 1;", wait=False)
    refused_a = wait_lines(ctx, a, "download refused: ", 7)
    refused_b = wait_lines(ctx, b, "download refused: ", 1)
    # A blob's download carries no Referer, but its address names the foreign origin.
    eq(sorted(refused_a), sorted(["download refused: page https://foreign.example"] * 4 +
                                 ["download refused: page unknown"] * 2 +
                                 ["download refused: page https://app.kelto.tv, address https://foreign.example"]),
       "refusals in A")
    eq(refused_b, ["download refused: page https://foreign.example"], "refusals in B")

    # Admitted: fresh safe names next to the files already there, one line each.
    def admitted(proc, channel, script, name, body, folder):
        before = len(log_lines(proc, "download: "))
        ctx.js(channel, script)
        eq(wait_lines(ctx, proc, "download: ", before + 1)[before:], [f"download: {name}"], f"line for {name}")
        ctx.wait(lambda: (folder / name).is_file() and (folder / name).read_text() == body, 15,
                 f"{name} written")

    admitted(a, "main", a_download("'/ok/notes.txt'", "notes.txt"), "notes (1).txt", "ADMITTED a-download\n",
             incoming)
    admitted(a, "main", frame("/ok/notes-att"), "notes (2).txt", "ADMITTED attachment\n", incoming)
    admitted(a, "main", frame("/ok/bashrc"), "bashrc (1)", "ADMITTED hostile name\n", incoming)
    admitted(a, "main", a_download("'/ok/notes.txt'", ".hidden"), "hidden", "ADMITTED a-download\n", incoming)
    # The page's own generated file; a name whose engine files are taken by the user's.
    admitted(a, "main", a_download("URL.createObjectURL(new Blob(['ADMITTED blob\\n']))", "notes.txt"),
             "notes (3).txt", "ADMITTED blob\n", incoming)
    admitted(a, "main", a_download("'/ok/report.txt'", "report.txt"), "report.txt", "ADMITTED report\n", incoming)
    # A further window follows the same rules.
    eq(ctx.invoke("main", "kelto_open_window", {"url": "https://app.kelto.tv/blank.html?ch=other",
                                                "label": "private-1", "title": "other"}),
       {"ok": True, "value": None}, "open a further window")
    ctx.wait(lambda: [r for r in ctx.reports("loaded") if "ch=other" in r["href"]], 15, "the further window")
    foreign_frame(ctx, "other", "evil3")
    ctx.js("evil3", "location.href = '/evil/notes.txt'; return 1;", wait=False)
    eq(wait_lines(ctx, a, "download refused: ", 8)[7], "download refused: page https://foreign.example",
       "refusal in the further window")
    admitted(a, "other", a_download("'/ok/notes.txt'", "thesis.odt"), "thesis (1).odt", "ADMITTED a-download\n",
             incoming)
    # B: no folder set, so "Downloads" in the home directory, made private.
    admitted(b, "b", a_download("'/ok/notes.txt'", "notes.txt"), "notes.txt", "ADMITTED a-download\n",
             home_b / "Downloads")

    after_a, after_b = tree(home_a), tree(home_b)
    new_a = {f"Incoming/{n}": (file_mode(), body.encode()) for n, body in (
        ("notes (1).txt", "ADMITTED a-download\n"), ("notes (2).txt", "ADMITTED attachment\n"),
        ("bashrc (1)", "ADMITTED hostile name\n"), ("hidden", "ADMITTED a-download\n"),
        ("notes (3).txt", "ADMITTED blob\n"), ("report.txt", "ADMITTED report\n"),
        ("thesis (1).odt", "ADMITTED a-download\n"))}
    eq(after_a, {**before_a, **new_a}, "home A: files kept, only the admitted downloads added")
    eq(after_b, {**before_b, "Downloads": ("0o700", None),
                 "Downloads/notes.txt": (file_mode(), b"ADMITTED a-download\n")},
       "home B: files kept, the download in a new private Downloads")


@case("failed_download_leaves_nothing", timeout=45)
def failed_download_leaves_nothing(ctx):
    # The reply stops half way and its connection drops.
    ctx.script("/ok/cut.bin", body="x" * 200000, headers={"Content-Type": "application/octet-stream"},
               cut=100000, stall=2)
    folder = Path(os.environ["HOME"]) / "Downloads"
    folder.mkdir()
    for name in ("cut.bin.wkdownload", "cut.bin.wkdownload~"):
        (folder / name).write_text(f"my {name}\n")
    before = tree(folder)
    p = ctx.start()
    ctx.wait_report("start")
    ctx.js("main", a_download("'/ok/cut.bin'", "cut.bin"))
    # While it runs, the engine's files are in a private directory of ours, not beside the user's.
    staging = ctx.wait(lambda: [d for d in folder.iterdir() if d.name.startswith(".partial-download-") and
                                (d / "cut.bin.wkdownload").is_file()], 10, "the engine's file in a staging directory")
    eq(oct(staging[0].stat().st_mode & 0o777), "0o700", "mode of the staging directory")
    eq({n: v for n, v in tree(folder).items() if not n.startswith(".partial-download-")}, before,
       "the user's files while the download runs")
    failed = wait_lines(ctx, p, "download failed: ", 1)
    check(len(failed) == 1 and failed[0].startswith("download failed: cut.bin: "), f"lines: {failed}")
    ctx.wait(lambda: tree(folder) == before, 5, "the folder as it was", show=lambda: sorted(tree(folder)))
    eq(log_lines(p, "download: "), [], "no download line")


@case("web_data_and_cache_private")
def web_data_and_cache_private(ctx):
    # The data directory is new; the cache directory is left open by an earlier run.
    root = ctx.work / "profile"
    data, cache = root / "data", root / "cache"
    (cache / "kelto-lumo").mkdir(parents=True)
    os.chmod(cache / "kelto-lumo", 0o755)
    (cache / "kelto-lumo" / "old").write_text("left by an earlier run")
    ctx.start(env={"XDG_DATA_HOME": str(data), "XDG_CACHE_HOME": str(cache)})
    ctx.wait_report("start")
    ctx.js("main", """localStorage.setItem('k', 'v');
        await new Promise((ok, no) => { const r = indexedDB.open('db');
          r.onupgradeneeded = () => r.result.createObjectStore('s');
          r.onsuccess = () => { const t = r.result.transaction('s', 'readwrite');
            t.objectStore('s').put('v', 'k'); t.oncomplete = ok; t.onerror = no; }; r.onerror = no; });
        return 1;""")
    app_data, app_cache = data / "kelto-lumo", cache / "kelto-lumo"
    stored = ctx.wait(lambda: (lambda fs: fs if any("localstorage" in str(f) for f in fs) and
                               any("IndexedDB" in f.name for f in fs) else None)(
        [f for f in app_data.rglob("*") if f.is_file()]), 15, "local storage and IndexedDB files")
    eq(oct(app_data.stat().st_mode & 0o777), "0o700", "mode of the web data directory")
    eq(oct(app_cache.stat().st_mode & 0o777), "0o700", "mode of the cache directory")
    check((app_cache / "WebKitCache").is_dir(), "the engine's cache is in the cache directory")
    # Another local user: with every directory above open to them, they read a file beside
    # the app's directories but none inside.
    for d in (ctx.work, root, data, cache):
        os.chmod(d, 0o755)
    (data / "beside").write_text("readable")
    os.chmod(data / "beside", 0o644)

    def read_as_other(path):
        return subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "cat", str(path)],
                              capture_output=True, timeout=10).returncode == 0
    check(read_as_other(data / "beside"), "another user reads a file outside the app's directories")
    for f in stored + [app_cache / "old"]:
        check(not read_as_other(f), f"another user reads {f}")


@case("context_build_failure_aborts", needs=("badsetting",))
def context_build_failure_aborts(ctx):
    # The abort must leave no core file behind in the work directory.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    p = ctx.start(binary="badsetting")
    eq(p.wait(15), -signal.SIGABRT, "end of the process")
    err = p.stderr()
    check(err.startswith('unable to build the application context: access tables: origin pattern '
                         '"https://(a|b).kelto.tv": ') and err.endswith("\n") and err.count("\n") == 1,
          f"standard error: {err!r}")
    eq([w for w in ctx.windows() if w["pid"] == p.pid], [], "windows")
