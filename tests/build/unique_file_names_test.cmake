# Runs vorelune_require_unique_file_names on a table of file lists, each in a
# child cmake (a clash stops the script that meets it), and checks that
# exactly the clashing lists stop the configuration, naming both files.
#   cmake -P unique_file_names_test.cmake
cmake_minimum_required(VERSION 3.25)

if(DEFINED CASE_FILES)
  string(REPLACE "," ";" CASE_FILES "${CASE_FILES}")
  include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/VoreluneUniqueNames.cmake")
  vorelune_require_unique_file_names(WHAT "QML files" BASE_DIR "/src" FILES ${CASE_FILES})
  return()
endif()

# name | files (comma-separated) | expected lines of the message (&-separated), or
# nothing when the names do not clash
set(cases
  "distinct names in two folders|/src/a/Home.qml,/src/b/Search.qml|"
  "same name in two folders|/src/features/home/presentation/Card.qml,/src/shared/views/Card.qml|Card.qml: features/home/presentation/Card.qml and shared/views/Card.qml"
  "names differing only by folder depth|/src/x/y/Row.qml,/src/Row.qml,/src/z/Col.qml|Row.qml: x/y/Row.qml and Row.qml"
  "every pair reported|/src/a/A.qml,/src/b/A.qml,/src/a/B.qml,/src/c/B.qml|A.qml: a/A.qml and b/A.qml&B.qml: a/B.qml and c/B.qml")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 files)
  list(GET fields 2 expected)
  string(REPLACE "&" ";" expected "${expected}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DCASE_FILES=${files}" -P "${CMAKE_CURRENT_LIST_FILE}"
    RESULT_VARIABLE result ERROR_VARIABLE err OUTPUT_VARIABLE out)
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      string(APPEND failures "\n${name}: stopped although no names clash:\n${err}")
    endif()
  else()
    if(result EQUAL 0)
      string(APPEND failures "\n${name}: a clash went unnoticed")
    endif()
    string(REGEX REPLACE "[ \n]+" " " flat "${err}")
    foreach(line IN LISTS expected)
      string(FIND "${flat}" "${line}" at)
      if(at EQUAL -1)
        string(APPEND failures "\n${name}: message lacks \"${line}\":\n${err}")
      endif()
    endforeach()
    string(FIND "${flat}" "rename one of each pair" at)
    if(at EQUAL -1)
      string(APPEND failures "\n${name}: message does not say what to do:\n${err}")
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "Unique file name check:${failures}")
endif()
