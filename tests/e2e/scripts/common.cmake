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
