# The layers of the program, from the bottom up. Each layer is one folder and
# one library of the files in it (not those of the folders below it), and it
# may include and link only the layers that it uses.
# The top CMakeLists.txt builds the libraries from this table, and checks them
# against it: cmake/check_layers.cmake reads every include of the tree, and
# cmake/check_layer_links.cmake every symbol that a layer's objects use, so
# that a use against the table with no include stops the build too.
#
#   platform_pure   value code: the screen model, its renderer and the picture
#                   a terminal shows, CP437, the ANSI colours, the telnet
#                   filter, the monitor's protocol, the key decoder
#   platform        the system's calls: clock, lines, keyboard, files,
#                   signals, processes, the sysop's terminal, the monitor, log
#   door_state      the door's state record, the multitasker and time slices
#   console         output, keys, pauses, status line, chat, time limit
#   setup           control file, options, drop files, start-up
#   rows            the caller rows, their field texts and flag bits, and the
#                   program-wide state the screens show
#   callers         the boards' readers and the caller log's reader and writer:
#                   one table of sources, each filling the nine slots; nothing
#                   of the door (it takes its directories as arguments)
#   screens         title frame, caller rows, banners, closing animation
#   program         program flow, the choice of the callers' source, the
#                   recorder, the export
#   monitor_viewer  the monitor's viewer, a program of its own
#   main            main.cpp, which starts the program or the viewer
set(varnel_layers platform_pure platform door_state console setup rows callers screens
    program monitor_viewer main)

set(varnel_layer_platform_pure_files platform/pure/*)
set(varnel_layer_platform_pure_uses)

set(varnel_layer_platform_files platform/*)
set(varnel_layer_platform_uses platform_pure)

set(varnel_layer_door_state_files door/state/*)
set(varnel_layer_door_state_uses platform platform_pure)

set(varnel_layer_console_files door/console/*)
set(varnel_layer_console_uses door_state platform platform_pure)

set(varnel_layer_setup_files door/setup/*)
set(varnel_layer_setup_uses console door_state platform platform_pure)

set(varnel_layer_rows_files rows/*)
set(varnel_layer_rows_uses)

set(varnel_layer_callers_files callers/*)
set(varnel_layer_callers_uses rows platform platform_pure)

set(varnel_layer_screens_files screens/*)
set(varnel_layer_screens_uses console rows)

set(varnel_layer_program_files program/*)
set(varnel_layer_program_uses screens callers rows setup console door_state platform platform_pure)

set(varnel_layer_monitor_viewer_files monitor_viewer/*)
set(varnel_layer_monitor_viewer_uses platform platform_pure)

set(varnel_layer_main_files main.cpp)
set(varnel_layer_main_uses program monitor_viewer)

# The layer of a file named from the top of the tree, or "" when it is in none
# (tests, benchmarks, tools and fuzz targets may use every layer).
function(varnel_layer_of file out)
  foreach(layer ${varnel_layers})
    foreach(pattern ${varnel_layer_${layer}_files})
      string(REPLACE "." "\\." regex "${pattern}")
      string(REPLACE "*" "[^/]*" regex "${regex}")
      if(file MATCHES "^${regex}$")
        set(${out} ${layer} PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()
# varnel_include_target(<tree> <file> <form> <header> <out>): the header that
# an include of the file names, from the top of the tree, as the compiler finds
# it: a quoted one first beside the including file, then (like every angle
# one) from the top of the tree. A header found in neither place is named from
# the including file's folder when it starts with a dot, from the top otherwise.
function(varnel_include_target tree file form header out)
  get_filename_component(folder "${file}" DIRECTORY)
  set(beside "${tree}/${folder}/${header}")
  set(top "${tree}/${header}")
  if(form STREQUAL "\"" AND EXISTS "${beside}")
    set(found "${beside}")
  elseif(EXISTS "${top}")
    set(found "${top}")
  elseif(header MATCHES "^\\.")
    set(found "${beside}")
  else()
    set(found "${top}")
  endif()
  cmake_path(NORMAL_PATH found)
  cmake_path(RELATIVE_PATH found BASE_DIRECTORY "${tree}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# varnel_check_layers(<tree> <out>): the includes of the tree's layered files
# that go to a layer that the including one does not use, one entry each:
# "<file>:<line>: <included header> (<layer> may not use <layer>)". Every form
# counts: "x.h" and <x.h>, and ./ or ../ in either, each named from the top.
function(varnel_check_layers tree out)
  set(found "")
  set(globs "")
  foreach(layer ${varnel_layers})
    foreach(pattern ${varnel_layer_${layer}_files})
      list(APPEND globs "${tree}/${pattern}")
    endforeach()
  endforeach()
  file(GLOB files RELATIVE "${tree}" ${globs})
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  foreach(file ${files})
    if(NOT file MATCHES "\\.(h|cpp)$")
      continue()
    endif()
    varnel_layer_of("${file}" from)
    # One list entry a line: the characters that a CMake list treats
    # specially are dropped first (they are never part of an include).
    file(READ "${tree}/${file}" content)
    string(REGEX REPLACE "[][;\\]" "" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*(include|include_next|import)[ \t]*([\"<])([^\">]+)[\">]")
        continue()
      endif()
      varnel_include_target("${tree}" "${file}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}" header)
      varnel_layer_of("${header}" to)
      if(to STREQUAL "" OR to STREQUAL from)
        continue()
      endif()
      list(FIND varnel_layer_${from}_uses ${to} allowed)
      if(allowed EQUAL -1)
        list(APPEND found "${file}:${number}: ${header} (${from} may not use ${to})")
      endif()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
