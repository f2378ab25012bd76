"""gst-batch's status line: on a terminal (a pseudo-terminal here), run, and prepare and
check of a large collection, keep one line up to date on standard error and wipe it at
the end; what they print is the same bytes as with standard error in a file, where no
status line is written at all.

    python3 check_progress.py BINDIR EXAMPLES
"""
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import tty
from pathlib import Path

# One drawing of the status line: a carriage return, the text, erase to the line's end.
DRAWING = re.compile(rb"\r([^\r\n]*)\x1b\[K")


def on_terminal(argv, cwd):
    """Runs argv with standard error on a raw pseudo-terminal: status, stdout, stderr."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    with open(Path(cwd) / "stdout", "wb") as out:
        child = subprocess.Popen(argv, cwd=cwd, stdout=out, stderr=slave, stdin=subprocess.DEVNULL)
    os.close(slave)
    err = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: the last writer is gone
            break
        if not chunk:
            break
        err += chunk
    os.close(master)
    status = child.wait()
    return status, (Path(cwd) / "stdout").read_bytes(), err


def in_files(argv, cwd):
    """The same with standard error in a file."""
    done = subprocess.run(argv, cwd=cwd, capture_output=True, stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout, done.stderr


def compare(name, argv, work, fresh, step, large):
    """Runs argv both ways in copies of `work` made by fresh(); returns the drawn lines."""
    a, b = Path(work) / (name + ".tty"), Path(work) / (name + ".file")
    fresh(a)
    fresh(b)
    tty_status, tty_out, tty_err = on_terminal(argv, a)
    file_status, file_out, file_err = in_files(argv, b)
    if (tty_status, tty_out) != (file_status, file_out):
        raise AssertionError(f"{name}: status or stdout differ: {tty_status} {tty_out!r} / {file_status} {file_out!r}")
    if b"\r" in file_err or b"\x1b" in file_err:
        raise AssertionError(f"{name}: a status line on a file: {file_err!r}")
    drawn = DRAWING.findall(tty_err)
    if DRAWING.sub(b"", tty_err) != file_err:
        raise AssertionError(f"{name}: stderr beside the status line differs: {tty_err!r} / {file_err!r}")
    if not large:
        if tty_err != file_err:
            raise AssertionError(f"{name}: a status line for a small collection: {tty_err!r}")
        return []
    if not drawn or drawn[-1] != b"" or not tty_err.startswith(b"\r" + step + b": "):
        raise AssertionError(f"{name}: no status line drawn and wiped: {tty_err[:200]!r}")
    if not all(d.startswith(step + b": ") for d in drawn[:-1]):
        raise AssertionError(f"{name}: {drawn!r}")
    return drawn[:-1]


def main(bindir, examples):
    gb = os.path.join(bindir, "gst-batch")
    data = Path(examples) / "data"
    work = tempfile.mkdtemp()
    try:
        root = Path(work)
        # A drevok that takes its time, so that the run's line is drawn after each end.
        slow = root / "slow"
        slow.mkdir()
        (slow / "drevok").write_text(f"#!/bin/sh\nsleep 0.3\nexec {os.path.join(bindir, 'drevok')}\n")
        (slow / "drevok").chmod(0o755)
        good = (data / "DREVOK.DAT").read_bytes()
        lost = good.replace(b"COAST", b"NOWHERE")
        controls = root / "controls"
        controls.mkdir()
        for k in range(1, 5):
            (controls / f"{k}.DAT").write_bytes(lost if k == 3 else good)
        for k in range(1, 1001):
            (controls / f"m{k}.DAT").write_bytes(good)
        few = [str(controls / f"{k}.DAT") for k in range(1, 5)]
        many = [str(controls / f"m{k}.DAT") for k in range(1, 1001)]
        (root / "many.list").write_text("".join(c + "\n" for c in many))

        def prepared(d):
            d.mkdir()
            subprocess.run([gb, "prepare", "-b", str(slow), "drevok", str(data), str(d / "out"), *few],
                           check=True, capture_output=True)

        drawn = compare("run", [gb, "run", "-j", "1", "out"], work, prepared, b"run", True)
        if b"run: 0 done, 0 failed, 4 pending" not in drawn:
            raise AssertionError(f"run: no line before the first end: {drawn!r}")
        if not any(re.fullmatch(rb"run: 2 done, 1 failed, 1 pending, [0-9.]+/s, 0:0[0-9] left", d) for d in drawn):
            raise AssertionError(f"run: no line with rate and time left after the failure: {drawn!r}")

        compare("check", [gb, "check", "-l", str(root / "many.list"), "drevok", str(data)], work, Path.mkdir,
                b"check", True)
        compare("check-few", [gb, "check", "drevok", str(data), *few], work, Path.mkdir, b"check", False)
        compare("prepare", [gb, "prepare", "-l", str(root / "many.list"), "drevok", str(data), "out"], work,
                Path.mkdir, b"prepare", True)
        compare("prepare-few", [gb, "prepare", "drevok", str(data), "out", *few], work, Path.mkdir, b"prepare",
                False)
    finally:
        shutil.rmtree(work)
    print("gst-batch progress: ok")


if __name__ == "__main__":
    main(*sys.argv[1:])
