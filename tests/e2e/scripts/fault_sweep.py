#!/usr/bin/env python3
"""Fails each platform call of real jobs in turn and checks what the host does.

Every case is a whole `pelk4 print` or `pelk4 render` run. A clean run first
counts the calls of each failing kind (PELK4_FAIL_COUNTS) and keeps the
stream; then, for every k (every call of a small job, an even spread of calls
of a large one), a run with PELK4_FAIL=KIND:k must end in one of two ways:

  - exit 0 and a stream byte-equal to the clean run's, or
  - exit 1 or 2 with a line on standard error saying what failed,

and never with a signal, a sanitizer report, or a file left in its private
temporary folder.

  fault_sweep.py --pelk4 BIN --source DIR --work DIR [--corpus DIR]
                 [--shard I --shards N] [--spread K] [--jobs J]
                 [--prepare | --plan DIR]

The cases are the same in every shard; shard I takes every N-th run of the
whole list, so the shards together make every run once. --prepare makes the
cases and their clean runs in --work and writes the list of runs there
(plan.json); shards given --plan take them from that folder instead of
making them again. Without either, one process does both.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys

KINDS = ["global", "reserve", "commit", "write", "startpage", "endpage", "create", "filewrite"]
SANITIZER = re.compile(r"(AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:)")


def write_pbm(path, w, h, seed):
    rb = (w + 7) // 8
    rows = bytearray(rb * h)
    for y in range(h):
        for x in range(w):
            if (x // (20 + seed) + y // 15) % 3 == 0 or y % (37 + seed) < 2 or x < 4:
                rows[y * rb + x // 8] |= 0x80 >> (x % 8)
    with open(path, "wb") as f:
        f.write(b"P4\n%d %d\n" % (w, h) + bytes(rows))


def overlay_script(letter, mode, name):
    text = open(letter).read()
    extra = 'set ulOverlayMode %d\nset wszOverlayName "%s"\n' % (mode, name)
    return text.replace("pinfo start-doc", extra + "pinfo start-doc", 1)


def make_cases(a, work):
    """(name, argv after pelk4, files the case needs first)."""
    pages = []
    for i, (w, h) in enumerate([(640, 480), (480, 640), (600, 500)]):
        p = os.path.join(work, "page%d.pbm" % (i + 1))
        write_pbm(p, w, h, i)
        pages.append(p)
    one = pages[:1]
    cases = []
    for ed in ("spooler", "framebuffer"):
        for em in ("0", "1", "3", "4", "5"):
            cases.append(("plain-%s-e%s" % (ed, em), ["print"] + one + ["--edition", ed, "--emulation", em]))
        for feature, opts in [("nup2", ["--nup", "2"]), ("nup4", ["--nup", "4", "--border"]),
                              ("reverse", ["--reverse", "1"]), ("booklet", ["--booklet"]),
                              ("poster", ["--poster", "2"]), ("reverse-nup", ["--reverse", "1", "--nup", "2"])]:
            docs = one if feature == "poster" else pages
            cases.append(("%s-%s" % (feature, ed), ["print"] + docs + ["--edition", ed, "--emulation", "1"] + opts))
    letter = os.path.join(a.source, "examples", "letter.pjs")
    for name, script in [("letter", open(letter).read()), ("overlay-make", overlay_script(letter, 1, "form")),
                         ("overlay-use", overlay_script(letter, 2, "form"))]:
        path = os.path.join(work, name + ".pjs")
        with open(path, "w") as f:
            f.write(script)
        job = os.path.join(work, name + ".job")
        subprocess.run([a.pelk4, "compose", path, "-o", job], check=True, stdout=subprocess.DEVNULL)
        for ed in ("spooler", "framebuffer"):
            cases.append(("%s-%s" % (name, ed), ["render", job, "--edition", ed, "--emulation", "1"]))
    if a.corpus:
        page = os.path.join(a.corpus, "pages", "text_bash_p27_L.pbm.gz")
        if os.path.exists(page):
            for ed in ("spooler", "framebuffer"):
                cases.append(("corpus-text-%s" % ed, ["print", page, "--edition", ed, "--emulation", "1"]))
                cases.append(("corpus-text-%s-e4" % ed, ["print", page, "--edition", ed, "--emulation", "4"]))
    return cases


def run(a, argv, out, tmp, env_extra, state, work):
    """Runs pelk4 in `state` (its working folder, with the system folder in
    it): a job's overlay lives there whatever folder it is named in. The
    status-monitor sockets go to `work`/runtime."""
    env = dict(os.environ)
    env.update(env_extra)
    env["TMPDIR"] = tmp
    env["PELK4_SYSTEM_DIR"] = os.path.join(state, "system")
    env["PELK4_DIALOG"] = "ok"
    env["PELK4_RUNTIME_DIR"] = os.path.join(work, "runtime")
    cmd = [a.pelk4] + argv + ["-o", out, "--quiet"] if argv[0] == "print" else [a.pelk4] + argv + ["-o", out]
    p = subprocess.run(cmd, env=env, cwd=state, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
    return p.returncode, p.stderr.decode("utf-8", "replace")


def spread(count, k):
    if count <= k:
        return list(range(1, count + 1))
    step = (count - 1) / (k - 1)
    return sorted({1 + round(i * step) for i in range(k)})


def prepare(a, work):
    """Makes the cases in `work` and runs each once clean: the reference
    streams (clean/NAME.prn), the folders each case finds (clean/NAME.state),
    and the list of runs. Returns (cases, runs, problems)."""
    for d in ("state/system", "runtime", "clean"):
        os.makedirs(os.path.join(work, d))
    cases = make_cases(a, work)
    # The overlay is made before it is used.
    runs = []
    problems = []
    for name, argv in cases:
        tmp = os.path.join(work, "clean", name)
        os.makedirs(tmp)
        # The folders as this case finds them, for its runs.
        shutil.copytree(os.path.join(work, "state"), os.path.join(work, "clean", name + ".state"))
        out = os.path.join(work, "clean", name + ".prn")
        counts = os.path.join(work, "clean", name + ".counts")
        rc, err = run(a, argv, out, tmp, {"PELK4_FAIL_COUNTS": counts}, os.path.join(work, "state"), work)
        if rc != 0 or SANITIZER.search(err):
            problems.append("%s: the clean run failed (exit %d): %s" % (name, rc, err.strip()))
            continue
        calls = dict(line.split() for line in open(counts))
        for kind in KINDS:
            for k in spread(int(calls.get(kind, 0)), a.spread):
                runs.append((name, argv, kind, k))
    return cases, runs, problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pelk4", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--corpus", default="")
    ap.add_argument("--shard", type=int, default=0)
    ap.add_argument("--shards", type=int, default=1)
    ap.add_argument("--spread", type=int, default=300, help="runs per kind of a case with more calls")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--prepare", action="store_true", help="make the cases and clean runs only, in --work")
    ap.add_argument("--plan", default="", help="the folder --prepare made")
    a = ap.parse_args()

    shutil.rmtree(a.work, ignore_errors=True)
    if a.plan:
        with open(os.path.join(a.plan, "plan.json")) as f:
            plan = json.load(f)
        cases, runs, problems = plan["cases"], plan["runs"], []
        base = a.plan
        os.makedirs(os.path.join(a.work, "runtime"))
    else:
        cases, runs, problems = prepare(a, a.work)
        base = a.work
        if a.prepare:
            with open(os.path.join(a.work, "plan.json"), "w") as f:
                json.dump({"cases": cases, "runs": runs}, f)
            for p in problems:
                print("fault sweep: " + p, file=sys.stderr)
            print("fault sweep: %d cases, %d runs planned, %d problems" % (len(cases), len(runs), len(problems)))
            return 1 if problems else 0
    reference = {}
    for name, _ in cases:
        path = os.path.join(base, "clean", name + ".prn")
        if os.path.exists(path):
            with open(path, "rb") as f:
                reference[name] = f.read()
    mine = runs[a.shard::a.shards]

    def one(item):
        name, argv, kind, k = item
        tag = "%s %s:%d" % (name, kind, k)
        tmp = os.path.join(a.work, "run-%s-%s-%d" % (name, kind, k))
        os.makedirs(tmp)
        # Each run starts from the folders the clean runs left (the overlay
        # made), so a failed run cannot change what the next one reads.
        system = tmp + ".state"
        shutil.copytree(os.path.join(base, "clean", name + ".state"), system)
        out = tmp + ".prn"
        try:
            rc, err = run(a, argv, out, tmp, {"PELK4_FAIL": "%s:%d" % (kind, k)}, system, a.work)
        except subprocess.TimeoutExpired:
            return tag + ": did not end"
        found = []
        if rc < 0:
            found.append("signal %d" % -rc)
        if SANITIZER.search(err):
            found.append("sanitizer report: " + err.strip()[:400])
        stream = open(out, "rb").read() if os.path.exists(out) else None
        if os.path.exists(out):
            os.remove(out)
        left = os.listdir(tmp)
        if left:
            found.append("left in the temporary folder: " + ", ".join(left))
        if rc == 0 and stream != reference[name]:
            found.append("exit 0 with a stream that differs from the clean run (%s bytes, clean %d)"
                         % ("no" if stream is None else len(stream), len(reference[name])))
        if rc in (1, 2) and not err.strip():
            found.append("exit %d without a message" % rc)
        if rc > 2:
            found.append("exit %d" % rc)
        shutil.rmtree(tmp, ignore_errors=True)
        shutil.rmtree(system, ignore_errors=True)
        return tag + ": " + "; ".join(found) if found else None

    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        for result in pool.map(one, mine):
            if result:
                problems.append(result)
    for p in problems:
        print("fault sweep: " + p, file=sys.stderr)
    print("fault sweep: shard %d of %d: %d cases, %d of %d runs, %d problems"
          % (a.shard + 1, a.shards, len(cases), len(mine), len(runs), len(problems)))
    if not problems:
        shutil.rmtree(a.work, ignore_errors=True)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
