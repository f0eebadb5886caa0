#!/usr/bin/env python3
"""Bytes each band code sends for the corpus pages, beside the raw size and
the peer figures of the corpus (JBIG, CCITT G4, PackBits).

    bench/band_sizes.py [build/bin/band_codes_bench] [corpus/PEERS.md]

Our figures are the band records (11-byte header and data) of the bands that
hold ink, 128 rows of the TZPL row width each; "raw" is every band of the
page uncompressed. Peer figures are whole output files of other programs.
"""
import csv
import io
import os
import subprocess
import sys

from peers import peer_rows

here = os.path.dirname(os.path.abspath(__file__))
bench = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "bin", "band_codes_bench")
peers_md = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "..", "shared", "corpus", "PEERS.md")
peer_columns = [("jbig", "jbig B"), ("g4", "g4 B"), ("packbits", "packbits B")]


def read_peers(path):
    """page -> {column name: bytes} from the markdown table of PEERS.md."""
    return {page: {k: int(row[v].replace(",", "")) for k, v in peer_columns if row.get(v)}
            for page, row in peer_rows(path).items()}


def main():
    out = subprocess.run([bench, "--sizes"], check=True, capture_output=True, text=True).stdout
    rows = list(csv.DictReader(io.StringIO(out)))
    codes = [c for c in rows[0].keys() if c not in ("page", "bands", "raw")]
    peers = read_peers(peers_md)
    head = ["page", "bands", "raw"] + codes + [k for k, _ in peer_columns]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for r in rows:
        p = peers.get(r["page"], {})
        cells = [r["page"], r["bands"], r["raw"]] + [r[c] for c in codes] + [str(p.get(k, "")) for k, _ in peer_columns]
        print("| " + " | ".join(f"{int(c):,}" if c.isdigit() else c for c in cells) + " |")
    # Totals over the pages that have every peer figure.
    both = [r for r in rows if all(k in peers.get(r["page"], {}) for k, _ in peer_columns)]
    sums = [sum(int(r[k]) for r in both) for k in ["bands", "raw"] + codes]
    sums += [sum(peers[r["page"]][k] for r in both) for k, _ in peer_columns]
    print("| **total (%d with peers)** | " % len(both) + " | ".join(f"**{s:,}**" for s in sums) + " |")


if __name__ == "__main__":
    main()
