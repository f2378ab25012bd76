"""Times the Python module gstcalc against what a user would do without it, side by side
in one run, rounds interleaved so that a burst of load on the shared machine spreads
over both sides:

  - read_result against numpy.loadtxt on the same result file (GRID.RES);
  - read_table plus return_levels over every table file of a workload against a drevok
    run over it (in a fresh copy, as bench/run runs it).

Each side's output is checked: read_result's columns equal loadtxt's as float32 bits, and
the module's levels, formatted, equal drevok's result file byte for byte.

Usage: gstcalc_bench.py DREVOK GRID.RES WORKLOAD_DIR RUNS
(bench/python builds what it needs and calls it.)
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy

import gstcalc


def timed(call):
    start = time.perf_counter()
    value = call()
    return time.perf_counter() - start, value


def control_lines(workload):
    """TMAX, PER and the table names of the workload's DREVOK.DAT."""
    lines = (workload / "DREVOK.DAT").read_text().split()
    return float(lines[1]), float(lines[2]), lines[3:]


def levels_of(workload, tmax, per, names):
    return [gstcalc.return_levels(gstcalc.read_table(workload / f"{n}.GST"), tmax, per) for n in names]


def drevok_run(drevok, workload, scratch):
    """A drevok run in a fresh copy of the workload; the copy is made before the clock starts."""
    if scratch.exists():
        shutil.rmtree(scratch)
    shutil.copytree(workload, scratch, ignore=shutil.ignore_patterns("*.RES", "*.PER", "TMP", "stamp"))
    start = time.perf_counter()
    subprocess.run([drevok], cwd=scratch, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start, next(scratch.glob("*.RES")).read_bytes()


def row(name, times, base):
    return (f"| {name:<40} | {statistics.median(times):8.3f} | {statistics.median(times) / base:7.3f} | "
            + " ".join(f"{t:.3f}" for t in times) + " |")


def main():
    drevok, grid, workload, runs = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]), int(sys.argv[4])
    tmax, per, names = control_lines(workload)
    loadtxt, read_result, program, module = [], [], [], []
    with tempfile.TemporaryDirectory() as work:
        for _ in range(runs):
            t, expected = timed(lambda: numpy.loadtxt(grid))
            loadtxt.append(t)
            t, r = timed(lambda: gstcalc.read_result(grid))
            read_result.append(t)
            for k, name in enumerate(r.names):
                assert (r[name].view(numpy.uint32) == expected[:, k].astype(numpy.float32).view(numpy.uint32)).all()
            t, result = drevok_run(drevok, workload, pathlib.Path(work) / "run")
            program.append(t)
            t, levels = timed(lambda: levels_of(workload, tmax, per, names))
            module.append(t)
            assert b"".join(lv.format() for lv in levels) == result
    lines = len(r)
    blocks = sum(len(lv) for lv in levels)
    print(f"interpreter: {sys.executable} (Python {sys.version.split()[0]}, numpy {numpy.__version__}), "
          f"gstcalc {gstcalc.__version__} from {gstcalc.__file__}")
    print(f"machine: {os.cpu_count()} cores, load average at end: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print(f"median of {runs} rounds, each side once per round, in turn; seconds")
    print()
    print(f"| {'what':<40} | median s | × first | all runs, s |")
    print(f"|{'-' * 42}|---------:|--------:|-------------|")
    print(row(f"numpy.loadtxt, {grid.name} ({lines} lines)", loadtxt, statistics.median(loadtxt)))
    print(row("gstcalc.read_result, same file", read_result, statistics.median(loadtxt)))
    print(row(f"drevok run, {len(names)} files, {blocks} blocks", program, statistics.median(program)))
    print(row("gstcalc.read_table + return_levels, same", module, statistics.median(program)))
    print()
    print("checked: read_result's columns equal loadtxt's as float32, the module's levels formatted equal "
          "drevok's result file")


if __name__ == "__main__":
    main()
