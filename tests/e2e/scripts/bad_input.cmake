# Bad input is refused with one line that names the place, exit status 2,
# and nothing is replayed; a job the renderer refuses gives exit status 1.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

file(WRITE ${WORK}/good.pjs "job 1\npinfo start-doc\nstartpage\npinfo start-page\nDL_Span\nendpage\nenddoc\nclose\n")
expect_run(0 compose good.pjs -o good.job)
file(SIZE ${WORK}/good.job good_size)

# Malformed spool files, made with printf and head: the byte named, nothing replayed.
set(cases
  "printf 'PK4X\\001\\000\\000\\000' > f.job|byte 0: not a spool file"
  "printf 'PK4J\\002\\000\\000\\000' > f.job|byte 4: spool file version 2"
  "cat good.job > f.job && printf '\\011\\000\\000\\000\\000' >> f.job|byte ${good_size}: unknown record kind 9"
  "head -c 3000 good.job > f.job|byte 17: write record of 3356 bytes runs past the end"
  "head -c 15 good.job > f.job|byte 8: start document record of 4 bytes runs past the end")
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 make)
  list(GET parts 1 says)
  execute_process(COMMAND sh -c "${make}" WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
  expect_run(2 render f.job -o f.prn --trace f.trace)
  expect_match("${LAST_ERR}" "^pelk4 render: f.job: ${says}[^\n]*\n$" "render of a malformed file")
  if(EXISTS ${WORK}/f.trace OR EXISTS ${WORK}/f.prn)
    message(FATAL_ERROR "a malformed file was replayed (${says})")
  endif()
endforeach()

# A bad job script: its line named, no job written.
file(WRITE ${WORK}/bad.pjs "job 1\npinfo start-doc\n\nDL_FillRect 1\n")
expect_run(2 compose bad.pjs -o bad.job)
expect_match("${LAST_ERR}" "^pelk4 compose: bad.pjs: line 4: DL_FillRect takes 2 values" "compose")
if(EXISTS ${WORK}/bad.job)
  message(FATAL_ERROR "compose wrote a job from a bad script")
endif()

# Calls the renderer refuses: data before any document, a job left open.
file(WRITE ${WORK}/refused.pjs "job 1\nDL_Span\nclose\nDL_Span\n")
expect_run(0 compose refused.pjs -o refused.job)
expect_run(1 render refused.job -o refused.prn)
expect_match("${LAST_ERR}" "DrvSplWritePrinter refused the write record at byte 17\n"
             "refused write")
expect_match("${LAST_ERR}" "DrvSplWritePrinter refused the write record at byte 32\n"
             "write after close")

# Usage errors.
expect_run(2 render good.job -o x.prn --edition other)
expect_run(2 render good.job -o x.prn --emulation 6)
expect_run(2 render good.job -o x.prn --settings no-such.ini)
expect_match("${LAST_ERR}" "no settings file no-such.ini" "missing settings")
expect_run(2 render no-such.job -o x.prn)
expect_match("${LAST_ERR}" "cannot open no-such.job" "missing job")

# Settings by emulation code or file are accepted.
expect_run(0 render good.job -o e.prn --emulation 3)
file(WRITE ${WORK}/s.ini "[Driver Data]\nEmulation=4\n")
expect_run(0 render good.job -o s.prn --settings s.ini)
