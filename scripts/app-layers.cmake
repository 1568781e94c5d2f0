# The application's layer rule, from the bottom:
#   core/ <- design/ <- services/ <- features/shared/ <- features/<feature>/ <- app/ <- main.cpp
# A folder includes only itself and the folders below it; a feature includes no other feature, only
# features/shared/. Lists every include of "app/..." that breaks the rule.
#
#   cmake -DAPP_DIR=src/app [-DCHECK=ON] [-DNO_EXCEPTIONS=ON] [-DSTAMP=file] -P scripts/app-layers.cmake
#
# With CHECK the first such include fails (the build's check); STAMP is touched when none is found.
# NO_EXCEPTIONS lists the crossings below as well.
cmake_minimum_required(VERSION 3.25)

# The crossings that remain, each a folder and the header it may still include: the features that
# take the workspace's view model or its sheet router (until the concern models stand alone), the
# sheets' shared parts still inside the AI and cleanup features, and the widgets the workspace window
# places from other features. Nothing else crosses; an entry no include uses any more is reported,
# to be removed.
set(QV_APP_LAYER_EXCEPTIONS
  "features/ai -> app/features/workspace/advisor_model.h"
  "features/ai -> app/features/workspace/views/sheet_router.h"
  "features/ai -> app/features/workspace/workspace_view_model.h"
  "features/cleanup -> app/features/workspace/actions_panel_content.h"
  "features/cleanup -> app/features/workspace/views/sheet_router.h"
  "features/cleanup -> app/features/workspace/workspace_view_model.h"
  "features/comparison -> app/features/cleanup/views/cleanup_sheet_parts.h"
  "features/comparison -> app/features/workspace/views/sheet_router.h"
  "features/comparison -> app/features/workspace/views/storage_treemap.h"
  "features/comparison -> app/features/workspace/workspace_view_model.h"
  "features/settings -> app/features/cleanup/views/cleanup_sheet_parts.h"
  "features/sheets -> app/features/workspace/views/sheet_router.h"
  "features/theater -> app/features/workspace/workspace_view_model.h"
  "features/toolbar -> app/features/workspace/workspace_view_model.h"
  "features/workspace -> app/features/cleanup/cleanup_runner.h"
  "features/workspace -> app/features/spatial/views/filesystem_3d_renderer.h"
  "features/workspace -> app/features/spatial/views/spatial_camera_buttons.h"
  "features/workspace -> app/features/theater/views/scan_theater_view.h"
  "features/workspace -> app/features/toolbar/views/visualization_controls.h")
if(NO_EXCEPTIONS)
  set(QV_APP_LAYER_EXCEPTIONS)
endif()
if(NOT APP_DIR)
  message(FATAL_ERROR "APP_DIR names the application's source folder (src/app)")
endif()
get_filename_component(app_dir "${APP_DIR}" ABSOLUTE)

# The folder an app-relative path belongs to and its rank in the rule.
function(qv_app_folder path out_folder out_rank)
  if(path MATCHES "^core/")
    set(folder core)
    set(rank 0)
  elseif(path MATCHES "^design/")
    set(folder design)
    set(rank 1)
  elseif(path MATCHES "^services/")
    set(folder services)
    set(rank 2)
  elseif(path MATCHES "^features/shared/")
    set(folder features/shared)
    set(rank 3)
  elseif(path MATCHES "^features/([^/]+)/")
    set(folder features/${CMAKE_MATCH_1})
    set(rank 4)
  elseif(path MATCHES "^app/")
    set(folder app)
    set(rank 5)
  else()
    set(folder "${path}")
    set(rank 6)
  endif()
  set(${out_folder} ${folder} PARENT_SCOPE)
  set(${out_rank} ${rank} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${app_dir} ${app_dir}/*.h ${app_dir}/*.cpp)
list(SORT sources)
set(found 0)
set(excepted 0)
set(pairs)
set(used_exceptions)
foreach(source IN LISTS sources)
  qv_app_folder("${source}" from from_rank)
  file(STRINGS ${app_dir}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]app/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]app/([^\">]+)[\">].*$" "\\1" target "${line}")
    qv_app_folder("${target}" to to_rank)
    if(from STREQUAL to)
      continue()
    endif()
    if(to_rank LESS from_rank AND NOT (from_rank EQUAL 4 AND to_rank EQUAL 4))
      continue()
    endif()
    if("${from} -> app/${target}" IN_LIST QV_APP_LAYER_EXCEPTIONS)
      list(APPEND used_exceptions "${from} -> app/${target}")
      math(EXPR excepted "${excepted} + 1")
      continue()
    endif()
    if(CHECK)
      # On a line of its own, unwrapped, for editors and the tests to find.
      message("src/app/${source} includes app/${target}: ${from} may not include ${to}")
      message(FATAL_ERROR "The application's layers, from the bottom: core <- design <- services <- "
                          "features/shared <- features/<feature> <- app; no feature includes another")
    endif()
    message("src/app/${source}: ${from} -> app/${target}")
    math(EXPR found "${found} + 1")
    list(APPEND pairs "${from} -> ${to}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES pairs)
foreach(exception IN LISTS QV_APP_LAYER_EXCEPTIONS)
  if(NOT exception IN_LIST used_exceptions)
    message(WARNING "No include uses the listed crossing ${exception} any more: remove it from ${CMAKE_CURRENT_LIST_FILE}")
  endif()
endforeach()
list(LENGTH pairs pair_count)
if(NOT CHECK)
  message("${found} include(s) break the rule, between ${pair_count} pair(s) of folders; ${excepted} more are listed crossings:")
  foreach(pair IN LISTS pairs)
    message("  ${pair}")
  endforeach()
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
