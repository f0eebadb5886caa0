#!/usr/bin/env python3
"""The classic filter and CUPS: rastertopelk4 by itself (its stream equals
`pelk4 print` of the same raster, its PAGE:/ERROR: lines, its PPDs), and a
private cupsd with an IPP Everywhere queue on the printer application and a
classic queue on rastertopelk4 with its PPD: `lp` of a PDF reaches the
device as the expected printer stream."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from cups_server import Cupsd  # noqa: E402
from harness import App, Listener, pelk4  # noqa: E402

EXTRA = {}


def cups_raster(pdf, out, dpi=600, paper="letter"):
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=cups", "-dcupsColorSpace=18",
                    "-dcupsBitsPerColor=8", "-r%d" % dpi, "-sPAPERSIZE=" + paper, "-sOutputFile=" + out, pdf],
                   check=True, timeout=120, capture_output=True)


def pbm_bits(page):
    """(width, height, rows of bytes) of a raw PBM page."""
    assert page[:2] == b"P4"
    fields, at = [], 2
    while len(fields) < 2:
        while page[at:at + 1].isspace():
            at += 1
        start = at
        while not page[at:at + 1].isspace():
            at += 1
        fields.append(int(page[start:at]))
    w, h = fields
    row = (w + 7) // 8
    data = page[at + 1:]
    return w, h, [data[y * row:(y + 1) * row] for y in range(h)]


def coverage_difference(a, b, block=64):
    """Mean difference of the ink coverage of two pages in blocks of
    block x block pixels (1.0 when their sizes differ): small for the same
    page drawn by two renderers (halftone phase, anti-aliasing), large for a
    page moved, scaled, blank or another."""
    wa, ha, ra = pbm_bits(a)
    wb, hb, rb = pbm_bits(b)
    if (wa, ha) != (wb, hb):
        return 1.0
    nb = block // 8
    total, count = 0.0, 0
    for y0 in range(0, ha - block + 1, block):
        for x0 in range(0, (wa // 8) - nb + 1, nb):
            ink_a = sum(bin(byte).count("1") for r in ra[y0:y0 + block] for byte in r[x0:x0 + nb])
            ink_b = sum(bin(byte).count("1") for r in rb[y0:y0 + block] for byte in r[x0:x0 + nb])
            total += abs(ink_a - ink_b) / (block * block)
            count += 1
    return total / max(count, 1)


class Filter(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="pelk4-filter-test-")
        cls.raster = os.path.join(cls.root, "doc3.ras")
        cups_raster(os.path.join(harness.CONFIG["data"], "doc3.pdf"), cls.raster)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def filter(self, options, ppd=None, input_path=None, stdin=None):
        env = dict(os.environ)
        env.pop("PELK4_SETTINGS", None)
        if ppd:
            env["PPD"] = os.path.join(EXTRA["ppds"], ppd)
        args = [EXTRA["filter"], "7", "tester", "doc3", "1", options]
        if input_path:
            args.append(input_path)
        return subprocess.run(args, input=stdin, capture_output=True, timeout=120, env=env)

    def test_stream_equals_pelk4_print_of_the_raster(self):
        for ppd, emulation, one_sided in (("pelk4-tzpl.ppd", 0, 3), ("pelk4-pcl5e.ppd", 3, 0),
                                          ("pelk4-pclxl.ppd", 4, 3), ("pelk4-oldgdi.ppd", 5, 0)):
            with self.subTest(ppd=ppd):
                p = self.filter("", ppd=ppd, input_path=self.raster)
                self.assertEqual(p.returncode, 0, p.stderr.decode())
                self.assertEqual(re.findall(rb"^PAGE: (\d+) 1$", p.stderr, re.M), [b"1", b"2", b"3"])
                ref = os.path.join(self.root, "ref-%d.prn" % emulation)
                pelk4("print", self.raster, "-o", ref, "--emulation", emulation, "--paper", 1,
                      "--resolution", 600, "--set", "ulDuplexMode=%d" % one_sided)
                with open(ref, "rb") as fh:
                    self.assertEqual(p.stdout, fh.read())

    def test_options_of_argument_5_reach_the_job_header(self):
        cases = [("TonerSave=on", b"@PJL SET ECONOMODE = ON"),
                 ("PowerSave=after-30-min", b"@PJL DEFAULT POWERSAVETIME = 30"),
                 ("PrintDarkness=Dark", b"@PJL SET DENSITY = 5"),
                 ("MediaType=Card", b"@PJL SET PAPERTYPE = CARD")]
        with open(self.raster, "rb") as fh:
            raster = fh.read()
        for options, line in cases:
            with self.subTest(options=options):
                p = self.filter(options, ppd="pelk4-tzpl.ppd", stdin=raster)
                self.assertEqual(p.returncode, 0, p.stderr.decode())
                self.assertIn(line, p.stdout)

    def test_bad_input_is_an_error(self):
        for data, options in ((b"not a raster at all", ""), (None, "MediaType=Gold")):
            with self.subTest(options=options):
                if data is None:
                    with open(self.raster, "rb") as fh:
                        data = fh.read()
                p = self.filter(options, ppd="pelk4-tzpl.ppd", stdin=data)
                self.assertEqual(p.returncode, 1)
                self.assertRegex(p.stderr.decode(), r"(?m)^ERROR: ")
        p = subprocess.run([EXTRA["filter"]], capture_output=True, timeout=30)
        self.assertEqual(p.returncode, 1)
        self.assertIn(b"Usage:", p.stderr)


class Ppds(unittest.TestCase):
    def test_ppds_are_valid(self):
        ppds = sorted(os.listdir(EXTRA["ppds"]))
        self.assertEqual(len(ppds), 6, ppds)
        for ppd in ppds:
            with self.subTest(ppd=ppd):
                p = subprocess.run(["cupstestppd", "-I", "filters", os.path.join(EXTRA["ppds"], ppd)],
                                   capture_output=True, timeout=60)
                self.assertEqual(p.returncode, 0, p.stdout.decode())


class CupsQueues(unittest.TestCase):
    """A private cupsd: an IPP Everywhere queue on the printer application,
    a classic queue on rastertopelk4."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="pelk4-cups-test-")
        os.chmod(cls.root, 0o755)  # the queue's filters run as lp
        os.makedirs(os.path.join(cls.root, "app"))
        os.makedirs(os.path.join(cls.root, "cups"))
        cls.app = App(os.path.join(cls.root, "app"))
        cls.listener = Listener()
        cls.cupsd = Cupsd(os.path.join(cls.root, "cups"), [EXTRA["filter"]])
        try:
            cls.app.start()
            cls.app_uri = cls.app.add_printer("target", cls.listener.uri, "pelk4_pclxl")
            cls.cupsd.start()
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.cupsd.stop()
        cls.app.stop()
        cls.listener.close()
        if not os.environ.get("PELK4_KEEP_TEST_DIR"):
            shutil.rmtree(cls.root, ignore_errors=True)

    def lp(self, queue, path, *options):
        args = ["lp", "-d", queue]
        for o in options:
            args += ["-o", o]
        p = self.cupsd.run(*(args + [path]))
        m = re.search(r"request id is (\S+)", p.stdout.decode())
        self.assertTrue(m, p.stdout)
        self.assertTrue(self.cupsd.wait_job(m.group(1)), "job %s did not complete:\n%s" % (m.group(1), self.cupsd.logs()[-5000:]))
        return m.group(1)

    def reference_pages(self, name, emulation, one_sided, *sets, no_scale=False):
        ref = os.path.join(self.root, name + ".prn")
        args = ["print", os.path.join(harness.CONFIG["data"], "doc3.pdf"), "-o", ref, "--emulation", emulation,
                "--paper", 1, "--resolution", 600, "-q", "--set", "ulDuplexMode=%d" % one_sided]
        if no_scale:
            args.append("--no-scale")
        for s in sets:
            args += ["--set", s]
        pelk4(*args)
        return ref, harness.decode_pages(ref, os.path.join(self.root, name))

    def assertPagesClose(self, got_stream, ref_pages, name):
        path = os.path.join(self.root, name + ".prn")
        with open(path, "wb") as fh:
            fh.write(got_stream)
        pages = harness.decode_pages(path, os.path.join(self.root, name))
        self.assertEqual(len(pages), len(ref_pages))
        for got, want in zip(pages, ref_pages):
            # The queue's own filters (pdftopdf, pdftoraster) draw the PDF
            # themselves: the pages match closely, not bit for bit.
            self.assertLess(coverage_difference(got, want), 0.02)

    def test_ipp_everywhere_queue_on_the_application(self):
        self.cupsd.run("lpadmin", "-p", "everywhere", "-E", "-v", self.app_uri, "-m", "everywhere")
        self.lp("everywhere", os.path.join(harness.CONFIG["data"], "doc3.pdf"), "media=na_letter_8.5x11in")
        got = self.listener.wait_jobs(1)[-1]
        self.listener.jobs.clear()
        self.assertTrue(got.startswith(b"\x1b%-12345X@PJL COMMENT KORVANE PCL XL Driver"), got[:80])
        _, ref_pages = self.reference_pages("ref-everywhere", 4, 3)
        self.assertPagesClose(got, ref_pages, "got-everywhere")

    def test_classic_queue_on_the_filter(self):
        out = os.path.join(self.cupsd.root, "out", "classic.prn")
        open(out, "wb").close()
        os.chmod(out, 0o666)
        self.cupsd.run("lpadmin", "-p", "classic", "-E", "-v", "file://" + out,
                       "-P", os.path.join(EXTRA["ppds"], "pelk4-pcl5e.ppd"))
        self.lp("classic", os.path.join(harness.CONFIG["data"], "doc3.pdf"), "TonerSave=on", "PageSize=Letter")
        with open(out, "rb") as fh:
            got = fh.read()
        self.assertIn(b"@PJL SET ECONOMODE = ON", got)
        self.assertIn(b"@PJL ENTER LANGUAGE = PCL", got)
        # The queue renders the whole page and the filter prints it 1:1: the
        # reference is the PDF at its own size.
        _, ref_pages = self.reference_pages("ref-classic", 3, 0, "ulTonerSave=1", no_scale=True)
        self.assertPagesClose(got, ref_pages, "got-classic")


if __name__ == "__main__":
    import argparse
    ap = argparse.ArgumentParser()
    ap.add_argument("--filter", required=True)
    ap.add_argument("--ppds", required=True)
    known, rest = ap.parse_known_args(sys.argv[1:])
    EXTRA.update(filter=os.path.abspath(known.filter), ppds=os.path.abspath(known.ppds))
    rest = harness.main([sys.argv[0]] + rest)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
