# The status monitor: started first, it prints the printer and the port of
# the job that a render announces.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

file(WRITE ${WORK}/job.pjs "job 1\npinfo start-doc\nenddoc\nclose\n")
expect_run(0 compose job.pjs -o job.job)
execute_process(
  COMMAND sh -c "
    export PELK4_RUNTIME_DIR=\"$PWD\"
    '${PELK4}' monitor --count 1 --timeout 30 > monitor.out 2> monitor.err & pid=$!
    i=0
    while [ ! -S 'Korvane LBP SM' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done
    '${PELK4}' render job.job -o out.prn --printer 'Korvane LBP 7' || exit 3
    wait $pid"
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
file(READ ${WORK}/monitor.out out)
file(READ ${WORK}/monitor.err err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "job: printer \"Korvane LBP 7\" port \"out.prn\"\n")
  message(FATAL_ERROR "monitor (status ${rc}) printed:\n${out}\n${err}")
endif()
if(EXISTS "${WORK}/Korvane LBP SM")
  message(FATAL_ERROR "the monitor left its socket behind")
endif()

# A printer name that would clear the screen and forge a second line (any
# local program can announce one): printed escaped, on one line.
execute_process(
  COMMAND sh -c "
    export PELK4_RUNTIME_DIR=\"$PWD\"
    '${PELK4}' monitor --count 1 --timeout 30 > spoof.out 2> spoof.err & pid=$!
    i=0
    while [ ! -S 'Korvane LBP SM' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done
    '${PELK4}' render job.job -o out.prn --printer \"$(printf 'K\\033[2J\\njob: printer \"x')\" || exit 3
    wait $pid"
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
file(READ ${WORK}/spoof.out out)
file(READ ${WORK}/spoof.err err)
set(expected "job: printer \"K\\x1B[2J\\x0Ajob: printer \\\"x\" port \"out.prn\"\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "monitor (status ${rc}) printed:\n${out}\nexpected:\n${expected}\n${err}")
endif()
