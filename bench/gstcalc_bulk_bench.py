"""Times gstcalc's many-at-once paths on 20 000 blocks of a generated table file:

  - return_levels over the read table, against Table(...) of its arrays plus
    return_levels (the arrays path, within 2x of the read table's);
  - levels for four values of PER at once, against one value (within 1.5x);
  - a Python loop of block_levels over the blocks, against one return_levels call.

Each side's output is checked against the other's, bit for bit.

Usage: gstcalc_bulk_bench.py RUNS   (with gstcalc on PYTHONPATH; bench/python calls it)
"""
import pathlib
import random
import statistics
import sys
import tempfile
import time

import numpy

import gstcalc

BLOCKS = 20000
PERS = [10.0, 50.0, 100.0, 500.0]


def table_text(rng):
    """A table file of BLOCKS blocks of 1 to 25 rows, counts falling to the last row."""
    lines = ["BULK", " 3.0 0.25", " CLASS NONC CUMG"]
    for _ in range(BLOCKS):
        lines.append(f"  {rng.uniform(10, 89):5.2f} {rng.uniform(-179, 179):8.3f}")
        n = rng.randint(1, 25)
        counts = sorted(rng.sample(range(1, 5000), n), reverse=True)
        for j, c in enumerate(counts):
            nonc = c - counts[j + 1] if j + 1 < n else c
            lines.append(f"{3.25 + 0.25 * j:6.2f} {nonc} {c} 0 0 0")
    return "".join(line + "\r\n" for line in lines)


def timed(call):
    start = time.perf_counter()
    value = call()
    return time.perf_counter() - start, value


def rounds(calls, runs):
    """Each call once per round, in turn, so that a burst of load spreads over all of
    them: per call, the least and the median time, and its last value."""
    times = [[] for _ in calls]
    values = [None] * len(calls)
    for _ in range(runs):
        for k, call in enumerate(calls):
            t, values[k] = timed(call)
            times[k].append(t)
    return [(min(t), statistics.median(t)) for t in times], values


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    with tempfile.TemporaryDirectory() as work:
        path = pathlib.Path(work) / "BULK.GST"
        path.write_text(table_text(random.Random(1)))
        t = gstcalc.read_table(path)
    assert len(t) == BLOCKS

    def from_arrays():
        a = gstcalc.Table(af=t.af, al=t.al, rows=t.rows, gi=t.gi, nonc=t.nonc, cumg=t.cumg, gmin=t.gmin, di=t.di)
        return gstcalc.return_levels(a, 100.0, 20.0)

    def loop():
        return [gstcalc.block_levels(b["cumg"], t.gmin, t.di, 100.0, 20.0, b["af"], b["al"]) for b in t]

    (read, arrays, one, four), (levels, same, _, many) = rounds([
        lambda: gstcalc.return_levels(t, 100.0, 20.0), from_arrays,
        lambda: gstcalc.return_levels(t, 100.0, PERS[0]), lambda: gstcalc.return_levels(t, 100.0, PERS)], runs)
    assert same.format() == levels.format()
    for k, part in enumerate(many.split()):
        assert part.format() == gstcalc.return_levels(t, 100.0, PERS[k]).format()
    loop_runs = max(3, runs // 5)
    (looped,), (each,) = rounds([loop], loop_runs)
    assert b"".join(lv.format() for lv in each) == levels.format()
    print(f"{BLOCKS} blocks, {len(t.cumg)} rows; {runs} rounds (the loop: {loop_runs}), seconds")
    print()
    print("| what | least s | median s | ratio of least |")
    print("|---|---:|---:|---:|")
    rows = [("return_levels, read table", read, read), ("Table(arrays) + return_levels", arrays, read),
            ("return_levels, one PER", one, one), ("return_levels, four PER at once", four, one),
            ("Python loop of block_levels", looped, read)]
    for name, (least, median), (base, _) in rows:
        print(f"| {name} | {least:.4f} | {median:.4f} | {least / base:.2f} |")
    print()
    print("checked: the arrays path, each PER of four and the loop give the read table's levels, formatted")


if __name__ == "__main__":
    main()
