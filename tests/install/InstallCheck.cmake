# Installs the build into a fresh prefix and checks what landed there with the desktop's own
# validators. Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P InstallCheck.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD_DIR PREFIX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()

set(desktop "${PREFIX}/share/applications/zenspan.desktop")
set(metainfo "${PREFIX}/share/metainfo/zenspan.metainfo.xml")
foreach(path "${PREFIX}/bin/zenspan" "${desktop}" "${metainfo}"
             "${PREFIX}/share/icons/hicolor/scalable/apps/zenspan.svg")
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
execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net "${metainfo}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate: ${out}")
endif()
