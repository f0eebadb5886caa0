# The status monitor: started first, it prints the printer and the port of
# the job that a render announces.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

file(WRITE ${WORK}/job.pjs "job 1\npinfo start-doc\nenddoc\nclose\n")
expect_run(0 compose job.pjs -o job.job)

# monitor_run(PRINTER EXPECTED): a monitor waits for one announcement while a
# render announces the job on PRINTER (a shell word, evaluated by sh); the
# monitor must print EXPECTED and leave no socket.
function(monitor_run printer expected)
  execute_process(
    COMMAND sh -c "
      export PELK4_RUNTIME_DIR=\"$PWD\"
      '${PELK4}' monitor --count 1 --timeout 30 > monitor.out 2> monitor.err & pid=$!
      i=0
      while [ ! -S 'Korvane LBP SM' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done
      '${PELK4}' render job.job -o out.prn --printer ${printer} || exit 3
      wait $pid"
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
  file(READ ${WORK}/monitor.out out)
  file(READ ${WORK}/monitor.err err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "monitor (status ${rc}) printed:\n${out}\nexpected:\n${expected}\n${err}")
  endif()
  if(EXISTS "${WORK}/Korvane LBP SM")
    message(FATAL_ERROR "the monitor left its socket behind")
  endif()
endfunction()

monitor_run("'Korvane LBP 7'" "job: printer \"Korvane LBP 7\" port \"out.prn\"\n")
# A printer name that would clear the screen and forge a second line (any
# local program can announce one): printed escaped, on one line.
monitor_run("\"$(printf 'K\\033[2J\\njob: printer \"x')\""
            "job: printer \"K\\x1B[2J\\x0Ajob: printer \\\"x\" port \"out.prn\"\n")
