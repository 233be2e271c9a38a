# Stops the configuration when two of the files share a file name. The QML
# module knows views and the headers of C++ QML types by bare file name, so
# without this check one file would silently replace the other.
#   vorelune_require_unique_file_names(WHAT "QML files" BASE_DIR <dir> FILES <files>...)
# BASE_DIR only shortens the paths in the message.
function(vorelune_require_unique_file_names)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "WHAT;BASE_DIR" "FILES")
  set(seen_names "")
  set(seen_paths "")
  set(clashes "")
  foreach(file IN LISTS arg_FILES)
    get_filename_component(name "${file}" NAME)
    set(shown "${file}")
    if(arg_BASE_DIR)
      file(RELATIVE_PATH shown "${arg_BASE_DIR}" "${file}")
    endif()
    list(FIND seen_names "${name}" index)
    if(index EQUAL -1)
      list(APPEND seen_names "${name}")
      list(APPEND seen_paths "${shown}")
    else()
      list(GET seen_paths ${index} first)
      string(APPEND clashes "\n  ${name}: ${first} and ${shown}")
    endif()
  endforeach()
  if(clashes)
    message(FATAL_ERROR
      "Two ${arg_WHAT} share a file name. The QML module knows them by file name only, so "
      "one would silently replace the other; rename one of each pair:${clashes}")
  endif()
endfunction()
