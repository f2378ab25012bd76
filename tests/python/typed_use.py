"""A short script that uses gstcalc as a typed program would; mypy --strict checks it
against the installed package's stub (test_module.py). It is checked, not run."""
import numpy
import numpy.typing

import gstcalc

t: gstcalc.Table = gstcalc.read_table("NORTH.GST")
levels = gstcalc.return_levels(t, 100.0, [10.0, 50.0])
b: numpy.typing.NDArray[numpy.float32] = levels["B"]
names: list[str] = list(levels)
one: list[gstcalc.Levels] = levels.split()
data: bytes = one[0].format()
for block in t:
    print(block["line"])
try:
    gstcalc.read_result("NONE.RES")
except FileNotFoundError as e:
    print(e.filename)
