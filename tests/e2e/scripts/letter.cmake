# The bundled letter: composed from its script it equals the committed job;
# rendered through libpelk4um.so every call succeeds, the spooler sees one
# document, and the output file holds exactly the bytes of the sink's writes.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

expect_run(0 compose ${SOURCE}/examples/letter.pjs -o letter.job)
file(SHA256 ${WORK}/letter.job composed)
file(SHA256 ${SOURCE}/examples/letter.job committed)
if(NOT composed STREQUAL committed)
  message(FATAL_ERROR "examples/letter.job is not what examples/letter.pjs composes to")
endif()

expect_run(0 render letter.job -o letter.prn --trace trace.txt --printer "Korvane LBP 2")
file(READ ${WORK}/trace.txt trace)

# Every call of the exports in the order of the job, each one successful.
string(REGEX MATCHALL "DrvSpl[A-Za-z]+[^\n]*\n  = [01]" calls "${trace}")
set(expected
  "DrvSplStartDoc job 1\n  = 1"
  "DrvSplWritePrinter 3356 bytes\n  = 1"
  "DrvSplStartPage\n  = 1"
  "DrvSplWritePrinter 3356 bytes\n  = 1"
  "DrvSplWritePrinter 80 bytes\n  = 1"
  "DrvSplWritePrinter 85 bytes\n  = 1"
  "DrvSplEndPage\n  = 1"
  "DrvSplEndDoc\n  = 1"
  "DrvSplClose\n  = 1")
if(NOT calls STREQUAL expected)
  message(FATAL_ERROR "calls of the exports:\n${calls}\nexpected:\n${expected}")
endif()

# The spooler document: started before the job, ended and closed after it,
# with nothing but writes in between.
string(REGEX MATCHALL "sink [A-Za-z]+" sink "${trace}")
list(GET sink 0 first)
list(REMOVE_ITEM sink "sink Write")
if(NOT first STREQUAL "sink StartDoc" OR NOT sink STREQUAL "sink StartDoc;sink EndDoc;sink Close")
  message(FATAL_ERROR "spooler calls out of order:\n${trace}")
endif()

# The output file holds what the sink was given, and a printer stream begins
# with the PJL universal exit.
string(REGEX MATCHALL "sink Write [0-9]+" writes "${trace}")
set(total 0)
foreach(w ${writes})
  string(REGEX REPLACE "sink Write " "" n "${w}")
  math(EXPR total "${total} + ${n}")
endforeach()
file(SIZE ${WORK}/letter.prn size)
if(NOT size EQUAL total)
  message(FATAL_ERROR "letter.prn holds ${size} bytes, the sink was given ${total}")
endif()
if(size GREATER 0)
  file(READ ${WORK}/letter.prn head LIMIT 9 HEX)
  if(NOT head STREQUAL "1b252d313233343558")
    message(FATAL_ERROR "the printer stream does not begin with the PJL universal exit: ${head}")
  endif()
endif()

# The same job to standard output gives the same bytes.
execute_process(COMMAND ${PELK4} render letter.job -o - WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc OUTPUT_FILE stdout.prn)
file(SHA256 ${WORK}/stdout.prn a)
file(SHA256 ${WORK}/letter.prn b)
if(NOT rc EQUAL 0 OR NOT a STREQUAL b)
  message(FATAL_ERROR "render -o - (status ${rc}) differs from render -o letter.prn")
endif()
