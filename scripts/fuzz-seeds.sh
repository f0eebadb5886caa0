#!/usr/bin/env bash
# Writes the fuzz seeds that come from the renderer itself (run it again
# after a change of the job or stream formats; BUILD_DIR, default build, holds
# bin/pelk4):
#   fuzz/seeds/spooler_entry_fuzz: two-page jobs, one per emulation code and
#     one per job feature (spoolfile_fuzz reads the same folder, a link);
#   fuzz/seeds/stream_decode_fuzz: their printer streams;
#   fuzz/seeds/decode_*_fuzz, band_roundtrip_fuzz: a band of text of each of
#     the printer's band shapes (128 x 620, 128 x 1240, 256 x 308 bytes), cut
#     from the corpus pages and coded by every band code, behind the two shape
#     bytes of fuzz/fuzz_band.h.
# Every seed is kept small: pages hold a few rules, bands a few text rows.
set -euo pipefail
cd "$(dirname "$0")/.."
pelk4=${BUILD_DIR:-build}/bin/pelk4
corpus=${PELK4_CORPUS_DIR:-/work/shared/corpus}/pages
work=$(mktemp -d "${TMPDIR:-/tmp}/pelk4-seeds.XXXXXX")
trap 'rm -rf "$work"' EXIT
seeds=fuzz/seeds

# name and settings of each job (one "set FIELD VALUE" per word pair)
jobs=(
  "emu0 ulResolution 600" "emu1 ulResolution 600" "emu2 ulResolution 600"
  "emu3 ulResolution 600" "emu4 ulResolution 600" "emu5 ulResolution 600"
  "dpi300 ulResolution 300" "dpi1200 ulResolution 1200"
  "copies ulCopies 3" "duplex ulDuplexMode 1" "nup2 ulPagesPerSheet 2"
  "nup4-order ulPagesPerSheet 4 ulNupOrder 1" "booklet ulBooklet 1"
  "poster ulPoster 2" "reverse ulReverseOrder 1" "border ulPagesPerSheet 2 ulBorder 1"
  "rotate ulRotate180 1" "landscape ulOrientation 1" "a4 ulPaperSize 9"
  "custom ulPaperSize 15 ulCustomWidth 2000 ulCustomHeight 3000"
  "tonersave ulTonerSave 1" "source ulPaperSource 2 ulFirstPageSource 1"
  "watermark-record ulWatermarkMode 1" "overlay-record ulOverlayMode 1"
)
mkdir -p "$seeds/spooler_entry_fuzz" "$seeds/stream_decode_fuzz"
[ -L "$seeds/spoolfile_fuzz" ] || ln -s spooler_entry_fuzz "$seeds/spoolfile_fuzz"
for job in "${jobs[@]}"; do
  set -- $job
  name=$1
  shift
  {
    echo "job 1"
    while [ $# -gt 0 ]; do echo "set $1 $2"; shift 2; done
    [ "$name" = overlay-record ] && echo 'set wszOverlayName "form.ovl"'
    echo "pinfo start-doc"
    for page in 1 2; do
      echo "startpage"
      echo "pinfo start-page"
      echo "DL_SetRopBrush 0xF0 0x81000000"
      echo "DL_SetY $((100 * page))"
      echo "DL_SetX 100"
      echo "DL_FillRect 40 800"
      echo "endpage"
    done
    echo "enddoc"
    echo "close"
  } > "$work/$name.pjs"
  job=$seeds/spooler_entry_fuzz/$name.job
  "$pelk4" compose "$work/$name.pjs" -o "$job"
  emu=2  # the features on the banded raster path
  case $name in emu*) emu=${name#emu} ;; esac
  case $name in *-record) continue ;; esac  # records a file, prints nothing
  PELK4_SYSTEM_DIR="$work" "$pelk4" render "$job" \
    -o "$seeds/stream_decode_fuzz/job-$name" --emulation "$emu" 2>/dev/null
done

# Bands: rows from the middle of a text page, of the page's own width cut or
# padded to the band's row bytes.
band() {  # page rows rowBytes out
  python3 - "$@" <<'PY'
import gzip, sys
page, rows, row_bytes, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
data = gzip.open(page).read()
fields, at = [], 0
while len(fields) < 3:  # P4, width, height; comments run to the end of their line
    while data[at:at + 1].isspace(): at += 1
    if data[at:at + 1] == b"#":
        at = data.index(b"\n", at)
        continue
    end = at
    while not data[end:end + 1].isspace(): end += 1
    fields.append(data[at:end]); at = end
at += 1
width, height = int(fields[1]), int(fields[2])
stride = (width + 7) // 8
first = height // 3
band = bytearray()
for r in range(first, first + rows):
    row = data[at + r * stride: at + (r + 1) * stride][:row_bytes]
    band += row + bytes(row_bytes - len(row))
open(out, "wb").write(band)
PY
}
shapes=("0 128 620 text_bash_p27_L.pbm.gz" "1 128 1240 text_bash_p27_L_1200dpi.pbm.gz"
        "2 256 308 text_bash_p27_L_300dpi.pbm.gz")
for shape in "${shapes[@]}"; do
  set -- $shape
  k=$1 rows=$2 bytes=$3 page=$4
  raw="$work/band-$k.raw"
  band "$corpus/$page" "$rows" "$bytes" "$raw"
  # 0xF0 + k chooses the shape, 0x00 keeps the band whole.
  head="$work/head-$k"
  printf "\\x$(printf %02x $((0xF0 + k)))\\x00" > "$head"
  for code in rowrle:rowrle runmap:runmap dict:dict fbb:fbb lzw77:lzw77 drle:drle; do
    method=${code%%:*} target=decode_${code#*:}_fuzz
    mkdir -p "$seeds/$target"
    "$pelk4" codec encode "$method" --rows "$rows" --row-bytes "$bytes" "$raw" "$work/coded" 2>/dev/null || continue
    cat "$head" "$work/coded" > "$seeds/$target/band-${rows}x${bytes}"
  done
  mkdir -p "$seeds/band_roundtrip_fuzz"
  # The round trip repeats its input over the band: a slice of text rows will do.
  cat "$head" <(head -c $((bytes * 16)) "$raw") > "$seeds/band_roundtrip_fuzz/band-${rows}x${bytes}"
done
du -sh "$seeds"
