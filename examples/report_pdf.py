#!/usr/bin/env python3
"""Writes examples/report.pdf: the bundled example document of `pelk4 print`.

A two-page Letter report made from nothing but this script: a title, running
text in the standard Helvetica font, a table, vector shapes, a grey ramp and
a photo-like shaded image, and a landscape second page with a chart.

    python3 examples/report_pdf.py [OUT]      (default: examples/report.pdf)
"""
import math
import os
import sys


def text(x, y, size, s, font="F1"):
    s = s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    return f"BT /{font} {size} Tf {x} {y} Td ({s}) Tj ET\n"


def page_one():
    c = text(72, 720, 24, "Quarterly print report", "F2")
    c += text(72, 700, 11, "Printed with pelk4 from a PDF made by examples/report_pdf.py.")
    body = [
        "This page shows what the page source does with a document: text and",
        "line art are drawn as black-and-white bitmaps at the printer's resolution,",
        "while the grey ramp and the shaded picture below become grey images that",
        "the renderer halftones with its own screens. Black text over the picture",
        "stays solid black.",
    ]
    for i, line in enumerate(body):
        c += text(72, 670 - 15 * i, 11, line)
    # A table.
    c += "0 g 1 w\n"
    rows = [("Region", "Pages", "Sheets"), ("North", "1,204", "602"), ("South", "988", "494"), ("West", "2,310", "1,155")]
    for r, row in enumerate(rows):
        y = 560 - 20 * r
        for k, cell in enumerate(row):
            c += text(80 + 130 * k, y + 6, 10, cell, "F2" if r == 0 else "F1")
        c += f"72 {y} m 462 {y} l S\n"
    c += "72 580 m 462 580 l S\n72 500 m 72 580 l S\n462 500 m 462 580 l S\n"
    # Vector shapes: a filled circle and a triangle outline.
    k = 0.5523
    cx, cy, r = 520, 540, 40
    c += (f"0 g {cx + r} {cy} m {cx + r} {cy + k * r} {cx + k * r} {cy + r} {cx} {cy + r} c "
          f"{cx - k * r} {cy + r} {cx - r} {cy + k * r} {cx - r} {cy} c "
          f"{cx - r} {cy - k * r} {cx - k * r} {cy - r} {cx} {cy - r} c "
          f"{cx + k * r} {cy - r} {cx + r} {cy - k * r} {cx + r} {cy} c f\n")
    c += "2 w 480 440 m 560 440 l 520 490 l h S\n"
    # A grey ramp of ten steps.
    for i in range(10):
        c += f"{i / 9:.3f} g {72 + 45 * i} 380 45 40 re f\n"
    c += "0 g 0.5 w 72 380 450 40 re S\n"
    c += text(72, 365, 9, "Grey ramp: black to white in ten steps")
    # The shaded picture with text over it.
    c += "q 300 0 0 200 72 120 cm /Im0 Do Q\n"
    c += "0 g " + text(90, 280, 20, "Text over a picture", "F2")
    c += text(90, 140, 10, "small type over the shaded image")
    return c


def page_two():
    c = text(72, 540, 22, "A landscape page: pages per second by printer language", "F2")
    bars = [("TZPL 0", 0.9), ("TZPL 1", 0.8), ("TZPL 2", 0.75), ("PCL5e", 0.6), ("PCL XL", 0.7), ("OLDGDI", 0.85)]
    for i, (name, v) in enumerate(bars):
        x = 100 + 100 * i
        c += f"{0.15 + 0.12 * i:.2f} g {x} 100 60 {380 * v:.1f} re f\n"
        c += "0 g " + text(x, 82, 11, name)
    c += "0 g 1.5 w 90 100 m 720 100 l S\n90 100 m 90 500 l S\n"
    return c


def photo(w, h):
    data = bytearray()
    for y in range(h):
        for x in range(w):
            v = 128 + 90 * math.sin(x / 23.0) * math.cos(y / 17.0) + 30 * math.sin((x + y) / 9.0)
            data.append(max(0, min(255, int(v))))
    return bytes(data)


def write_pdf(path):
    objects = []

    def obj(body):
        objects.append(body)
        return len(objects)

    def stream(dictionary, data):
        return obj(b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")

    catalog = obj(b"<< /Type /Catalog /Pages 2 0 R >>")
    obj(b"")  # the page tree, filled in below
    f1 = obj(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    f2 = obj(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
    img = stream(b"/Type /XObject /Subtype /Image /Width 300 /Height 200 /ColorSpace /DeviceGray /BitsPerComponent 8",
                 photo(300, 200))
    resources = b"/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> /XObject << /Im0 %d 0 R >> >>" % (f1, f2, img)
    kids = []
    for content, box in ((page_one(), b"[0 0 612 792]"), (page_two(), b"[0 0 792 612]")):
        s = stream(b"", content.encode("latin-1"))
        kids.append(obj(b"<< /Type /Page /Parent 2 0 R /MediaBox " + box + b" " + resources + b" /Contents %d 0 R >>" % s))
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) + b"] /Count %d >>" % len(kids)
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    write_pdf(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "report.pdf"))
