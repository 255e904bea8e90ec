# FindR.cmake (used by this build only, never installed): locates R's C headers and its shared runtime library libR,
# which provides R_finite, the finiteness test the library relies on.
#
# Sets R_FOUND, R_HOME, R_INCLUDE_DIR, R_LIBRARY and the imported target
# R::R. Uses `R RHOME` and `R CMD config`, so the R on PATH (or R_EXECUTABLE)
# decides which installation is used.
find_program(R_EXECUTABLE NAMES R)
if(R_EXECUTABLE)
  execute_process(COMMAND ${R_EXECUTABLE} RHOME
                  OUTPUT_VARIABLE R_HOME OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${R_EXECUTABLE} CMD config --cppflags
                  OUTPUT_VARIABLE _r_cppflags OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCHALL "-I[^ ]+" _r_includes "${_r_cppflags}")
  foreach(_inc IN LISTS _r_includes)
    string(SUBSTRING "${_inc}" 2 -1 _dir)
    list(APPEND _r_include_hints "${_dir}")
  endforeach()
endif()

find_path(R_INCLUDE_DIR R.h HINTS ${_r_include_hints} ${R_HOME}/include)
find_library(R_LIBRARY NAMES R HINTS ${R_HOME}/lib)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(R REQUIRED_VARS R_INCLUDE_DIR R_LIBRARY R_HOME)

# libR.so has no SONAME: linked by its path, it would be recorded in the
# library's dynamic section by that absolute path. IMPORTED_NO_SONAME makes
# CMake link it as -lR from its directory, so the library records
# "libR.so" by name and the dynamic loader finds it as it finds R's.
if(R_FOUND AND NOT TARGET R::R)
  add_library(R::R SHARED IMPORTED)
  set_target_properties(R::R PROPERTIES
    IMPORTED_LOCATION "${R_LIBRARY}"
    IMPORTED_NO_SONAME TRUE
    INTERFACE_INCLUDE_DIRECTORIES "${R_INCLUDE_DIR}")
endif()
