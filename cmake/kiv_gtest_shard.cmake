# Runs shard INDEX (from 0) of COUNT of the GoogleTest binary BINARY, as
# ctest calls it: whole test suites dealt round-robin in the binary's order,
# each suite in a process of its own. A suite's tests run together and in
# order (a journey set up once in SetUpTestSuite builds on its earlier
# steps); suites stay apart as they were written, and the leak checker
# judges each alone. One process per suite instead of per test keeps the
# start-up of sanitized binaries from dominating the run.
#
# SPLIT names a suite too long for one process on few cores: shards leave
# it out, and with LEG (from 0) and LEGS the call runs leg LEG of it
# instead: its tests cut into LEGS runs of consecutive tests, the sums of
# their weights about equal (WEIGHTS: "Test=weight,..."; 1 for a test not
# named). A leg runs in a process of its own, set up afresh, its tests in
# their order.
#
# APART names suites (comma-separated) that ctest runs as tests of their
# own: the shards leave them out too.
#
# The binary's list of tests is kept beside it until it is built again:
# its shards start it once for that, not each of them.
set(list_file "${BINARY}.tests")
if(EXISTS "${list_file}" AND "${list_file}" IS_NEWER_THAN "${BINARY}")
  file(READ "${list_file}" listing)
else()
  execute_process(COMMAND ${BINARY} --gtest_list_tests
                  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${BINARY} --gtest_list_tests: ${rc}")
  endif()
  # Written whole under a name of its own, then renamed: a shard that
  # starts meanwhile reads the old list or the new one, never a part.
  string(RANDOM LENGTH 8 list_tag)
  file(WRITE "${list_file}.${INDEX}${LEG}-${list_tag}" "${listing}")
  file(RENAME "${list_file}.${INDEX}${LEG}-${list_tag}" "${list_file}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(failed "")
set(told "")
set(n 0)
# A long suite's output is cut in the middle by whoever shows only its ends:
# the failed tests and their messages are repeated last, read back from
# GoogleTest's own report.
string(RANDOM LENGTH 8 tag)
set(report "${CMAKE_CURRENT_BINARY_DIR}/gtest-shard-${tag}.json")
# A suite that hangs is stopped and named, so the run goes on and says
# where it hung instead of running into the CI's own limit.
if(NOT SUITE_TIMEOUT)
  set(SUITE_TIMEOUT 2400)
endif()
# Runs the tests of `filter` in one process; a failure is told as `suite`'s.
macro(run_filter suite filter)
  foreach(attempt 1 2)
    file(REMOVE "${report}")
    # Standard error is kept to be read and shown after the run; the test
    # lines on standard output show as they come.
    execute_process(COMMAND ${BINARY} --gtest_filter=${filter} --gtest_output=json:${report}
                    RESULT_VARIABLE rc ERROR_VARIABLE errors TIMEOUT ${SUITE_TIMEOUT})
    if(errors)
      message(NOTICE "${errors}")
    endif()
    # The leak checker's own thread sometimes crashes as the process ends
    # ("Tracer caught signal 11"), a known fault of the sanitizers' runtime
    # and no leak: a run whose tests all passed and that ended so is run once
    # more, and its second ending counts.
    set(tracer_crash FALSE)
    if(attempt EQUAL 1 AND NOT rc EQUAL 0 AND EXISTS "${report}"
       AND errors MATCHES "Tracer caught signal" AND NOT errors MATCHES "detected memory leaks")
      file(READ "${report}" json)
      string(JSON nfailures ERROR_VARIABLE err GET "${json}" failures)
      if(NOT err AND nfailures EQUAL 0)
        set(tracer_crash TRUE)
      endif()
    endif()
    if(NOT tracer_crash)
      break()
    endif()
    message(NOTICE "${suite}: every test passed, then the leak checker's tracer crashed; running it once more")
  endforeach()
  if(NOT rc MATCHES "^[0-9]+$")
    message(NOTICE "STOPPED ${suite} after ${SUITE_TIMEOUT} s: ${rc} (its last RUN line above is the test that hung)")
    string(APPEND told "STOPPED ${suite} after ${SUITE_TIMEOUT} s: ${rc}\n")
  endif()
  if(NOT rc EQUAL 0)
    list(APPEND failed "${suite} (${rc})")
    if(EXISTS "${report}")
      file(READ "${report}" json)
      string(JSON nsuites ERROR_VARIABLE err LENGTH "${json}" testsuites)
      if(NOT err AND nsuites GREATER 0)
        math(EXPR last_suite "${nsuites} - 1")
        foreach(s RANGE ${last_suite})
          string(JSON ntests LENGTH "${json}" testsuites ${s} testsuite)
          if(ntests EQUAL 0)
            continue()
          endif()
          math(EXPR last_test "${ntests} - 1")
          foreach(t RANGE ${last_test})
            string(JSON nf ERROR_VARIABLE err LENGTH "${json}" testsuites ${s} testsuite ${t} failures)
            if(err OR nf EQUAL 0)
              continue()
            endif()
            string(JSON name GET "${json}" testsuites ${s} testsuite ${t} name)
            string(APPEND told "FAILED ${suite}.${name}\n")
            math(EXPR last_f "${nf} - 1")
            foreach(f RANGE ${last_f})
              string(JSON text GET "${json}" testsuites ${s} testsuite ${t} failures ${f} failure)
              string(APPEND told "  ${text}\n")
            endforeach()
          endforeach()
        endforeach()
      endif()
    endif()
  endif()
endmacro()

if(DEFINED LEG)
  set(suite ${SPLIT})
  string(REPLACE "," ";" WEIGHTS "${WEIGHTS}")
  set(tests "")
  set(in_suite FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\.")
      set(in_suite FALSE)
      if(CMAKE_MATCH_1 STREQUAL suite)
        set(in_suite TRUE)
      endif()
    elseif(in_suite AND line MATCHES "^  ([^ #]+)")
      list(APPEND tests ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(total 0)
  set(weights "")
  foreach(t IN LISTS tests)
    set(w 1)
    foreach(pair IN LISTS WEIGHTS)
      if(pair MATCHES "^${t}=([0-9]+)$")
        set(w ${CMAKE_MATCH_1})
      endif()
    endforeach()
    list(APPEND weights ${w})
    math(EXPR total "${total} + ${w}")
  endforeach()
  # Test k goes to the leg its weight's middle falls in.
  set(filter "")
  set(sum 0)
  set(k 0)
  foreach(t IN LISTS tests)
    list(GET weights ${k} w)
    math(EXPR k "${k} + 1")
    math(EXPR leg "(2 * ${sum} + ${w}) * ${LEGS} / (2 * ${total})")
    math(EXPR sum "${sum} + ${w}")
    if(leg EQUAL LEG)
      list(APPEND filter ${suite}.${t})
    endif()
  endforeach()
  if(filter)
    list(JOIN filter ":" filter)
    run_filter(${suite} ${filter})
  endif()
else()
  string(REPLACE "," ";" apart "${APART}")
  foreach(line IN LISTS lines)
    # Suite lines start in the first column and end their name with a dot.
    if(line MATCHES "^([^ ]+)\\.")
      set(suite ${CMAKE_MATCH_1})
      list(FIND apart ${suite} apart_at)
      if(suite STREQUAL "${SPLIT}" OR apart_at GREATER -1)
        continue()
      endif()
      math(EXPR mine "${n} % ${COUNT}")
      math(EXPR n "${n} + 1")
      if(mine EQUAL INDEX)
        run_filter(${suite} ${suite}.*)
      endif()
    endif()
  endforeach()
endif()
file(REMOVE "${report}")
if(failed)
  # Told after every suite of the shard has run, so it is the last thing shown.
  if(told)
    message(NOTICE "${told}")
  endif()
  list(JOIN failed ", " failed)
  message(FATAL_ERROR "${BINARY}: failed suites: ${failed}")
endif()
