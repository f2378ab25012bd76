#!/usr/bin/env python3
"""gst-plot serve under bad requests: each gets a 4xx answer of one line, the server
keeps answering others meanwhile (slow clients included, more of them than it has
threads), and it stops cleanly on SIGINT and SIGTERM.

Usage: check_requests.py GST_PLOT SOURCE_DIR
"""
import json
import math
import os
import random
import re
import signal
import select
import socket
import subprocess
import sys
import tempfile
import threading
import time

from served import Served, result_lines

GST_PLOT, SOURCE = (os.path.abspath(a) for a in sys.argv[1:3])
EXAMPLES = os.path.join(SOURCE, "examples")

# Request target, expected status; on the example's LEVELS.RES with DREVOK.DAT (9 lines,
# deepest zoom 4).
BAD = [
    ("/nothing", 404),
    ("/index.html", 404),
    ("/../../etc/passwd", 404),
    ("/%2e%2e/%2e%2e/etc/passwd", 404),
    ("/leaflet.js/../../../etc/passwd", 404),
    ("/tile/5/0/0.png", 404),              # beyond the deepest zoom
    ("/tile/999999999/0/0.png", 404),      # absurd zoom
    ("/tile/99999999999/0/0.png", 404),    # more digits than a zoom has
    ("/tile/1/2/0.png", 404),              # x out of range
    ("/tile/1/0/2.png", 404),              # y out of range
    ("/tile/-1/0/0.png", 404),
    ("/tile/1/0/0.jpg", 404),
    ("/tile/a/0/0.png", 404),
    ("/site?x=8.5&y=47.25", 400),          # no zoom
    ("/site?x=abc&y=47.25&z=1", 400),
    ("/site?x=1e999&y=47.25&z=1", 400),
    ("/site?x=nan&y=47.25&z=1", 400),
    ("/site?x=inf&y=47.25&z=1", 400),
    ("/site?x=+8.5&y=47.25&z=1", 400),
    ("/site?x=8.5&y=47.25&z=5", 400),
    ("/site?x=8.5&y=47.25&z=-1", 400),
    ("/site?x=8.5&y=47.25&z=1&" + "&".join("k%d=1" % i for i in range(10)), 400),  # too many values
    ("/site?x=" + "1" * 100 + "&y=47.25&z=1", 400),
    ("/block?line=0", 400),
    ("/block?line=10", 400),
    ("/block?line=99999999999999999999", 400),
    ("/block?line=1&p=x", 400),
    ("/block?line=1&p=0", 422),            # the program's own error: PER 0
    ("/curve.svg?line=1&p=", 400),
    ("/curve.svg?line=1&w=400", 400),      # a size is both sides
    ("/curve.svg?line=1&w=100&h=300", 400),
    ("/curve.svg?line=1&w=400&h=9000", 400),
    ("/view.png?x0=1&x1=0&y0=30&y1=60", 400),
    ("/view.png?x0=0&x1=1e-12&y0=30&y1=30.000000000001", 400),
    ("/view.png?x0=0&x1=1e12&y0=30&y1=1e12", 400),
    ("/view.gif?x0=0&x1=20&y0=30&y1=60", 404),
    ("/" + "a" * 3000, 414),
    ("/site?x=" + "1" * 3000, 414),
]

GOOD = [("/", b"<!DOCTYPE html>"), ("/leaflet.js", b""), ("/info", b"{"), ("/tile/0/0/0.png", b"\x89PNG"),
        ("/legend.png", b"\x89PNG"), ("/view.svg?x0=0&x1=20&y0=30&y1=60", b"<?xml"),
        ("/curve.svg?line=1", b"<?xml"), ("/curve.svg?line=1&w=400&h=300", b"<?xml"), ("/block?line=1&p=50", b"{")]


def raw(port, data, timeout=10):
    """Sends the bytes, returns the whole answer (the server may answer and close before
    it has read them all)."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        try:
            s.sendall(data)
        except OSError:
            pass
        answer = b""
        while True:
            try:
                chunk = s.recv(65536)
            except ConnectionResetError:
                return answer
            if not chunk:
                return answer
            answer += chunk


def status_of(answer):
    return int(answer.split(b" ", 2)[1]) if answer.startswith(b"HTTP/1.1 ") else None


def one_line(body):
    return body.endswith(b"\n") and body.count(b"\n") == 1


def check_table(s):
    failures = []
    for target, want in BAD:
        status, body = s.get(target)
        if status != want or not one_line(body):
            failures.append("%s: %d %r, expected %d and one line" % (target[:80], status, body[:100], want))
    for target, start in GOOD:
        status, body = s.get(target)
        if status != 200 or not body.startswith(start):
            failures.append("%s: %d %r" % (target, status, body[:60]))
    assert not failures, "\n".join(failures)


def headers(n):
    return b"".join(b"X-H%d: 1\r\n" % i for i in range(n))


NEXT = b"GET /info HTTP/1.1\r\nHost: x\r\n\r\n"  # a request hidden in a body

# Raw request, expected status (None: any 4xx); each is the only answer on its connection,
# and a refusal is one line. "Host: x" stands for the server's own address, PORT for its port.
RAW = [
    (b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", 405),
    (b"GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + b"a" * 20000 + b"\r\nConnection: close\r\n\r\n", None),
    (b"GET /info HTTP/1.1\r\nHost: x\r\n" + headers(62) + b"Connection: close\r\n\r\n", 200),  # 64 headers
    (b"GET /info HTTP/1.1\r\nHost: x\r\n" + headers(63) + b"Connection: close\r\n\r\n", 431),
    (b"GET / HTTP/1.1\r\nHost: x\r\n" + headers(100000) + b"\r\n", 431),  # very many headers
    (b"GET / HTTP/1.1\r\nHost: x\r\nX-Endless: " + b"a" * 200000, 431),  # a header without end
    (b"GET / HTTP/1.1\r\nHost: x\r\n" + b"".join(b"X-%d: " % i + b"a" * 7000 + b"\r\n" for i in range(10)) + b"\r\n", 431),  # 70 kB
    (b"POST /info HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" + b"a" * 100000, None),
    (b"NONSENSE\r\n\r\n", None),
    (b"GET " + b"/x" * 20000 + b" HTTP/1.1\r\nHost: x\r\n\r\n", None),
    # A body on a GET or HEAD is refused unread; read, it would be taken for the next request.
    (b"GET /info HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n" % len(NEXT) + NEXT, 400),
    (b"GET /info HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n" + b"a" * 5000, 400),
    (b"GET /info HTTP/1.1\r\nHost: x\r\nContent-Length: x\r\n\r\n", 400),
    (b"GET /info HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n%x\r\n" % len(NEXT) + NEXT + b"\r\n0\r\n\r\n", 400),
    (b"GET /info HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n", 400),
    (b"HEAD /info HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", 400),
    (b"GET /info HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 200),
    # The Host must name the loopback address or localhost, with the port (DNS rebinding).
    (b"GET /info HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n", 403),
    (b"GET /info HTTP/1.1\r\nHost: evil.example:PORT\r\nConnection: close\r\n\r\n", 403),
    (b"GET /info HTTP/1.1\r\nHost: 127.0.0.1:1\r\nConnection: close\r\n\r\n", 403),
    (b"GET /info HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 403),
    (b"GET /info HTTP/1.1\r\nHost: localhost:PORT\r\nConnection: close\r\n\r\n", 200),
    (b"GET /info HTTP/1.1\r\nHost: LocalHost:PORT\r\nConnection: close\r\n\r\n", 200),
    (b"GET /info HTTP/1.1\r\nConnection: close\r\n\r\n", 400),
    (b"GET /info HTTP/1.1\r\nHost: x\r\nHost: evil.example\r\nConnection: close\r\n\r\n", 400),
    # Framing two readers could take two ways is refused, and the connection closed.
    (b"GET /info HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: %d\r\n\r\n" % len(NEXT) + NEXT, 400),
    (b"GET /info HTTP/1.1\r\nHost: x\r\nX-A: 1\r\n Content-Length: %d\r\n\r\n" % len(NEXT) + NEXT, 400),
    (b"GET /info HTTP/1.1\r\nHost: x\r\nX-A: 1\r\n\tContent-Length: %d\r\n\r\n" % len(NEXT) + NEXT, 400),
    (b"GET /info HTTP/1.1\r\nHost: x\r\nTransfer-Encoding : chunked\r\n\r\n%x\r\n" % len(NEXT) + NEXT + b"\r\n0\r\n\r\n", 400),
    (b"GET /info HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400),
    (b"GET /info HTTP/1.1\r\nHost: x\r\nContent-Length : 0\r\nConnection: close\r\n\r\n", 400),
    (b"GET /info HTTP/1.1\r\nHost: x\r\nX-A: 1\rX-B: 2\r\nConnection: close\r\n\r\n", 400),
    # A bodyless GET that says Expect gets its answer, no 100 Continue before it.
    (b"GET /info HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n", 200),
    # A Range, good or bad, is not honoured: the answer is whole (check_ranges looks at it).
    (b"GET /info HTTP/1.1\r\nHost: x\r\nRange: bytes=x\r\nConnection: close\r\n\r\n", 200),
    (b"GET /info HTTP/1.1\r\nHost: x\r\nRange: bytes=999999-\r\nConnection: close\r\n\r\n", 200),
]


def own_host(request, port):
    """The request with the server's address and port in place of "Host: x" and PORT."""
    return request.replace(b"Host: x\r\n", b"Host: 127.0.0.1:%d\r\n" % port).replace(b"PORT", b"%d" % port)


def check_bounds(s):
    """Each limit of a request at its bound is accepted and one past it refused: the
    zooms, tiles and lines there are, the digits of a whole number and the characters of
    a real, the query values and the request target, PER's float range, a view's size
    and place against the map's extent, and the bytes of a request's headers."""
    status, body = s.get("/info")
    info = json.loads(body)
    assert info["maxZoom"] == 4 and info["lines"] == 9, info
    (y0, x0), (y1, x1) = info["bounds"]
    ex, ey = x1 - x0, y1 - y0
    deepest = 2.0 ** (4 + 4)  # a view may be four zooms deeper than the deepest tile
    site = "/site?x=8.5&y=47.25&z=1"
    pad = lambda n: site + "&pad=" + "a" * (n - len(site) - 5)  # a target of n bytes
    view = lambda a, b, c, d: "/view.png?x0=%r&x1=%r&y0=%r&y1=%r" % (a, b, c, d)
    below, above = (lambda v: math.nextafter(v, -math.inf)), (lambda v: math.nextafter(v, math.inf))
    low_x, high_x = x0 - 64 * ex, x1 + 64 * ex
    low_y, high_y = y0 - 64 * ey, y1 + 64 * ey
    flt_max = "340282346638528859811704183484516925440"
    bounds = [  # (what, at the bound, one past it, the refusal's status)
        ("zoom of a tile", "/tile/4/0/0.png", "/tile/5/0/0.png", 404),
        ("tile x", "/tile/4/15/15.png", "/tile/4/16/15.png", 404),
        ("tile y", "/tile/4/15/15.png", "/tile/4/15/16.png", 404),
        ("digits of a tile's zoom", "/tile/0000000004/0/0.png", "/tile/00000000004/0/0.png", 404),
        ("zoom of a site", "/site?x=8.5&y=47.25&z=4", "/site?x=8.5&y=47.25&z=5", 400),
        ("digits of a zoom", "/site?x=8.5&y=47.25&z=0000000004", "/site?x=8.5&y=47.25&z=00000000004", 400),
        ("characters of a real", "/site?x=8.5" + "0" * 37 + "&y=47.25&z=1", "/site?x=8.5" + "0" * 38 + "&y=47.25&z=1", 400),
        ("last line", "/block?line=9", "/block?line=10", 400),
        ("first line", "/block?line=1", "/block?line=0", 400),
        ("digits of a line", "/block?line=0000000009", "/block?line=00000000009", 400),
        ("characters of PER", "/block?line=1&p=50." + "0" * 37, "/block?line=1&p=50." + "0" * 38, 400),
        ("PER's float range", "/block?line=1&p=" + flt_max, "/block?line=1&p=" + str(2 ** 128), 400),
        ("query values", site + "".join("&a%d=1" % i for i in range(5)), site + "".join("&a%d=1" % i for i in range(6)), 400),
        ("request target", pad(2048), pad(2049), 414),
        ("narrowest view", view(0.0, ex / deepest, 30.0, 60.0), view(0.0, below(ex / deepest), 30.0, 60.0), 400),
        ("lowest view", view(0.0, 20.0, 0.0, ey / deepest), view(0.0, 20.0, 0.0, below(ey / deepest)), 400),
        ("widest view", view(0.0, 64 * ex, 30.0, 60.0), view(0.0, above(64 * ex), 30.0, 60.0), 400),
        ("highest view", view(0.0, 20.0, 0.0, 64 * ey), view(0.0, 20.0, 0.0, above(64 * ey)), 400),
        ("view far left", view(low_x - 1, low_x, 30.0, 60.0), view(below(low_x) - 1, below(low_x), 30.0, 60.0), 400),
        ("view far right", view(high_x, high_x + 1, 30.0, 60.0), view(above(high_x), above(high_x) + 1, 30.0, 60.0), 400),
        ("view far below", view(0.0, 20.0, low_y - 1, low_y), view(0.0, 20.0, below(low_y) - 1, below(low_y)), 400),
        ("view far above", view(0.0, 20.0, high_y, high_y + 1), view(0.0, 20.0, above(high_y), above(high_y) + 1), 400),
    ]
    failures = []
    for what, at, past, refused in bounds:
        assert len(past) > len(at) or at != past
        status, body = s.get(at)
        if status != 200:
            failures.append("%s at its bound: %s answered %d %r" % (what, at[:80], status, body[:100]))
        status, body = s.get(past)
        if status != refused or not one_line(body):
            failures.append("%s one past its bound: %s answered %d %r, expected %d" % (what, past[:80], status, body[:100], refused))
    # The request line and headers: 64 KiB arrive, a byte more is refused.
    for size, want in ((64 * 1024, 200), (64 * 1024 + 1, 431)):
        head = own_host(b"GET /info HTTP/1.1\r\nHost: x\r\nConnection: close\r\n", s.port)
        fill = size - len(head) - 2 - 10 * len(b"X-0: \r\n")
        request = head + b"".join(b"X-%d: " % i + b"a" * (fill // 10 + (i < fill % 10)) + b"\r\n" for i in range(10)) + b"\r\n"
        assert len(request) == size
        status = status_of(raw(s.port, request))
        if status != want:
            failures.append("request headers of %d bytes: answered %r, expected %d" % (size, status, want))
    assert not failures, "\n".join(failures)


def check_grid_sites(work):
    """A grid of sites whose last line has no line end: a query at each site gives its
    line, exactly as the file holds it, and its pixel that site alone; one on the boundary
    of two cells gives the cell of the larger coordinate, one on the grid's outer edge the
    edge cell, one beyond it none."""
    lines = [" " + "".join("  %8.4f" % v for v in (af, al, 2 + k * 0.25, 1.75 + k * 0.25, 2.25 + k * 0.25))
             for k, (af, al) in enumerate((af, al) for af in (50.05, 50.0) for al in (10.0, 10.1, 10.2))]
    path = os.path.join(work, "GRID.RES")
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines))  # no end after the last line
    cases = [((al, af), n) for n, (af, al) in enumerate(((l[3:11].strip(), l[13:21].strip()) for l in lines), 1)]
    cases += [(("10.05", "50.0"), 5), (("10.15", "50.0"), 6), (("10.0", "50.025"), 1), (("10.15", "50.025"), 3),
              (("9.95", "49.975"), 4), (("10.25", "50.075"), 3), (("9.9499", "50.0"), 0), (("10.2501", "50.0"), 0),
              (("10.0", "50.0751"), 0)]
    with Served(GST_PLOT, path) as s:
        failures = []
        for (x, y), want in cases:
            for z in (0, 2):
                status, body = s.get("/site?x=%s&y=%s&z=%d" % (x, y, z))
                got = json.loads(body) if status == 200 else body
                b = "%.4f" % (2 + (want - 1) * 0.25)  # the pixel, of a cell or more, holds the site alone
                expected = {"line": want, "text": lines[want - 1], "sites": 1, "min": b, "max": b} if want else {"line": 0, "sites": 0}
                if got != expected:
                    failures.append("/site at %s, %s, zoom %d: %r, expected %r" % (x, y, z, got, expected))
        assert not failures, "\n".join(failures)
        s.stop()
    print("grid sites found on their cells' boundaries and edges")


def check_raw(s):
    failures = []
    for request, want in RAW:
        t = time.monotonic()
        request = own_host(request, s.port)
        answer = raw(s.port, request)
        status = status_of(answer)
        ok = status == want if want else status is not None and 400 <= status < 500
        body = answer.partition(b"\r\n\r\n")[2]
        if status and status >= 400 and not (one_line(body) or request.startswith(b"HEAD") and not body):
            ok = False
        if answer.count(b"HTTP/1.1 ") != 1 or time.monotonic() - t > 1.9:
            ok = False  # a second answer, or a connection kept open (2 s) after the answer
        if not ok:
            failures.append("%r...: answered %r after %.1f s, expected %r" % (request[:60], answer[:200], time.monotonic() - t, want))
    # Requests sent together on a connection kept alive are each answered, in turn.
    answer = raw(s.port, own_host(NEXT + b"GET /app.css HTTP/1.1\r\nHost: x\r\n\r\n" + NEXT.replace(b"\r\n\r\n", b"\r\nConnection: close\r\n\r\n"), s.port))
    if [status_of(b"HTTP/1.1 " + a) for a in answer.split(b"HTTP/1.1 ")[1:]] != [200, 200, 200]:
        failures.append("three requests sent together: answered %r" % answer[:300])
    # A head ended by LF then CR LF: its own Host is the one checked (403), and the next
    # request's headers are not read as its own; the next request is answered in turn.
    answer = raw(s.port, own_host(b"GET /info HTTP/1.1\r\nHost: evil.example:PORT\n\r\n" + NEXT.replace(b"\r\n\r\n", b"\r\nConnection: close\r\n\r\n"), s.port))
    if [status_of(b"HTTP/1.1 " + a) for a in answer.split(b"HTTP/1.1 ")[1:]] != [403, 200]:
        failures.append("a head ended by LF then CR LF, then a request: answered %r" % answer[:300])
    # Requests whose client ends its side of the connection right after them are still
    # answered, each in turn.
    with socket.create_connection(("127.0.0.1", s.port), timeout=10) as c:
        c.sendall(own_host(NEXT * 2, s.port))
        c.shutdown(socket.SHUT_WR)
        answer = b""
        while chunk := c.recv(65536):
            answer += chunk
    if [status_of(b"HTTP/1.1 " + a) for a in answer.split(b"HTTP/1.1 ")[1:]] != [200, 200]:
        failures.append("two requests, then the client's end: answered %r" % answer[:300])
    # Many requests on one connection: each is answered, none dropped.
    answer = raw(s.port, own_host(NEXT * 11 + NEXT.replace(b"\r\n\r\n", b"\r\nConnection: close\r\n\r\n"), s.port))
    if [status_of(b"HTTP/1.1 " + a) for a in answer.split(b"HTTP/1.1 ")[1:]] != [200] * 12:
        failures.append("twelve requests sent together: answered %d times" % answer.count(b"HTTP/1.1 "))
    assert not failures, "\n".join(failures)


def check_ranges(s):
    """No range is honoured, however many are asked for: every answer is the whole, once."""
    whole = raw(s.port, own_host(b"GET /leaflet.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", s.port))
    size = len(whole.partition(b"\r\n\r\n")[2])
    ranges = b",".join(b"%d-%d" % (k, k + 100000) for k in range(880))
    for header in (b"Range: bytes=0-9", b"Range: bytes=" + ranges, b"Range: bytes=0-0\r\nRange: bytes=5-9"):
        request = b"GET /leaflet.js HTTP/1.1\r\nHost: x\r\n" + header + b"\r\nConnection: close\r\n\r\n"
        answer = raw(s.port, own_host(request, s.port))
        head, _, body = answer.partition(b"\r\n\r\n")
        assert status_of(answer) == 200 and len(body) == size and b"multipart" not in head, (header[:40], head[:200], len(body), size)
    print("ranges ignored: whole answers of %d bytes" % size)


def check_port_in_use(s):
    """A second server on a port in use is refused in one line, exit status 2."""
    result = os.path.join(EXAMPLES, "expected", "LEVELS.RES")
    second = subprocess.run([GST_PLOT, "serve", result, "--port", str(s.port)], capture_output=True, text=True, timeout=30)
    assert second.returncode == 2 and second.stdout == "" and second.stderr.count("\n") == 1, (second.returncode, second.stdout, second.stderr)
    print("a port in use refused: " + second.stderr.strip())


def check_backlog(s):
    """The listening socket's backlog is SOMAXCONN as the kernel caps it, not httplib's 5:
    a crowd connecting at once waits for no SYN retransmit. ss shows a listening
    socket's backlog as its Send-Q."""
    ss = subprocess.run(["ss", "-ltnH", "sport = :%d" % s.port], capture_output=True, text=True, timeout=30, check=True)
    rows = [row.split() for row in ss.stdout.splitlines() if row.strip()]
    assert len(rows) == 1 and rows[0][0] == "LISTEN", ss.stdout
    with open("/proc/sys/net/core/somaxconn") as f:
        expected = min(4096, int(f.read()))
    assert int(rows[0][2]) == expected, (rows[0], expected)
    print("listen backlog %s" % rows[0][2])


def check_slow_client(s):
    """Clients that send their request slowly and then stall hold a connection each, no
    more: others are answered at once meanwhile, and the slow ones are cut off."""
    answers = []

    def slow():
        with socket.create_connection(("127.0.0.1", s.port), timeout=30) as c:
            try:
                for b in b"GET /info HTTP/1.1\r\nHo":
                    c.sendall(bytes([b]))
                    time.sleep(0.2)
                answers.append(c.recv(1000))
            except OSError as e:  # cut off by the server
                answers.append(repr(e).encode())

    clients = [threading.Thread(target=slow) for _ in range(3)]
    for c in clients:
        c.start()
    time.sleep(1)
    for _ in range(20):
        t = time.monotonic()
        status, _ = s.get("/tile/0/0/0.png", timeout=5)
        assert status == 200 and time.monotonic() - t < 3, "a request waited on the slow clients"
    for c in clients:
        c.join(30)
        assert not c.is_alive()
    assert len(answers) == 3 and not any(a.startswith(b"HTTP/1.1 2") for a in answers), answers


HELD = 40  # connections held at once: more than the server has threads


def check_held_connections(s):
    """Connections that sent part of a request and stalled, more of them than the server
    has threads, cost no thread: while every one of them is still open and unanswered,
    another client's requests are answered."""
    held = []
    try:
        for _ in range(HELD):
            c = socket.create_connection(("127.0.0.1", s.port), timeout=10)
            c.sendall(b"GET /info HTTP/1.1\r\nHo")
            held.append(c)
        time.sleep(0.5)
        for path in ("/info", "/tile/0/0/0.png", "/site?x=8.5&y=47.25&z=2"):
            try:
                status, _ = s.get(path, timeout=ARRIVAL + 10)
            except OSError as e:
                status = repr(e)
            assert status == 200, "%s beside %d stalled connections: %r" % (path, HELD, status)
        waiting = [c for c in held if not select.select([c], [], [], 0)[0]]
        assert len(waiting) == HELD, "%d of %d held connections were answered or closed before another client's requests" % (HELD - len(waiting), HELD)
    finally:
        for c in held:
            c.close()
    print("%d stalled connections held open while other requests were answered" % HELD)


# More readers than the threads that draw tiles and serve files, each asking for more
# than the kernel's buffers of a connection hold (4 MiB to send, 128 KiB to receive).
SLOW_READERS, ASKED = 12, 16


def answers_in(data):
    """The statuses of the answers, one after another, that the bytes hold whole."""
    statuses = []
    while data.startswith(b"HTTP/1.1 "):
        head, _, rest = data.partition(b"\r\n\r\n")
        length = int(re.search(rb"\r\nContent-Length: (\d+)", head, re.I).group(1))
        if len(rest) < length:
            break
        statuses.append(status_of(head))
        data = rest[length:]
    return statuses


def check_sites_beside_slow_readers(s):
    """Clients that ask for the page's largest file several times and read none of it
    keep the threads that write it busy; a site query is answered meanwhile, before any of them is cut off: each slow reader still
    gets all its answers afterwards."""
    ask = own_host(b"GET /leaflet.js HTTP/1.1\r\nHost: x\r\n\r\n", s.port)
    readers = []
    try:
        for _ in range(SLOW_READERS):
            c = socket.create_connection(("127.0.0.1", s.port), timeout=30)
            c.sendall(ask * (ASKED - 1) + ask.replace(b"\r\n\r\n", b"\r\nConnection: close\r\n\r\n"))
            readers.append(c)
        time.sleep(0.5)
        try:
            status, body = s.get("/site?x=8.5&y=47.25&z=2", timeout=30)
        except OSError as e:
            status, body = repr(e), b""
        assert status == 200 and b'"line"' in body, "a site query beside %d slow readers: %r %r" % (SLOW_READERS, status, body[:100])
        # All read at once, so that none waits while another is read.
        data = {c: b"" for c in readers}
        reading = list(readers)
        while reading:
            for c in select.select(reading, [], [], 30)[0]:
                chunk = c.recv(1 << 20)
                if chunk:
                    data[c] += chunk
                else:
                    reading.remove(c)
        got = [len(answers_in(data[c])) for c in readers]
        assert got == [ASKED] * SLOW_READERS, "slow readers cut off before a site query was answered: %r answers of %d" % (got, ASKED)
    finally:
        for c in readers:
            c.close()
    print("a site query answered while %d slow readers kept the file writers busy" % SLOW_READERS)


ARRIVAL = 5.0  # the server's bound on the time a request takes to arrive
TRICKLERS, TRICKLE_SECONDS = 12, 14.0


def check_tricklers(s):
    """More clients than the server has threads send their requests a byte a second, and
    connect again when cut off: each connection is answered 408 in one line and closed
    within the arrival bound (and a wait for a thread), and meanwhile another client's
    requests are each answered within the bound and a margin."""
    start = time.monotonic()
    end = start + TRICKLE_SECONDS
    request = b"GET /info HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"a" * 40
    failures, cuts = [], []

    def trickle():
        while time.monotonic() < end:
            with socket.create_connection(("127.0.0.1", s.port), timeout=10) as c:
                opened, answer, closed = time.monotonic(), b"", False
                try:
                    for b in request:
                        c.sendall(bytes([b]))
                        if select.select([c], [], [], 1.0)[0] or time.monotonic() >= end:
                            break
                    while select.select([c], [], [], 0.5)[0]:
                        chunk = c.recv(4096)
                        closed = not chunk
                        if closed:
                            break
                        answer += chunk
                except OSError:
                    closed = True
                took = time.monotonic() - opened
                if closed or answer:
                    if status_of(answer) != 408 or not one_line(answer.partition(b"\r\n\r\n")[2]):
                        failures.append("a trickler was answered %r" % answer[:200])
                    cuts.append(took)
                elif took > 2 * ARRIVAL + 2:
                    failures.append("a trickler was left for %.1f s" % took)

    clients = [threading.Thread(target=trickle) for _ in range(TRICKLERS)]
    for c in clients:
        c.start()
    time.sleep(1)
    waits = []
    while time.monotonic() < end - 1:
        t = time.monotonic()
        try:
            status, _ = s.get("/info", timeout=ARRIVAL + 4)
        except OSError as e:
            status = repr(e)
        waits.append(time.monotonic() - t)
        if status != 200 or waits[-1] > ARRIVAL + 3:
            failures.append("/info: %r after %.1f s" % (status, waits[-1]))
    for c in clients:
        c.join(TRICKLE_SECONDS + 30)
        assert not c.is_alive()
    assert len(cuts) >= TRICKLERS, "%d tricklers cut off" % len(cuts)
    assert not failures, "\n".join(failures[:10])
    print("%d tricklers cut off after %.1f to %.1f s; %d other requests, the longest %.1f s"
          % (len(cuts), min(cuts), max(cuts), len(waits), max(waits)))


def check_changed_file(work):
    """The result file changed under the server: a site query is refused in one line that
    says so, never answered from the new file over the old map. The first change keeps
    the size and the time of change, so only the bytes tell it."""
    path = os.path.join(work, "CHANGING.RES")
    original = open(os.path.join(EXAMPLES, "expected", "LEVELS.RES"), "rb").read()
    lines = original.split(b"\n")
    swapped = b"\n".join([lines[1], lines[0]] + lines[2:])
    with open(path, "wb") as f:
        f.write(original)
    first = result_lines(path)
    af, al = (float(v) for v in first[0].split()[:2])
    site = "/site?x=%r&y=%r&z=4" % (al, af)

    def same_size_same_time():
        st = os.stat(path)
        with open(path, "r+b") as f:
            f.write(swapped)
        os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))

    def shorter_file_in_its_place():
        with open(path + ".new", "wb") as f:
            f.write(b"\n".join(lines[3:]))
        os.replace(path + ".new", path)

    for change in (same_size_same_time, shorter_file_in_its_place):
        with open(path, "wb") as f:
            f.write(original)
        with Served(GST_PLOT, path) as s:
            status, body = s.get(site)
            assert status == 200 and json.loads(body)["text"] == first[0], (status, body)
            change()
            status, body = s.get(site)
            assert status == 422 and one_line(body) and b"changed" in body, (change.__name__, status, body)
            s.stop()
    print("a result file changed under the server noticed: " + body.decode().strip())


def check_stop_at_start(work):
    """A stop signal as soon as the server says where it listens, while the whole-map
    tile of 300 000 scattered sites is still being drawn: a clean stop each time."""
    path = os.path.join(work, "SCATTERED.RES")
    rnd = random.Random(11)
    with open(path, "w", newline="") as out:
        out.write("".join(" " + "".join("  %8.4f" % v for v in (40 + 10 * rnd.random(), 5 + 10 * rnd.random(), 2, 1.5, 2.5))
                          + "\r\n" for _ in range(300000)))
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGTERM):
        Served(GST_PLOT, path).stop(sig)
    print("stopped cleanly at its start")


def main():
    with tempfile.TemporaryDirectory() as work:
        check_stop_at_start(work)
        check_grid_sites(work)
        check_changed_file(work)
    result = os.path.join(EXAMPLES, "expected", "LEVELS.RES")
    control = os.path.join(EXAMPLES, "data", "DREVOK.DAT")
    with Served(GST_PLOT, result, "--control", control) as s:
        check_table(s)
        check_bounds(s)
        check_raw(s)
        check_ranges(s)
        check_port_in_use(s)
        check_backlog(s)
        check_slow_client(s)
        check_held_connections(s)
        check_sites_beside_slow_readers(s)
        check_tricklers(s)
        status, body = s.get("/site?x=8.5&y=47.25&z=2")
        assert status == 200 and result_lines(result)[0] in body.decode(), body
        s.stop(signal.SIGINT)
    with Served(GST_PLOT, result) as s:
        status, body = s.get("/block?line=1")
        assert status == 404 and one_line(body), (status, body)
        s.stop(signal.SIGTERM)
    print("bad requests answered as expected")


if __name__ == "__main__":
    main()
