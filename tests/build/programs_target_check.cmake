# Checks that the target "programs" builds the programs and no test program: the commands Ninja
# would run for it (up to date or not) link quorvane-mcp, quorvane when the application is built,
# and none of TEST_PROGRAMS.
execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t commands programs
                OUTPUT_VARIABLE commands RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ninja -t commands programs failed (${status})")
endif()
set(expected quorvane-mcp)
if(APP)
  list(APPEND expected quorvane)
endif()
foreach(program IN LISTS expected)
  if(NOT commands MATCHES "-o ${program}( |\n)")
    message(FATAL_ERROR "the target programs does not link ${program}")
  endif()
endforeach()
foreach(program IN LISTS TEST_PROGRAMS)
  if(commands MATCHES "-o ${program}( |\n)")
    message(FATAL_ERROR "the target programs links the test program ${program}")
  endif()
endforeach()
message(STATUS "programs: ${expected}; no test program")
