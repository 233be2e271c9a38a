# Compiles through ccache when it is installed. The settings travel with the
# launcher rather than the caller's environment, so that CI, a developer's own
# build directory and a second clone all share one cache:
# - paths under the source tree are hashed relative to it and the working
#   directory is left out of the hash (with -g it would be in), so a clone in
#   another folder reuses the objects of the first;
# - objects built against a precompiled header are cacheable only with these
#   sloppiness settings (ccache cannot see the macros inside the .gch), and GCC
#   must name the .gch in its preprocessed output (-fpch-preprocess).
# Nothing in the tree expands __DATE__ or __TIME__.
# A launcher given on the command line (-DCMAKE_CXX_COMPILER_LAUNCHER=...) wins.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT DEFINED CACHE{CMAKE_CXX_COMPILER_LAUNCHER})
  set(VORELUNE_COMPILER_CACHE_ENV
      "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}"
      CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND}" -E env ${VORELUNE_COMPILER_CACHE_ENV} "${CCACHE_PROGRAM}")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fpch-preprocess)
  endif()
endif()

# Leaves compiler options (ccache's ignore_options patterns, such as
# -DNAME=*) out of the cache's hash for the targets the calling folder makes
# after it: for definitions that hold a path of the clone but do not change
# the object code. Nothing when the launcher is not ours.
function(vorelune_compiler_cache_ignore)
  if(DEFINED VORELUNE_COMPILER_CACHE_ENV)
    list(JOIN ARGN " " ignored)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        "${CMAKE_COMMAND}" -E env ${VORELUNE_COMPILER_CACHE_ENV}
        "CCACHE_IGNOREOPTIONS=${ignored}" "${CCACHE_PROGRAM}" PARENT_SCOPE)
  endif()
endfunction()
