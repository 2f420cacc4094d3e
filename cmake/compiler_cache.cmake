# Compiles through ccache when it is installed and the caller named no launcher of their own. The
# cache lives in the build folder unless CCACHE_DIR names another, so a rebuild after a branch
# switch or a touched header compiles only what really changed.
find_program(QUILL_CCACHE ccache)
if(QUILL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  if(DEFINED ENV{CCACHE_DIR})
    set(cache_dir "$ENV{CCACHE_DIR}")
  else()
    set(cache_dir "${CMAKE_BINARY_DIR}/ccache")
  endif()
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env "CCACHE_DIR=${cache_dir}" ${QUILL_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()
