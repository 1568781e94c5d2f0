# Checks how skipped tests are reported, on GoogleTest's own output forms: the pattern that makes
# CTest show a suite as skipped matches a run with skips and passes only, never one with a failure
# or a report after GoogleTest's summary; tests/build/skipped-tests names each skipped test with its
# reason and, run as root, fails on a skip that says it needs root.
# Variables: SOURCE_DIR (the repository), WORK_DIR (a folder of the build tree for its files).
include("${SOURCE_DIR}/tests/build/skipped_run.cmake")

set(head "[==========] 3 tests from 1 test suite ran. (2 ms total)\n")
set(passed_two "[  PASSED  ] 2 tests.\n")
set(skip_list "[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] Mounts.Tmpfs\n")
set(fail_list "[  FAILED  ] 1 test, listed below:\n[  FAILED  ] Mounts.Sizes\n\n 1 FAILED TEST\n")
set(disabled "\n  YOU HAVE 1 DISABLED TEST\n\n")

set(skipped_runs
  "${head}${passed_two}${skip_list}"
  "${head}[  PASSED  ] 0 tests.\n[  SKIPPED ] 2 tests, listed below:\n[  SKIPPED ] A.B\n[  SKIPPED ] A.C\n"
  "${head}[  PASSED  ] 1 test.\n${skip_list}${disabled}")
set(other_runs
  "${head}[  PASSED  ] 3 tests.\n"
  "${head}[  PASSED  ] 1 test.\n${skip_list}${fail_list}"
  "${head}[  PASSED  ] 0 tests.\n${skip_list}${fail_list}${disabled}"
  "${head}${passed_two}${skip_list}\n=================================================================\n==1==ERROR: LeakSanitizer: detected memory leaks\n")
foreach(run IN LISTS skipped_runs)
  if(NOT run MATCHES "${QV_SKIPPED_RUN}")
    message(FATAL_ERROR "a run with skips and passes only is not shown as skipped:\n${run}")
  endif()
endforeach()
foreach(run IN LISTS other_runs)
  if(run MATCHES "${QV_SKIPPED_RUN}")
    message(FATAL_ERROR "this run would show as skipped:\n${run}")
  endif()
endforeach()

# A CTest log with two suites: one skip that needs root, one that does not, a test that passed.
function(run_list log expected_status expected_output)
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(WRITE "${WORK_DIR}/Testing/Temporary/LastTest.log" "${log}")
  execute_process(COMMAND bash "${SOURCE_DIR}/tests/build/skipped-tests" "${WORK_DIR}"
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL expected_status OR NOT output STREQUAL expected_output)
    message(FATAL_ERROR "skipped-tests: status ${status} (expected ${expected_status}), output:\n${output}"
                        "expected:\n${expected_output}errors:\n${errors}")
  endif()
endfunction()
set(root_skip "[ RUN      ] Mounts.Tmpfs\n/src/mounts_test.cpp:12: Skipped\nmounting a tmpfs needs root\n\n[  SKIPPED ] Mounts.Tmpfs (0 ms)\n")
set(other_skip "[ RUN      ] Devices.Node\n/src/devices_test.cpp:40: Skipped\nno block device node\nbehind the folder\n[  SKIPPED ] Devices.Node (1 ms)\n")
set(pass "[ RUN      ] Devices.Size\n[       OK ] Devices.Size (0 ms)\n")
set(log "1/2 Testing: Mounts\n${root_skip}${head}${passed_two}${skip_list}\n2/2 Testing: Devices\n${other_skip}${pass}")
set(listed "  skipped Mounts.Tmpfs: mounting a tmpfs needs root\n  skipped Devices.Node: no block device node behind the folder\nskipped: 2\n")
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
  run_list("${log}" 1 "${listed}")
else()
  run_list("${log}" 0 "${listed}")
endif()
run_list("1/1 Testing: Devices\n${other_skip}${pass}" 0 "  skipped Devices.Node: no block device node behind the folder\nskipped: 1\n")
run_list("1/1 Testing: Devices\n${pass}" 0 "skipped: 0\n")
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "skip reporting: pattern and list as expected (uid ${uid})")
