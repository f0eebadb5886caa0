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
string(REGEX REPLACE "sink [^\n]*\n" "" exports "${trace}")
string(REGEX MATCHALL "DrvSpl[A-Za-z]+[^\n]*\n  = [01]" calls "${exports}")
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
# The stream is a PJL job: the universal exit at both ends.
if(size LESS 18)
  message(FATAL_ERROR "letter.prn holds ${size} bytes: no PJL job")
endif()
file(READ ${WORK}/letter.prn head LIMIT 9 HEX)
math(EXPR tail_at "${size} - 9")
file(READ ${WORK}/letter.prn tail OFFSET ${tail_at} HEX)
if(NOT head STREQUAL "1b252d313233343558" OR NOT tail STREQUAL "1b252d313233343558")
  message(FATAL_ERROR "the printer stream is not framed by the PJL universal exit: ${head} .. ${tail}")
endif()

# The emulation code reaches the renderer through the utility module, from
# --emulation or from a settings file; without either the module's default (1).
file(WRITE ${WORK}/pcl.ini "[Driver Data]\nEmulation=3\n")
set(modes "--emulation|0|TZPL" "--emulation|4|PCLXL" "--emulation|5|BRISK" "--settings|pcl.ini|PCL"
          "--printer|default|TZPL")
foreach(m ${modes})
  string(REPLACE "|" ";" parts "${m}")
  list(GET parts 0 option)
  list(GET parts 1 value)
  list(GET parts 2 language)
  expect_run(0 render letter.job -o mode.prn ${option} ${value})
  file(STRINGS ${WORK}/mode.prn lines REGEX "ENTER LANGUAGE")
  if(NOT lines MATCHES "@PJL ENTER LANGUAGE = ${language}\r?$")
    message(FATAL_ERROR "${option} ${value}: ${lines}, not ${language}")
  endif()
endforeach()

# The same job to standard output gives the same bytes.
execute_process(COMMAND ${PELK4} render letter.job -o - WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc OUTPUT_FILE stdout.prn)
file(SHA256 ${WORK}/stdout.prn a)
file(SHA256 ${WORK}/letter.prn b)
if(NOT rc EQUAL 0 OR NOT a STREQUAL b)
  message(FATAL_ERROR "render -o - (status ${rc}) differs from render -o letter.prn")
endif()

# The frame-buffer edition, driven as the graphics driver drives it, writes
# the same printer stream and runs the spooler document itself.
expect_run(0 render letter.job -o letter-fb.prn --edition framebuffer --trace trace-fb.txt)
file(SHA256 ${WORK}/letter-fb.prn fbStream)
file(SHA256 ${WORK}/letter.prn splStream)
if(NOT fbStream STREQUAL splStream)
  message(FATAL_ERROR "the frame-buffer edition wrote another stream than the spooler edition")
endif()
file(READ ${WORK}/trace-fb.txt traceFb)
expect_match("${traceFb}" "DrvFBStartDoc\n.*DrvFBStartPage\n.*DrvFBEndPage 1\n.*DrvFBEndDoc\n" "frame-buffer calls")
expect_match("${traceFb}" "sink StartDoc\nsink StartPage\n" "the edition starts its document")
