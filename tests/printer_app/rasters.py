"""Apple raster (URF) for the tests, made from a PWG raster file (8-bit
grey, as ghostscript's pwgraster device writes it): both formats code the
page lines the same way (a line-repeat byte, then runs of one pixel and
literal pixels), so each page's coded lines are carried over unchanged
behind a URF page header."""

import struct

SYNC = b"RaS2"
HEADER = 1796


def pwg_pages(data):
    """Yields (header fields, coded page bytes) of every page."""
    assert data[:4] == SYNC, "not a PWG raster file"
    at = 4
    while at < len(data):
        h = data[at:at + HEADER]
        u = lambda o: struct.unpack(">I", h[o:o + 4])[0]
        fields = dict(xdpi=u(276), width=u(372), height=u(376), bpp=u(388), cspace=u(400), duplex=u(272),
                      tumble=u(368))
        assert fields["bpp"] == 8 and fields["cspace"] == 18, "only sgray_8 pages are converted"
        at += HEADER
        start = at
        width, rows = fields["width"], fields["height"]
        y = 0
        while y < rows:
            y += data[at] + 1
            at += 1
            x = 0
            while x < width:
                c = data[at]
                at += 1
                if c < 128:  # a run: one pixel repeated c + 1 times
                    x += c + 1
                    at += 1
                else:        # 257 - c literal pixels
                    n = 257 - c
                    x += n
                    at += n
        yield fields, data[start:at]


def pwg_to_urf(pwg_path, urf_path):
    with open(pwg_path, "rb") as fh:
        data = fh.read()
    pages = list(pwg_pages(data))
    with open(urf_path, "wb") as fh:
        fh.write(b"UNIRAST\0" + struct.pack(">I", len(pages)))
        for f, coded in pages:
            duplex = 1 if not f["duplex"] else (3 if f["tumble"] else 2)
            # bits per pixel, colour space 0 (sGray), duplex, quality (4 normal)
            fh.write(struct.pack(">BBBBII", 8, 0, duplex, 4, 0, 0))
            fh.write(struct.pack(">IIIII", f["width"], f["height"], f["xdpi"], 0, 0))
            fh.write(coded)
    return len(pages)
