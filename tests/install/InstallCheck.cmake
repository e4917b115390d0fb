# Installs the build into a fresh prefix and checks what landed there with the desktop's own
# validators. Run as: cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -P InstallCheck.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD_DIR PREFIX VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
# As the README says to install it: stripped of its debug information.
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --strip
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()

set(desktop "${PREFIX}/share/applications/zenspan.desktop")
set(metainfo "${PREFIX}/share/metainfo/org.zenspan.Zenspan.metainfo.xml")
# The README is where "Zenspan Help" looks for it beside the installed program.
foreach(path "${PREFIX}/bin/zenspan" "${desktop}" "${metainfo}"
             "${PREFIX}/share/icons/hicolor/scalable/apps/zenspan.svg" "${PREFIX}/share/doc/zenspan/README.md")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

# The entry names the installed program and the class Qt gives the windows (the application name).
file(STRINGS "${desktop}" lines)
foreach(expected "Exec=zenspan" "Icon=zenspan" "StartupWMClass=Zenspan")
  if(NOT expected IN_LIST lines)
    message(FATAL_ERROR "${desktop} lacks ${expected}")
  endif()
endforeach()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
find_program(APPSTREAMCLI appstreamcli REQUIRED)
execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
# The whole installed tree, as a software centre reads it: the metadata, the desktop entry it
# launches and the icon, each named as the others expect.
execute_process(COMMAND "${APPSTREAMCLI}" validate-tree --no-net "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate-tree: ${out}")
endif()
# The release the metadata names is the program's version.
file(READ "${metainfo}" content)
if(NOT content MATCHES "<release version=\"${VERSION}\"")
  message(FATAL_ERROR "${metainfo} names no release ${VERSION}")
endif()
