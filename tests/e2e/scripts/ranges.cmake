# Print-information fields and settings outside their ranges, and display
# lists cut inside a record: each either takes the field's default and
# prints, or is refused with its cause and exit status 1 (the renderer) or 2
# (the host's own options). A refusal's cause is the line the host prints
# from the renderer's last error, without its debugger output.
cmake_policy(SET CMP0007 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

# A one-page job with the given field settings ("FIELD VALUE" lines) and page data.
function(make_job name sets data)
  string(REPLACE "," "\n" sets "${sets}")
  file(WRITE ${WORK}/${name}.pjs
       "job 1\n${sets}\npinfo start-doc\nstartpage\npinfo start-page\n${data}\nendpage\nenddoc\nclose\n")
  expect_run(0 compose ${name}.pjs -o ${name}.job)
endfunction()

set(page "DL_SetY 100\nDL_SetX 100\nDL_FillRect 20 300\nDL_SetY 200\nDL_FillRect 10 100")

# name | fields | render options | exit status | message on standard error | PJL line of the stream
set(cases
  "resolution 0|set ulResolution 0||1|^pelk4 render: j[0-9]+.job: the document was refused: the resolution is not one the printer takes \\(300, 600, 1200 dpi\\)\n$|"
  "resolution 1|set ulResolution 1||1|^pelk4 render: j[0-9]+.job: the document was refused: the resolution is not one the printer takes \\(300, 600, 1200 dpi\\)\n$|"
  "resolution 2400|set ulResolution 2400||1|^pelk4 render: j[0-9]+.job: the document was refused: the resolution is not one the printer takes \\(300, 600, 1200 dpi\\)\n$|"
  "no copies|set ulCopies 0|--emulation 5|0||[$]PJL COPIES = 1$"
  "65536 copies|set ulCopies 65536|--emulation 5|0||[$]PJL COPIES = 1$"
  "the most copies|set ulCopies 65535|--emulation 5|0||[$]PJL COPIES = 65535$"
  "print order 4|set ulReverseOrder 4|--emulation 5|0||[$]PJL PRINT 4"
  "print order 65535|set ulReverseOrder 65535|--emulation 5|0||[$]PJL PRINT 4"
  "duplex 2^32-1|set ulDuplexMode 0xFFFFFFFF|--emulation 3|0||ENTER LANGUAGE = PCL$"
  "duplex 2^32-1 in TZPL|set ulDuplexMode 0xFFFFFFFF||0||ENTER LANGUAGE = TZPL$"
  "custom row of 80000 pixels at 1200 dpi|set ulResolution 1200,set ulPaperSize 15,set ulCustomWidth 40000,set ulCustomHeight 100|--emulation 4|1|^pelk4 render: j[0-9]+.job: the document was refused: a row of the page is wider than the printer takes \\(65535 pixels\\)\n$|"
  "custom row of 65536 pixels|set ulPaperSize 15,set ulCustomWidth 65505,set ulCustomHeight 100|--emulation 5|1|^pelk4 render: j[0-9]+.job: the document was refused: a row of the page is wider than the printer takes \\(65535 pixels\\)\n$|"
  "custom row of 65504 pixels|set ulPaperSize 15,set ulCustomWidth 65504,set ulCustomHeight 100|--emulation 5|0||[$]PJL PRINT 4"
  "emulation 99|||1|^pelk4 render: j[0-9]+.job: the document was refused: the emulation code of the settings names none of the printer's languages \\(0 to 5\\)\n$|"
  "emulation 0xFFFFFFFF|||1|^pelk4 render: j[0-9]+.job: the document was refused: the emulation code of the settings names none of the printer's languages \\(0 to 5\\)\n$|"
  "emulation 257|||1|^pelk4 render: j[0-9]+.job: the document was refused: the emulation code of the settings names none of the printer's languages \\(0 to 5\\)\n$|"
  "emulation 6|||1|^pelk4 render: j[0-9]+.job: the document was refused: the emulation code of the settings names none of the printer's languages \\(0 to 5\\)\n$|")
set(n 0)
foreach(edition spooler framebuffer)
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 name)
  list(GET parts 1 sets)
  list(GET parts 2 options)
  list(GET parts 3 status)
  list(GET parts 4 says)
  list(GET parts 5 pjl)
  math(EXPR n "${n} + 1")
  make_job(j${n} "${sets}" "${page}")
  separate_arguments(options)
  if(name MATCHES "^emulation (.*)")
    file(WRITE ${WORK}/s${n}.ini "[Driver Data]\nEmulation=${CMAKE_MATCH_1}\n")
    set(options --settings s${n}.ini)
  endif()
  run(rc out err render j${n}.job -o j${n}.prn --edition ${edition} ${options})
  if(NOT rc STREQUAL "${status}")
    message(FATAL_ERROR "${name} (${edition} edition): exit status ${rc}, not ${status}\n${err}")
  endif()
  if(NOT says STREQUAL "")
    expect_match("${err}" "${says}" "${name}")
  endif()
  if(status STREQUAL "0")
    expect_run(0 decode j${n}.prn)
    expect_match("${LAST_ERR}" ": 1 page\n$" "${name}: the page is printed")
  endif()
  if(NOT pjl STREQUAL "")
    file(STRINGS ${WORK}/j${n}.prn lines)
    string(REPLACE "\r" "" lines "${lines}")
    set(found 0)
    foreach(l ${lines})
      if(l MATCHES "${pjl}")
        set(found 1)
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "${name}: no line \"${pjl}\" in the stream:\n${lines}")
    endif()
  endif()
  if(name MATCHES "^duplex" AND lines MATCHES "DUPLEX|4294967295")
    message(FATAL_ERROR "${name}: the duplex code reached the stream:\n${lines}")
  endif()
endforeach()
endforeach()

# The same refusals through `pelk4 print`, and a setting refused at a page
# start: one line naming the cause, the calls of the job refused after it
# not repeated.
file(WRITE ${WORK}/dot.pbm "P1\n1 1\n1\n")
file(WRITE ${WORK}/e99.ini "[Driver Data]\nEmulation=99\n")
set(resolution "the resolution is not one the printer takes \\(300, 600, 1200 dpi\\)")
# name | command | exit status | message on standard error
set(print_cases
  "print at 2400 dpi|$P print dot.pbm -o p.prn --set ulResolution=2400|1|^pelk4 print: (print: )?the document was refused: ${resolution}\n$"
  "print PCL5e at 1200 dpi|$P print dot.pbm -o p.prn --resolution 1200 --emulation 3|1|^pelk4 print: (print: )?the document was refused: PCL5e pages cannot be printed at 1200 dpi\n$"
  "print emulation 99|$P print dot.pbm -o p.prn --settings e99.ini|1|^pelk4 print: (print: )?the document was refused: the emulation code of the settings names none of the printer's languages \\(0 to 5\\)\n$"
  "page start at 2400 dpi|$P render late.job -o late.prn|1|^pelk4 render: late.job: page 1 was refused: ${resolution}\n$")
file(WRITE ${WORK}/late.pjs
     "job 1\npinfo start-doc\nset ulResolution 2400\nstartpage\npinfo start-page\n${page}\nendpage\nenddoc\nclose\n")
expect_run(0 compose late.pjs -o late.job)
foreach(edition spooler framebuffer)
  foreach(c ${print_cases})
    split_case("${c}")
    run_case("${CASE_NAME} (${edition} edition)" "${CASE_COMMAND} --edition ${edition}" ${CASE_STATUS} "${CASE_SAYS}")
  endforeach()
endforeach()

# The host's own custom size: never cut to 16 bits, refused beyond the
# widest row the renderer takes.
expect_run(2 print dot.pbm -o big.prn --paper 15 --custom 70000x10)
expect_match("${LAST_ERR}" "^pelk4 print: a custom page of 70000 x 10 pixels at 600 dpi is larger than the printer takes \\(at most 65504 x 65535\\)\n$" "custom 70000x10")
expect_run(2 print dot.pbm -o big.prn --paper 15 --custom 65474x10 --resolution 1200)
expect_run(2 print dot.pbm -o big.prn --paper 15 --custom 100x70000)

# Display lists cut inside a record: a record spread over two chunks, with
# the buffer interpreted between them (the size hint), prints as the page of
# whole records; a page whose data ends inside a record is refused.
make_job(whole "" "${page}")
expect_run(0 render whole.job -o whole.prn)
make_job(carried "" "DL_SetY 100\nDL_SetX 100\nbytes 54 14\nchunk\nhint 0x3FE000\nbytes 00 2C 01\nDL_SetY 200\nDL_FillRect 10 100")
expect_run(0 render carried.job -o carried.prn)
file(SHA256 ${WORK}/whole.prn want)
file(SHA256 ${WORK}/carried.prn got)
if(NOT want STREQUAL got)
  message(FATAL_ERROR "the record carried over an interpretation changed the page")
endif()
set(ENV{PELK4_DEBUG} 1)
make_job(cut "" "DL_SetY 100\nDL_SetX 100\nDL_FillRect 20 300\nbytes 54 14")
expect_run(1 render cut.job -o cut.prn)
expect_match("${LAST_ERR}" "page data ends inside a display-list record: page failed" "cut page")
expect_match("${LAST_ERR}" "page 1 could not be printed: the page.s data ends inside a display-list record" "cut page")
