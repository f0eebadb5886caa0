# A spool file read from standard input is replayed as it comes: whole, it
# prints what the file prints; cut short, the records before the cut are
# replayed, the cut is named by its byte offset (exit status 2) and the job
# is aborted there: nothing past it is replayed.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

set(page "startpage\npinfo start-page\nDL_SetRopBrush 0xF0 0x81000000\nDL_SetY 300\nDL_SetX 400\nDL_FillRect 60 3600\nendpage\n")
file(WRITE ${WORK}/two.pjs "job 1\npinfo start-doc\n${page}${page}enddoc\nclose\n")
expect_run(0 compose two.pjs -o two.job)
expect_run(0 render two.job -o file.prn)
file(SIZE ${WORK}/two.job size)

# piped(RC ERR BYTES): the first BYTES of the job through a pipe into render.
function(piped rc err bytes)
  execute_process(COMMAND sh -c "head -c ${bytes} two.job | '${PELK4}' render - -o pipe.prn"
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE r ERROR_VARIABLE e)
  set(${rc} ${r} PARENT_SCOPE)
  set(${err} "${e}" PARENT_SCOPE)
endfunction()

piped(rc err ${size})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "render from a pipe: exit status ${rc}\n${err}")
endif()
file(SHA256 ${WORK}/file.prn whole)
file(SHA256 ${WORK}/pipe.prn piped)
if(NOT whole STREQUAL piped)
  message(FATAL_ERROR "a job read from a pipe prints differently from the file")
endif()

# The file ends: end page (5 bytes), end document (5), close (5). Cut 3 bytes
# into the second page's end page record: its header is named, the first
# page is printed and the second is dropped with the aborted job.
math(EXPR endpage "${size} - 15")
math(EXPR cut "${size} - 12")
piped(rc err ${cut})
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "a cut job from a pipe: exit status ${rc}, not 2\n${err}")
endif()
expect_match("${err}" "^pelk4 render: -: byte ${endpage}: record header cut short by the end of the file[^\n]*\n$"
             "a cut job from a pipe")
expect_run(0 decode pipe.prn --pbm cut)
expect_match("${LAST_ERR}" ": 1 page\n$" "pages of the cut job")
