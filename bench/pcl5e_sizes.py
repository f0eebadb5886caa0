#!/usr/bin/env python3
"""PCL5e bytes per corpus page: pelk4 in the designed stream and in the
compact row choice, beside Ghostscript's ljet4 rendering the same bitmap.

    bench/pcl5e_sizes.py [BUILD_DIR] [CORPUS_DIR]

Each 600-dpi page (pages/*.pbm.gz) is printed with `pelk4 print --emulation 3`
(designed, then `--pcl-rows compact`), and handed to Ghostscript as a
PostScript page holding the same bitmap at 600 dpi
(`gs -q -dNOPAUSE -dBATCH -sDEVICE=ljet4 -r600`). Prints a Markdown table;
without gs the ljet4 column is left empty.
"""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
corpus = sys.argv[2] if len(sys.argv) > 2 else os.environ.get("PELK4_CORPUS_DIR", os.path.join(root, "..", "shared", "corpus"))
if not os.path.isdir(os.path.join(corpus, "pages")):
    corpus = os.path.join(root, "..", "..", "shared", "corpus")
pelk4 = os.path.join(build, "bin", "pelk4")
gs = shutil.which("gs")


def read_pbm(path):
    data = gzip.open(path).read()
    fields, pos = [], 2
    while len(fields) < 2:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(int(data[start:pos]))
    return fields[0], fields[1], data[pos + 1:]


def ljet4_bytes(pbm, tmp):
    w, h, bits = read_pbm(pbm)
    ps = os.path.join(tmp, "page.ps")
    with open(ps, "wb") as f:
        pw, ph = w * 72 / 600, h * 72 / 600
        f.write(b"%%!PS\n<< /PageSize [%f %f] >> setpagedevice\n" % (pw, ph))
        f.write(b"%f %f scale\n" % (pw, ph))
        f.write(b"<< /ImageType 1 /Width %d /Height %d /BitsPerComponent 1 /Decode [1 0]\n" % (w, h))
        f.write(b"/ImageMatrix [%d 0 0 -%d 0 %d] /DataSource currentfile >>\n" % (w, h, h))
        f.write(b"/DeviceGray setcolorspace image\n")
        f.write(bits)
        f.write(b"\nshowpage\n")
    out = os.path.join(tmp, "page.ljet4")
    subprocess.run([gs, "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ljet4", "-r600", "-sOutputFile=" + out, ps],
                   check=True)
    return os.path.getsize(out)


def pelk4_bytes(pbm, tmp, extra):
    out = os.path.join(tmp, "page.prn")
    subprocess.run([pelk4, "print", pbm, "-o", out, "--emulation", "3"] + extra, check=True)
    return os.path.getsize(out)


def main():
    pages = sorted(p for p in os.listdir(os.path.join(corpus, "pages"))
                   if p.endswith(".pbm.gz") and "dpi" not in p)
    totals = [0, 0, 0]
    print("| page | designed | compact | ljet4 | compact / ljet4 |")
    print("|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as tmp:
        for name in pages:
            pbm = os.path.join(corpus, "pages", name)
            row = [pelk4_bytes(pbm, tmp, []), pelk4_bytes(pbm, tmp, ["--pcl-rows", "compact"]),
                   ljet4_bytes(pbm, tmp) if gs else 0]
            totals = [t + v for t, v in zip(totals, row)]
            ratio = "%.2f" % (row[1] / row[2]) if row[2] else ""
            print("| %s | %s | %s | %s | %s |" % (name[:-7], format(row[0], ","), format(row[1], ","),
                                                  format(row[2], ",") if row[2] else "", ratio))
    ratio = "%.2f" % (totals[1] / totals[2]) if totals[2] else ""
    print("| **total** | %s | %s | %s | %s |" % (format(totals[0], ","), format(totals[1], ","),
                                                 format(totals[2], ",") if totals[2] else "", ratio))


main()
