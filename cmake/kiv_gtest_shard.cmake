# Runs shard INDEX (from 0) of COUNT of the GoogleTest binary BINARY, as
# ctest calls it: whole test suites dealt round-robin in the binary's order,
# so the tests of a suite that build on one another (a journey set up once in
# SetUpTestSuite) stay together and in order in one process.
execute_process(COMMAND ${BINARY} --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${BINARY} --gtest_list_tests: ${rc}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(filter "")
set(n 0)
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end their name with a dot.
  if(line MATCHES "^([^ ]+)\\.")
    math(EXPR mine "${n} % ${COUNT}")
    if(mine EQUAL INDEX)
      string(APPEND filter ":${CMAKE_MATCH_1}.*")
    endif()
    math(EXPR n "${n} + 1")
  endif()
endforeach()
if(filter STREQUAL "")
  return()
endif()
string(SUBSTRING "${filter}" 1 -1 filter)
execute_process(COMMAND ${BINARY} --gtest_filter=${filter} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${BINARY} shard ${INDEX} of ${COUNT}: ${rc}")
endif()
