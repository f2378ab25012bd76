#!/usr/bin/env python3
"""gst-plot serve on a million sites: on the grid of tests/plot/make_grid_result.py 1000
and on a million sites scattered at random over the same area, the time from start to a
page ready (the page, its info and the first tile answered), a tile (median of cold tiles:
every tile is drawn on demand, none is kept), a site query (median), and the server's peak
memory against that of `gst-plot map` on the same file.

Then the server under crowds, closed loop, a new connection for every request, 70 % cold
tiles and 30 % site queries: the 90th and 99th percentiles of each at 64 and at 256
clients, and the errors; with 256 slow or idle connections held open (half send nothing,
half trickle a request a byte at a time, each connecting again when cut off), the longest
wait of a normal client; and the server's memory over the crowds' run, sampled, to show it
bounded and flat. The server runs on the CPUs of --server-cpus, the clients on the others
(--client-cpus), so that the clients' own work does not take the server's CPUs.

Usage: bench/serve_bench.py GST_PLOT [WORKDIR] [--server-cpus 0-7] [--client-cpus 8-14]
       [--seconds 20] [--crowd-only]
       (default WORKDIR: bench/work/serve)
"""
import argparse
import asyncio
import multiprocessing
import os
import socket
import threading
import random
import re
import statistics
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def write_scattered(path, n=1000 * 1000, seed=3):
    rnd = random.Random(seed)
    with open(path, "w", newline="") as out:
        rows = []
        for _ in range(n):
            af, al = 35.0 + rnd.random() * 20.0, 5.0 + rnd.random() * 30.0
            b = 5.0 + 1.5 * rnd.random()
            rows.append(" " + "".join("  %8.4f" % v for v in (af, al, b, b - 0.2, b + 0.2)) + "\r\n")
            if len(rows) == 10000:
                out.write("".join(rows))
                rows = []
        out.write("".join(rows))


def get(url):
    t = time.monotonic()
    with urllib.request.urlopen(url, timeout=30) as r:
        body = r.read()
    return time.monotonic() - t, body


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmHWM:\s+(\d+)", f.read()).group(1))


def map_peak_kib(gst_plot, result, work):
    out = subprocess.run(["/usr/bin/time", "-f", "%M", gst_plot, "map", result, os.path.join(work, "m.png")],
                         capture_output=True, text=True, check=True)
    return int(out.stderr.strip().splitlines()[-1])


def cpus(text):
    """The CPUs of a list such as 0-7,12."""
    out = set()
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        out.update(range(int(lo), int(hi or lo) + 1))
    return out


def start_server(gst_plot, result, server_cpus):
    proc = subprocess.Popen([gst_plot, "serve", result, "--port", "0"], stdout=subprocess.PIPE, text=True,
                            preexec_fn=lambda: os.sched_setaffinity(0, server_cpus))
    url = re.search(r"at (http://\S+/) ", proc.stdout.readline()).group(1)
    return proc, url


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def bench(gst_plot, result, work, server_cpus):
    start = time.monotonic()
    proc, url = start_server(gst_plot, result, server_cpus)
    try:
        for path in ("", "app.js", "leaflet.js", "info", "tile/0/0/0.png", "legend.png"):
            get(url + path)
        ready = time.monotonic() - start
        info = __import__("json").loads(get(url + "info")[1])
        rnd = random.Random(5)
        tiles = set()
        while len(tiles) < 200:
            z = rnd.randint(1, info["maxZoom"])
            tiles.add((z, rnd.randrange(1 << z), rnd.randrange(1 << z)))
        tile_times = [get(url + "tile/%d/%d/%d.png" % t)[0] for t in sorted(tiles)]
        with open(result) as f:
            lines = [next(f) for _ in range(20000)]
        site_times = []
        for _ in range(500):
            af, al = (float(v) for v in rnd.choice(lines).split()[:2])
            site_times.append(get(url + "site?x=%r&y=%r&z=%d" % (al, af, rnd.randint(0, info["maxZoom"])))[0])
        peak = peak_kib(proc.pid)
    finally:
        proc.terminate()
        proc.wait()
    q = statistics.quantiles
    print("%s: page ready %.2f s; tile median %.1f ms (90th percentile %.1f ms, %d cold tiles of zooms 1-%d); "
          "site query median %.2f ms (90th %.2f ms); peak memory %.0f MiB, gst-plot map %.0f MiB"
          % (os.path.basename(result), ready, 1000 * statistics.median(tile_times), 1000 * q(tile_times, n=10)[-1],
             len(tile_times), info["maxZoom"], 1000 * statistics.median(site_times), 1000 * q(site_times, n=10)[-1],
             peak / 1024, map_peak_kib(gst_plot, result, work) / 1024), flush=True)


def sample_sites(result, n=20000, seed=9):
    """Coordinates (x, y) of sites picked at random over the whole file."""
    size = os.path.getsize(result)
    rnd = random.Random(seed)
    out = []
    with open(result, "rb") as f:
        while len(out) < n:
            f.seek(rnd.randrange(size))
            f.readline()
            line = f.readline()
            if line.strip():
                af, al = (float(v) for v in line.split()[:2])
                out.append((al, af))
    return out


def target(rnd, max_zoom, sites):
    """A request of the mix: ("tile"|"site", path)."""
    if rnd.random() < 0.7:
        z = rnd.randint(1, max_zoom)
        return "tile", "/tile/%d/%d/%d.png" % (z, rnd.randrange(1 << z), rnd.randrange(1 << z))
    x, y = rnd.choice(sites)
    return "site", "/site?x=%r&y=%r&z=%d" % (x, y, rnd.randint(0, max_zoom))


async def ask(port, path):
    """One request on a connection of its own: the time to its whole answer, and whether
    it was a 200 of the length it says."""
    t = time.monotonic()
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    try:
        writer.write(b"GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n" % (path.encode(), port))
        data = await reader.read(-1)
    finally:
        writer.close()
    head, _, body = data.partition(b"\r\n\r\n")
    m = re.search(rb"\r\nContent-Length: (\d+)", head, re.I)
    ok = head.startswith(b"HTTP/1.1 200 ") and m is not None and int(m.group(1)) == len(body)
    return time.monotonic() - t, ok


def crowd_worker(port, clients, seconds, max_zoom, sites, seed, client_cpus, out):
    os.sched_setaffinity(0, client_cpus)

    async def one(k):
        rnd = random.Random(seed * 1000 + k)
        got = []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            kind, path = target(rnd, max_zoom, sites)
            try:
                took, ok = await asyncio.wait_for(ask(port, path), 30)
            except (OSError, asyncio.TimeoutError) as e:
                took, ok = 30.0, False
            got.append((kind, took, ok))
        return got

    async def all_clients():
        return sum(await asyncio.gather(*(one(k) for k in range(clients))), [])

    out.put(asyncio.run(all_clients()))


def percentile(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(p / 100.0 * len(v)))] if v else float("nan")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def crowd(port, clients, seconds, max_zoom, sites, client_cpus, pid):
    """Clients in processes of their own on the client CPUs, each a closed loop of
    requests; the server's memory sampled meanwhile."""
    procs_n = min(clients, len(client_cpus))
    out = multiprocessing.Queue()
    shares = [clients // procs_n + (k < clients % procs_n) for k in range(procs_n)]
    procs = [multiprocessing.Process(target=crowd_worker, args=(port, n, seconds, max_zoom, sites, k + 1, client_cpus, out))
             for k, n in enumerate(shares)]
    memory = []
    used = cpu_seconds(pid)
    for p in procs:
        p.start()
    end = time.monotonic() + seconds + 1
    while time.monotonic() < end:
        memory.append(rss_kib(pid))
        time.sleep(0.5)
    used = cpu_seconds(pid) - used
    results = sum((out.get(timeout=120) for _ in procs), [])
    for p in procs:
        p.join()
    return results, memory, used / (seconds + 1)


def hold_slow(port, n, seconds, stop):
    """n connections held open for the seconds: half send nothing, half trickle a request a
    byte every half second; each connects again when the server cuts it off."""
    request = b"GET /info HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Slow: " % port + b"a" * 1000
    conns = {}

    def connect(k):
        c = socket.create_connection(("127.0.0.1", port), timeout=10)
        c.setblocking(False)
        conns[k] = [c, 0]

    for k in range(n):
        connect(k)
    held = 0
    while not stop.is_set():
        for k, (c, sent) in list(conns.items()):
            try:
                if c.recv(4096) == b"":
                    raise ConnectionError
            except BlockingIOError:
                pass
            except OSError:
                c.close()
                connect(k)
                continue
            if k % 2 and sent < len(request):
                try:
                    c.send(request[sent:sent + 1])
                    conns[k][1] += 1
                except OSError:
                    pass
        held = max(held, len(conns))
        time.sleep(0.5)
    for c, _ in conns.values():
        c.close()
    return held


def slow_phase(url, port, max_zoom, sites, seconds):
    stop = threading.Event()
    holder = threading.Thread(target=hold_slow, args=(port, 256, seconds + 2, stop))
    holder.start()
    time.sleep(2)
    rnd = random.Random(17)
    waits, errors = [], 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        kind, path = target(rnd, max_zoom, sites)
        try:
            took, _ = get(url + path.lstrip("/"))
        except OSError:
            took, errors = 30.0, errors + 1
        waits.append(took)
    stop.set()
    holder.join()
    return waits, errors


def crowds(gst_plot, result, server_cpus, client_cpus, seconds):
    proc, url = start_server(gst_plot, result, server_cpus)
    port = int(url.rstrip("/").rsplit(":", 1)[1])
    try:
        info = __import__("json").loads(get(url + "info")[1])
        sites = sample_sites(result)
        for clients in (64, 256):
            results, memory, busy = crowd(port, clients, seconds, info["maxZoom"], sites, client_cpus, proc.pid)
            tiles = [t for k, t, ok in results if k == "tile"]
            site = [t for k, t, ok in results if k == "site"]
            errors = sum(1 for _, _, ok in results if not ok)
            quarter = max(1, len(memory) // 4)
            print("%s, %d clients, %.0f s: %d requests (%.0f/s), %d errors; tile 90th %.0f ms, 99th %.0f ms; "
                  "site query 90th %.1f ms, 99th %.1f ms; the server busy on %.1f CPUs; its memory %.0f MiB at most, "
                  "%.0f MiB in the run's first quarter and %.0f MiB in its last (means)"
                  % (os.path.basename(result), clients, seconds, len(results), len(results) / seconds, errors,
                     1000 * percentile(tiles, 90), 1000 * percentile(tiles, 99),
                     1000 * percentile(site, 90), 1000 * percentile(site, 99), busy, max(memory) / 1024,
                     statistics.mean(memory[:quarter]) / 1024, statistics.mean(memory[-quarter:]) / 1024), flush=True)
        waits, errors = slow_phase(url, port, info["maxZoom"], sites, seconds / 2)
        print("%s, 256 slow or idle connections held: a normal client's %d requests, %d errors, the longest %.3f s "
              "(99th %.3f s)" % (os.path.basename(result), len(waits), errors, max(waits), percentile(waits, 99)), flush=True)
    finally:
        proc.terminate()
        proc.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("gst_plot")
    ap.add_argument("work", nargs="?", default=os.path.join(HERE, "work", "serve"))
    ap.add_argument("--server-cpus", default="0-7")
    ap.add_argument("--client-cpus", default="8-14")
    ap.add_argument("--seconds", type=float, default=20.0)
    ap.add_argument("--crowd-only", action="store_true")
    a = ap.parse_args()
    gst_plot = os.path.abspath(a.gst_plot)
    server_cpus, client_cpus = cpus(a.server_cpus), cpus(a.client_cpus)
    os.makedirs(a.work, exist_ok=True)
    grid, scattered = os.path.join(a.work, "GRID.RES"), os.path.join(a.work, "SCATTER.RES")
    if not os.path.exists(grid):
        subprocess.run([sys.executable, os.path.join(ROOT, "tests", "plot", "make_grid_result.py"), "1000", grid], check=True)
    if not os.path.exists(scattered):
        write_scattered(scattered)
    print("load average %.1f %.1f %.1f; server on CPUs %s, clients on CPUs %s"
          % (os.getloadavg() + (a.server_cpus, a.client_cpus)), flush=True)
    for result in (grid, scattered):
        if not a.crowd_only:
            bench(gst_plot, result, a.work, server_cpus)
        crowds(gst_plot, result, server_cpus, client_cpus, a.seconds)


if __name__ == "__main__":
    main()
