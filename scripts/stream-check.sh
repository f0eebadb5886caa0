#!/usr/bin/env bash
# Proves that the printer streams stay byte-identical: prints the corpus pages
# and the job scripts of tests/streams/ in every emulation code, both
# editions and the job features, and compares the SHA-256 of every stream
# (and the host's exit status) with tests/streams/streams.sha256.
#
#   scripts/stream-check.sh [--record] [BUILD_DIR]
#
# BUILD_DIR defaults to build/. --record rewrites the checksum file (after a
# change that is meant to alter a stream; say so in the commit). Without the
# corpus (PELK4_CORPUS_DIR, else ../shared/corpus beside the checkout) only the
# job scripts are checked. PELK4_STREAM_JOBS sets how many cases run at once
# (default: one a processor; CTest gives the test four).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

record=0
if [ "${1:-}" = "--record" ]; then
  record=1
  shift
fi
build=$(cd "${1:-build}" && pwd)
pelk4=$build/bin/pelk4
sums=$root/tests/streams/streams.sha256
[ -x "$pelk4" ] || { echo "stream-check: no $pelk4 (build first)" >&2; exit 2; }

corpus=${PELK4_CORPUS_DIR:-}
if [ -z "$corpus" ]; then
  for c in "$root/../shared/corpus" "$root/../../shared/corpus"; do
    [ -d "$c/pages" ] && { corpus=$c; break; }
  done
fi
pages=${corpus:+$corpus/pages}

work=$(mktemp -d "${TMPDIR:-/tmp}/stream-check.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A grey page (PGM ramp with a black frame) for the image path of pelk4 print.
python3 - "$work/ramp.pgm" <<'EOF'
import sys
w, h = 1200, 900
# Pixel (x, y) inside the frame: (x * 255 // w + y * 64 // h) % 256, a row
# made at once from the row of x * 255 // w shifted by y * 64 // h.
base = bytes(x * 255 // w for x in range(w))
rows = bytearray()
for y in range(h):
    if y < 8 or y >= h - 8:
        rows += bytes(w)
        continue
    c = y * 64 // h
    row = bytearray(base.translate(bytes((i + c) % 256 for i in range(256))))
    row[:8] = bytes(8)
    row[w - 8:] = bytes(8)
    rows += row
open(sys.argv[1], "wb").write(b"P5\n%d %d\n255\n" % (w, h) + bytes(rows))
EOF
# A small 1-bit page (boxes and stripes) for the poster cases: a poster draws
# its page enlarged, which is slow on a whole corpus page.
python3 - "$work/small.pbm" <<'EOF'
import sys
w, h = 1600, 1200
rb = (w + 7) // 8
# Black where (x // 40 + y // 30) % 3 == 0, y % 97 < 3, x < 6 or x >= w - 6:
# a row is all black or one of three, by (y // 30) % 3.
def row(black):
    r = bytearray(rb)
    for x in range(w):
        if black(x):
            r[x // 8] |= 0x80 >> (x % 8)
    return bytes(r)
edge = lambda x: x < 6 or x >= w - 6
kinds = [row(lambda x, k=k: (x // 40 + k) % 3 == 0 or edge(x)) for k in range(3)]
full = row(lambda x: True)
rows = b"".join(full if y % 97 < 3 else kinds[(y // 30) % 3] for y in range(h))
open(sys.argv[1], "wb").write(b"P4\n%d %d\n" % (w, h) + rows)
EOF

# The cases: NAME, then the pelk4 arguments (one line each, tab-separated).
cases=$work/cases
{
  for script in tests/streams/*.pjs examples/*.pjs; do
    name=$(basename "$script" .pjs)
    "$pelk4" compose "$script" -o "$work/$name.job" >/dev/null
    for ed in spooler framebuffer; do
      for em in 0 1 2 3 4 5; do
        printf 'render-%s-%s-e%s\trender\t%s\t--edition\t%s\t--emulation\t%s\n' \
          "$name" "$ed" "$em" "$work/$name.job" "$ed" "$em"
      done
    done
  done
  for em in 0 1 2 3 4 5; do
    printf 'print-ramp-e%s\tprint\t%s\t--emulation\t%s\n' "$em" "$work/ramp.pgm" "$em"
    printf 'print-ramp-300-e%s\tprint\t%s\t--emulation\t%s\t--resolution\t300\n' "$em" "$work/ramp.pgm" "$em"
    for p in 2 3; do
      printf 'poster%s-small-e%s\tprint\t%s\t--emulation\t%s\t--poster\t%s\t--poster-overlap\t40\n' \
        "$p" "$em" "$work/small.pbm" "$em" "$p"
    done
  done
  if [ -n "$pages" ] && [ -d "$pages" ]; then
    for page in "$pages"/*.pbm.gz; do
      name=$(basename "$page" .pbm.gz)
      res=600
      case $name in
        *_300dpi) res=300 ;;
        *_1200dpi) res=1200 ;;
      esac
      for ed in spooler framebuffer; do
        for em in 0 1 2 3 4 5; do
          printf 'print-%s-%s-e%s\tprint\t%s\t--resolution\t%s\t--edition\t%s\t--emulation\t%s\n' \
            "$name" "$ed" "$em" "$page" "$res" "$ed" "$em"
        done
      done
    done
    # The job features, on three letter pages.
    three="$pages/text_bash_p27_L.pbm.gz	$pages/table_annots_p1_L.pbm.gz	$pages/lineart_golfer_L.pbm.gz"
    one="$pages/text_bash_p27_L.pbm.gz"
    while IFS='|' read -r fname fpages fopts; do
      for em in 0 1 2 3 4 5; do
        printf 'feature-%s-e%s\tprint\t%s\t--emulation\t%s' "$fname" "$em" "$fpages" "$em"
        for o in $fopts; do printf '\t%s' "$o"; done
        printf '\n'
      done
    done <<EOF
nup2|$three|--nup 2
nup4-border|$three|--nup 4 --border
rotate180|$one|--rotate180
booklet|$three|--booklet
reverse|$three|--reverse 1
odd|$three|--reverse 2
copies-duplex|$three|--copies 2 --duplex 1
landscape|$one|--orientation landscape
tonersave|$one|--set ulTonerSave=1 --set ulDensity=3
halftone|$one|--set ulRetMode=2
EOF
  fi
} >"$cases"

# Runs one case: NAME<TAB>ARGS...; prints "SHA256 EXIT NAME".
run_case() {
  local line=$1 name out status sum
  IFS=$'\t' read -r -a f <<<"$line"
  name=${f[0]}
  out=$work/$name.prn
  status=0
  "$pelk4" "${f[1]}" "${f[@]:2}" -o "$out" >/dev/null 2>&1 || status=$?
  if [ -f "$out" ]; then
    sum=$(sha256sum "$out" | cut -d' ' -f1)
    rm -f "$out"
  else
    sum=none
  fi
  printf '%s %s %s\n' "$sum" "$status" "$name"
}
export -f run_case
export pelk4 work

actual=$work/actual
tr '\n' '\0' <"$cases" | xargs -0 -P "${PELK4_STREAM_JOBS:-$(nproc)}" -I{} bash -c 'run_case "$1"' _ {} |
  sort -k3 >"$actual"

if [ "$record" = 1 ]; then
  cp "$actual" "$sums"
  echo "stream-check: recorded $(wc -l <"$actual") streams in tests/streams/streams.sha256"
  exit 0
fi

# Compare only the cases that ran (without the corpus, the job scripts).
expected=$work/expected
join -1 3 -2 3 -o 1.1,1.2,1.3 <(sort -k3 "$sums") <(cut -d' ' -f3 "$actual" | sed 's/^/x x /') \
  >"$expected" || true
missing=$(join -v 2 -1 3 -2 3 <(sort -k3 "$sums") "$actual" | wc -l)
if ! diff -u "$expected" "$actual" >"$work/diff"; then
  echo "stream-check: printer streams differ from tests/streams/streams.sha256:" >&2
  grep '^[-+][0-9a-fn]' "$work/diff" >&2 || true
  exit 1
fi
if [ "$missing" -ne 0 ]; then
  echo "stream-check: $missing cases have no recorded checksum (run with --record)" >&2
  exit 1
fi
echo "stream-check: $(wc -l <"$actual") printer streams identical"
