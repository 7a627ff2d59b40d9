"""jetsql writers that meet on one file take turns: six processes of 40 one-row increments
each are none of them refused and the counter ends 240 higher; a writer waits for a lock a
second process holds (released by the test once the writer is seen waiting), and with
--wait 0 fails at once with a clear message; a wrong --wait is a usage error."""
import argparse
import fcntl
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import expect, fail  # noqa: E402

ROW = 100000
INCREMENT = "UPDATE tblTraces SET TraceLevel = TraceLevel + 1 WHERE TraceNumber = %d" % ROW


def level(jetsql, db):
    query = "SELECT TraceLevel FROM tblTraces WHERE TraceNumber = %d" % ROW
    p = subprocess.run([jetsql, db, query], capture_output=True, timeout=120)
    expect(p.returncode == 0, "reading the counter: " + p.stderr.decode())
    return json.loads(p.stdout.decode().splitlines()[0])["TraceLevel"]


def check_writers_take_turns(jetsql, db, scratch):
    script = os.path.join(scratch, "increments.sql")
    with open(script, "w") as f:
        f.write((INCREMENT + ";\n") * 40)
    before = level(jetsql, db)
    writers = [subprocess.Popen([jetsql, "-f", script, db], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE) for _ in range(6)]
    for w in writers:
        out, err = w.communicate(timeout=600)
        expect(w.returncode == 0 and not err, "a writer was refused: %r" % err.decode())
        expect(out.decode().splitlines() == ["1"] * 40, "a writer printed %r" % out.decode()[:200])
    after = level(jetsql, db)
    expect(after == before + 240, "counter %d, expected %d" % (after, before + 240))


def opened_for_writing(pid, db):
    """Whether process PID has DB open for reading and writing (a change trying its lock)."""
    real = os.path.realpath(db)
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                if os.readlink("/proc/%d/fd/%s" % (pid, fd)) != real:
                    continue
                with open("/proc/%d/fdinfo/%s" % (pid, fd)) as info:
                    flags = next(int(l.split()[1], 8) for l in info if l.startswith("flags:"))
                if flags & os.O_ACCMODE == os.O_RDWR:
                    return True
            except (OSError, StopIteration):
                continue
    except OSError:
        pass
    return False


def check_waits_for_a_held_lock(jetsql, db):
    before = level(jetsql, db)
    holder = open(db, "r+b")
    fcntl.flock(holder, fcntl.LOCK_EX)
    try:
        p = subprocess.run([jetsql, "--wait", "0", db, INCREMENT], capture_output=True, timeout=120)
        err = p.stderr.decode()
        expect(p.returncode == 1 and "another change of the database is under way" in err,
               "--wait 0 with the lock held: exit %d, %r" % (p.returncode, err))
        writer = subprocess.Popen([jetsql, "--wait", "600", db, INCREMENT], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        # Released once the writer is seen at its lock (a condition, not a time).
        while not opened_for_writing(writer.pid, db):
            if writer.poll() is not None:
                fail("the writer ended while the lock was held: %r" % writer.stderr.read().decode())
            time.sleep(0.001)  # polling interval only: the release waits for the condition
    finally:
        fcntl.flock(holder, fcntl.LOCK_UN)
        holder.close()
    out, err = writer.communicate(timeout=600)
    expect(writer.returncode == 0 and out.decode() == "1\n",
           "the waiting writer: %r" % err.decode())
    expect(level(jetsql, db) == before + 1, "the waiting writer's change is missing")


def check_wrong_waits(jetsql, db):
    for value in ["-1", "x", "", "1e9"]:
        p = subprocess.run([jetsql, "--wait", value, db, INCREMENT], capture_output=True,
                           timeout=120)
        expect(p.returncode == 2 and p.stderr.decode().startswith("jetsql: --wait takes"),
               "--wait %r: exit %d, %r" % (value, p.returncode, p.stderr.decode()))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jetsql", required=True)
    ap.add_argument("--fixtures", required=True)
    args = ap.parse_args()
    scratch = tempfile.mkdtemp(prefix="wait_test_")
    try:
        db = os.path.join(scratch, "t.mdb")
        shutil.copy(os.path.join(args.fixtures, "traces/newer-format.mdb"), db)
        os.chmod(db, 0o644)
        check_wrong_waits(args.jetsql, db)
        check_waits_for_a_held_lock(args.jetsql, db)
        check_writers_take_turns(args.jetsql, db, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("wait_test: ok")


if __name__ == "__main__":
    main()
