# Runs shard INDEX (from 0) of COUNT of the GoogleTest binary BINARY, as
# ctest calls it: whole test suites dealt round-robin in the binary's order,
# each suite in a process of its own. A suite's tests run together and in
# order (a journey set up once in SetUpTestSuite builds on its earlier
# steps); suites stay apart as they were written, and the leak checker
# judges each alone. One process per suite instead of per test keeps the
# start-up of sanitized binaries from dominating the run.
execute_process(COMMAND ${BINARY} --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${BINARY} --gtest_list_tests: ${rc}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(failed "")
set(n 0)
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end their name with a dot.
  if(line MATCHES "^([^ ]+)\\.")
    set(suite ${CMAKE_MATCH_1})
    math(EXPR mine "${n} % ${COUNT}")
    math(EXPR n "${n} + 1")
    if(mine EQUAL INDEX)
      execute_process(COMMAND ${BINARY} --gtest_filter=${suite}.* RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        list(APPEND failed "${suite} (${rc})")
      endif()
    endif()
  endif()
endforeach()
if(failed)
  list(JOIN failed ", " failed)
  message(FATAL_ERROR "${BINARY}: failed suites: ${failed}")
endif()
