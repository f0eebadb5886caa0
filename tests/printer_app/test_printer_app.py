#!/usr/bin/env python3
"""pelk4-printer-app for real: started on a free loopback port with private
state, spool and logs; printers on file:// and socket:// devices; jobs sent
with ipptool; the printer streams that arrive compared with what
`pelk4 print` makes of the same document and options."""

import concurrent.futures
import os
import shutil
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import rasters  # noqa: E402
from harness import AppTestCase, Listener, ipptool, pelk4, submit, wait_job_done, job_attributes  # noqa: E402

# driver, emulation code, one-sided duplex field, serves 1200 dpi, two-sided
FAMILIES = [
    ("pelk4_tzpl", 0, 3, True, True),
    ("pelk4_tzpl1", 1, 3, True, True),
    ("pelk4_tzpl2", 2, 3, True, True),
    ("pelk4_pcl5e", 3, 0, False, True),
    ("pelk4_pclxl", 4, 3, True, True),
    ("pelk4_oldgdi", 5, 0, True, False),
]
FAMILY = {f[0]: f for f in FAMILIES}
PAPER_CODES = {"na_letter_8.5x11in": 1, "iso_a4_210x297mm": 5, "na_legal_8.5x14in": 2}


def reference(test, doc, driver, out, resolution=600, media="na_letter_8.5x11in", copies=1, nup=1,
              duplex=None, pages=None, extra=()):
    """The stream `pelk4 print` makes of the document with the job's settings."""
    _, emulation, one_sided, _, _ = FAMILY[driver]
    args = ["print", doc, "-o", out, "--emulation", emulation, "--paper", PAPER_CODES[media],
            "--resolution", resolution, "--copies", copies, "--nup", nup, "-q",
            "--set", "ulDuplexMode=%d" % (one_sided if duplex is None else duplex)]
    if pages:
        args += ["--pages", pages]
    for e in extra:
        args += ["--set", e]
    pelk4(*args)
    with open(out, "rb") as fh:
        return fh.read()


class Attributes(AppTestCase):
    """Every driver's printer passes the standard attribute test and
    advertises every setting the renderer serves."""

    def test_every_driver_advertises_its_settings(self):
        for driver, _, _, res1200, duplex in FAMILIES:
            with self.subTest(driver=driver):
                uri = self.app.add_printer("attr-" + driver.replace("_", "-"), "file:///dev/null", driver)
                ipptool(uri, "get-printer-attributes.test")
                args = []
                if res1200:
                    args += ["-d", "res1200=yes"]
                if duplex:
                    args += ["-d", "duplex=yes"]
                ipptool(uri, "pelk4-attributes.test", *args)

    def test_sub_commands(self):
        drivers = self.app.cmd("drivers").stdout.decode()
        for driver, *_ in FAMILIES:
            self.assertIn(driver, drivers)
        self.assertIn("Running", self.app.cmd("status").stdout.decode())
        # A server of its own for shutdown: it ends by itself.
        root = os.path.join(self.root, "second")
        os.makedirs(root)
        other = harness.App(root).start()
        try:
            other.add_printer("p", "file:///dev/null", "pelk4_oldgdi")
            self.assertIn("p", other.cmd("status").stdout.decode() + other.cmd("default").stdout.decode())
            other.cmd("shutdown")
            other.proc.wait(harness.TIMEOUT)
            self.assertEqual(other.proc.returncode, 0)
        finally:
            other.stop()


class Printing(AppTestCase):
    """Each document format prints, and the stream equals `pelk4 print`'s."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.listener = Listener()
        cls.socket_uri = cls.app.add_printer("sock", cls.listener.uri, "pelk4_tzpl")
        cls.outdir = os.path.join(cls.root, "devices")

    @classmethod
    def tearDownClass(cls):
        cls.listener.close()
        super().tearDownClass()

    def file_printer(self, name, driver):
        d = os.path.join(self.root, "dev-" + name)
        os.makedirs(d, exist_ok=True)
        return self.app.add_printer(name, "file://" + d, driver), d

    def printed(self, d):
        files = [os.path.join(d, f) for f in os.listdir(d)]
        self.assertEqual(len(files), 1, files)
        with open(files[0], "rb") as fh:
            data = fh.read()
        os.unlink(files[0])
        return data

    def print_and_wait(self, uri, doc, fmt, attrs=()):
        job = submit(uri, doc, fmt, attrs)
        state = wait_job_done(uri, job)
        self.assertEqual(state.get("job-state"), "completed", state)
        return job, state

    def test_pdf_equals_pelk4_print_for_every_family(self):
        doc = self.data("doc3.pdf")
        for driver, *_ in FAMILIES:
            with self.subTest(driver=driver):
                uri, d = self.file_printer("pdf-" + driver.replace("_", "-"), driver)
                _, state = self.print_and_wait(uri, doc, "application/pdf")
                self.assertEqual(state.get("job-impressions-completed"), "3")
                got = self.printed(d)
                want = reference(self, doc, driver, self.out("ref-%s.prn" % driver))
                self.assertEqual(got, want)
        self.assertNoSpoolLeft()

    def test_job_settings_reach_the_stream(self):
        # (IPP attributes, pelk4 print settings) for the same job
        cases = [
            ([("keyword", "media", "iso_a4_210x297mm")], dict(media="iso_a4_210x297mm")),
            ([("resolution", "printer-resolution", "300dpi")], dict(resolution=300)),
            ([("enum", "print-quality", "5")], dict(resolution=1200)),
            ([("integer", "copies", "3")], dict(copies=3)),
            ([("keyword", "sides", "two-sided-long-edge")], dict(duplex=1)),
            ([("keyword", "sides", "two-sided-short-edge")], dict(duplex=2)),
            ([("integer", "number-up", "4")], dict(nup=4)),
            ([("integer", "print-darkness", "100")], dict(extra=["ulDensity=2"])),
            ([("integer", "print-darkness", "-100")], dict(extra=["ulDensity=1"])),
            ([("keyword", "toner-save", "on")], dict(extra=["ulTonerSave=1"])),
            ([("keyword", "power-save", "after-30-min")], dict(extra=["ulPowerSave=30"])),
            ([("keyword", "media-type", "cardstock")], dict(extra=["ulPaperType=6"])),
            ([("collection", "media-col", "{ MEMBER keyword media-size-name iso_a4_210x297mm "
               "MEMBER keyword media-type labels MEMBER keyword media-source tray-2 }")],
             dict(media="iso_a4_210x297mm", extra=["ulPaperType=7", "ulPaperSource=2"])),
            ([("enum", "orientation-requested", "4")], dict(extra=["ulOrientation=1"])),
            ([("enum", "orientation-requested", "6")], dict(extra=["ulRotate180=1"])),
            ([("rangeOfInteger", "page-ranges", "2-3")], dict(pages="2-3")),
        ]
        uri, d = self.file_printer("settings", "pelk4_pclxl")
        doc = self.data("doc3.pdf")
        for i, (attrs, ref) in enumerate(cases):
            with self.subTest(attrs=attrs):
                self.print_and_wait(uri, doc, "application/pdf", attrs)
                got = self.printed(d)
                want = reference(self, doc, "pelk4_pclxl", self.out("ref-%d.prn" % i), **ref)
                self.assertEqual(got, want)

    def test_rasters_equal_pelk4_print(self):
        pwg = self.out("doc3.pwg")
        subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pwgraster", "-r600",
                        "-dcupsColorSpace=18", "-dcupsBitsPerColor=8", "-sPAPERSIZE=letter",
                        "-sOutputFile=" + pwg, self.data("doc3.pdf")], check=True, timeout=120, capture_output=True)
        urf = self.out("doc3.urf")
        self.assertEqual(rasters.pwg_to_urf(pwg, urf), 3)
        want = reference(self, pwg, "pelk4_tzpl", self.out("ref-pwg.prn"))
        for path, fmt in ((pwg, "image/pwg-raster"), (urf, "image/urf")):
            with self.subTest(format=fmt):
                job, state = self.print_and_wait(self.socket_uri, path, fmt)
                self.assertEqual(state.get("job-impressions-completed"), "3")
                got = self.listener.wait_jobs(1)[-1]
                self.listener.jobs.clear()
                self.assertEqual(got, want)

    def test_images_print_as_grey(self):
        # PAPPL scales a picture onto the page: the stream is checked by
        # decoding it, not against pelk4 print.
        for name, fmt in (("photo.png", "image/png"), ("photo.jpg", "image/jpeg")):
            with self.subTest(format=fmt):
                self.print_and_wait(self.socket_uri, self.data(name), fmt)
                stream = self.out(name + ".prn")
                with open(stream, "wb") as fh:
                    fh.write(self.listener.wait_jobs(1)[-1])
                self.listener.jobs.clear()
                pages = harness.decode_pages(stream, self.out(name))
                self.assertEqual(len(pages), 1)
                self.assertTrue(halftoned(pages[0]), "the grey ramp is not halftoned")

    def test_status_monitor_announcement(self):
        monitor = subprocess.Popen([harness.CONFIG["pelk4"], "monitor"], env=self.app.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            time.sleep(0.5)
            self.print_and_wait(self.socket_uri, self.data("a4.pdf"), "application/pdf",
                                [("keyword", "media", "iso_a4_210x297mm")])
            self.listener.wait_jobs(1)
            self.listener.jobs.clear()
        finally:
            monitor.terminate()
            out, _ = monitor.communicate(timeout=10)
        self.assertIn(b"sock", out)


def halftoned(pbm):
    """True when some 8x8 cell of the page is neither all white nor all black."""
    lines = pbm.split(b"\n", 3)
    w, h = map(int, lines[1].split())
    bits = lines[2] if len(lines) == 3 else lines[3]
    row = (w + 7) // 8
    data = pbm[len(pbm) - row * h:]
    for y in range(0, h - 8, 64):
        for xb in range(0, row - 1, 8):
            cell = bytes(data[(y + k) * row + xb] for k in range(8))
            if any(b not in (0, 255) for b in cell):
                return True
    return False


class BadJobs(AppTestCase):
    """Bad jobs end in the right state with a reason, the server goes on, and
    nothing is left in the spool."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.good = Listener()
        cls.refusing = Listener(refuse=True)
        cls.good_uri = cls.app.add_printer("good", cls.good.uri, "pelk4_tzpl")
        cls.full_uri = cls.app.add_printer("full", "file:///dev/full", "pelk4_pcl5e")
        cls.refused_uri = cls.app.add_printer("refused", cls.refusing.uri, "pelk4_pclxl")

    @classmethod
    def tearDownClass(cls):
        cls.good.close()
        cls.refusing.close()
        super().tearDownClass()

    def next_job_prints(self):
        job = submit(self.good_uri, self.data("a4.pdf"), "application/pdf", [("keyword", "media", "iso_a4_210x297mm")])
        self.assertEqual(wait_job_done(self.good_uri, job).get("job-state"), "completed")
        self.good.wait_jobs(1)
        self.good.jobs.clear()

    def test_damaged_pdf(self):
        damaged = self.out("damaged.pdf")
        with open(self.data("doc3.pdf"), "rb") as src, open(damaged, "wb") as dst:
            data = src.read()
            dst.write(data[:len(data) // 3])
        job = submit(self.good_uri, damaged, "application/pdf")
        state = wait_job_done(self.good_uri, job)
        self.assertEqual(state.get("job-state"), "aborted", state)
        self.assertIn("document-format-error", state.get("job-state-reasons", ""))
        self.assertTrue(state.get("job-state-message"), state)
        self.assertNotIn(self.app.spool, state.get("job-state-message"))
        self.next_job_prints()
        self.assertNoSpoolLeft()

    def test_unsupported_format(self):
        text = self.out("note.txt")
        with open(text, "w") as fh:
            fh.write("plain text is not a format of this printer\n")
        # PAPPL 1.3 takes the job and aborts it when no filter reads the
        # format; either end is a refusal with a reason.
        for fmt in ("text/plain", "application/octet-stream"):
            with self.subTest(format=fmt):
                out = []
                job = submit(self.good_uri, text, fmt, expect_ok=False, output=out)
                if job is None:
                    self.assertIn("client-error-document-format-not-supported", out[0])
                else:
                    state = wait_job_done(self.good_uri, job)
                    self.assertEqual(state.get("job-state"), "aborted", state)
                    self.assertNotIn(state.get("job-state-reasons", "none"), ("none", ""))
        self.next_job_prints()
        self.assertNoSpoolLeft()

    def test_device_refusing_writes(self):
        for uri in (self.full_uri, self.refused_uri):
            with self.subTest(device=uri):
                job = submit(uri, self.data("doc3.pdf"), "application/pdf")
                state = wait_job_done(uri, job)
                self.assertEqual(state.get("job-state"), "aborted", state)
                self.assertIn("errors-detected", state.get("job-state-reasons", ""))
                self.assertIn("device write failed", state.get("job-state-message", ""))
        self.next_job_prints()
        self.assertNoSpoolLeft()

    def test_cancel_in_the_middle(self):
        # 20 pages at 1200 dpi: cancelled once the first page is out.
        job = submit(self.good_uri, self.data("doc20.pdf"), "application/pdf",
                     [("resolution", "printer-resolution", "1200dpi")])
        harness.wait_for(lambda: int(job_attributes(self.good_uri, job).get("job-impressions-completed", "0")) >= 1,
                         "the first page of job %d" % job)
        p = ipptool(self.good_uri, os.path.join(harness.CONFIG["tests"], "cancel-job.test"), "-d", "job=%d" % job)
        self.assertEqual(p.returncode, 0)
        state = wait_job_done(self.good_uri, job)
        self.assertEqual(state.get("job-state"), "canceled", state)
        self.assertLess(int(state.get("job-impressions-completed", "0")), 20)
        self.good.wait_jobs(1)
        self.good.jobs.clear()
        self.next_job_prints()
        self.assertNoSpoolLeft()


class Concurrency(AppTestCase):
    """Four printers, ten jobs each, all submitted at once: every job's
    stream equals the stream of the same job printed alone, byte for byte."""

    def test_four_printers_ten_jobs_each(self):
        printers = []
        for i, driver in enumerate(("pelk4_tzpl", "pelk4_pcl5e", "pelk4_pclxl", "pelk4_oldgdi")):
            d = os.path.join(self.root, "conc-%d" % i)
            os.makedirs(d)
            printers.append((self.app.add_printer("conc%d" % i, "file://" + d, driver), d))
        docs = [("doc3.pdf", "application/pdf", []),
                ("a4.pdf", "application/pdf", [("keyword", "media", "iso_a4_210x297mm")]),
                ("photo.png", "image/png", []),
                ("doc3.pdf", "application/pdf", [("integer", "number-up", "2")])]

        def doc_of(p, k):
            return (p + k) % len(docs)

        # Alone: each printer's documents one at a time.
        alone = {}
        for p, (uri, d) in enumerate(printers):
            for n, (name, fmt, attrs) in enumerate(docs):
                job = submit(uri, self.data(name), fmt, attrs, job_name="alone-%d-%d" % (p, n))
                self.assertEqual(wait_job_done(uri, job).get("job-state"), "completed")
                alone[(p, n)] = read_file(d, "alone-%d-%d" % (p, n))

        # At once: 40 jobs from 40 threads; the file device names each
        # output after its job.
        def send(pk):
            p, k = pk
            name, fmt, attrs = docs[doc_of(p, k)]
            return p, k, submit(printers[p][0], self.data(name), fmt, attrs, job_name="conc-%d-%d" % (p, k))

        with concurrent.futures.ThreadPoolExecutor(max_workers=40) as pool:
            sent = list(pool.map(send, [(p, k) for p in range(4) for k in range(10)]))
        # The jobs of all printers pass the renderer one after another: the
        # last may wait for all the others (slow under the sanitizers).
        for p, k, job in sent:
            self.assertEqual(wait_job_done(printers[p][0], job, timeout=400).get("job-state"), "completed")
        for p, k, job in sent:
            with self.subTest(printer=p, job=k):
                self.assertEqual(read_file(printers[p][1], "conc-%d-%d" % (p, k)), alone[(p, doc_of(p, k))])
        self.assertNoSpoolLeft()


def read_file(d, job_name):
    """The output of the job of that name in a file device's folder."""
    files = [f for f in os.listdir(d) if f.startswith(job_name + ".")]
    assert len(files) == 1, (job_name, os.listdir(d))
    with open(os.path.join(d, files[0]), "rb") as fh:
        return fh.read()


class WebPage(AppTestCase):
    """PAPPL's own web pages list the driver's settings."""

    def test_printing_defaults_page_lists_the_settings(self):
        self.app.add_printer("web", "file:///dev/null", "pelk4_tzpl")
        base = "http://127.0.0.1:%d" % self.app.port
        with urllib.request.urlopen(base + "/web/printing", timeout=30) as r:
            page = r.read().decode()
        for label in ('name="toner-save"', "Toner Save", 'value="printer-setting"', 'name="power-save"',
                      "Power Save", "After 30 Minutes", 'name="number-up"', "Pages per Sheet", 'value="16"',
                      'name="print-darkness"', 'name="printer-resolution"', 'value="1200dpi"',
                      'value="two-sided-short-edge"', 'name="orientation-requested"'):
            self.assertIn(label, page)
        with urllib.request.urlopen(base + "/web/media", timeout=30) as r:
            page = r.read().decode()
        for label in ("iso_a4_210x297mm", "jis_b5_182x257mm", "na_monarch_3.875x7.5in", "cardstock",
                      "stationery-recycled", "custom"):
            self.assertIn(label, page)
        with urllib.request.urlopen(base + "/", timeout=30) as r:
            self.assertIn("web", r.read().decode())


if __name__ == "__main__":
    import unittest
    rest = harness.main(sys.argv)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
