# A platform call failed inside the renderer (PELK4_FAIL) ends the host with
# exit 1 and one line naming the page and the cause, in both editions and
# for pelk4 print as for pelk4 render.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

expect_run(0 compose ${SOURCE}/examples/letter.pjs -o letter.job)
# Two small pages for pelk4 print.
file(WRITE ${WORK}/page.pgm "P2\n4 2\n255\n0 255 0 255\n255 0 255 0\n")

# switch | command and arguments | the line expected
set(cases
  "commit:1|render letter.job --edition spooler|pelk4 render: letter.job: page 1 could not be printed: band memory could not be committed"
  "write:1|render letter.job --edition spooler|pelk4 render: letter.job: page 1 could not be printed: the printer port refused a write"
  "commit:1|render letter.job --edition framebuffer|pelk4 render: letter.job: page 1 could not be printed: band memory could not be committed"
  "startpage:1|render letter.job --edition framebuffer|pelk4 render: letter.job: page 1 could not be printed: the spooler refused to start a page"
  "endpage:1|render letter.job --edition framebuffer|pelk4 render: letter.job: page 1 could not be printed: the spooler refused to end a page"
  "filewrite:1|print page.pgm page.pgm --reverse 1|pelk4 print: page 1: the page store could not be written"
  "reserve:2|print page.pgm page.pgm --reverse 1|pelk4 print: page 1: the memory of a sheet could not be reserved"
  "create:2|print page.pgm page.pgm --reverse 1|pelk4 print: page 1: the page store could not be created \\(pages printed in the order given\\)")
foreach(c IN LISTS cases)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" parts "${c}")
  set(switch "${CMAKE_MATCH_1}")
  separate_arguments(args UNIX_COMMAND "${CMAKE_MATCH_2}")
  set(line "${CMAKE_MATCH_3}")
  set(ENV{PELK4_FAIL} ${switch})
  run(rc out err ${args} -o out.prn --emulation 1)
  unset(ENV{PELK4_FAIL})
  if(NOT rc STREQUAL "1" OR NOT err MATCHES "^${line}\n$")
    message(FATAL_ERROR "PELK4_FAIL=${switch} pelk4 ${args}: exit ${rc}, standard error:\n${err}\nexpected exit 1 and:\n${line}")
  endif()
endforeach()
