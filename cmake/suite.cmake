# Helpers every subsystem uses to declare its test executable.

# suite_add_tests(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per subsystem, registered with CTest suite by suite. Without
# SUITE_BUILD_TESTS it is declared (so a subsystem may add to it) but not built by default.
# SUITE_TEST_COMPILE_OPTIONS: options for the test programs' own files only (the sanitizer presets
# compile them unoptimised and without the fuzzers' coverage: the code under test keeps both).
set(SUITE_TEST_COMPILE_OPTIONS "" CACHE STRING "Compile options of the test programs' own files")
function(suite_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT SUITE_BUILD_TESTS)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} suite_testing GTest::gtest GTest::gmock)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} suite_testing GTest::gtest GTest::gmock)
  target_compile_options(${name} PRIVATE ${SUITE_TEST_COMPILE_OPTIONS})
  # Listed once linked (and again when the per-case list changes): a process per suite, whose
  # cases share it, since a process's start and exit under the sanitizers cost more than most
  # cases (cmake/per-case-tests.txt names the suites run a case to a process). A case that hangs
  # fails after five minutes (a suite after twenty-five) instead of holding up the whole run.
  set(test_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_ctest.cmake)
  set(per_case_list ${PROJECT_SOURCE_DIR}/cmake/per-case-tests.txt)
  add_custom_command(OUTPUT ${test_file}
    COMMAND ${CMAKE_COMMAND} -D TEST_PROGRAM=$<TARGET_FILE:${name}> -D TEST_TARGET=${name}
      -D TEST_FILE=${test_file} -D PER_CASE_LIST=${per_case_list}
      -D WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR} -D BIN_DIR=${PROJECT_BINARY_DIR}/bin
      -D SUITE_TIMEOUT=1500 -D CASE_TIMEOUT=300 -P ${PROJECT_SOURCE_DIR}/cmake/suite_discover.cmake
    DEPENDS ${name} ${per_case_list} ${PROJECT_SOURCE_DIR}/cmake/suite_discover.cmake
    COMMENT "Listing the tests of ${name}"
    VERBATIM)
  add_custom_target(${name}_ctest ALL DEPENDS ${test_file})
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_ctest_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${test_file}\")\n  include(\"${test_file}\")\nelse()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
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

# suite_add_module(<target> [NAME <module name>] SOURCES <files...> [RESOURCES <script.rc>...]
#                  [LIBS <targets...>])
# A shared library that LoadLibrary finds by its system name: the file is <name>.so (name in
# lower case, default the target name) in the bin folder. Exports are declared in the sources
# with the SUITE_EXPORTS_* list of win32/module_exports.h. Without sources it is a resource
# library: compiled resources and no code.
function(suite_add_module target)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;RESOURCES;LIBS" ${ARGN})
  if(NOT ARG_NAME)
    set(ARG_NAME ${target})
  endif()
  string(TOLOWER "${ARG_NAME}" file_name)
  add_library(${target} SHARED ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME ${file_name}
    LINKER_LANGUAGE CXX)
  # Every symbol resolved at link time; not with clang's sanitizers, whose runtime only the
  # program carries (the sanitizer presets).
  if(NOT SUITE_FUZZ)
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  endif()
  target_link_libraries(${target} PRIVATE win32_headers ${ARG_LIBS})
  foreach(script IN LISTS ARG_RESOURCES)
    suite_add_resources(${target} ${script})
  endforeach()
endfunction()

# suite_add_resources(<target> <script.rc> [INCLUDES <folders...>])
# Compiles a resource script at build time and links the result into the target: a program's
# own resources (GetModuleHandle(NULL)) or, for a shared library, the library's resources.
# Quoted #include files and BITMAP/ICON/CURSOR files are found beside the script, then in
# INCLUDES, then in the target's source folder.
function(suite_add_resources target script)
  cmake_parse_arguments(ARG "" "" "INCLUDES" ${ARGN})
  get_filename_component(script_path ${script} ABSOLUTE)
  get_filename_component(script_name ${script} NAME_WE)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "EXECUTABLE")
    set(mode program)
  elseif(kind STREQUAL "SHARED_LIBRARY" OR kind STREQUAL "MODULE_LIBRARY")
    set(mode library)
  else()
    message(FATAL_ERROR "suite_add_resources: ${target} must be a program or a shared library")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${script_name}_rc.cpp)
  set(include_args)
  foreach(dir IN LISTS ARG_INCLUDES ITEMS ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(dir ${dir} ABSOLUTE)
    list(APPEND include_args -I ${dir})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND suite_rc --${mode} ${include_args} --depfile ${out}.d -o ${out} ${script_path}
    DEPENDS suite_rc ${script_path}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${script}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PRIVATE win32_headers)
endfunction()

# Unity batches (CMAKE_UNITY_BUILD, the check preset): a target's files compiled together, a
# batch at a time, so each batch reads the shared headers once. A file that cannot share a batch
# (its helpers in an unnamed namespace clash with another file's of the same target, say) is named
# in cmake/unity-solo.txt, one path from the suite's root a line, and is compiled on its own.
function(suite_unity_solo_files)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/cmake/unity-solo.txt)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity-solo.txt lines REGEX "^[^#]")
  set(solo)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line)
      list(APPEND solo ${PROJECT_SOURCE_DIR}/${line})
    endif()
  endforeach()
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${children})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(sources ${target} SOURCES)
      if(NOT sources)
        continue()
      endif()
      get_target_property(target_dir ${target} SOURCE_DIR)
      foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${target_dir} NORMALIZE OUTPUT_VARIABLE path)
        if(path IN_LIST solo)
          set_property(SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()
