"""The README's Python session runs as shown: its examples, run with doctest on a copy of
the example where the session names the installed one, give the output the README prints."""
import doctest
import re
import shutil

from conftest import EXAMPLES, SOURCE_DIR

INSTALLED_EXAMPLE = "/usr/share/doc/gstcalc/examples"


def python_section_sessions():
    text = (SOURCE_DIR / "README.md").read_text()
    section = re.search(r"^## Python\n(.*?)^## ", text, re.S | re.M).group(1)
    return re.findall(r"^```python\n(.*?)^```", section, re.S | re.M)


def test_readme_session(scratch):
    shutil.copytree(EXAMPLES, scratch / "examples")
    sessions = python_section_sessions()
    assert sessions
    parser, runner = doctest.DocTestParser(), doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    for k, text in enumerate(sessions):
        text = text.replace(INSTALLED_EXAMPLE, str(scratch / "examples"))
        runner.run(parser.get_doctest(text, {}, f"README session {k + 1}", "README.md", 0))
    assert runner.summarize(verbose=False).failed == 0
