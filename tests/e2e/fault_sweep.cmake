# The fault sweep (tests/e2e/scripts/fault_sweep.py): real jobs of both
# editions run once clean, then once per failed platform call (PELK4_FAIL);
# each run ends with the clean stream or a reported failure. The cases and
# their clean runs are made once (e2e.fault_sweep.prepare, a fixture the
# shards require), the failing runs split into shards that CTest runs side
# by side; also under the sanitizers, where the runs also check that no
# sanitizer reports anything.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  set(PELK4_FAULT_SHARDS 8)
  set(sweep ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/e2e/scripts/fault_sweep.py
      --pelk4 $<TARGET_FILE:pelk4> --source ${PROJECT_SOURCE_DIR} "--corpus=${PELK4_CORPUS_DIR}")
  set(plan ${CMAKE_BINARY_DIR}/e2e/fault_sweep.plan)
  add_test(NAME e2e.fault_sweep.prepare COMMAND ${sweep} --work ${plan} --prepare)
  set_tests_properties(e2e.fault_sweep.prepare PROPERTIES TIMEOUT 300 FIXTURES_SETUP fault_sweep_plan)
  math(EXPR last "${PELK4_FAULT_SHARDS} - 1")
  foreach(i RANGE ${last})
    add_test(NAME e2e.fault_sweep.${i}
             COMMAND ${sweep} --work ${CMAKE_BINARY_DIR}/e2e/fault_sweep.${i} --plan ${plan}
                     --shard ${i} --shards ${PELK4_FAULT_SHARDS})
    set_tests_properties(e2e.fault_sweep.${i} PROPERTIES TIMEOUT 900 FIXTURES_REQUIRED fault_sweep_plan)
  endforeach()
endif()
