#!/usr/bin/env python3
"""gst-plot serve under bad requests: each gets a 4xx answer of one line, the server
keeps answering others meanwhile (slow clients included, more of them than it has
threads), and it stops cleanly on SIGINT and SIGTERM.

Usage: check_requests.py GST_PLOT SOURCE_DIR
"""
import os
import random
import signal
import select
import socket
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
    ("/view.png?x0=1&x1=0&y0=30&y1=60", 400),
    ("/view.png?x0=0&x1=1e-12&y0=30&y1=30.000000000001", 400),
    ("/view.png?x0=0&x1=1e12&y0=30&y1=1e12", 400),
    ("/view.gif?x0=0&x1=20&y0=30&y1=60", 404),
    ("/" + "a" * 3000, 414),
    ("/site?x=" + "1" * 3000, 414),
]

GOOD = [("/", b"<!DOCTYPE html>"), ("/leaflet.js", b""), ("/info", b"{"), ("/tile/0/0/0.png", b"\x89PNG"),
        ("/legend.png", b"\x89PNG"), ("/view.svg?x0=0&x1=20&y0=30&y1=60", b"<?xml"),
        ("/curve.svg?line=1", b"<?xml"), ("/block?line=1&p=50", b"{")]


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
# and a refusal is one line.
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
]


def check_raw(s):
    failures = []
    for request, want in RAW:
        t = time.monotonic()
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
    answer = raw(s.port, NEXT + b"GET /app.css HTTP/1.1\r\nHost: x\r\n\r\n" + NEXT.replace(b"\r\n\r\n", b"\r\nConnection: close\r\n\r\n"))
    if [status_of(b"HTTP/1.1 " + a) for a in answer.split(b"HTTP/1.1 ")[1:]] != [200, 200, 200]:
        failures.append("three requests sent together: answered %r" % answer[:300])
    assert not failures, "\n".join(failures)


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
    result = os.path.join(EXAMPLES, "expected", "LEVELS.RES")
    control = os.path.join(EXAMPLES, "data", "DREVOK.DAT")
    with Served(GST_PLOT, result, "--control", control) as s:
        check_table(s)
        check_raw(s)
        check_slow_client(s)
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
