"""Result files read by their fixed columns, independently of gst-plot: the checks of its
outputs compare against these values."""
import struct

RES_FIELDS = [(3, 11), (13, 21), (23, 31), (33, 41), (43, 51)]
PER_FIELDS = [(3, 11), (13, 21), (23, 33)]
RES_NAMES = ["AF", "AL", "B", "BL", "BR"]
PER_NAMES = ["AF", "AL", "T"]


def single(text):
    """The number as single precision."""
    return struct.unpack("f", struct.pack("f", float(text)))[0]


NO_CROSSING, TOO_LARGE = 1, 2  # a field's status: DREVOK's marker, asterisks


def result_fields(path):
    """Per line, [(column, field text stripped)], the layout told by the line's length."""
    with open(path, newline="") as f:
        for line in f:
            line = line.rstrip("\r\n")
            fields, names = (RES_FIELDS, RES_NAMES) if len(line) == 51 else (PER_FIELDS, PER_NAMES)
            yield [(name, line[a:b].strip()) for name, (a, b) in zip(names, fields)]


def field_status(name, text):
    """0, NO_CROSSING or TOO_LARGE for one field's text."""
    if text.startswith("*"):
        return TOO_LARGE
    return NO_CROSSING if name in ("B", "BL", "BR") and text == "1.0000" else 0


def result_status(path):
    """{column: 0, NO_CROSSING or TOO_LARGE} per line, read as result_rows reads."""
    return [{name: field_status(name, text) for name, text in line} for line in result_fields(path)]


def status_text(status):
    """The status field gst-plot writes for a line's statuses."""
    meaning = {NO_CROSSING: "no_crossing_searched", TOO_LARGE: "value_too_large"}
    return " ".join(f"{n}={meaning[c]}" for n, c in status.items() if c)


def result_rows(path):
    """{column: value or None} per line, the layout told by the line's length: None for a
    marker or asterisks."""
    return [{name: None if field_status(name, text) else single(text) for name, text in line}
            for line in result_fields(path)]
