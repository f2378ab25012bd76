"""No argument crashes the interpreter: each property of random_arguments.py (random
shapes, dtypes, values and types for every function and constructor) runs in a child
interpreter, so that a crash fails its test with the call it died in instead of ending
pytest. Hypothesis runs derandomized with a bounded number of examples."""
import os
import pathlib
import signal
import subprocess
import sys

import pytest

if os.environ.get("CI") != "true":
    pytest.importorskip("hypothesis", reason="hypothesis is missing (Debian: python3-hypothesis)")
import random_arguments  # noqa: E402

HERE = pathlib.Path(__file__).parent


@pytest.mark.parametrize("name", sorted(random_arguments.PROPERTIES))
def test_random_arguments_crash_nothing(name, tmp_path):
    log = tmp_path / "last-call"
    done = subprocess.run([sys.executable, HERE / "random_arguments.py", name, log], capture_output=True, text=True,
                          timeout=240, check=False, cwd=tmp_path)
    last = log.read_text(errors="replace") if log.exists() else "(none)"
    if done.returncode < 0:
        pytest.fail(f"the interpreter died of {signal.Signals(-done.returncode).name} in {last}\n{done.stderr[-4000:]}")
    assert done.returncode == 0, f"last call: {last[:4000]}\n{done.stdout[-8000:]}\n{done.stderr[-8000:]}"
