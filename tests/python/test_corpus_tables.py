"""Every table file of the test corpus (the whole-run fuzz target's seeds): for each
program, the module gives the bytes of the program's result file, or its report and
the lines written before it, as a run of the built program on the same file."""
import pytest

from conftest import SOURCE_DIR, Question, same_run

CORPUS = SOURCE_DIR / "fuzz" / "corpus" / "frame"


def corpus_tables():
    """(seed, letter, bytes) of every table file in the seeds without an injected fault:
    a fault byte, an errno byte, the control file, then NUL-separated A.GST and B.GST."""
    tables = []
    for seed in sorted(CORPUS.glob("*.bin")):
        data = seed.read_bytes()
        if data[0] & 0x80:
            continue
        for letter, text in zip("AB", data[2:].split(b"\0")[1:]):
            tables.append(pytest.param(text, id=f"{seed.stem}-{letter}"))
    return tables


QUESTIONS = [Question("drevok", "30.0", "3.0"), Question("drevok", "100.0", "0.0"),
             Question("fanlir", "1000.0", "17.0"), Question("fanlir", "30.0", "11.25")]


def test_the_corpus_has_tables():
    assert len(corpus_tables()) >= 10


@pytest.mark.parametrize("text", corpus_tables())
@pytest.mark.parametrize("question", QUESTIONS, ids=lambda q: f"{q.program}-{q.tmax}-{q.second}")
def test_corpus_table(scratch, text, question):
    (scratch / "TABLE.GST").write_bytes(text)
    same_run(scratch, question, "TABLE")
