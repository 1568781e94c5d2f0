# The application's layer rule fails a build: a small project whose sources are checked as the
# application's are (scripts/app-layers.cmake before its library compiles) builds while its includes
# run downward, relative ones too, and fails, naming the file, once a feature includes another or a
# folder includes one above it, whether through "app/..." or a path relative to the including file.
#
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch> -DGENERATOR=<generator> -P app_layers_check.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable SOURCE_DIR WORK_DIR GENERATOR)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})

# A tree of one header per folder, each including the one below it, and a source of the shell. Some
# includes are relative: downward, within a feature, and out of the application to the engine.
function(write_tree root)
  file(WRITE ${root}/src/engine/tool.h "#pragma once\n")
  file(WRITE ${root}/src/app/core/base.h
       "#pragma once\n#include \"../../engine/tool.h\"\ninline int base() { return 1; }\n")
  file(WRITE ${root}/src/app/design/tone.h "#pragma once\n#include \"app/core/base.h\"\n")
  file(WRITE ${root}/src/app/services/store.h "#pragma once\n#include \"app/design/tone.h\"\n")
  file(WRITE ${root}/src/app/state/session.h "#pragma once\n#include \"../services/store.h\"\n")
  file(WRITE ${root}/src/app/features/shared/views/canvas.h "#pragma once\n#include \"app/state/session.h\"\n")
  file(WRITE ${root}/src/app/features/alpha/alpha.h "#pragma once\n#include \"../shared/views/canvas.h\"\n")
  file(WRITE ${root}/src/app/features/beta/beta_model.h "#pragma once\n")
  file(WRITE ${root}/src/app/features/beta/views/beta.h
       "#pragma once\n#include \"app/features/shared/views/canvas.h\"\n#include \"../beta_model.h\"\n")
  file(WRITE ${root}/src/app/app/shell.cpp
       "#include \"app/features/alpha/alpha.h\"\n#include \"app/features/beta/views/beta.h\"\nint shell() { return base(); }\n")
  file(WRITE ${root}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(app_layers CXX)
file(GLOB_RECURSE app_sources CONFIGURE_DEPENDS \${PROJECT_SOURCE_DIR}/src/app/*.h \${PROJECT_SOURCE_DIR}/src/app/*.cpp)
add_custom_command(OUTPUT \${PROJECT_BINARY_DIR}/app-layers.stamp
  COMMAND \${CMAKE_COMMAND} -DAPP_DIR=\${PROJECT_SOURCE_DIR}/src/app -DCHECK=ON -DNO_EXCEPTIONS=ON
          -DSTAMP=\${PROJECT_BINARY_DIR}/app-layers.stamp -P [==[${SOURCE_DIR}/scripts/app-layers.cmake]==]
  DEPENDS \${app_sources} [==[${SOURCE_DIR}/scripts/app-layers.cmake]==] VERBATIM)
add_custom_target(app_layers DEPENDS \${PROJECT_BINARY_DIR}/app-layers.stamp)
add_library(shell STATIC src/app/app/shell.cpp)
target_include_directories(shell PRIVATE src)
add_dependencies(shell app_layers)
")
endfunction()

# Configures and builds a tree; returns its result and output.
function(build_tree root out_result out_output)
  execute_process(COMMAND ${CMAKE_COMMAND} -G ${GENERATOR} -S ${root} -B ${root}/build
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The test project at ${root} did not configure:\n${output}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${root}/build
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

# Downward includes build.
write_tree(${WORK_DIR}/allowed)
build_tree(${WORK_DIR}/allowed result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "A tree whose includes run downward failed to build:\n${output}")
endif()

# Each forbidden include alone fails the build and names its file, the include (with the file it
# resolves to when spelled otherwise) and the folders.
set(cases
  "features/alpha/alpha.h|app/features/beta/views/beta.h|features/alpha may not include features/beta"
  "core/base.h|app/features/alpha/alpha.h|core may not include features/alpha"
  "features/shared/views/canvas.h|app/features/alpha/alpha.h|features/shared may not include features/alpha"
  "services/store.h|app/app/shell.h|services may not include app"
  "core/base.h|../state/session.h|core may not include state|app/state/session.h"
  "features/alpha/alpha.h|../beta/views/beta.h|features/alpha may not include features/beta|app/features/beta/views/beta.h"
  "features/beta/views/beta.h|../../alpha/alpha.h|features/beta may not include features/alpha|app/features/alpha/alpha.h"
  "services/store.h|./../state/session.h|services may not include state|app/state/session.h"
  "core/base.h|app/core/../features/alpha/alpha.h|core may not include features/alpha|app/features/alpha/alpha.h")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 target)
  list(GET parts 2 expected)
  list(LENGTH parts part_count)
  set(named "${target}")
  if(part_count GREATER 3)
    list(GET parts 3 resolved)
    set(named "${target} (${resolved})")
  endif()
  set(root ${WORK_DIR}/forbidden-${index})
  math(EXPR index "${index} + 1")
  write_tree(${root})
  file(APPEND ${root}/src/app/${file} "#include \"${target}\"\n")
  build_tree(${root} result output)
  if(result EQUAL 0)
    message(FATAL_ERROR "src/app/${file} including ${target} did not fail the build:\n${output}")
  endif()
  string(FIND "${output}" "src/app/${file} includes ${named}: ${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The failed build does not name src/app/${file} and '${expected}':\n${output}")
  endif()
endforeach()
