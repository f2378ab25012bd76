#!/usr/bin/env python3
"""gst-plot serve under load on the loopback address: a few concurrent clients for a few
seconds, tiles, site queries and views mixed at random; every answer must be right and
the server's memory must not keep growing. Then, with a control file, clients asking for
sites' blocks and curves at once, with site queries between: every block must be its
line's and every site query answered from the result file.

Usage: check_load.py GST_PLOT SOURCE_DIR
"""
import http.client
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from served import Served, result_lines

GST_PLOT, SOURCE = (os.path.abspath(a) for a in sys.argv[1:3])
CLIENTS, SECONDS, N = 6, 6.0, 300
MAX_GROWTH_KIB = 24 * 1024


def client(port, info, lines, seconds, seed, errors, counts):
    rnd = random.Random(seed)
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    end = time.monotonic() + seconds
    done = 0
    x0, y0 = info["bounds"][0][1], info["bounds"][0][0]
    x1, y1 = info["bounds"][1][1], info["bounds"][1][0]
    while time.monotonic() < end:
        kind = rnd.random()
        if kind < 0.5:
            z = rnd.randint(0, info["maxZoom"])
            path = "/tile/%d/%d/%d.png" % (z, rnd.randrange(1 << z), rnd.randrange(1 << z))
        elif kind < 0.95:
            number = rnd.randrange(len(lines)) + 1
            af, al = (float(v) for v in lines[number - 1].split()[:2])
            path = "/site?x=%r&y=%r&z=%d" % (al, af, rnd.randint(0, info["maxZoom"]))
        else:
            cx, cy = rnd.uniform(x0, x1), rnd.uniform(y0, y1)
            path = "/view.png?x0=%r&x1=%r&y0=%r&y1=%r" % (cx - 0.5, cx + 0.5, cy - 0.5, cy + 0.5)
        try:
            conn.request("GET", path)
            r = conn.getresponse()
            body = r.read()
        except (OSError, http.client.HTTPException) as e:
            errors.append("%s: %r" % (path, e))
            conn.close()
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            continue
        if r.status != 200:
            errors.append("%s: %d %r" % (path, r.status, body[:80]))
        elif path.startswith("/site"):
            got = json.loads(body)
            if got.get("text") != lines[number - 1] or got["line"] != number:
                errors.append("%s: %r, expected line %d" % (path, got, number))
        elif not body.startswith(b"\x89PNG"):
            errors.append("%s: not a PNG" % path)
        done += 1
    conn.close()
    counts.append(done)


def run_clients(port, info, lines, seconds, seed):
    errors, counts = [], []
    threads = [threading.Thread(target=client, args=(port, info, lines, seconds, seed + k, errors, counts))
               for k in range(CLIENTS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(seconds + 60)
    assert not errors, "\n".join(errors[:10])
    return sum(counts)


CONTROL_CLIENTS, CONTROL_REQUESTS = 4, 150


def control_client(port, lines, seed, errors):
    rnd = random.Random(seed)
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    for _ in range(CONTROL_REQUESTS):
        number = rnd.randrange(len(lines)) + 1
        af, al = (float(v) for v in lines[number - 1].split()[:2])
        kind = rnd.choice(("block", "curve", "site"))
        path = {"block": "/block?line=%d" % number, "curve": "/curve.svg?line=%d" % number,
                "site": "/site?x=%r&y=%r&z=2" % (al, af)}[kind]
        try:
            conn.request("GET", path)
            r = conn.getresponse()
            body = r.read()
        except (OSError, http.client.HTTPException) as e:
            errors.append("%s: %r" % (path, e))
            return
        if r.status != 200:
            errors.append("%s: %d %r" % (path, r.status, body[:120]))
        elif kind == "block" and json.loads(body)["record"] != lines[number - 1]:
            errors.append("%s: %r, expected the record %r" % (path, body[:200], lines[number - 1]))
        elif kind == "curve" and not body.startswith(b"<?xml"):
            errors.append("%s: not an SVG" % path)
        elif kind == "site" and (json.loads(body).get("text") != lines[number - 1]):
            errors.append("%s: %r, expected line %d" % (path, body[:200], number))
    conn.close()


def check_control():
    """Blocks and curves asked for at once by several clients, site queries between."""
    result = os.path.join(SOURCE, "examples", "expected", "LEVELS.RES")
    control = os.path.join(SOURCE, "examples", "data", "DREVOK.DAT")
    lines = result_lines(result)
    errors = []
    with Served(GST_PLOT, result, "--control", control) as s:
        threads = [threading.Thread(target=control_client, args=(s.port, lines, 7 + k, errors)) for k in range(CONTROL_CLIENTS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(240)
        assert not errors, "\n".join(errors[:10])
        s.stop()
    print("%d blocks, curves and sites asked for by %d clients at once, all answered right"
          % (CONTROL_CLIENTS * CONTROL_REQUESTS, CONTROL_CLIENTS))


def main():
    check_control()
    work = tempfile.mkdtemp(prefix="gst-serve-load-")
    try:
        result = os.path.join(work, "GRID.RES")
        subprocess.run([sys.executable, os.path.join(SOURCE, "tests", "plot", "make_grid_result.py"), str(N), result], check=True)
        lines = result_lines(result)
        with Served(GST_PLOT, result) as s:
            status, body = s.get("/info")
            info = json.loads(body)
            warm = run_clients(s.port, info, lines, 1.0, 1)
            before = s.rss_kib()
            done = run_clients(s.port, info, lines, SECONDS, 100)
            after = s.rss_kib()
            print("%d requests in %.0f s from %d clients; memory %d KiB after warming up, %d KiB after"
                  % (warm + done, SECONDS + 1, CLIENTS, before, after))
            # Under AddressSanitizer freed memory is held in quarantine: the bound is the
            # server's own only in a plain build.
            if "GST_SANITIZED" not in os.environ:
                assert after - before < MAX_GROWTH_KIB, "memory grew by %d KiB" % (after - before)
            s.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
