# Registers one CTest test per GoogleTest suite of a test program, run as
# `program --gtest_filter=Suite.*`. Included by CTest when it starts (a TEST_INCLUDE_FILES script
# per program sets the variables below), so the list is always the built program's own.
#
# Why suites and not single tests: every CTest test is a process of its own, and starting one costs
# 0.1-0.5 s of processor time (0.3-0.7 s under AddressSanitizer: shadow memory, relocations, leak
# check at exit), several times what most tests take. Each suite still runs apart from the others.
#
# A suite in which a test skipped (GTEST_SKIP) and none failed shows as skipped ("Not Run",
# "Skipped"), not as passed, so tests that could not run stay visible; its other tests did run.
# Which tests skipped and why: tests/build/skipped-tests (CI prints it for each preset).
#
# Variables: QV_PROGRAM (the program), QV_PROGRAM_TARGET (its name), QV_WORKING_DIRECTORY,
# QV_TIMEOUT (seconds per suite), QV_SPLIT_TESTS (a regular expression: tests that run as CTest tests
# of their own), QV_TSAN_SUITES (suites labelled tsan), QV_TSAN_TESTS (split tests labelled tsan),
# QV_NOT_UNDER_TSAN (tests never labelled tsan), QV_LONG_TESTS (tests of tens of seconds: a group
# holding one starts first).

include("${CMAKE_CURRENT_LIST_DIR}/skipped_run.cmake")

if(NOT EXISTS "${QV_PROGRAM}")
  add_test("${QV_PROGRAM_TARGET}.NOT_BUILT" "${CMAKE_COMMAND}" -E echo "${QV_PROGRAM} is not built")
  set_tests_properties("${QV_PROGRAM_TARGET}.NOT_BUILT" PROPERTIES WILL_FAIL ON)
  return()
endif()

execute_process(COMMAND "${QV_PROGRAM}" --gtest_list_tests
                WORKING_DIRECTORY "${QV_WORKING_DIRECTORY}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  add_test("${QV_PROGRAM_TARGET}.LIST_FAILED" "${CMAKE_COMMAND}" -E echo
           "${QV_PROGRAM} --gtest_list_tests: ${status} ${errors}")
  set_tests_properties("${QV_PROGRAM_TARGET}.LIST_FAILED" PROPERTIES WILL_FAIL ON)
  return()
endif()

# The listing: a suite line "Prefix/Suite.  # comment", then its tests indented by two spaces.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "[ ]*#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)[.]$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(split_${suite})
    set(has_${suite} OFF)
    set(long_${suite} OFF)
  elseif(line MATCHES "^  ([^ ].*)$" AND NOT suite STREQUAL "")
    set(test "${suite}.${CMAKE_MATCH_1}")
    if(test MATCHES "^DISABLED_|[.]DISABLED_")
      continue()
    endif()
    set(long OFF)
    if(NOT QV_LONG_TESTS STREQUAL "" AND test MATCHES "^([^./]+/)?(${QV_LONG_TESTS})$")
      set(long ON)
    endif()
    if(NOT QV_SPLIT_TESTS STREQUAL "" AND test MATCHES "^(${QV_SPLIT_TESTS})$")
      list(APPEND split_${suite} "${test}")
      set(long_${test} ${long})
    else()
      set(has_${suite} ON)
      if(long)
        set(long_${suite} ON)
      endif()
    endif()
  endif()
endforeach()

foreach(suite IN LISTS suites)
  string(REGEX REPLACE "^[^/]+/" "" bare "${suite}")
  if(has_${suite})
    set(filter "${suite}.*")
    if(split_${suite})
      list(JOIN split_${suite} ":" excluded)
      string(APPEND filter "-${excluded}")
    endif()
    add_test("${suite}" "${QV_PROGRAM}" "--gtest_filter=${filter}")
    set_tests_properties("${suite}" PROPERTIES WORKING_DIRECTORY "${QV_WORKING_DIRECTORY}" TIMEOUT ${QV_TIMEOUT}
                                               SKIP_REGULAR_EXPRESSION "${QV_SKIPPED_RUN}")
    if(NOT QV_TSAN_SUITES STREQUAL "" AND bare MATCHES "^(${QV_TSAN_SUITES})$")
      set_tests_properties("${suite}" PROPERTIES LABELS tsan)
    endif()
    if(long_${suite})
      set_tests_properties("${suite}" PROPERTIES COST 1000)
    endif()
  endif()
  foreach(test IN LISTS split_${suite})
    add_test("${test}" "${QV_PROGRAM}" "--gtest_filter=${test}")
    set_tests_properties("${test}" PROPERTIES WORKING_DIRECTORY "${QV_WORKING_DIRECTORY}" TIMEOUT ${QV_TIMEOUT}
                                              SKIP_REGULAR_EXPRESSION "${QV_SKIPPED_RUN}")
    string(REGEX REPLACE "^[^/]+/" "" bare_test "${test}")
    if((bare MATCHES "^(${QV_TSAN_SUITES})$" OR bare_test MATCHES "^(${QV_TSAN_TESTS})$")
       AND NOT bare_test MATCHES "^(${QV_NOT_UNDER_TSAN})$")
      set_tests_properties("${test}" PROPERTIES LABELS tsan)
    endif()
    if(long_${test})
      set_tests_properties("${test}" PROPERTIES COST 1000)
    endif()
  endforeach()
endforeach()
