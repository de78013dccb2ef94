# Checks every include of the layered folders against cmake/layers.cmake and
# fails, listing each include that goes from a layer to one that it does not
# use. Run as cmake -DVARNEL_SOURCE_DIR=<tree> -P cmake/check_layers.cmake
# (the tree is this source tree unless named), or included by the configure
# step, which it then stops.
if(NOT VARNEL_SOURCE_DIR)
  set(VARNEL_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/..")
endif()
# A tree named relative to the working folder is read from there.
get_filename_component(VARNEL_SOURCE_DIR "${VARNEL_SOURCE_DIR}" ABSOLUTE
                       BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
include("${CMAKE_CURRENT_LIST_DIR}/layers.cmake")
varnel_check_layers("${VARNEL_SOURCE_DIR}" layers_forbidden)
if(layers_forbidden)
  list(LENGTH layers_forbidden layers_count)
  string(REPLACE ";" "\n  " layers_listing "${layers_forbidden}")
  message(FATAL_ERROR "${layers_count} include(s) against the layers:\n  ${layers_listing}")
endif()
