#!/usr/bin/env python3
"""Pages per minute through the printer application beside `pelk4 print`.

    python3 bench/printer_app_ppm.py [--build DIR] [--runs N] [--driver pelk4_tzpl] [--json]

A 20-page PDF (tests/printer_app/data/doc20.pdf, Letter, 600 dpi) is
submitted to pelk4-printer-app (started on a free loopback port with private
folders, one printer on a socket:// listener) with ipptool; the time runs
from the submission to the last byte at the listener. `pelk4 print` of the
same PDF with the same settings is timed as a whole process. Each figure is
the median of --runs runs; the first app job (start-up) is not counted.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "printer_app"))
import harness  # noqa: E402

PAGES = 20
EMULATION = {"pelk4_tzpl": (0, 3), "pelk4_tzpl1": (1, 3), "pelk4_tzpl2": (2, 3), "pelk4_pcl5e": (3, 0),
             "pelk4_pclxl": (4, 3), "pelk4_oldgdi": (5, 0)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--driver", default="pelk4_tzpl", choices=sorted(EMULATION))
    ap.add_argument("--json", action="store_true")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    data = os.path.join(ROOT, "tests", "printer_app", "data")
    harness.main(["bench", "--app", os.path.join(build, "bin", "pelk4-printer-app"),
                  "--pelk4", os.path.join(build, "bin", "pelk4"), "--data", data])
    doc = os.path.join(data, "doc20.pdf")
    emulation, one_sided = EMULATION[a.driver]

    with tempfile.TemporaryDirectory(prefix="pelk4-ppm-") as root:
        out = os.path.join(root, "print.prn")
        print_times = []
        for _ in range(a.runs):
            t = time.monotonic()
            harness.pelk4("print", doc, "-o", out, "--emulation", emulation, "--paper", 1, "--resolution", 600,
                          "--set", "ulDuplexMode=%d" % one_sided)
            print_times.append(time.monotonic() - t)

        os.makedirs(os.path.join(root, "app"))
        app = harness.App(os.path.join(root, "app"))
        listener = harness.Listener()
        app_times = []
        try:
            app.start()
            uri = app.add_printer("bench", listener.uri, a.driver)
            for run in range(a.runs + 1):
                t = time.monotonic()
                job = harness.submit(uri, doc, "application/pdf")
                listener.wait_jobs(run + 1)
                elapsed = time.monotonic() - t
                state = harness.wait_job_done(uri, job)
                if state.get("job-state") != "completed":
                    sys.exit("printer_app_ppm: job %d ended %s" % (job, state))
                if run > 0:
                    app_times.append(elapsed)
            with open(out, "rb") as fh:
                same = fh.read() == listener.jobs[-1]
        finally:
            app.stop()
            listener.close()

    app_ppm = PAGES * 60 / statistics.median(app_times)
    print_ppm = PAGES * 60 / statistics.median(print_times)
    if a.json:
        print(json.dumps({"driver": a.driver, "pages": PAGES, "app_ppm": round(app_ppm, 1),
                          "print_ppm": round(print_ppm, 1), "same_stream": same}))
    else:
        print("%d-page PDF, %s, 600 dpi, median of %d runs" % (PAGES, a.driver, a.runs))
        print("  pelk4-printer-app (submit to last byte): %7.1f pages/min" % app_ppm)
        print("  pelk4 print (whole process):             %7.1f pages/min" % print_ppm)
        print("  same printer stream: %s" % ("yes" if same else "NO"))


if __name__ == "__main__":
    main()
