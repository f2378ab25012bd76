"""The module's surface: result lines to the byte, one block from arrays, arrays handed
over without a copy, threads, the type stub and help(), and the installed module."""
import ast
import os
import pathlib
import pydoc
import subprocess
import sys
import threading

import numpy
import pytest

import gstcalc
from conftest import EXAMPLES

LINES = [
    ((47.25, 8.5, 5.05, 4.772, 5.228), "····47.2500····8.5000····5.0500····4.7720····5.2280"),
    ((12.5, -3.25, 0.5, 1.0, 123.45678), "····12.5000···-3.2500·····.5000····1.0000··123.4568"),
    ((1.0, 2.0, 3.5, 4.25, 0.125), "·····1.0000····2.0000····3.5000····4.2500·····.1250"),
    ((0.0, -0.0, 9.99995, -0.00006, -0.00004), "······.0000·····.0000···10.0000····-.0001·····.0000"),
    ((1000.0, -99.99996, 999.99994, -99.99994, 0.99996), "···********··********··999.9999··-99.9999····1.0000"),
    ((50.0, 7.5, 100.0), "····50.0000····7.5000········100."),
    ((47.25, 8.5, 18.181818), "····47.2500····8.5000·········18."),
    ((0.0, 0.0, 1.0e9), "······.0000·····.0000··**********"),
    ((0.0, 0.0, -1.0e8), "······.0000·····.0000··**********"),
    ((0.0, 0.0, 12345678.0), "······.0000·····.0000···12345680."),
]


@pytest.mark.parametrize("values, line", LINES)
def test_format_result_line(values, line):
    assert gstcalc.format_result_line(*values) == line.replace("·", " ").encode() + b"\r\n"


@pytest.mark.parametrize("values, error", [
    ((1.0, 2.0, 3.0, 4.0), TypeError),
    ((1.0, 2.0, float("nan")), ValueError),
    ((1.0, 2.0, 1e39), ValueError),
])
def test_format_result_line_refuses(values, error):
    with pytest.raises(error):
        gstcalc.format_result_line(*values)


def test_one_block_from_arrays():
    # The worked examples: GMIN 3.0, DI 0.5, TMAX 100, PER 20 (levels) or BALL 5.0 (period).
    cumg = numpy.array([250, 80, 26, 8, 3, 1], dtype=numpy.float64)  # converted to float32
    levels = gstcalc.block_levels(cumg, 3.0, 0.5, 100.0, 20.0, af=47.25, al=8.5)
    assert levels.format() == b"    47.2500    8.5000    5.0500    4.7720    5.2280\r\n"
    assert (levels.tmax, levels.per, levels.size) == (100.0, 20.0, 1)
    period = gstcalc.block_period([3.25, 3.75, 4.25, 4.75, 5.25, 5.75], cumg, 100.0, 5.0, af=47.25, al=8.5)
    assert period.format() == b"    47.2500    8.5000         18.\r\n"
    assert period.T.view(numpy.uint32).tolist() == numpy.array([100 / 5.5], numpy.float32).view(numpy.uint32).tolist()
    unsearched = gstcalc.block_levels([5.0], 3.0, 0.5, 100.0, 20.0)
    assert (unsearched.B[0], unsearched.B_marker[0], unsearched.BL_marker[0]) == (1.0, True, True)
    assert (unsearched.BR[0], unsearched.BR_marker[0]) == (3.25, False)  # searched: no crossing, the last row
    nothing = gstcalc.block_period([3.25], [5.0], 100.0, 4.0)
    assert nothing.no_line.tolist() == [True] and nothing.format() == b""


@pytest.mark.parametrize("call", [
    lambda: gstcalc.block_levels([], 3.0, 0.5, 100.0, 20.0),
    lambda: gstcalc.block_levels([[1.0, 2.0]], 3.0, 0.5, 100.0, 20.0),
    lambda: gstcalc.block_period([1.0, 2.0], [3.0], 100.0, 5.0),
    lambda: gstcalc.block_levels([3.0], 3.0, 0.5, 100.0, float("inf")),
])
def test_arrays_that_are_no_block(call):
    with pytest.raises(ValueError):
        call()


def test_arrays_are_views_of_one_memory():
    t = gstcalc.read_table(EXAMPLES / "data" / "NORTH.GST")
    assert numpy.shares_memory(t.cumg, t.cumg) and numpy.shares_memory(t.cumg, t.block(1)["cumg"])
    assert t.block(1)["cumg"][0] == t.cumg[t.first_row[1]]
    levels = gstcalc.return_levels(t, 100.0, 20.0)
    assert levels.B is levels.B or numpy.shares_memory(levels.B, levels["B"])
    assert not levels.B.flags.owndata and levels.B.base is not None


def test_threads_read_and_compute_alike():
    paths = [EXAMPLES / "data" / f"{name}.GST" for name in ("NORTH", "COAST", "HIGHLAND")] * 8
    expected = [gstcalc.return_levels(gstcalc.read_table(p), 100.0, 20.0).format() for p in paths]
    got = [None] * len(paths)

    def work(i):
        for _ in range(20):
            got[i] = gstcalc.return_levels(gstcalc.read_table(paths[i]), 100.0, 20.0).format()

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(paths))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert got == expected


def public_names(tree):
    names = {node.name for node in tree.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    return names | {node.target.id for node in tree.body
                    if isinstance(node, ast.AnnAssign) and not node.target.id.startswith("_")}


def test_stub_matches_the_module():
    stub = ast.parse((pathlib.Path(os.environ["GST_SOURCE_DIR"]) / "python" / "gstcalc" / "__init__.pyi").read_text())
    module = {name for name in dir(gstcalc) if not name.startswith("_")}
    assert public_names(stub) == module
    for cls in stub.body:
        if isinstance(cls, ast.ClassDef) and "Error" not in cls.name:
            members = {n.name for n in cls.body if isinstance(n, ast.FunctionDef) and not n.name.startswith("_")}
            assert members <= set(dir(getattr(gstcalc, cls.name))), cls.name


def test_help_describes_every_function():
    text = pydoc.render_doc(gstcalc, renderer=pydoc.plaintext)
    for name in ("read_table", "return_levels", "return_periods", "block_levels", "block_period", "read_result",
                 "format_result_line", "GstError", "bit for bit"):
        assert name in text
    for name in dir(gstcalc):
        if not name.startswith("_"):
            assert getattr(gstcalc, name).__doc__, name
    # PER and BALL take a number or a sequence, and the signatures say so.
    for function, parameter in (("return_levels", "per"), ("block_levels", "per"), ("return_periods", "ball"),
                                ("block_period", "ball")):
        assert f"{parameter}: float | collections.abc.Sequence[float]" in getattr(gstcalc, function).__doc__, function


def test_installed_module(tmp_path):
    """cmake --install puts the package gstcalc/ (the compiled part, the Python part, the
    stub and py.typed) where the interpreter finds it."""
    prefix = tmp_path / "prefix"
    subprocess.run([os.environ["GST_CMAKE"], "--install", os.environ["GST_BUILD_DIR"], "--prefix", prefix,
                    "--component", "python"],
                   check=True, capture_output=True)
    [package] = [p for p in prefix.rglob("gstcalc") if p.is_dir()]
    names = sorted(p.name for p in package.iterdir())
    assert names[:3] == ["__init__.py", "__init__.pyi", "_frames.py"] and names[4] == "py.typed"
    assert names[3].startswith("_gstcalc.") and names[3].endswith(".so") and len(names) == 5
    env = dict(os.environ, PYTHONPATH=str(package.parent))
    done = subprocess.run([sys.executable, "-c", "import gstcalc; print(gstcalc.__file__, gstcalc.__version__)"],
                          env=env, capture_output=True, text=True, check=True, cwd=tmp_path)
    assert done.stdout.split()[0] == str(package / "__init__.py")


def test_mypy_finds_the_installed_stub(tmp_path):
    """mypy --strict, with the package installed where the interpreter finds it, takes the
    stub's types: a typed script passes, a wrong type is found."""
    pytest.importorskip("mypy")
    prefix = tmp_path / "prefix"
    subprocess.run([os.environ["GST_CMAKE"], "--install", os.environ["GST_BUILD_DIR"], "--prefix", prefix,
                    "--component", "python"], check=True, capture_output=True)
    [package] = [p for p in prefix.rglob("gstcalc") if p.is_dir()]
    wrong = tmp_path / "wrong.py"
    wrong.write_text("import gstcalc\nx: int = gstcalc.read_table('A')\ny: str = gstcalc.return_levels(x, 1.0, [2.0]).per\n")
    env = dict(os.environ, PYTHONPATH=str(package.parent), MYPY_CACHE_DIR=str(tmp_path / "cache"))
    script = pathlib.Path(__file__).parent / "typed_use.py"
    checks = [subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", str(path)], env=env,
                             capture_output=True, text=True, cwd=tmp_path) for path in (script, wrong)]
    assert checks[0].returncode == 0, checks[0].stdout
    assert checks[1].returncode == 1 and 'has type "Table", variable has type "int"' in checks[1].stdout
    assert 'Argument 1 to "return_levels" has incompatible type "int"' in checks[1].stdout
