# Checks the built layers against cmake/layers.cmake at the symbol level: an
# object of a layer may refer only to what its own layer and the layers that it
# uses define. A function, object or constant of another layer reached with no
# include (a declaration copied in, or a layer that it uses linking the other
# one) fails here with both layers named; a symbol that no layer defines comes
# from the system's libraries and is left to the linker.
#
# Run by the build as cmake -DVARNEL_LINK_FILES=<file> -DVARNEL_NM=<nm>
# [-DVARNEL_DEMANGLER=<c++filt>] -DVARNEL_STAMP=<file> -P cmake/check_layer_links.cmake;
# the links file sets varnel_link_files_<layer> to the archives or objects
# built from each layer.
include("${CMAKE_CURRENT_LIST_DIR}/layers.cmake")
include("${VARNEL_LINK_FILES}")

# varnel_symbols(<files> <option> <out>): "<object>|<symbol>|<type>" of each
# external symbol that nm lists for the files with the option.
function(varnel_symbols files option out)
  execute_process(COMMAND "${VARNEL_NM}" -P -A -g ${option} ${files}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${VARNEL_NM} failed on ${files}:\n${errors}")
  endif()
  # The brackets of "archive[object]:" would hold a CMake list together.
  string(REGEX REPLACE "[][;\\]" "|" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(symbols "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(.*[|/])?([^|/]+)\\|?: ([^ ]+) ([A-Za-z])")
      list(APPEND symbols "${CMAKE_MATCH_2}|${CMAKE_MATCH_3}|${CMAKE_MATCH_4}")
    endif()
  endforeach()
  set(${out} "${symbols}" PARENT_SCOPE)
endfunction()

set(built_layers "")
foreach(layer ${varnel_layers})
  if(NOT varnel_link_files_${layer})
    continue()
  endif()
  list(APPEND built_layers ${layer})
  varnel_symbols("${varnel_link_files_${layer}}" --defined-only defined)
  foreach(entry IN LISTS defined)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 1 symbol)
    set_property(GLOBAL APPEND PROPERTY "varnel_defined:${symbol}" ${layer})
  endforeach()
endforeach()

set(found "")
foreach(layer ${built_layers})
  varnel_symbols("${varnel_link_files_${layer}}" --undefined-only used)
  foreach(entry IN LISTS used)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 object)
    list(GET fields 1 symbol)
    list(GET fields 2 type)
    if(NOT type STREQUAL "U")
      continue()
    endif()
    get_property(owners GLOBAL PROPERTY "varnel_defined:${symbol}")
    if(NOT owners)
      continue()
    endif()
    set(allowed FALSE)
    foreach(owner ${owners})
      list(FIND varnel_layer_${layer}_uses ${owner} position)
      if(owner STREQUAL layer OR NOT position EQUAL -1)
        set(allowed TRUE)
      endif()
    endforeach()
    if(NOT allowed)
      list(GET owners 0 owner)
      if(VARNEL_DEMANGLER)
        execute_process(COMMAND "${VARNEL_DEMANGLER}" "${symbol}" OUTPUT_VARIABLE symbol
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
      endif()
      list(APPEND found "${object} of ${layer} uses ${symbol} of ${owner} (${layer} may not use ${owner})")
    endif()
  endforeach()
endforeach()
if(found)
  list(REMOVE_DUPLICATES found)
  list(LENGTH found count)
  string(REPLACE ";" "\n  " listing "${found}")
  message(FATAL_ERROR "${count} use(s) against the layers:\n  ${listing}")
endif()
file(TOUCH "${VARNEL_STAMP}")
