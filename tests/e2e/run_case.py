#!/usr/bin/python3
"""Runs one end-to-end case.

  run_case.py --list                       the cases: "name timeout needs,... enabled|disabled"
  run_case.py --bin KEY=PATH ... CASE      run CASE (KEY: shell, floor, ...)

The outer run makes a work directory and a test CA, then runs itself again inside
netns-run --pid (private network and processes), keyring-run (private HOME, XDG dirs and D-Bus)
and display-run (private X display with a window manager); the inner run starts the test
service and the case. The work directory is removed afterwards unless KT_E2E_KEEP is set.
"""
import argparse
import importlib.util
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402

INNER_GRACE = 20   # seconds the inner run may take beyond the case's own budget


def load_cases():
    for f in sorted((harness.HERE / "cases").glob("*.py")):
        spec = importlib.util.spec_from_file_location(f"cases_{f.stem}", f)
        spec.loader.exec_module(importlib.util.module_from_spec(spec))
    return harness.CASES

def outer(name, spec, bins):
    work = Path(tempfile.mkdtemp(prefix=f"kt-e2e-{name}-"))
    try:
        subprocess.run([str(harness.HARNESS / "make-test-ca"), str(work / "ca")], check=True,
                       timeout=30)
        keyring = [str(harness.HARNESS / "keyring-run")]
        if not spec["secrets"]:
            keyring.append("--no-secret-service")
        argv = ([str(harness.HARNESS / "netns-run"), "--pid", str(work / "ca")] + keyring +
                [str(work / "session"), str(harness.HARNESS / "display-run"), "/usr/bin/python3",
                 str(Path(__file__).resolve()), "--inner", str(work), name])
        env = dict(os.environ, KT_E2E_BINS=json.dumps(bins))
        p = subprocess.Popen(argv, env=env, start_new_session=True)
        try:
            return p.wait(timeout=spec["timeout"] + INNER_GRACE)
        except subprocess.TimeoutExpired:
            print(f"FAIL {name}: the inner run did not end; killing it", flush=True)
            return 1
        finally:
            # Ending netns-run's unshare ends every process in the namespace.
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
    finally:
        if os.environ.get("KT_E2E_KEEP"):
            print(f"work directory kept: {work}")
        else:
            time.sleep(0.2)
            shutil.rmtree(work, ignore_errors=True)


def dump(ctx, failure):
    print(f"--- {failure}")
    for p in ctx.procs:
        for label, text in (("stdout", p.stdout()), ("stderr", p.stderr())):
            if text.strip():
                print(f"--- {p.name} {label} (last 40 lines):")
                print("\n".join(text.splitlines()[-40:]))
    try:
        print("--- service requests:", json.dumps(
            [(r["method"], r["host"], r["path"], r["query"]) for r in ctx.requests()]))
        print("--- reports:", json.dumps(ctx.reports(), ensure_ascii=False)[:6000])
    except Exception as e:   # the service itself may be what failed
        print(f"--- service unreachable: {e}")


def inner(work, name, spec):
    bins = json.loads(os.environ.get("KT_E2E_BINS", "{}"))
    deadline = harness.Deadline(spec["timeout"])

    def on_alarm(*_):
        raise harness.Failure(f"case exceeded its {spec['timeout']} s budget")
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(spec["timeout"] + 2)
    ctx = None
    started = time.monotonic()
    try:
        ctx = harness.Ctx(Path(work), bins, deadline, spec["plain_http"])
        spec["fn"](ctx)
        print(f"PASS {name} ({time.monotonic() - started:.1f} s)")
        return 0
    except Exception as e:
        print(f"FAIL {name} ({time.monotonic() - started:.1f} s)")
        if not isinstance(e, harness.Failure):
            traceback.print_exc(file=sys.stdout)
        if ctx is not None:
            dump(ctx, e)
        else:
            print(f"--- {e}")
        return 1
    finally:
        signal.alarm(0)
        if ctx is not None:
            ctx.stop_all()
        sys.stdout.flush()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--inner", metavar="WORK")
    ap.add_argument("--bin", action="append", default=[], metavar="KEY=PATH")
    ap.add_argument("case", nargs="?")
    a = ap.parse_args()
    cases = load_cases()
    if a.list:
        for n, s in sorted(cases.items()):
            print(n, s["timeout"], ",".join(s["needs"]), "disabled" if s["disabled"] else "enabled")
        return 0
    if a.case not in cases:
        print(f"unknown case {a.case!r}", file=sys.stderr)
        return 2
    if a.inner:
        return inner(a.inner, a.case, cases[a.case])
    bins = dict(b.split("=", 1) for b in a.bin)
    missing = [k for k in cases[a.case]["needs"] if k not in bins]
    if missing:
        print(f"{a.case}: no program given for {missing}", file=sys.stderr)
        return 2
    return outer(a.case, cases[a.case], bins)


if __name__ == "__main__":
    sys.exit(main())
