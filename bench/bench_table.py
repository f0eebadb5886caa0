#!/usr/bin/env python3
"""The benchmark table: whole processes beside their peers, the band codes,
peak memory, and the performance goals with met or not met.

    scripts/bench.sh [--runs N] [--quick] [--out FILE] [--build DIR]

Every figure marked "measured" is measured by this run on this machine;
figures marked "quoted" are copied from the corpus's PEERS.md (other
machine, other day) and are never mixed into a measured column. Times are
the median over --runs runs of the whole process (wall clock, start-up
included), kernel time is the process's system time over its wall time,
peak memory its maximum resident set. Kernel share is the process's system
time over its whole CPU time: on an idle machine that is its share of the
wall time, and on a loaded one it is not flattered by the waits.

The job is the corpus's five Letter pages (600 dpi) three times over: 15
pages. Peers, when installed, run on the same page images in the same run:
foo2zjs fed the PBM pages as PEERS.md says (-z1 -P -L0), Ghostscript's
ljet4 and pxlmono devices fed them through its viewpbm.ps (so both are
raster peers here; PEERS.md's Ghostscript figures start from the source
documents).
"""
import argparse
import glob
import gzip
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from peers import peer_rows

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
LANGUAGES = ["TZPL-0", "TZPL-1", "TZPL-2", "PCL5e", "PCL XL", "OLDGDI"]
# ms per page of a whole 15-page `pelk4 print`, by emulation code.
PRINT_GOAL_MS = {0: 8, 1: 8, 2: 8, 3: 5, 4: 5, 5: 8}
MEMORY_GOAL_MIB = 32
KERNEL_GOAL = 0.05
# MB/s of band, by benchmark name (encode/<code>..., decode/<code>).
CODE_GOALS = {"encode/rowrle": 2000, "encode/runmap": 2000, "encode/dict": 800,
              "encode/lzw77": 800, "encode/fbb": 400, "decode/": 1500}


def corpus_dir(build):
    cache = os.path.join(build, "CMakeCache.txt")
    if os.path.exists(cache):
        for line in open(cache, encoding="utf-8"):
            if line.startswith("PELK4_CORPUS_DIR:"):
                return line.split("=", 1)[1].strip()
    for d in (os.path.join(ROOT, "..", "shared", "corpus"), os.path.join(ROOT, "..", "..", "shared", "corpus")):
        if os.path.isdir(d):
            return d
    sys.exit("bench_table: no corpus (../shared/corpus)")


class Run:
    """One whole process: wall seconds, user and system seconds, peak KiB.

    The peak comes from GNU time, which forks from a small process: a child
    started straight from Python would inherit Python's own peak resident
    set. Wall time is taken here, user and system time from wait4 (in
    microseconds; GNU time's own are in hundredths of a second)."""

    def __init__(self, argv, stdin_feed=None, stdin_path=None):
        err = tempfile.TemporaryFile()
        fig = tempfile.NamedTemporaryFile(mode="r", suffix=".time")
        stdin = open(stdin_path, "rb") if stdin_path else subprocess.PIPE if stdin_feed else subprocess.DEVNULL
        start = time.perf_counter()
        p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", fig.name, *argv], stdin=stdin,
                             stdout=subprocess.DEVNULL, stderr=err)
        if stdin_feed:
            try:
                for chunk in stdin_feed():
                    p.stdin.write(chunk)
                p.stdin.close()
            except BrokenPipeError:
                pass
        _, status, ru = os.wait4(p.pid, 0)
        self.wall = time.perf_counter() - start
        self.user, self.sys = ru.ru_utime, ru.ru_stime
        self.status = os.waitstatus_to_exitcode(status)
        p.returncode = self.status
        if stdin_path:
            stdin.close()
        err.seek(0)
        self.stderr = err.read().decode(errors="replace")
        if self.status != 0:
            raise RuntimeError("%s: exit status %d\n%s" % (" ".join(argv[:3]), self.status, self.stderr))
        self.peak_kib = int(fig.read().strip().splitlines()[-1])


def median_runs(argv, runs, **kw):
    rs = [Run(argv, **kw) for _ in range(runs)]
    return {"wall": statistics.median(r.wall for r in rs),
            "kernel": statistics.median(r.sys / max(r.user + r.sys, 1e-6) for r in rs),
            "peak_mib": max(r.peak_kib for r in rs) / 1024.0}


def read_peers(path, pages):
    """Mean per page over `pages` of every numeric column of PEERS.md."""
    rows = peer_rows(path)
    got = [rows[p] for p in pages if p in rows]
    if not got:
        return {}
    mean = {}
    for col in list(got[0])[1:]:
        try:
            mean[col] = statistics.mean(float(r[col].replace(",", "").rstrip("%")) for r in got)
        except (ValueError, KeyError):
            pass
    return mean


def spool_records(path):
    """The records of a spool file as (kind, bytes of the whole record)."""
    data = open(path, "rb").read()
    at, records = 8, []
    while at < len(data):
        length = int.from_bytes(data[at + 1:at + 5], "little")
        records.append((data[at], data[at:at + 5 + length]))
        at += 5 + length
    return data[:8], records


def repeated_job(path, pages, kinds=None):
    """A feeder of a spool file whose pages are those of `path` (its first
    `kinds` of them, or all) repeated until there are `pages` of them
    (records from a start page to its end page; what comes before the first
    and after the last is kept)."""
    head, records = spool_records(path)
    starts = [i for i, (k, _) in enumerate(records) if k == 3]
    ends = [i for i, (k, _) in enumerate(records) if k == 4]
    prologue = b"".join(r for _, r in records[:starts[0]])
    bodies = [b"".join(r for _, r in records[s:e + 1]) for s, e in zip(starts, ends)][:kinds]
    epilogue = b"".join(r for _, r in records[ends[-1] + 1:])

    def feed():
        yield head + prologue
        for i in range(pages):
            yield bodies[i % len(bodies)]
        yield epilogue
    return feed


# The benchmarks read by name; every other bench/*_bench program is listed
# as it reports.
KNOWN_BENCHES = ("band_codes_bench", "print_bench", "raster_bench", "images_lines_bench")


def google_bench(bench, quick):
    """The benchmarks of one Google Benchmark program (JSON), [] when absent.
    Its standard error is kept: the utility module must be found."""
    if not os.path.exists(bench):
        return []
    argv = [bench, "--benchmark_format=json", "--benchmark_min_time=%s" % ("0.02" if quick else "0.2")]
    r = subprocess.run(argv, check=True, capture_output=True, text=True)
    if "Can't load" in r.stderr:
        print("**%s cannot load the utility module** (its figures below are not the renderer's as "
              "configured)" % os.path.basename(bench), flush=True)
    return [b for b in json.loads(r.stdout)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]


def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def code_goal(name):
    for prefix, goal in CODE_GOALS.items():
        if name.startswith(prefix):
            return goal
    return None


def met(ok):
    return "met" if ok else "**not met**"


def help_lists(pelk4, command, option):
    r = subprocess.run([pelk4, command, "--help"], capture_output=True, text=True)
    return option in r.stdout


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--quick", action="store_true", help="one run each, 200 pages instead of 2,000")
    ap.add_argument("--out", help="also write the table to this file")
    a = ap.parse_args()
    runs = 1 if a.quick else a.runs
    build = os.path.abspath(a.build)
    pelk4 = os.path.join(build, "bin", "pelk4")
    corpus = corpus_dir(build)
    peers_md = os.path.join(corpus, "PEERS.md")
    page_files = sorted(glob.glob(os.path.join(corpus, "pages", "*_L.pbm.gz")))
    names = [os.path.basename(p)[:-len(".pbm.gz")] for p in page_files]
    work = tempfile.mkdtemp(prefix="pelk4-bench-")
    lines = []

    def say(text=""):
        lines.append(text)
        print(text, flush=True)

    try:
        pbms = []
        for src, name in zip(page_files, names):
            dst = os.path.join(work, name + ".pbm")
            with gzip.open(src) as i, open(dst, "wb") as o:
                shutil.copyfileobj(i, o)
            pbms.append(dst)
        job15 = pbms * 3
        spool = os.path.join(work, "job15.pk4j")
        Run([pelk4, "print", *job15, "-o", os.path.join(work, "x.prn"), "--job", spool])
        n = len(job15)
        load = os.getloadavg()[0]
        say("# pelk4 benchmark table")
        say()
        say("Measured %s on %d cores, load average %.1f at the start%s; %d run(s) each, medians." %
            (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), os.cpu_count(), load,
             " (a shared machine: wall times are noisy)" if load > 1 else "", runs))
        say("Job: %d Letter pages at 600 dpi (%s, three times over)." % (n, ", ".join(names)))
        say()

        # Peers measured side by side.
        peers = {}
        if shutil.which("foo2zjs"):
            cat = os.path.join(work, "all.pbm")
            with open(cat, "wb") as o:
                for p in job15:
                    o.write(open(p, "rb").read())
            peers["foo2zjs"] = median_runs(["foo2zjs", "-z1", "-P", "-L0"], runs, stdin_path=cat)
            out = subprocess.run(["foo2zjs", "-z1", "-P", "-L0"], stdin=open(cat, "rb"),
                                 capture_output=True).stdout
            peers["foo2zjs"]["bytes"] = len(out) / n
        viewpbm = sorted(glob.glob("/usr/share/ghostscript/*/lib/viewpbm.ps"))
        if shutil.which("gs") and viewpbm:
            for dev in ("ljet4", "pxlmono"):
                outp = os.path.join(work, dev + ".prn")
                argv = ["gs", "-q", "-dBATCH", "-dNOPAUSE", "-dNOSAFER", "-sDEVICE=" + dev, "-r600",
                        "-g5100x6600", "-sOutputFile=" + outp, "--", viewpbm[-1], *job15]
                peers["gs " + dev] = median_runs(argv, runs)
                peers["gs " + dev]["bytes"] = os.path.getsize(outp) / n
        quoted = read_peers(peers_md, names)

        # The renderer's sending of a drawn page (encoding and framing), in
        # process: mean over the job's pages.
        send = {}
        for b in google_bench(os.path.join(build, "bin", "print_bench"), a.quick):
            lang, _, page = b["name"].partition("/")
            if page in names:
                send.setdefault(lang.replace("PCLXL", "PCL XL"), []).append(ms(b))

        say("## Whole processes, per emulation code (ms per page)")
        say()
        say("`print`: `pelk4 print` of the %d page images; `render`: `pelk4 render` of its spool file "
            "(the renderer alone); `send`: print_bench, the sending of a drawn page alone (band codes or "
            "PCL rows and framing, in process). Kernel: system time / CPU time (user + system). Peer ratio: pelk4 print / peer, "
            "measured side by side." % n)
        say()
        say("| code | language | print ms/page | goal | | render ms/page | send ms/page | print kernel | "
            "render kernel | bytes/page | peer (measured) | peer ms/page | print / peer | peer bytes/page |")
        say("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
        peer_of = {0: "foo2zjs", 1: "foo2zjs", 2: "foo2zjs", 5: "foo2zjs", 3: "gs ljet4", 4: "gs pxlmono"}
        results = {}
        for e in range(6):
            outp = os.path.join(work, "e%d.prn" % e)
            pr = median_runs([pelk4, "print", *job15, "-o", outp, "--emulation", str(e)], runs)
            bytes_pp = os.path.getsize(outp) / n
            rr = median_runs([pelk4, "render", spool, "-o", outp, "--emulation", str(e)], runs)
            results[e] = (pr, rr, bytes_pp)
            pms, rms = pr["wall"] * 1000 / n, rr["wall"] * 1000 / n
            peer = peers.get(peer_of[e])
            pcells = (["%s" % peer_of[e], "%.1f" % (peer["wall"] * 1000 / n), "%.2f x" % (pr["wall"] / peer["wall"]),
                       "{:,.0f}".format(peer["bytes"])] if peer else ["not installed", "", "", ""])
            sms = "%.1f" % statistics.mean(send[LANGUAGES[e]]) if send.get(LANGUAGES[e]) else ""
            say("| %d | %s | %.1f | <= %d | %s | %.1f | %s | %.1f%% | %.1f%% | %s | %s |" %
                (e, LANGUAGES[e], pms, PRINT_GOAL_MS[e], met(pms <= PRINT_GOAL_MS[e]), rms, sms, pr["kernel"] * 100,
                 rr["kernel"] * 100, "{:,.0f}".format(bytes_pp), " | ".join(pcells)))
        say()
        if quoted:
            say("Quoted from PEERS.md (single-page processes on the same five Letter pages, mean per page; "
                "Ghostscript from the source documents): foo2zjs %.0f ms, %s B; ljet4 %.0f ms, %s B; "
                "pxlmono %.0f ms, %s B." %
                (quoted.get("foo2zjs ms", 0), "{:,.0f}".format(quoted.get("foo2zjs B", 0)),
                 quoted.get("ljet4 ms", 0), "{:,.0f}".format(quoted.get("ljet4 B", 0)),
                 quoted.get("pxlmono ms", 0), "{:,.0f}".format(quoted.get("pxlmono B", 0))))
            if "ljet4 B" in quoted:
                say("PCL5e bytes against ljet4 (quoted): %.2f x (goal <= 0.8 x in the compact mode)." %
                    (results[3][2] / quoted["ljet4 B"]))
        if help_lists(pelk4, "render", "--pcl-rows"):
            outp = os.path.join(work, "compact.prn")
            Run([pelk4, "render", spool, "-o", outp, "--emulation", "3", "--pcl-rows", "compact"])
            c = os.path.getsize(outp) / n
            ref = peers.get("gs ljet4", {}).get("bytes") or quoted.get("ljet4 B")
            say("PCL5e compact mode: %s bytes/page%s." % ("{:,.0f}".format(c),
                ", %.2f x ljet4 (goal <= 0.8 x): %s" % (c / ref, met(c / ref <= 0.8)) if ref else ""))
        worst = max(max(r[0]["kernel"], r[1]["kernel"]) for r in results.values())
        say("Kernel time, worst process above: %.1f%% of its CPU time (goal < 5%% of wall): %s." % (worst * 100, met(worst < KERNEL_GOAL)))
        say()

        say("## Peak memory (MiB, measured)")
        say()
        say("`pelk4 render` is fed a generated spool file through a pipe: the job's pages repeated.")
        say()
        counts = [1, 2, 15, 200] + ([] if a.quick else [2000])
        say("| pages | " + " | ".join(str(c) for c in counts) + " | goal |")
        say("|---|" + "---|" * (len(counts) + 1))
        rend = {}
        for c in counts:
            r = Run([pelk4, "render", "-", "-o", os.devnull, "--emulation", "0"], stdin_feed=repeated_job(spool, c))
            rend[c] = (r.peak_kib / 1024.0, r.wall)
        flat = max(v[0] for v in rend.values())
        say("| `pelk4 render` | " + " | ".join("%.1f" % rend[c][0] for c in counts) +
            " | <= %d, flat: %s |" % (MEMORY_GOAL_MIB, met(flat <= MEMORY_GOAL_MIB and rend[counts[-1]][0] <= rend[2][0] * 1.1 + 1)))
        prints = {}
        for c in [1, 2, 15, 200]:
            r = Run([pelk4, "print", *(pbms * (c // len(pbms) + 1))[:c], "-o", os.devnull, "--emulation", "0"])
            prints[c] = r.peak_kib / 1024.0
        # 2,000 pages through `pelk4 print` only when it streams (its peak
        # does not grow from 15 to 200 pages); otherwise it would need
        # gigabytes.
        streams = prints[200] <= prints[15] * 1.1 + 1
        if not a.quick and streams:
            r = Run([pelk4, "print", *(pbms * 400)[:2000], "-o", os.devnull, "--emulation", "0"])
            prints[2000] = r.peak_kib / 1024.0
        cells = ["%.1f" % prints[c] if c in prints else "not run" for c in counts]
        pflat = max(prints.values())
        say("| `pelk4 print` | " + " | ".join(cells) + " | <= %d, flat: %s |" %
            (MEMORY_GOAL_MIB, met(pflat <= MEMORY_GOAL_MIB and streams)))
        if not streams:
            say()
            say("`pelk4 print` holds the whole job (%.0f MiB at 200 pages, %.1f MiB a page): 2,000 pages not run." %
                (prints[200], (prints[200] - prints[15]) / 185))
        # The same two pages once and repeated: the peak must not move.
        many = counts[-1]
        r = Run([pelk4, "render", "-", "-o", os.devnull, "--emulation", "0"],
                stdin_feed=repeated_job(spool, many, kinds=2))
        same = r.peak_kib / 1024.0 <= rend[2][0] + 0.5
        say()
        say("%s pages (the job's first two pages repeated) rendered in %.1f s (%.1f ms a page, the feeding "
            "included) with %.1f MiB at peak; the same 2 pages alone: %.1f MiB: %s." %
            ("{:,}".format(many), r.wall, r.wall * 1000 / many, r.peak_kib / 1024.0, rend[2][0],
             "the same peak" if same else "**the peak grows**"))
        say()

        say("## Band codes (MB/s of band, measured by band_codes_bench)")
        say()
        say("| benchmark | MB/s | goal | |")
        say("|---|---|---|---|")
        for b in google_bench(os.path.join(build, "bin", "band_codes_bench"), a.quick):
            if "bytes_per_second" not in b:
                continue
            name, mbs = b["name"], b["bytes_per_second"] / 1e6
            g = code_goal(name)
            say("| %s | %.0f | %s | %s |" % (name, mbs, ">= %d" % g if g else "", met(mbs >= g) if g else ""))
        say()

        others = sorted(p for p in glob.glob(os.path.join(build, "bin", "*_bench"))
                        if os.path.basename(p) not in KNOWN_BENCHES)
        for prog in others:
            say("## %s (measured)" % os.path.basename(prog))
            say()
            say("| benchmark | ms | counters |")
            say("|---|---|---|")
            for b in google_bench(prog, a.quick):
                counters = {k: v for k, v in b.items() if k not in (
                    "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
                    "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit")}
                say("| %s | %.3f | %s |" % (b["name"], ms(b), ", ".join(
                    "%s %s" % (k, "{:,.4g}".format(v) if isinstance(v, float) else v) for k, v in counters.items())))
            say()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if a.out:
        with open(a.out, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
