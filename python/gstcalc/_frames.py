"""gstcalc's results as pandas and xarray objects; pandas and xarray are imported only
when one of these is called."""
import numpy

# What the values mean, per program: the parameter besides TMAX, and what an entry that
# holds no value (NaN in the copies) stands for.
_SECOND = {"drevok": "per", "fanlir": "ball"}
_MISSING = {
    "drevok": "NaN: the marker 1.0 (the curve was not searched) or a field of asterisks",
    "fanlir": "NaN: a block without a line or a field of asterisks",
}


def attributes(columns):
    """What the columns' values are, as pandas' DataFrame.attrs and xarray's attrs take it."""
    program = columns.program
    attrs = {"program": program, "missing": _MISSING[program]}
    if hasattr(columns, "tmax"):
        second = getattr(columns, _SECOND[program])
        attrs["tmax"] = float(columns.tmax)
        attrs[_SECOND[program]] = second.tolist() if isinstance(second, numpy.ndarray) else float(second)
        attrs["line"] = "the line of the table file that completed the block (0: none)"
    else:
        attrs["path"] = columns.path
        attrs["line"] = "the line of the result file"
    return attrs


def to_pandas(columns):
    """A DataFrame: line, AF, AL and the value columns, NaN where no value; for several
    values of the parameter, one row per block and value, with a column for the value."""
    import pandas

    data = columns.as_dict()
    values = {name: v for name, v in data.items() if name not in ("AF", "AL")}
    frame = {"line": columns.line, "AF": data["AF"], "AL": data["AL"]}
    if next(iter(values.values())).ndim == 2:
        name = _SECOND[columns.program]
        second = getattr(columns, name)
        m = len(second)
        frame = {k: numpy.repeat(v, m) for k, v in frame.items()}
        frame[name] = numpy.tile(second, len(columns.line))
        frame.update({k: v.reshape(-1) for k, v in values.items()})
    else:
        frame.update(values)
    df = pandas.DataFrame(frame)
    df.attrs.update(attributes(columns))
    return df
