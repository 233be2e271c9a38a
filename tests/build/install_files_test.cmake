# Installs the build into a scratch prefix and checks the file list: the
# program, its private library (found through the program's RPATH), the
# desktop entry and the icon, and nothing else. Then checks what the desktop
# entry says.
#   cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -P install_files_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/usr"
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${error}")
endif()

file(GLOB_RECURSE installed RELATIVE "${WORK_DIR}/usr" "${WORK_DIR}/usr/*")
list(SORT installed)
# The library's folder depends on the system's multiarch name.
list(FILTER installed EXCLUDE REGEX "^lib/.*/vorelune/libvorelune_app\\.so$|^lib/vorelune/libvorelune_app\\.so$")
set(expected
  "bin/vorelune_apps"
  "share/applications/vorelune.desktop"
  "share/icons/hicolor/512x512/apps/vorelune.png")
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files:\n  ${installed}\nexpected, besides the library:\n  ${expected}")
endif()
file(GLOB_RECURSE libraries "${WORK_DIR}/usr/lib*/libvorelune_app.so")
list(LENGTH libraries count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one libvorelune_app.so under lib, found: ${libraries}")
endif()

# The program finds its library where it was installed.
execute_process(COMMAND ldd "${WORK_DIR}/usr/bin/vorelune_apps" OUTPUT_VARIABLE linked)
string(REGEX MATCH "libvorelune_app\\.so => ([^ ]+)" found "${linked}")
file(REAL_PATH "${CMAKE_MATCH_1}" resolved)
file(REAL_PATH "${libraries}" library)
if(NOT resolved STREQUAL library)
  message(FATAL_ERROR "the installed program loads its library from '${CMAKE_MATCH_1}', not ${library}")
endif()

file(STRINGS "${WORK_DIR}/usr/share/applications/vorelune.desktop" entry)
foreach(line "Exec=vorelune_apps" "Icon=vorelune" "Categories=AudioVideo;Audio;Player;" "Type=Application")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "the desktop entry lacks '${line}'")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "install: the program, its library, the desktop entry and the icon")
