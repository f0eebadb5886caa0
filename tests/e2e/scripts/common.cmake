# Helpers of the end-to-end scripts: a clean work folder and running the host.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# run(RC OUT ERR args...): runs pelk4 with the arguments in the work folder.
function(run rc out err)
  execute_process(COMMAND ${PELK4} ${ARGN} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE r OUTPUT_VARIABLE o ERROR_VARIABLE e)
  set(${rc} ${r} PARENT_SCOPE)
  set(${out} "${o}" PARENT_SCOPE)
  set(${err} "${e}" PARENT_SCOPE)
endfunction()

# expect_run(EXPECTED_RC args...): runs pelk4 and fails unless it exits so.
function(expect_run expected)
  run(rc out err ${ARGN})
  if(NOT rc STREQUAL "${expected}")
    message(FATAL_ERROR "pelk4 ${ARGN}: exit status ${rc}, not ${expected}\n${out}\n${err}")
  endif()
  set(LAST_OUT "${out}" PARENT_SCOPE)
  set(LAST_ERR "${err}" PARENT_SCOPE)
endfunction()

function(expect_match text regex what)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${what}: no match for \"${regex}\" in:\n${text}")
  endif()
endfunction()

# run_case(NAME COMMAND STATUS SAYS): runs the shell command in the work
# folder ($P in it is pelk4) and fails unless it exits with STATUS and its
# standard error matches SAYS.
function(run_case name command status says)
  string(REPLACE "$P" "'${PELK4}'" command "${command}")
  execute_process(COMMAND sh -c "${command}" WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err
                  OUTPUT_QUIET)
  if(NOT rc STREQUAL "${status}")
    message(FATAL_ERROR "${name}: exit status ${rc}, not ${status}\n${err}")
  endif()
  expect_match("${err}" "${says}" "${name}")
endfunction()

# expect_nothing_left(WHAT GLOBS...): fails when a file matches the globs.
function(expect_nothing_left what)
  file(GLOB left ${ARGN})
  if(left)
    message(FATAL_ERROR "${what}: left behind: ${left}")
  endif()
endfunction()

# split_case(CASE): the fields of a table row "name|command|status|says|more"
# as CASE_NAME, CASE_COMMAND, CASE_STATUS, CASE_SAYS and CASE_MORE ("" when
# the row has no fifth field).
function(split_case c)
  string(REPLACE "|" ";" parts "${c}")
  set(i 0)
  foreach(field CASE_NAME CASE_COMMAND CASE_STATUS CASE_SAYS CASE_MORE)
    set(value "")
    list(LENGTH parts n)
    if(i LESS n)
      list(GET parts ${i} value)
    endif()
    set(${field} "${value}" PARENT_SCOPE)
    math(EXPR i "${i} + 1")
  endforeach()
endfunction()
