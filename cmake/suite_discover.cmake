# Run after a test program is linked (cmake -P): lists its cases and writes the CTest file that
# registers them, one CTest test per GoogleTest suite (its cases share one process), or one per
# case for the suites named in the per-case list.
#
# -D TEST_PROGRAM=<path> -D TEST_TARGET=<name> -D TEST_FILE=<output> -D PER_CASE_LIST=<file>
# -D WORKING_DIR=<dir> -D BIN_DIR=<dir> -D SUITE_TIMEOUT=<s> -D CASE_TIMEOUT=<s>
cmake_minimum_required(VERSION 3.25)

# A listing runs no case: the leak check at its exit would only cost time.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(COMMAND "${TEST_PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT 60
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
  file(REMOVE "${TEST_FILE}")
  message(FATAL_ERROR "${TEST_PROGRAM} --gtest_list_tests failed (${rc}):\n${listing}\n${errors}")
endif()

# Suites whose cases each need a process of their own: one name a line, # starts a comment.
set(per_case)
if(EXISTS "${PER_CASE_LIST}")
  file(STRINGS "${PER_CASE_LIST}" lines)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND per_case "${line}")
    endif()
  endforeach()
endif()

# A case that skips makes its test report "skipped" (test_main's exit code when asked for one)
# unless another case failed.
set(skip_code 77)
set(common_env "SUITE_BUILD_BIN=${BIN_DIR};SUITE_SKIP_RETURN_CODE=${skip_code}")

set(out "")
function(register test_name filter timeout)
  string(APPEND out "add_test([==[${test_name}]==] \"${TEST_PROGRAM}\" [==[--gtest_filter=${filter}]==])\n")
  set(out "${out}set_tests_properties([==[${test_name}]==] PROPERTIES WORKING_DIRECTORY \"${WORKING_DIR}\" SKIP_RETURN_CODE ${skip_code} TIMEOUT ${timeout} ENVIRONMENT [==[${common_env}]==])\n"
    PARENT_SCOPE)
endfunction()

# The listing: a suite's line ("Suite." perhaps followed by "  # TypeParam = ..."), then its
# cases indented by two spaces (perhaps followed by "  # GetParam() = ...").
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(suite_has_cases OFF)
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([^ ]+)")
    set(case "${CMAKE_MATCH_1}")
    if(suite STREQUAL "" OR case MATCHES "^DISABLED_")
      continue()
    endif()
    if(suite IN_LIST per_case)
      register("${suite}.${case}" "${suite}.${case}" ${CASE_TIMEOUT})
    elseif(NOT suite_has_cases)
      register("${TEST_TARGET}.${suite}" "${suite}.*" ${SUITE_TIMEOUT})
    endif()
    set(suite_has_cases ON)
  elseif(line MATCHES "^([^ ]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    set(suite_has_cases OFF)
    if(suite MATCHES "^DISABLED_")
      set(suite "")
    endif()
  endif()
endforeach()

file(WRITE "${TEST_FILE}" "${out}")
