"""A gst-plot serve process for the checks: started on a free loopback port (the server
picks it, --port 0, and prints it), stopped by a signal, which must end it cleanly."""
import os
import re
import signal
import subprocess
import time
import urllib.error
import urllib.request


class Served:
    def __init__(self, gst_plot, result, *options):
        self.proc = subprocess.Popen([gst_plot, "serve", result, "--port", "0", *options],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.started = time.monotonic()
        line = self.proc.stdout.readline()
        m = re.search(r"at (http://127\.0\.0\.1:(\d+)/) ", line)
        if not m:
            self.proc.kill()
            raise AssertionError("no address in %r; stderr: %s" % (line, self.proc.stderr.read()))
        self.url, self.port = m.group(1), int(m.group(2))

    def get(self, path, timeout=10):
        """The status and body of a GET of the path."""
        try:
            with urllib.request.urlopen(self.url + path.lstrip("/"), timeout=timeout) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()

    def rss_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))

    def stop(self, sig=signal.SIGTERM):
        """Stops the server with the signal; it must exit with 0 within 5 s."""
        self.proc.send_signal(sig)
        try:
            status = self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise AssertionError("the server did not stop on signal %d" % sig)
        assert status == 0, "exit status %d after signal %d; stderr: %s" % (status, sig, self.proc.stderr.read())

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()


def result_lines(path):
    """The result file's lines as the file holds them, without their ends."""
    with open(path, "rb") as f:
        return [line.rstrip(b"\n").rstrip(b"\r").decode() for line in f.read().split(b"\n") if line]


def viridis(source_dir):
    """The published viridis table as the plot tests hold it: 256 (r, g, b)."""
    with open(os.path.join(source_dir, "tests", "plot", "picture_check.h")) as f:
        text = f.read()
    body = text[text.index("kViridis[256]"):]
    body = body[body.index("{") + 1:body.index("}")]
    table = [int(v, 16) for v in re.findall(r"0x([0-9a-f]{6})", body)]
    assert len(table) == 256
    return [(v >> 16, (v >> 8) & 255, v & 255) for v in table]


def linear_step(v, lo, hi):
    return max(0, min(255, int((v - lo) / (hi - lo) * 256)))
