#!/usr/bin/env python3
"""gst-plot on bad input: one line on standard error naming the file, the line and what
was expected, exit status 2, and nothing written: no output file, an existing one left
as it was, no TMP.

Usage: check_errors.py GST_PLOT EXAMPLES_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

RES = "    47.2500    8.5000    5.0500    4.7720    5.2280\r\n"
PER = "    47.2500    8.5000         18.\r\n"

# Files made in the working directory for the cases.
FILES = {
    "empty.RES": "",
    "negative.RES": RES + RES.replace("  5.0500", "  -.5000"),
    "mixed.RES": RES + RES + PER,
    "text.RES": RES + "hello\r\n",
    "shifted.RES": RES + RES[1:-2] + " \r\n",
    "letters.PER": PER + "    47.2500    8.5000         1x.\r\n",
    "exponent.RES": RES + RES.replace("  5.0500", " 21.6D19"),
    "BAD.GST": "TITLE\r\n 3.0 0.5\r\nCLASS NONC CUMG\r\n 47.25 8.5\r\n  3.25 170 250 0 0 0\r\n  3.75 54 8O 0 0 0\r\n",
    "ZERO.GST": "TITLE\r\n 3.0 0.5\r\nCLASS NONC CUMG\r\n 47.25 8.5\r\n  3.25 170 250 0 0 0\r\n  3.75 80 80 0 0 0\r\n",
    "DREVOK.DAT": "OUT\r\n100.0\r\nNORTH\r\n",
    "other.DAT": "OUT\r\n100.0 20.0\r\n",
}

# Arguments (EX stands for the examples directory), the message expected on standard error.
CASES = [
    (["map", "empty.RES", "o.png"], "gst-plot: empty.RES:1: empty file; expected .RES or .PER result lines"),
    (["map", "mixed.RES", "o.png"], "gst-plot: mixed.RES:3: a .PER line in a file of .RES lines"),
    (["map", "text.RES", "o.png"],
     "gst-plot: text.RES:2: not a result line: expected a result line of 51 characters (.RES) or 33 (.PER), found 5"),
    (["map", "shifted.RES", "o.png"],
     "gst-plot: shifted.RES:2: not a result line: column 6: expected a digit, found '.' in AF '47.2500 ' "
     "(columns 4-11, the point in column 7)"),
    (["export", "letters.PER", "o.csv"],
     "gst-plot: letters.PER:2: not a result line: column 32: expected a digit, found 'x' in T '       1x.' "
     "(columns 24-33, the point in column 33)"),
    (["export", "exponent.RES", "o.csv"],
     "gst-plot: exponent.RES:2: not a result line: column 29: expected a digit, found 'D' in B ' 21.6D19' "
     "(columns 24-31, the point in column 27)"),
    (["map", "EX/expected/PERIODS.PER", "o.png", "--value", "B"],
     "gst-plot: EX/expected/PERIODS.PER:1: a .PER file holds T only, not B, BL, BR or their spread"),
    (["map", "EX/expected/LEVELS.RES", "o.bmp"],
     "gst-plot: o.bmp: cannot write a picture of this kind; name the output .png, .svg or .pdf"),
    (["export", "EX/expected/LEVELS.RES", "o.xlsx"],
     "gst-plot: o.xlsx: cannot export to a file of this kind; name the output .csv, .geojson, .gpkg, .tif or .nc"),
    (["map", "missing.RES", "o.png"], "gst-plot: missing.RES: cannot open: No such file or directory"),
    (["curves", "EX/data/NORTH.GST", "o.png", "--block", "4", "--levels", "100", "20"],
     "gst-plot: EX/data/NORTH.GST:24: block 4 asked for, but the file ends after 3 blocks"),
    (["curves", "EX/data/NORTH.GST", "o.png", "--at", "1", "2", "--levels", "100", "20"],
     "gst-plot: EX/data/NORTH.GST:24: no block has the header AF 1.0000, AL 2.0000; the nearest is block 1 "
     "(AF 47.2500, AL 8.5000) of EX/data/NORTH.GST, which ends after 3 blocks"),
    (["curves", "EX/data/NORTH.GST", "o.png", "--at", "47.5", "9.01", "--levels", "100", "20"],
     "gst-plot: EX/data/NORTH.GST:24: no block has the header AF 47.5000, AL 9.0100; the nearest is block 2 "
     "(AF 47.5000, AL 9.0000) of EX/data/NORTH.GST, which ends after 3 blocks"),
    (["curves", "BAD.GST", "o.png", "--block", "1", "--levels", "100", "20"],
     "gst-plot: BAD.GST:6: invalid number in input (F6103)"),
    (["curves", "ZERO.GST", "o.png", "--block", "1", "--levels", "100", "0"],
     "gst-plot: ZERO.GST:6: floating-point error: divide by zero (M6103)"),
    (["curves", "NONE.GST", "o.png", "--block", "1", "--levels", "100", "20"], "gst-plot: NONE.GST: file not found (F6416)"),
    (["curves", "EX/data/NORTH.GST", "o.png", "--block", "1", "--control", "DREVOK.DAT"],
     "gst-plot: DREVOK.DAT:3: invalid number in input (F6103)"),
    # A directory: the table file that holds the site, found by --at.
    (["curves", "EX/data", "o.png", "--block", "1", "--levels", "100", "20"],
     "gst-plot: EX/data: a directory of table files takes --at AF AL, to find the table file that holds the site"),
    (["curves", "EX/data", "o.png", "--at", "1", "2", "--levels", "100", "20"],
     "gst-plot: EX/data: no table file (.GST) in it has a block with the header AF 1.0000, AL 2.0000"),
    (["curves", "bad", "o.png", "--at", "47.25", "8.5", "--levels", "100", "20"],
     "gst-plot: bad/BAD.GST:6: invalid number in input (F6103)"),
    (["curves", "twice", "o.png", "--at", "47.25", "8.5", "--levels", "100", "20"],
     "gst-plot: twice: both twice/A.GST and twice/B.GST have a block with the header AF 47.2500, AL 8.5000; "
     "give the table file"),
    (["curves", "EX/data/NORTH.GST", "o.png", "--block", "1", "--control", "other.DAT"],
     "gst-plot: other.DAT: a control file not named DREVOK.DAT or FANLIR.DAT needs --program drevok or fanlir, "
     "to tell which program it is for"),
    # Under another name, read as the program named: FANLIR reads BALL from line 3, which is not there.
    (["curves", "EX/data/NORTH.GST", "o.png", "--block", "1", "--control", "other.DAT", "--program", "fanlir"],
     "gst-plot: other.DAT:2: end of file encountered (F6501)"),
    (["curves", "EX/data/NORTH.GST", "o.png", "--block", "0", "--levels", "100", "20"],
     "gst-plot: --block takes a block number from 1, not '0'; see gst-plot --help"),
    (["curves", "EX/data/NORTH.GST", "o.png", "--levels", "100", "20"], "gst-plot: curves needs --block N or --at AF AL; see gst-plot --help"),
    (["map", "EX/expected/LEVELS.RES"], "gst-plot: missing OUTPUT; see gst-plot --help"),
    (["draw"], "gst-plot: unknown subcommand 'draw'; expected map, curves, export or serve; see gst-plot --help"),
    (["serve", "empty.RES"], "gst-plot: empty.RES:1: empty file; expected .RES or .PER result lines"),
    (["serve", "EX/expected/LEVELS.RES", "--value", "T"], "gst-plot: EX/expected/LEVELS.RES:1: a .RES file holds B, BL and BR, not T"),
    (["serve", "EX/expected/LEVELS.RES", "--tables", "EX/data"],
     "gst-plot: --tables goes with --control, which names the table files; see gst-plot --help"),
    (["serve", "EX/expected/LEVELS.RES", "--port", "70000"],
     "gst-plot: --port takes a port number from 0 (any free port) to 65535, not '70000'; see gst-plot --help"),
    (["serve", "EX/expected/LEVELS.RES", "--control", "other.DAT"],
     "gst-plot: other.DAT: a control file not named DREVOK.DAT or FANLIR.DAT needs --program drevok or fanlir, "
     "to tell which program it is for"),
    (["curves", "EX/data/NORTH.GST", "o.png", "--block", "1", "--levels", "100", "20", "--program", "drevok"],
     "gst-plot: --program tells the program of a --control file; see gst-plot --help"),
    (["serve", "EX/expected/LEVELS.RES", "--bind", "192.0.2.1", "--port", "0"],
     "gst-plot: cannot listen on http://192.0.2.1:0/ (address in use, or not this machine's)"),
    (["map", "negative.RES", "o.png", "--scale", "log"],
     "gst-plot: negative.RES: a logarithmic colour scale needs values above 0; the smallest B is -0.5000"),
    (["map", "EX/expected/LEVELS.RES", "o.png", "--scale", "ln"],
     "gst-plot: --scale takes auto, linear or log, not 'ln'; see gst-plot --help"),
]


def run(exe, args, cwd):
    # A run that should fail at once but goes on (a server that starts) fails the case.
    try:
        return subprocess.run([exe] + args, cwd=cwd, capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(args, -1, "", "still running after 30 s\n")


def main():
    exe, examples = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        os.symlink(examples, os.path.join(work, "EX"))
        os.mkdir(os.path.join(work, "twice"))
        os.mkdir(os.path.join(work, "bad"))  # a table file the program rejects, beside one that holds the site
        shutil.copy(os.path.join(examples, "data", "NORTH.GST"), os.path.join(work, "bad", "A.GST"))
        with open(os.path.join(work, "bad", "BAD.GST"), "w", newline="") as f:
            f.write(FILES["BAD.GST"])
        for name in ("A.GST", "B.GST"):
            shutil.copy(os.path.join(examples, "data", "NORTH.GST"), os.path.join(work, "twice", name))
        for name, text in FILES.items():
            with open(os.path.join(work, name), "w", newline="") as f:
                f.write(text)
        before = sorted(os.listdir(work))
        for args, message in CASES:
            r = run(exe, args, work)
            problems = []
            if r.returncode != 2:
                problems.append(f"status {r.returncode}")
            if r.stderr != message + "\n":
                problems.append(f"stderr {r.stderr!r}")
            if r.stdout:
                problems.append(f"stdout {r.stdout!r}")
            if sorted(os.listdir(work)) != before:
                problems.append(f"files {sorted(set(os.listdir(work)) - set(before))}")
            if problems:
                failures += 1
                print(f"FAIL {' '.join(args)}: " + "; ".join(problems))
        # An existing output is left whole when the new one cannot be made, and replaced
        # whole when it can.
        out = os.path.join(work, "kept.png")
        with open(out, "wb") as f:
            f.write(b"old picture")
        r = run(exe, ["map", "text.RES", "kept.png"], work)
        with open(out, "rb") as f:
            if r.returncode != 2 or f.read() != b"old picture":
                failures += 1
                print("FAIL an existing output changed by a failed run")
        r = run(exe, ["map", "EX/expected/LEVELS.RES", "kept.png"], work)
        with open(out, "rb") as f:
            if r.returncode != 0 or not f.read().startswith(b"\x89PNG"):
                failures += 1
                print(f"FAIL an existing output not replaced: {r.stderr}")
        leftovers = [n for n in os.listdir(work) if n.endswith(".tmp") or n == "TMP"]
        if leftovers:
            failures += 1
            print(f"FAIL files left behind: {leftovers}")
    print(f"{len(CASES) + 2 - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
