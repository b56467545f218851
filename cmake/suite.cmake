# Helpers every subsystem uses to declare its test executable.

# suite_add_tests(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per subsystem, registered with CTest case by case.
function(suite_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} suite_testing GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SUITE_BUILD_BIN=${CMAKE_BINARY_DIR}/bin")
endfunction()

# Every subdirectory of `dir` that holds a CMakeLists.txt joins the build.
function(suite_add_subdirectories dir)
  file(GLOB children RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()
