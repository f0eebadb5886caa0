# Outputs are whole or absent: every output of the host checks its writes
# and its close, a failed one leaves no file (and an older file of that name
# as it was), and renders writing one path at once each leave a whole file.
# Writes are made to fail on a full device (/dev/full) and past a file-size
# limit (prlimit --fsize, with SIGXFSZ ignored so that the write returns
# EFBIG).
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

set(page "startpage\npinfo start-page\nDL_SetRopBrush 0xF0 0x81000000\nDL_SetY 300\nDL_SetX 400\nDL_FillRect 60 3600\nendpage\n")
file(WRITE ${WORK}/two.pjs "job 1\npinfo start-doc\n${page}${page}enddoc\nclose\n")
file(WRITE ${WORK}/small.pgm "P2\n2 2\n255\n0 255\n255 0\n")
expect_run(0 compose two.pjs -o two.job)
expect_run(0 render two.job -o two.prn)
file(SHA256 ${WORK}/two.prn whole)
file(WRITE ${WORK}/band.bin "0123456789abcdef")

set(small "trap '' XFSZ && prlimit --fsize=100")
# name|command|status|message|file that must not change ("old") or be absent
set(cases
  "stream to a full device|$P render two.job -o /dev/full|1|^pelk4 render: cannot write /dev/full \\(No space left on device\\)\n$|"
  "stream to a full standard output|$P render two.job -o - > /dev/full|1|^pelk4 render: cannot write to standard output \\(No space left on device\\)\n$|"
  "trace to a full device|$P render two.job -o t.prn --trace /dev/full|1|^pelk4 render: cannot write /dev/full \\(No space left on device\\)\n$|"
  "stream cut by the file-size limit|${small} $P render two.job -o old.prn|1|^pelk4 render: cannot write old.prn \\(File too large\\)\n$|old.prn"
  "trace cut by the file-size limit|${small} $P render two.job -o /dev/null --trace old.trace|1|^pelk4 render: cannot write old.trace \\(File too large\\)\n$|old.trace"
  "printed stream to a full device|$P print small.pgm -o /dev/full|1|^pelk4 print: [^\n]*cannot write[^\n]*\n$|"
  "printed stream cut by the file-size limit|${small} $P print small.pgm -o old.prn|1|^pelk4 print: [^\n]*cannot write[^\n]*\n$|old.prn"
  "recorded job cut by the file-size limit|${small} $P print small.pgm -o /dev/null --job old.job|1|^pelk4 print: cannot write old.job \\(File too large\\)\n$|old.job"
  "composed job to a full standard output|$P compose two.pjs -o - > /dev/full|1|^pelk4 compose: cannot write to standard output \\(No space left on device\\)\n$|"
  "composed job cut by the file-size limit|${small} $P compose two.pjs -o old.job|1|^pelk4 compose: cannot write old.job \\(File too large\\)\n$|old.job"
  "listing to a full standard output|$P decode two.prn --dump > /dev/full|1|^pelk4 decode: cannot write to standard output \\(No space left on device\\)\n$|"
  "PBM page cut by the file-size limit|${small} $P decode two.prn --pbm page|1|^pelk4 decode: cannot write page-001.pbm \\(File too large\\)\n$|page-001.pbm"
  "PNG page cut by the file-size limit|${small} $P decode two.prn --png page|1|^pelk4 decode: cannot write page-001.png \\(File too large\\)\n$|page-001.png"
  "band code to a full device|$P codec encode rowrle band.bin /dev/full --rows 2 --row-bytes 8|1|^pelk4 codec: cannot write /dev/full \\(No space left on device\\)\n$|"
  "output in a folder that does not exist|$P render two.job -o no/such.prn|2|^pelk4 render: cannot create no/such.prn \\(No such file or directory\\)\n$|"
)

foreach(c ${cases})
  split_case("${c}")
  set(kept "${CASE_MORE}")
  # A file of that name before the run: it must stay as it was.
  if(kept MATCHES "^old")
    file(WRITE ${WORK}/${kept} "old")
  endif()
  run_case("${CASE_NAME}" "${CASE_COMMAND}" ${CASE_STATUS} "${CASE_SAYS}")
  if(kept MATCHES "^old")
    file(READ ${WORK}/${kept} now)
    if(NOT now STREQUAL "old")
      message(FATAL_ERROR "${CASE_NAME}: ${kept} was changed by a failed output")
    endif()
  elseif(kept AND EXISTS ${WORK}/${kept})
    message(FATAL_ERROR "${CASE_NAME}: a failed output left ${kept}")
  endif()
  expect_nothing_left("${CASE_NAME}" ${WORK}/.*.*)
endforeach()

# Renders writing one path at once, of two jobs of different lengths (the
# longer one written in several pieces): each succeeds and the file left
# is one whole stream, the same as one of them writes alone.
execute_process(COMMAND sh -c "{ printf 'P5\\n1000 1000\\n255\\n' && head -c 1000000 /dev/urandom ; } > noise.pgm"
                WORKING_DIRECTORY ${WORK})
expect_run(0 print noise.pgm -o noise.prn)
file(SHA256 ${WORK}/noise.prn noise)
# Four rounds: a mixture shows in some rounds only, when writes interleave.
foreach(round RANGE 1 4)
  set(renders "")
  foreach(i RANGE 1 16)
    string(APPEND renders "'${PELK4}' print noise.pgm -o shared.prn || echo failed &\n")
    string(APPEND renders "'${PELK4}' render two.job -o shared.prn || echo failed &\n")
  endforeach()
  execute_process(COMMAND sh -c "${renders}wait" WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(out MATCHES "failed" OR NOT err STREQUAL "")
    message(FATAL_ERROR "a render writing beside others failed:\n${out}\n${err}")
  endif()
  file(SHA256 ${WORK}/shared.prn shared)
  if(NOT shared STREQUAL whole AND NOT shared STREQUAL noise)
    message(FATAL_ERROR "renders writing one path at once left a mixed stream")
  endif()
endforeach()
expect_nothing_left("renders writing one path at once" ${WORK}/.*.*)
