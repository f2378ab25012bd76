"""Reads a gst-batch provenance record on its own: validates it against its schema,
recomputes every SHA-256 it names with hashlib, and checks that each task's lines in
the gathered file are its result file's bytes.

    python3 check_provenance.py SCHEMA OUTDIR [TASK...]
    python3 check_provenance.py SCHEMA OUTDIR/provenance-PER-50.jsonld [TASK...]

OUTDIR alone reads its provenance.jsonld; a record's path reads that one (a sweep's).
With TASK numbers, exactly those tasks must be in the record. Exit status 0 when every
check holds; otherwise the first failure is printed and the status is 1.
"""
import hashlib
import json
import sys
from pathlib import Path

import jsonschema


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def main(schema_file, outdir, *tasks):
    outdir = Path(outdir)
    record_file = outdir if outdir.is_file() else outdir / "provenance.jsonld"
    outdir = record_file.parent
    record = json.loads(record_file.read_text(encoding="utf-8"))
    jsonschema.validate(record, json.loads(Path(schema_file).read_text(encoding="utf-8")))
    gathered = (outdir / record["@id"]).read_bytes().splitlines(keepends=True)
    activities = record["prov:wasGeneratedBy"]
    if tasks and [a["gst:task"] for a in activities] != list(tasks):
        raise AssertionError(f"tasks {[a['gst:task'] for a in activities]}, not {list(tasks)}")
    next_line = 1
    for a in activities:
        task = a["gst:task"]
        result = outdir / task / a["gst:result"]["gst:name"]
        data = result.read_bytes()
        assert len(data) == a["gst:result"]["gst:size"], f"{task}: size"
        assert hashlib.sha256(data).hexdigest() == a["gst:result"]["gst:sha256"], f"{task}: result hash"
        assert a["gst:firstLine"] == next_line, f"{task}: first line {a['gst:firstLine']}, not {next_line}"
        lines = gathered[next_line - 1:next_line - 1 + a["gst:lines"]]
        assert b"".join(lines) == data, f"{task}: gathered lines differ from its result"
        next_line += a["gst:lines"]
        for used in a["prov:used"]:
            assert sha256(used["gst:path"]) == used["gst:sha256"], f"{task}: hash of {used['gst:path']}"
        agent = a["prov:wasAssociatedWith"]
        assert sha256(agent["gst:path"]) == agent["gst:sha256"], f"{task}: program hash"
        assert a["prov:startedAtTime"] <= a["prov:endedAtTime"], f"{task}: times"
    assert next_line - 1 == len(gathered), "lines of the gathered file outside the record"
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(*sys.argv[1:]))
    except (AssertionError, jsonschema.ValidationError, OSError, KeyError) as e:
        print(f"provenance: {e}", file=sys.stderr)
        sys.exit(1)
