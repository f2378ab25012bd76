"""Random blocks, more than ten thousand in all: table files written as a user's would be
(decimals of any length, rows closed by a slash, blocks of one row), each run through
both built programs and the module; the result files must be the same bytes."""
import random

import pytest

import gstcalc
from conftest import Question, same_run

FILES = 8
BLOCKS_PER_FILE = 1300


def number(value, decimals):
    return f"{value:.{decimals}f}"


def random_block(rng, top):
    """The lines of one block: a header, then rows whose cumulative counts (below `top`)
    fall strictly to the last row, where the count of the class equals the cumulative
    count, and whose class values rise across most of the range -9.99 to 9.99."""
    af = rng.uniform(10.0, 89.99)  # two digits before the point: never a data row
    lines = [f" {af:7.2f} {rng.uniform(-179.9, 179.9):8.3f}"]
    n = rng.choice([1, 1, 2, 3] + list(range(4, 26)))
    scale = 10 ** rng.randint(0, 3)
    counts = sorted(rng.sample(range(1, int(top * rng.uniform(0.05, 1.0) * scale) + n + 1), n), reverse=True)
    gi = rng.uniform(-9.5, -1.0)
    step = rng.uniform(0.01, (9.9 - gi) / n)
    decimals = len(str(scale)) - 1
    for j, c in enumerate(counts):
        cumg = c / scale
        nonc = (c - counts[j + 1]) / scale if j + 1 < n else cumg
        rest = " /" if rng.random() < 0.2 else f" {rng.uniform(0, 5):.4f} 0.0 -1.5"
        lines.append(f"{gi:6.2f} {number(nonc, decimals)} {number(cumg, decimals)}{rest}")
        gi = min(gi + step, 9.99)
    return lines


def random_table(rng):
    """A table file's bytes, and a question for each program whose threshold or BALL
    lies inside the blocks' range for most blocks and outside it for some."""
    top = rng.choice([30, 600, 6000, 60000])
    head = ["RANDOM BLOCKS", f" {rng.uniform(-5.0, 20.0):.3f} {rng.uniform(0.05, 2.0):.4f}", " CLASS NONC CUMG"]
    body = [line for _ in range(BLOCKS_PER_FILE) for line in random_block(rng, top)]
    tmax = rng.choice([100.0, 37.5, 1000.0, 3.0])
    per = tmax / (top * 10 ** rng.uniform(-2.5, 0.0))
    questions = [Question("drevok", f"{tmax}", f"{per:.5g}"), Question("fanlir", f"{tmax}", f"{rng.uniform(-8.0, 8.0):.3f}")]
    return "".join(line + "\r\n" for line in head + body).encode(), questions


@pytest.fixture(scope="module")
def compared():
    return {"drevok": 0, "fanlir": 0}


@pytest.mark.parametrize("seed", range(FILES))
def test_random_file(scratch, compared, seed):
    text, questions = random_table(random.Random(seed))
    (scratch / f"RANDOM{seed:02d}.GST").write_bytes(text)
    for question in questions:
        run = same_run(scratch, question, f"RANDOM{seed:02d}")
        if run.status == 0:
            compared[question.program] += len(gstcalc.read_table(f"RANDOM{seed:02d}.GST"))


def test_ten_thousand_blocks_compared(compared):
    assert min(compared.values()) >= 10000
