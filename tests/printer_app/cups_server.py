"""A private cupsd for the tests: its own configuration, spool, state, cache
and logs in a temporary folder, listening on a free port of 127.0.0.1 only,
with file: devices allowed and rastertopelk4 beside the system's filters.
Never the machine's own cupsd: every command names the test's server."""

import os
import shutil
import signal
import subprocess
import time

import harness

CUPSD_CONF = """LogLevel debug
MaxLogSize 0
Listen 127.0.0.1:{port}
Browsing Off
BrowseLocalProtocols none
DefaultAuthType None
DefaultEncryption Never
WebInterface No
JobRetryLimit 0
ErrorPolicy abort-job
PreserveJobFiles No
PreserveJobHistory Yes
DefaultPolicy open
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy open>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
"""

FILES_CONF = """ServerRoot {root}/etc
RequestRoot {root}/spool
TempDir {root}/tmp
StateDir {root}/state
CacheDir {root}/cache
ServerBin {root}/bin
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
AccessLog {root}/log/access_log
ErrorLog {root}/log/error_log
PageLog {root}/log/page_log
FileDevice Yes
Sandboxing Relaxed
{user}
"""


class Cupsd:
    def __init__(self, root, filters):
        """filters: paths of extra filter programs (rastertopelk4)."""
        self.root = root
        self.port = harness.free_port()
        os.chmod(root, 0o755)  # the filters run as lp when cupsd is root's
        for d in ("etc", "spool", "tmp", "state", "cache", "log", "bin", "bin/filter", "out"):
            os.makedirs(os.path.join(root, d), exist_ok=True)
        os.chmod(os.path.join(root, "tmp"), 0o1777)
        os.chmod(os.path.join(root, "out"), 0o777)
        for sub in ("backend", "cgi-bin", "daemon", "monitor", "notifier", "driver"):
            src = os.path.join("/usr/lib/cups", sub)
            if os.path.exists(src):
                os.symlink(src, os.path.join(root, "bin", sub))
        for f in os.listdir("/usr/lib/cups/filter"):
            os.symlink(os.path.join("/usr/lib/cups/filter", f), os.path.join(root, "bin/filter", f))
        for f in filters:
            os.symlink(f, os.path.join(root, "bin/filter", os.path.basename(f)))
        user = "User lp\nGroup lp\nSystemGroup root" if os.getuid() == 0 else ""
        with open(os.path.join(root, "etc/cupsd.conf"), "w") as fh:
            fh.write(CUPSD_CONF.format(port=self.port))
        with open(os.path.join(root, "etc/cups-files.conf"), "w") as fh:
            fh.write(FILES_CONF.format(root=root, user=user))
        self.env = dict(os.environ, CUPS_SERVER="127.0.0.1:%d" % self.port, CUPS_ENCRYPTION="Never",
                        TMPDIR=os.path.join(root, "tmp"))
        self.proc = None

    def start(self):
        with open(os.path.join(self.root, "log/cupsd.stderr"), "wb") as err:
            self.proc = subprocess.Popen(
                ["cupsd", "-f", "-c", os.path.join(self.root, "etc/cupsd.conf"),
                 "-s", os.path.join(self.root, "etc/cups-files.conf")],
                stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)
        harness.wait_for(self._ready, "cupsd on port %d" % self.port)
        return self

    def _ready(self):
        if self.proc.poll() is not None:
            raise AssertionError("cupsd ended (%d):\n%s" % (self.proc.returncode, self.logs()))
        p = subprocess.run(["lpstat", "-h", "127.0.0.1:%d" % self.port, "-r"], env=self.env,
                           capture_output=True, timeout=10)
        return b"is running" in p.stdout

    def logs(self):
        text = ""
        for f in ("log/error_log", "log/cupsd.stderr"):
            path = os.path.join(self.root, f)
            if os.path.exists(path):
                with open(path, errors="replace") as fh:
                    text += fh.read()[-30000:]
        return text

    def run(self, *args, check=True):
        """A CUPS client command aimed at this server."""
        return harness.run(list(args[:1]) + ["-h", "127.0.0.1:%d" % self.port] + list(args[1:]),
                           env=self.env, check=check)

    def stop(self):
        if self.proc is None:
            return
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait(10)
        self.proc = None

    def wait_job(self, job_id):
        """Waits until the job has ended; true when it completed."""
        def ended():
            p = self.run("lpstat", "-W", "not-completed", "-o", check=False)
            return job_id not in p.stdout.decode()
        harness.wait_for(ended, "CUPS job %s to end" % job_id)
        p = self.run("lpstat", "-W", "completed", "-o", check=False)
        return job_id in p.stdout.decode()
