"""What the tests of gstcalc share: the built programs, run in a scratch directory on the
files the module reads there, and what the module gives for the same run."""
import os
import pathlib
import subprocess
from dataclasses import dataclass

import pytest

import gstcalc

DREVOK = os.environ["GST_DREVOK"]
FANLIR = os.environ["GST_FANLIR"]
EXAMPLES = pathlib.Path(os.environ["GST_EXAMPLES"])
SOURCE_DIR = pathlib.Path(os.environ["GST_SOURCE_DIR"])


@dataclass(frozen=True)
class Question:
    """A program and its two parameters as the control file gives them (text)."""

    program: str  # "drevok" or "fanlir"
    tmax: str
    second: str  # PER or BALL

    def control(self, names):
        """The control file naming result file R and these table files (without .GST)."""
        if self.program == "drevok":
            params = [f"{self.tmax} {self.second}"]
        else:
            params = [self.tmax, self.second]
        return "".join(line + "\r\n" for line in ["R", *params, *names]).encode()

    @property
    def exe(self):
        return DREVOK if self.program == "drevok" else FANLIR

    @property
    def result_name(self):
        return "R.RES" if self.program == "drevok" else "R.PER"


@dataclass
class Run:
    status: int
    stderr: bytes
    result: bytes  # the result file (empty when none was made)


def run_program(directory, question, names):
    """Runs the program in `directory` on the table files named (without .GST)."""
    directory = pathlib.Path(directory)
    for leftover in ("R.RES", "R.PER", "TMP"):
        (directory / leftover).unlink(missing_ok=True)
    control = "DREVOK.DAT" if question.program == "drevok" else "FANLIR.DAT"
    (directory / control).write_bytes(question.control(names))
    done = subprocess.run([question.exe], cwd=directory, capture_output=True, timeout=60, check=False)
    result = directory / question.result_name
    return Run(done.returncode, done.stderr, result.read_bytes() if result.exists() else b"")


def compute(table, question):
    """The module's results for every block of the table."""
    if question.program == "drevok":
        return gstcalc.return_levels(table, float(question.tmax), float(question.second))
    return gstcalc.return_periods(table, float(question.tmax), float(question.second))


def compute_block(table, i, question):
    """The module's result for block i alone, from its arrays."""
    b = table.block(i)
    tmax, second = float(question.tmax), float(question.second)
    if question.program == "drevok":
        return gstcalc.block_levels(b["cumg"], table.gmin, table.di, tmax, second, b["af"], b["al"])
    return gstcalc.block_period(b["gi"], b["cumg"], tmax, second, b["af"], b["al"])


def module_run(question, path):
    """What a run of the program on this one table file gives, from the module: the bytes
    of the result file, and the program's report where it stops (None otherwise)."""
    try:
        table, stop = gstcalc.read_table(path), None
    except gstcalc.GstError as e:
        table, stop = e.table, e
    if table is None:
        return b"", stop.report
    try:
        return compute(table, question).format(), stop.report if stop else None
    except gstcalc.GstError as fault:
        # The program stops at the block that faults, after the lines of those before it.
        before = [i for i in range(len(table)) if table.line[i] < fault.line]
        return b"".join(compute_block(table, i, question).format() for i in before), fault.report


def same_run(directory, question, name):
    """Asserts that the module gives what the program gives for table file `name`."""
    run = run_program(directory, question, [name])
    result, report = module_run(question, name + ".GST")
    assert (run.status, run.stderr.decode(), run.result) == (1 if report else 0, report or "", result)
    return run


@pytest.fixture
def scratch(tmp_path, monkeypatch):
    """A fresh directory, made the current one: the module then names files as the programs do."""
    monkeypatch.chdir(tmp_path)
    return tmp_path
