#!/usr/bin/python3
"""Another desktop app of the platform that knows only the device lock's file protocol: it creates
"device.lock" exclusively, takes a lock file older than 20 s (by its modification time) for
abandoned and removes it by its path, and releases by removing whatever stands at the path. It
never renews its file and never looks at what others do beyond that.

  file_lock_peer.py DIR [--wait S] [--go FILE] [--judge-pause S] [--backdate S] [--hold S]
                    [--release-when-taken S]

--go FILE waits for FILE to exist before the first attempt; --judge-pause S lets S seconds pass
between finding a lock file stale and removing it (a slow machine); --backdate S dates the new lock file
S seconds back, as if it had been held that long; --hold S keeps the lock S seconds;
--release-when-taken S waits, after taking it, until another holder's file stands at the path,
then S seconds more. Prints "took T" / "busy T" and "released T" (wall-clock seconds)."""
import argparse
import os
import sys
import time

STALE_AGE = 20.0
POLL = 0.04


def acquire(path, wait, judge_pause):
    start = time.monotonic()
    while True:
        try:
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
        except FileExistsError:
            try:
                if time.time() - os.stat(path).st_mtime > STALE_AGE:
                    time.sleep(judge_pause)
                    os.unlink(path)
                    continue
            except OSError:
                pass
            if time.monotonic() - start >= wait:
                return False
            time.sleep(POLL)
            continue
        try:
            os.write(fd, b"%d\n" % os.getpid())
        finally:
            os.close(fd)
        return True


def holder(path):
    try:
        with open(path, "rb") as f:
            return f.read(32)
    except OSError:
        return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir")
    ap.add_argument("--wait", type=float, default=3.0)
    ap.add_argument("--go")
    ap.add_argument("--judge-pause", type=float, default=0.0)
    ap.add_argument("--backdate", type=float, default=0.0)
    ap.add_argument("--hold", type=float, default=0.0)
    ap.add_argument("--release-when-taken", type=float)
    a = ap.parse_args()
    os.makedirs(a.dir, 0o777, exist_ok=True)
    try:
        os.chmod(a.dir, 0o700)
    except OSError:
        pass
    path = os.path.join(a.dir, "device.lock")
    while a.go and not os.path.exists(a.go):
        time.sleep(0.005)
    if not acquire(path, a.wait, a.judge_pause):
        print(f"busy {time.time():.3f}", flush=True)
        return 0
    print(f"took {time.time():.3f}", flush=True)
    if a.backdate:
        then = time.time() - a.backdate
        os.utime(path, (then, then))
    time.sleep(a.hold)
    if a.release_when_taken is not None:
        mine = b"%d\n" % os.getpid()
        while holder(path) in (mine, None):
            time.sleep(0.005)
        time.sleep(a.release_when_taken)
    try:
        os.unlink(path)
    except OSError:
        pass
    print(f"released {time.time():.3f}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
