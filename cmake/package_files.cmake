# The files that go with the programs: the manual pages, and the copyright
# file and changelog of /usr/share/doc/varnel. Each is written in the build
# folder from its template with the version of project() (the copyright file
# with the licence of LICENSE) and installed; the manual pages and the
# changelog are compressed as Debian wants them, gzip -9n (no name and no time
# inside, so that every build makes the same bytes).

# varnel_package_file(<template> <output>): the template of the source tree
# with each @NAME@ of the names below replaced by its value (any other @...@
# stays as it is); the output is written only when it changes.
function(varnel_package_file template output)
  file(READ "${PROJECT_SOURCE_DIR}/${template}" text)
  foreach(name PROJECT_VERSION VARNEL_PACKAGE_CONTACT VARNEL_COPYRIGHT VARNEL_LICENSE_TEXT)
    string(REPLACE "@${name}@" "${${name}}" text "${text}")
  endforeach()
  file(WRITE "${output}.new" "${text}")
  configure_file("${output}.new" "${output}" COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${PROJECT_SOURCE_DIR}/${template}")
endfunction()

# The licence of LICENSE as a copyright file's paragraph: its holders, and its
# text after the copyright line, each line indented and a blank one a dot.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c) ...\" line followed by the licence")
endif()
set(VARNEL_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" VARNEL_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" VARNEL_LICENSE_TEXT "${VARNEL_LICENSE_TEXT}")
string(REPLACE "\n" "\n " VARNEL_LICENSE_TEXT " ${VARNEL_LICENSE_TEXT}")

find_program(VARNEL_GZIP gzip)
mark_as_advanced(VARNEL_GZIP)
if(NOT VARNEL_GZIP)
  varnel_leave_out("compressed manual pages and changelog" "no gzip")
endif()
set(varnel_compressed "")
# varnel_install_compressed(<file> <destination>): the file of the build
# folder installed compressed (as it is without gzip).
function(varnel_install_compressed file destination)
  if(VARNEL_GZIP)
    add_custom_command(OUTPUT "${file}.gz" COMMAND "${VARNEL_GZIP}" -9nkf "${file}"
                       DEPENDS "${file}" COMMENT "Compressing ${file}" VERBATIM)
    set(varnel_compressed ${varnel_compressed} "${file}.gz" PARENT_SCOPE)
    install(FILES "${file}.gz" DESTINATION "${destination}")
  else()
    install(FILES "${file}" DESTINATION "${destination}")
  endif()
endfunction()

foreach(page varnel.1 varnel-make-lastcall.1 varnel-make-pcboard.1)
  varnel_package_file(man/${page}.in ${PROJECT_BINARY_DIR}/man/${page})
  varnel_install_compressed(${PROJECT_BINARY_DIR}/man/${page} ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
varnel_package_file(packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog)
varnel_install_compressed(${PROJECT_BINARY_DIR}/packaging/changelog ${CMAKE_INSTALL_DOCDIR})
varnel_package_file(packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_target(varnel_package_files ALL DEPENDS ${varnel_compressed})
