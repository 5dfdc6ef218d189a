"""Self-update: the page hands over a signed installer in base64 chunks; the shell checks it,
starts it and quits. Signed with the tests' own key, which only the test-key build trusts."""
import base64
import hashlib
import json
import os
import re
import stat
import subprocess
import time
from pathlib import Path

from harness import case, check, eq

SIGNATURE_TRAILER = 64 + 8


def sign(ctx, name, payload, key=None):
    raw = ctx.work / f"{name}.raw"
    raw.write_bytes(payload)
    out = ctx.work / f"{name}.signed"
    subprocess.run([ctx.bins["sign-installer"], key or ctx.bins["update-key"], str(raw), str(out)],
                   check=True, timeout=10)
    return out.read_bytes()


def send(ctx, filename, blob, total=None, chunks=4, install=True, after=()):
    """Runs begin, the chunks and install in the page, then the calls in after (command, args);
    answers every answer, the progress events and the page's clock when install answered."""
    text = base64.b64encode(blob).decode()
    step = -(-len(text) // chunks // 4) * 4 or 4   # whole base64 groups per chunk
    parts = [text[i:i + step] for i in range(0, len(text), step)] or [""]
    begin_args = {"filename": filename}
    if total is not None:
        begin_args["total"] = total
    return ctx.js("main", f"""
        const events = [];
        const id = await window.__KT_BRIDGE__.event.listen("kelto://update-progress", e => events.push(e.payload));
        const out = {{begin: await KT.invoke("kelto_update_begin", {json.dumps(begin_args)}), chunks: []}};
        for (const data of {json.dumps(parts)}) out.chunks.push(await KT.invoke("kelto_update_chunk", {{data}}));
        if ({json.dumps(install)}) {{
          out.install = await KT.invoke("kelto_update_install", {{}});
          out.installedAt = Date.now() / 1000;
        }}
        out.after = [];
        for (const [cmd, args] of {json.dumps(list(after))}) out.after.push(await KT.invoke(cmd, args));
        await KT.sleep(100);
        await window.__KT_BRIDGE__.event.unlisten("kelto://update-progress", id);
        out.events = events;
        return out;""", timeout=30)


def update_dir(ctx):
    return ctx.tmp / "kelto-update"


def started_path(ctx, name, directory=None):
    """Where a checked installer is started from: a name that no begin can make."""
    return (directory or update_dir(ctx)) / f".started-{name}"


LATE_BYTES = b"unsigned " * 100


def late_steps(filename):
    """What a page might send once install has answered: the same name again, other bytes, and
    a second install."""
    return [("kelto_update_begin", {"filename": filename}),
            ("kelto_update_chunk", {"data": base64.b64encode(LATE_BYTES).decode()}),
            ("kelto_update_chunk", {"data": ""}), ("kelto_update_install", {})]


def late_answers(path):
    """Begin and chunk answered as usual; only the second install is refused."""
    return [{"ok": True, "value": str(path)}, {"ok": True, "value": len(LATE_BYTES)},
            {"ok": True, "value": len(LATE_BYTES)}, {"ok": False, "error": "an installer is being started"}]


def install_deb(ctx, payload, filename, env=None):
    """One run of the shell: a signed .deb from the page to the fake opener, which reads it after
    the shell quit, then the page's late steps. Answers the run, the directory that begin named
    and the started file."""
    blob = sign(ctx, "deb", payload)
    copy = ctx.fake_logs / "xdg-open.copy"
    copy.unlink(missing_ok=True)
    calls_before = len(ctx.fake_calls("xdg-open"))
    p = ctx.start(binary="testkey", fakes=True, env={"KT_FAKE_COPY_AFTER_MS": "1500", **(env or {})})
    ctx.wait_report("start")
    cleaned = re.sub(r"[^A-Za-z0-9._-]", "", filename.rsplit("/", 1)[-1])
    got = send(ctx, filename, blob, total=len(blob), after=late_steps(cleaned))
    check(got["begin"].get("ok"), f"begin: {got['begin']}")
    directory = Path(got["begin"]["value"]).parent
    started = started_path(ctx, cleaned, directory)
    eq(got["install"], {"ok": True, "value": str(started)}, "install answers the started file")
    eq(got["after"], late_answers(directory / cleaned), "the page's steps after install")
    n = len(got["chunks"])
    eq([c["value"] for c in got["chunks"]], [e["received"] for e in got["events"][:n]], "chunk answers and events")
    eq(got["events"][n - 1], {"received": len(blob), "total": len(blob), "percent": 100}, "last progress")
    check(all(0 <= e["percent"] <= 100 for e in got["events"][:n]), f"percents {got['events']}")
    calls = ctx.wait(lambda: ctx.fake_calls("xdg-open")[calls_before:], 5, "xdg-open to be started")
    eq(calls, [[str(started)]], "xdg-open calls")
    eq(p.wait(10), 0, "exit code after the installer started")
    took = time.time() - got["installedAt"]
    check(0.8 <= took <= 3.0, f"the shell quit {took:.2f} s after install answered")
    print(f"FIGURE shell quit {took:.2f} s after kelto_update_install answered")
    # What the opener read after that is the installer byte for byte, without the signature trailer.
    ctx.wait(copy.exists, 10, "xdg-open to read its file")
    eq(hashlib.sha256(copy.read_bytes()).hexdigest(), hashlib.sha256(payload).hexdigest(), "installer read")
    eq((directory / cleaned).read_bytes(), LATE_BYTES, "the file the page named after install")
    eq(stat.S_IMODE(started.stat().st_mode), 0o400, "installer mode")
    eq(stat.S_IMODE(directory.stat().st_mode), 0o700, "update directory mode")
    return p, directory, started


@case("update_deb_installs_and_quits", timeout=60, needs=("testkey", "update-key", "sign-installer"))
def update_deb_installs_and_quits(ctx):
    _, directory, started = install_deb(ctx, os.urandom(300_000), "../../Kelto Setup (1).deb")
    eq(started, update_dir(ctx) / ".started-KeltoSetup1.deb", "the started file")
    # A second run starts the same name: its copy takes the place of the first one's.
    install_deb(ctx, os.urandom(200_000), "KeltoSetup1.deb")
    eq(sorted(f.name for f in directory.iterdir()), [started.name, "KeltoSetup1.deb"], "one started copy")


@case("update_appimage_is_made_executable_and_run", needs=("testkey", "update-key", "sign-installer"))
def update_appimage_is_made_executable_and_run(ctx):
    marker = ctx.work / "appimage-ran"
    copy = ctx.work / "appimage-read"
    # The installer reads itself after the shell answered and quit.
    script = (f"#!/bin/sh\necho \"$@\" > '{marker}'\nsleep 1.5\n"
              f"cp \"$0\" '{copy}.part' && mv '{copy}.part' '{copy}'\n").encode()
    blob = sign(ctx, "appimage", script)
    p = ctx.start(binary="testkey", fakes=True)
    ctx.wait_report("start")
    name = "Kelto-1.0.1-x86_64.AppImage"
    got = send(ctx, name, blob, chunks=1, after=late_steps(name))
    path = update_dir(ctx) / name
    started = started_path(ctx, name)
    eq(got["install"], {"ok": True, "value": str(started)}, "install answers the started file")
    eq(got["after"], late_answers(path), "the page's steps after install")
    eq(got["events"][0], {"received": len(blob), "total": 0, "percent": -1}, "progress without a total")
    ctx.wait(marker.exists, 5, "the installer to run")
    eq(marker.read_text(), "\n", "the installer's arguments")
    ctx.wait(copy.exists, 10, "the installer to read itself")
    eq(copy.read_bytes(), script, "installer read")
    eq(stat.S_IMODE(started.stat().st_mode), 0o755, "installer mode")
    eq(path.read_bytes(), LATE_BYTES, "the file the page named after install")
    eq(ctx.fake_calls("xdg-open"), [], "xdg-open calls")
    eq(p.wait(10), 0, "exit code")


@case("update_dir_of_another_user", timeout=60, needs=("testkey", "update-key", "sign-installer"))
def update_dir_of_another_user(ctx):
    # A shared temporary directory in which another user made "kelto-update" first.
    os.chmod(ctx.work, 0o755)
    os.chmod(ctx.tmp, 0o1777)
    theirs = update_dir(ctx)

    def as_other(*argv):
        subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", *argv], check=True,
                       timeout=10)
    as_other("mkdir", "-m", "0755", str(theirs))
    as_other("sh", "-c", f"echo theirs > '{theirs}/x.deb'")

    def snapshot():
        return [(f.lstat().st_uid, oct(f.lstat().st_mode), f.read_bytes() if f.is_file() else None)
                for f in (theirs, theirs / "x.deb")]
    before = snapshot()
    runtime = ctx.work / "runtime"
    runtime.mkdir(mode=0o700)
    table = [   # XDG_RUNTIME_DIR, where the updates go
        (str(runtime), lambda d: d == runtime / "kelto-update"),
        (None, lambda d: d.parent == ctx.tmp and re.fullmatch(r"kelto-update-[A-Za-z0-9]{6}", d.name)),
    ]
    for runtime_dir, expected in table:
        p, directory, _ = install_deb(ctx, os.urandom(50_000), "x.deb", env={"XDG_RUNTIME_DIR": runtime_dir})
        check(expected(directory), f"update directory {directory} with XDG_RUNTIME_DIR={runtime_dir}")
        eq(directory.stat().st_uid, os.geteuid(), "owner of the update directory")
        notes = [line for line in p.stderr().splitlines() if "kelto-update" in line]
        eq(notes, [f"update directory {theirs} belongs to another user; using {directory} instead"],
           "standard error")
        eq(snapshot(), before, "the other user's directory")
        eq(sorted(f.name for f in theirs.iterdir()), ["x.deb"], "files in the other user's directory")


@case("update_refusals", timeout=45, needs=("testkey", "update-key", "sign-installer"))
def update_refusals(ctx):
    payload = b"installer " * 1000
    good = sign(ctx, "good", payload)
    other_key = ctx.work / "other.pem"
    subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", str(other_key)], check=True,
                   capture_output=True, timeout=10)
    foreign = sign(ctx, "foreign", payload, key=str(other_key))
    tampered = bytearray(good)
    tampered[10] ^= 1
    p = ctx.start(binary="testkey", fakes=True)
    ctx.wait_report("start")

    def call(cmd, args=None):
        return ctx.invoke("main", cmd, args or {})

    # Before any begin: decoding comes first, then the missing download.
    eq(call("kelto_update_chunk", {"data": "QQ!"}), {"ok": False, "error": "bad base64"}, "bad base64")
    eq(call("kelto_update_chunk", {"data": "QQ=="}), {"ok": False, "error": "no download in progress"}, "chunk")
    eq(call("kelto_update_install"), {"ok": False, "error": "no download in progress"}, "install")
    table = [   # filename, answer
        (".deb", "unsupported installer kind"),
        ("setup.txt", "unsupported installer kind"),
        ("dir/", "bad installer name"),
        ("a" * 125 + ".deb", "bad installer name"),
    ]
    for name, err in table:
        eq(call("kelto_update_begin", {"filename": name}), {"ok": False, "error": err}, f"begin {name!r}")
    eq(call("kelto_update_begin", {"filename": "a" * 124 + ".deb"})["ok"], True, "a 128-character name")
    for total in (-1, 2.5):
        got = call("kelto_update_begin", {"filename": "x.deb", "total": total})
        check(not got["ok"] and got["error"].startswith("invalid args `total` for command `kelto_update_begin`: "),
              f"total {total}: {got}")
    eq(call("kelto_update_begin", {"filename": "x.deb"})["ok"], True, "begin")
    eq(call("kelto_update_install"), {"ok": False, "error": "incomplete download"}, "install of an empty file")
    table = [   # what, blob, total, answer
        ("unsigned", payload, None, "bad signature"),
        ("tampered", bytes(tampered), None, "bad signature"),
        ("signed with another key", foreign, None, "bad signature"),
        ("short of its total", good, len(good) + 1, "size mismatch"),
    ]
    for what, blob, total, err in table:
        got = send(ctx, "x.deb", blob, total=total)
        eq(got["install"], {"ok": False, "error": err}, f"install of an installer {what}")
    eq(ctx.fake_calls("xdg-open"), [], "nothing started")
    eq(sorted(f.name for f in update_dir(ctx).iterdir()), ["a" * 124 + ".deb", "x.deb"], "files in the update dir")
    eq(call("kelto_app_ready"), {"ok": True, "value": None}, "the shell still answers")
    check(p.alive(), "the shell is still running")


@case("update_refused_without_trusted_key", needs=("shell", "update-key", "sign-installer"))
def update_refused_without_trusted_key(ctx):
    blob = sign(ctx, "deb", b"payload" * 100)
    p = ctx.start(fakes=True)
    ctx.wait_report("start")
    eq(send(ctx, "x.deb", blob)["install"], {"ok": False, "error": "no trusted key"}, "install")
    eq(ctx.fake_calls("xdg-open"), [], "nothing started")
    ctx.sleep(1.2)
    check(p.alive(), "the shell is still running")


@case("update_fifo_in_place_of_the_installer", needs=("testkey",))
def update_fifo_in_place_of_the_installer(ctx):
    p = ctx.start(binary="testkey", fakes=True)
    ctx.wait_report("start")
    eq(ctx.invoke("main", "kelto_update_begin", {"filename": "x.deb"})["ok"], True, "begin")
    fifo = update_dir(ctx) / "x.deb"
    fifo.unlink()
    os.mkfifo(fifo, 0o600)
    # Opening a FIFO to write waits for a reader: each step must answer at once instead.
    got = ctx.js("main", """
        const out = [];
        for (const [cmd, args] of [["kelto_update_chunk", {data: "QQ=="}], ["kelto_update_install", {}],
                                   ["kelto_update_begin", {filename: "x.deb"}]]) {
          const t0 = performance.now();
          const answer = await KT.invoke(cmd, args);
          out.push({cmd, answer, ms: performance.now() - t0});
        }
        out.push({cmd: "kelto_app_ready", answer: await KT.invoke("kelto_app_ready", {})});
        return out;""", timeout=10)
    refused = {"ok": False, "error": "not a regular file"}
    eq([g["answer"] for g in got], [refused] * 3 + [{"ok": True, "value": None}], "answers")
    slowest = max(g["ms"] for g in got[:3])
    check(slowest < 1000, f"a step took {slowest:.0f} ms")
    print(f"FIGURE slowest refusal of a FIFO: {slowest:.1f} ms")
    check(stat.S_ISFIFO(fifo.lstat().st_mode), "the FIFO is left alone")
    check(p.alive(), "the shell is still running")
