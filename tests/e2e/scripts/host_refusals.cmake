# The host's refusals, one table: jobs that are out of order or cut short,
# inputs that would take memory without bound or never end, directories
# given as inputs. Each case is a shell command run in the work folder
# ($P is pelk4, TMPDIR a private folder), the exit status it must give and
# the one line it must print. No case may leave a temporary file behind.
# Memory bounds are checked with an address-space limit (prlimit --as),
# which the sanitizer build cannot run under.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(MAKE_DIRECTORY ${WORK}/tmp ${WORK}/run ${WORK}/dir)

set(page "startpage\npinfo start-page\nDL_SetRopBrush 0xF0 0x81000000\nDL_SetY 300\nDL_SetX 400\nDL_FillRect 60 3600\nendpage\n")
set(start "pinfo start-doc\n")
# Reverse order keeps the pages in the page store until the document ends.
file(WRITE ${WORK}/good.pjs "job 1\nset ulReverseOrder 1\n${start}${page}${page}enddoc\nclose\n")
file(WRITE ${WORK}/open.pjs "job 1\nset ulReverseOrder 1\n${start}${page}job 2\n${start}${page}enddoc\nclose\n")
file(WRITE ${WORK}/unclosed.pjs "job 1\n${start}${page}enddoc\njob 2\n${start}${page}enddoc\nclose\n")
file(WRITE ${WORK}/inpage.pjs "job 1\nset ulReverseOrder 1\n${start}${page}startpage\npinfo start-page\nDL_Span\n")
file(WRITE ${WORK}/indoc.pjs "job 1\nset ulReverseOrder 1\n${start}${page}")
file(WRITE ${WORK}/repeat.pjs "job 1\n${start}repeat 4294967295 bytes\n")
# Five statements of 65.5 MB each: the job passes 256 MiB at the fifth.
string(REPEAT "00" 65535 chunk)
string(REPEAT "repeat 1000 bytes ${chunk}\n" 5 huge)
file(WRITE ${WORK}/huge.pjs "job 1\n${start}${huge}")
foreach(script good open unclosed inpage indoc)
  expect_run(0 compose ${script}.pjs -o ${script}.job)
endforeach()

# Input makers (the table cannot hold semicolons). big.sh: a printer stream
# of N TZPL pages of the largest custom paper at 1200 dpi, 20 bytes and
# 256 MiB as an image each (37 of them, 767 bytes, took 9.5 GB when every
# page was kept). zeros.sh: HEAD (printf text) and 300 MB of zeros, gzip'd:
# HEAD a gzip member of its own, the zeros a second one made once for all
# the cases (a gzip reader reads the members on as one stream).
file(WRITE ${WORK}/big.sh "printf '@PJL ENTER LANGUAGE = TZPL\\n'\ni=0\nwhile [ $i -lt $1 ]\ndo printf '\\000\\014\\000\\001\\025\\377\\377\\377\\377\\000\\000\\000\\000\\000\\000\\000\\000\\001\\000\\001'\ni=$((i+1))\ndone\n")
file(WRITE ${WORK}/zeros.sh "[ -f zeros.gz ] || head -c 300000000 /dev/zero | gzip -1 > zeros.gz\nprintf \"$1\" | gzip -1\ncat zeros.gz\n")
file(WRITE ${WORK}/small.pgm "P2\n1 1\n255\n0\n")
# PNG headers of 33 bytes (signature and IHDR; no image data follows).
set(png_head "\\211PNG\\r\\n\\032\\n\\000\\000\\000\\015IHDR")
set(no_hang "timeout 30")

# name|command|status|message
set(cases
  # Jobs out of order, jobs cut short.
  "second job while one is open|$P render open.job -o o.prn|1|^pelk4 render: open.job: the start-document record at byte [0-9]+ comes while job 1 is open: that job is aborted, its document not ended\n$"
  "second job before the first is closed|$P render unclosed.job -o o.prn|1|^pelk4 render: unclosed.job: the start-document record at byte [0-9]+ comes while job 1 is open: that job is closed first\n$"
  "second job while one is open, frame buffer|$P render open.job -o o.prn --edition framebuffer|1|^pelk4 render: open.job: the start-document block at byte [0-9]+ comes while the document of job 1 is open: that job is aborted\n$"
  "file ends inside a page|$P render inpage.job -o o.prn|1|^pelk4 render: inpage.job: the spool file ends inside a page of job 1: the job is aborted\n$"
  "file ends inside a document|$P render indoc.job -o o.prn|1|^pelk4 render: indoc.job: the spool file ends inside the document of job 1: the job is aborted\n$"
  "file ends inside a page, frame buffer|$P render inpage.job -o o.prn --edition framebuffer|1|^pelk4 render: inpage.job: the spool file ends inside a page of job 1: the job is aborted\n$"
  "file ends inside a document, frame buffer|$P render indoc.job -o o.prn --edition framebuffer|1|^pelk4 render: indoc.job: the spool file ends inside the document of job 1: the job is aborted\n$"
  "file ends inside a page, from standard input|$P render - -o o.prn < inpage.job|1|^pelk4 render: -: the spool file ends inside a page of job 1: the job is aborted\n$"
  # Memory bounded by what a page holds, whatever the input.
  "large pages decoded one at a time|sh big.sh 3 > big.prn && prlimit --as=629145600 $P decode big.prn|0|^pelk4 decode: big.prn: 3 pages\n$"
  "no memory for a page: one line, exit 2|sh big.sh 1 > big.prn && prlimit --as=209715200 $P decode big.prn|2|^pelk4 decode: out of memory\n$"
  "PGM header of 32767 x 32767 alone|printf 'P5\\n32767 32767\\n255\\nxy' > h.pgm && prlimit --as=629145600 $P print h.pgm -o o.prn|2|^pelk4 print: h.pgm: the PGM data ends early\n$"
  "PBM header of 32767 x 32767 alone|printf 'P4\\n32767 32767\\nxy' > h.pbm && prlimit --as=629145600 $P print h.pbm -o o.prn|2|^pelk4 print: h.pbm: the PBM data ends early\n$"
  "plain PBM header alone|printf 'P1\\n32767 32767\\n0 1' > h.pbm && prlimit --as=629145600 $P print h.pbm -o o.prn|2|^pelk4 print: h.pbm: the PBM data ends early\n$"
  "PNG header of 32767 x 32767 alone|printf '${png_head}\\000\\000\\177\\377\\000\\000\\177\\377\\010\\000\\000\\000\\000\\000\\000\\000\\000' > h.png && prlimit --as=629145600 $P print h.png -o o.prn|2|^pelk4 print: h.png: the PNG data ends early \\(0 bytes of image data for 32767 x 32767 pixels\\)\n$"
  "PGM wider than 32767|printf 'P5\\n32768 1\\n255\\n' > w.pgm && $P print w.pgm -o o.prn|2|^pelk4 print: w.pgm: a page of 32768 x 1 pixels \\(at most 32767 a side\\)\n$"
  "PNG taller than 32767|printf '${png_head}\\000\\000\\000\\001\\000\\001\\000\\000\\010\\000\\000\\000\\000\\000\\000\\000\\000' > t.png && $P print t.png -o o.prn|2|^pelk4 print: t.png: a PNG of 1 x 65536 pixels \\(at most 32767 a side\\)\n$"
  "gzip'd PGM inflated no further than its page|sh zeros.sh 'P5\\n64 64\\n255\\n' > z.pgm && prlimit --as=629145600 $P print z.pgm -o o.prn|0|^$"
  "gzip'd PNG larger than its page|sh zeros.sh '${png_head}\\000\\000\\000\\100\\000\\000\\000\\100\\010\\000\\000\\000\\000\\000\\000\\000\\000' > z.png && prlimit --as=629145600 $P print z.png -o o.prn|2|^pelk4 print: z.png: the PNG file is larger than a PNG of its size can be\n$"
  # No hang on any input.
  "settings from a FIFO|mkfifo fifo.ini && ${no_hang} $P render good.job -o o.prn --settings fifo.ini|2|^pelk4 render: the settings file fifo.ini is not a regular file\n$"
  "settings from /dev/zero|${no_hang} $P render good.job -o o.prn --settings /dev/zero|2|^pelk4 render: the settings file /dev/zero is not a regular file\n$"
  "settings from /dev/urandom|${no_hang} $P print small.pgm -o o.prn --settings /dev/urandom|2|^pelk4 print: the settings file /dev/urandom is not a regular file\n$"
  "settings from a directory|$P render good.job -o o.prn --settings dir|2|^pelk4 render: the settings file dir is not a regular file\n$"
  "repeat without end|${no_hang} $P compose repeat.pjs -o r.job|2|^pelk4 compose: repeat.pjs: line 3: repeat 4294967295: at most 1000000 times\n$"
  "job script past 256 MiB|${no_hang} $P compose huge.pjs -o r.job|2|^pelk4 compose: huge.pjs: line 7: the job grows past 256 MiB \\(the most a script may make\\)\n$"
  "job script that never ends|${no_hang} $P compose /dev/zero -o r.job|2|^pelk4 compose: /dev/zero holds more than 67108864 bytes\n$"
  "codec input that never ends|${no_hang} $P codec encode rowrle /dev/zero o.bin --rows 2 --row-bytes 2|2|^pelk4 codec: /dev/zero holds more than 4 bytes\n$"
  # A directory as any input.
  "decode a directory|$P decode dir|2|^pelk4 decode: dir is a directory\n$"
  "decode a directory as standard input|$P decode - < dir|2|^pelk4 decode: standard input is a directory\n$"
  "codec decode a directory|$P codec decode rowrle dir o.bin --rows 1 --row-bytes 1|2|^pelk4 codec: dir is a directory\n$"
  "codec encode a directory|$P codec encode fbb dir o.bin --rows 1 --row-bytes 1|2|^pelk4 codec: dir is a directory\n$"
  "render a directory|$P render dir -o o.prn|2|^pelk4 render: dir is a directory\n$"
  "print a directory|$P print dir -o o.prn|2|^pelk4 print: dir is a directory\n$"
  "compose a directory|$P compose dir -o o.job|2|^pelk4 compose: dir is a directory\n$"
  "output to a directory|$P render good.job -o dir|2|^pelk4 render: cannot create dir \\(it is a directory\\)\n$"
)

foreach(c ${cases})
  split_case("${c}")
  if(SANITIZE AND CASE_COMMAND MATCHES "prlimit")
    continue()
  endif()
  # The status-monitor sockets go to their own folder, so that the private
  # temporary folder holds only what a job leaves behind.
  run_case("${CASE_NAME}" "export TMPDIR='${WORK}/tmp' PELK4_RUNTIME_DIR='${WORK}/run' && ${CASE_COMMAND}"
           ${CASE_STATUS} "${CASE_SAYS}")
  expect_nothing_left("${CASE_NAME}" ${WORK}/tmp/* ${WORK}/.*.*)
endforeach()

# The whole job still prints, and prints the same after the refusals.
expect_run(0 render good.job -o good.prn)
expect_run(0 decode good.prn)
expect_match("${LAST_ERR}" ": 2 pages\n$" "the good job")
