"""The peer figures of the corpus: the markdown table of PEERS.md."""
import os


def peer_rows(path):
    """page -> {column name: cell text} of every page row of PEERS.md
    ({} when the file is missing)."""
    rows = {}
    if not os.path.exists(path):
        return rows
    header = None
    for line in open(path, encoding="utf-8"):
        if not line.startswith("|"):
            continue
        cells = [c.strip().strip("*") for c in line.strip().strip("|").split("|")]
        if header is None:
            header = cells
        elif not set(cells[0]) <= set("-: "):
            rows[cells[0]] = dict(zip(header, cells))
    return rows
