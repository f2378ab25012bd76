"""Table files a program stops on: the module raises GstError with the program's code,
the file, the line and the message, its report is the program's standard error byte for
byte, and the blocks before the failure give the lines the program wrote."""
import pytest

import gstcalc
from conftest import Question, compute, module_run, run_program

LEVELS = Question("drevok", "100.0", "20.0")
PERIODS = Question("fanlir", "100.0", "5.0")

HEAD = ["TITLE", " 3.0 0.5", " CLASS NONC CUMG"]
GOOD = [" 47.25 8.5", "  3.25 170 250 0 0 0", "  3.75 80 80 0 0 0"]  # lines 4-6, one block


def table(*rows, head=HEAD):
    return "".join(line + "\r\n" for line in head + GOOD + list(rows)).encode()


# name, file bytes (None: no file), question, code, file named, line, message.
CASES = [
    ("letter O in a count", table(" 47.5 9.0", "  3.25 54 8O 0 0 0"), LEVELS, "F6103", 8, "invalid number in input"),
    ("number beyond single precision", table(" 47.5 9.0", "  3.25 1E39 2 0 0 0"), PERIODS, "F6104", 8,
     "real value out of single precision range"),
    ("number beyond double precision", table(" 47.5 9.0", "  3.25 1E400 2 0 0 0"), LEVELS, "F6102", 8,
     "real value out of double precision range"),
    ("repeat count zero", table(" 47.5 9.0", "  3.25 0*5 2 0 0 0"), LEVELS, "F6502", 8, "repeat count less than 1"),
    ("second repeat count", table(" 47.5 9.0", "  3.25 2*3*4 0 0"), LEVELS, "F6503", 8,
     "more than one repeat count in a value"),
    ("quoted text", table(" 47.5 9.0", "  3.25 '1.5' 2 0 0 0"), PERIODS, "F6504", 8, "text or complex value for a real item"),
    ("repeat count not an integer", table(" 47.5 9.0", "  3.25 2.5*3 2 0 0"), LEVELS, "F6101", 8,
     "repeat count is not an integer"),
    ("repeat count beyond 32 bits", table(" 47.5 9.0", "  3.25 3000000000*1 2 0 0 0"), LEVELS, "F6100", 8,
     "repeat count out of range"),
    ("axis not a number", table(head=["TITLE", " 3.0 X", " CLASS"]), LEVELS, "F6103", 2, "invalid number in input"),
    ("first header not a number", table(head=["TITLE", " 3.0 0.5", " CLASS", " AB 8.5"]), PERIODS, "F6103", 4,
     "invalid number in input"),
    ("file ends in the preamble", b"TITLE\r\n 3.0 0.5\r\n", LEVELS, "F6501", 2, "end of file encountered"),
    ("empty file", b"", PERIODS, "F6501", None, "end of file encountered"),
    ("no file", None, LEVELS, "F6416", None, "file not found"),
    ("PER zero", table(), Question("drevok", "100.0", "0.0"), "M6103", 6, "floating-point error: divide by zero"),
    ("TMAX and PER zero", table(), Question("drevok", "0.0", "0.0"), "M6101", 6, "floating-point error: invalid"),
    ("negative count in row 1", table(" 47.5 9.0", "  3.25 -4 -4 0 0 0"), LEVELS, "M6201", 8, "sqrt: DOMAIN error"),
    ("end rule beyond single precision", table(" 47.5 9.0", "  3.25 -3E38 3E38 0 0 0"), PERIODS, "M6104", 8,
     "floating-point error: overflow"),
    ("count zero above BALL", table(" 47.5 9.0", "  4.25 0 0 0 0 0"), Question("fanlir", "100.0", "4.0"), "M6103", 8,
     "floating-point error: divide by zero"),
]


@pytest.mark.parametrize("name, text, question, code, line, message", CASES, ids=[c[0] for c in CASES])
def test_bad_file(scratch, name, text, question, code, line, message):
    if text is not None:
        (scratch / "BAD.GST").write_bytes(text)
    run = run_program(scratch, question, ["BAD"])
    result, report = module_run(question, "BAD.GST")
    assert (run.status, run.stderr.decode(), run.result) == (1, report, result)
    with pytest.raises(gstcalc.GstError) as caught:
        compute(gstcalc.read_table("BAD.GST"), question)
    e = caught.value
    assert (e.code, e.file, e.line, e.message) == (code, "BAD.GST", line, message)
    assert str(e) == "BAD.GST" + (f":{line}" if line else "") + f": {message} ({code})"


def test_blocks_before_a_failure_are_kept(scratch):
    (scratch / "BAD.GST").write_bytes(table(" 47.5 9.0", "  3.25 54 8O 0 0 0"))
    with pytest.raises(gstcalc.GstError) as caught:
        gstcalc.read_table("BAD.GST")
    partial = caught.value.table
    assert (len(partial), partial.gmin, partial.di, partial.cumg.tolist()) == (1, 3.0, 0.5, [250.0, 80.0])


def test_a_fault_names_no_file_for_arrays():
    with pytest.raises(gstcalc.GstError) as caught:
        gstcalc.block_levels([250.0, 80.0], 3.0, 0.5, 100.0, 0.0)
    e = caught.value
    assert (e.code, e.file, e.line, e.table) == ("M6103", None, None, None)
    assert e.report == "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by zero\r\n"
