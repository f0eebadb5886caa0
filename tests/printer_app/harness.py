"""Servers for the printer application's tests: the application itself on a
free loopback port with private state, spool and log folders, listeners that
play socket:// printers, ipptool runs, and the host commands to compare
streams. Every wait has a time limit; everything started is stopped at the
end, also on failure."""

import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

TIMEOUT = 60  # seconds for any one wait

CONFIG = {}  # set by main(): app, pelk4, ipptool folder, data folder


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, what, timeout=TIMEOUT, step=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    raise AssertionError("timed out waiting for " + what)


def run(args, timeout=TIMEOUT, env=None, check=True, input=None):
    p = subprocess.run(args, capture_output=True, timeout=timeout, env=env, input=input)
    if check and p.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s\n%s" % (" ".join(map(str, args)), p.returncode,
                                                          p.stdout.decode(errors="replace"),
                                                          p.stderr.decode(errors="replace")))
    return p


class Listener:
    """A socket:// printer on 127.0.0.1: keeps the bytes of every connection.
    refuse=True closes each connection at once (a printer that takes no data)."""

    def __init__(self, refuse=False):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.refuse = refuse
        self.jobs = []  # bytes of each finished connection
        self.lock = threading.Lock()
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    @property
    def uri(self):
        return "socket://127.0.0.1:%d" % self.port

    def _serve(self):
        while not self.stopping:
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            if self.refuse:
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
                conn.close()
                continue
            conn.settimeout(TIMEOUT)
            data = bytearray()
            try:
                while True:
                    chunk = conn.recv(65536)
                    if not chunk:
                        break
                    data += chunk
            except OSError:
                pass
            conn.close()
            with self.lock:
                self.jobs.append(bytes(data))

    def wait_jobs(self, count):
        return wait_for(lambda: len(self.jobs) >= count and list(self.jobs), "%d jobs on port %d" % (count, self.port))

    def close(self):
        self.stopping = True
        self.thread.join(TIMEOUT)
        self.sock.close()


class App:
    """pelk4-printer-app started for a test. It runs under a name of its own
    (a link in the private folder), so that its sub-commands' local socket
    (/run/NAME.sock for root, $TMPDIR/NAMEUID.sock otherwise) is the test's
    alone."""

    def __init__(self, root):
        self.root = root
        self.name = "pelk4-app-%d-%d" % (os.getpid(), free_port())
        self.exe = os.path.join(root, self.name)
        os.symlink(CONFIG["app"], self.exe)
        for d in ("spool", "tmp", "run", "home", "out"):
            os.makedirs(os.path.join(root, d), exist_ok=True)
        self.port = free_port()
        self.log = os.path.join(root, "app.log")
        self.env = dict(os.environ, TMPDIR=os.path.join(root, "tmp"), HOME=os.path.join(root, "home"),
                        PELK4_RUNTIME_DIR=os.path.join(root, "run"), XDG_CONFIG_HOME=os.path.join(root, "home"))
        self.env.pop("PELK4_SETTINGS", None)
        self.proc = None

    def start(self):
        self.stderr = open(os.path.join(self.root, "app.stderr"), "wb")
        self.proc = subprocess.Popen(
            [self.exe, "server", "-o", "server-port=%d" % self.port, "-o", "listen-hostname=127.0.0.1",
             "-o", "spool-directory=" + self.spool, "-o", "state-file=" + os.path.join(self.root, "state"),
             "-o", "log-file=" + self.log, "-o", "log-level=debug"],
            env=self.env, stdout=self.stderr, stderr=self.stderr, start_new_session=True)
        wait_for(self._ready, "the printer application on port %d" % self.port)
        return self

    @property
    def spool(self):
        return os.path.join(self.root, "spool")

    def _ready(self):
        if self.proc.poll() is not None:
            raise AssertionError("the printer application ended (%d):\n%s" % (self.proc.returncode, self.logs()))
        sock = "/run/%s.sock" % self.name if os.getuid() == 0 else os.path.join(
            self.env["TMPDIR"], "%s%d.sock" % (self.name, os.getuid()))
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                return os.path.exists(sock)
        except OSError:
            return False

    def logs(self):
        text = ""
        for f in (self.log, os.path.join(self.root, "app.stderr")):
            if os.path.exists(f):
                with open(f, errors="replace") as fh:
                    text += fh.read()[-20000:]
        return text

    def cmd(self, *args, check=True):
        return run([self.exe] + list(args), env=self.env, check=check)

    def add_printer(self, name, uri, driver):
        self.cmd("add", "-d", name, "-v", uri, "-m", driver)
        return "ipp://127.0.0.1:%d/ipp/print/%s" % (self.port, name)

    def stop(self):
        if self.proc is None:
            return
        # SIGTERM shuts PAPPL down at once; the shutdown sub-command is
        # tested on its own (PAPPL takes its time over it).
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                pass
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait(10)
        self.stderr.close()
        self.proc = None


def ipptool(uri, test, *args, check=True, timeout=TIMEOUT):
    """Runs an ipptool test file (a path, or a name of the standard ones)."""
    if not os.path.isabs(test):
        test = os.path.join(CONFIG["tests"], test) if os.path.exists(
            os.path.join(CONFIG["tests"], test)) else os.path.join(CONFIG["ipptool"], test)
    return run(["ipptool", "-T", "30", "-tv"] + list(args) + [uri, test], timeout=timeout, check=check)


def job_attributes(uri, job_id):
    p = run(["ipptool", "-T", "10", "-tv", "-d", "job=%d" % job_id, uri,
             os.path.join(CONFIG["tests"], "job-state.test")], check=False)
    text = p.stdout.decode(errors="replace")
    attrs = {}
    for m in re.finditer(r"^\s+([a-z-]+) \([^)]*\) = (.*)$", text, re.M):
        attrs[m.group(1)] = m.group(2).strip()
    return attrs


def wait_job_done(uri, job_id, timeout=TIMEOUT):
    return wait_for(lambda: (lambda a: a if a.get("job-state") in ("completed", "aborted", "canceled") else None)(
        job_attributes(uri, job_id)), "job %d to end" % job_id, timeout=timeout, step=0.25)


def submit(uri, path, fmt, attrs=(), expect_ok=True, job_name=None, output=None):
    """Print-Job of one file with job template attributes given as
    (syntax, name, value) triples, e.g. ("integer", "copies", "2"); returns
    the job id (None when the printer refused the job, with expect_ok
    False)."""
    lines = ["{", 'NAME "Print-Job"', "OPERATION Print-Job", "GROUP operation-attributes-tag",
             "ATTR charset attributes-charset utf-8", "ATTR naturalLanguage attributes-natural-language en",
             "ATTR uri printer-uri $uri", "ATTR name requesting-user-name tester",
             "ATTR mimeMediaType document-format %s" % fmt, 'ATTR name job-name "%s"' % (job_name or os.path.basename(path))]
    if attrs:
        lines.append("GROUP job-attributes-tag")
        for syntax, name, value in attrs:
            lines.append("ATTR %s %s %s" % (syntax, name, value))
    lines += ["FILE $filename", "STATUS successful-ok" if expect_ok else "", "}"]
    fd, test = tempfile.mkstemp(suffix=".test")
    with os.fdopen(fd, "w") as fh:
        fh.write("\n".join(lines) + "\n")
    try:
        p = run(["ipptool", "-T", "30", "-tv", "-f", path, uri, test], check=False)
    finally:
        os.unlink(test)
    text = p.stdout.decode(errors="replace")
    m = re.search(r"job-id \(integer\) = (\d+)", text)
    if expect_ok and (p.returncode != 0 or not m):
        raise AssertionError("print-job failed:\n" + text + p.stderr.decode(errors="replace"))
    if output is not None:
        output.append(text)
    return int(m.group(1)) if m else None


def pelk4(*args, check=True):
    return run([CONFIG["pelk4"]] + [str(a) for a in args], check=check)


def decode_pages(stream_path, prefix):
    """Decodes a printer stream into PBM pages; returns their bytes in order."""
    pelk4("decode", stream_path, "--pbm", prefix)
    d = os.path.dirname(prefix)
    base = os.path.basename(prefix)
    files = sorted(f for f in os.listdir(d) if f.startswith(base + "-") and f.endswith(".pbm"))
    pages = []
    for f in files:
        with open(os.path.join(d, f), "rb") as fh:
            pages.append(fh.read())
    return pages


class AppTestCase(unittest.TestCase):
    """One application per test class, in a private folder."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="pelk4-app-test-")
        cls.app = App(cls.root)
        try:
            cls.app.start()
        except Exception:
            cls.app.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()
        if os.environ.get("PELK4_KEEP_TEST_DIR"):
            print("kept", cls.root)
        else:
            shutil.rmtree(cls.root, ignore_errors=True)

    def data(self, name):
        return os.path.join(CONFIG["data"], name)

    def out(self, name):
        return os.path.join(self.root, "out", name)

    def assertNoSpoolLeft(self):
        def empty():
            left = [f for f in os.listdir(self.app.spool) if not f.endswith(".ipp")]
            return not left or None
        try:
            wait_for(empty, "an empty spool", timeout=10)
        except AssertionError:
            self.fail("spool holds " + ", ".join(os.listdir(self.app.spool)))


def main(argv):
    import argparse
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--pelk4", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--ipptool-dir", default="/usr/share/cups/ipptool")
    ap.add_argument("rest", nargs="*")
    a = ap.parse_args(argv[1:])
    # Under AddressSanitizer: the leaks of PAPPL and fontconfig are known
    # (lsan.supp); full unwinding lets the suppressions see their frames.
    os.environ.setdefault("LSAN_OPTIONS", "suppressions=%s:fast_unwind_on_malloc=0" % os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "lsan.supp"))
    CONFIG.update(app=os.path.abspath(a.app), pelk4=os.path.abspath(a.pelk4), data=os.path.abspath(a.data), ipptool=a.ipptool_dir,
                  tests=os.path.dirname(os.path.abspath(__file__)))
    return a.rest
