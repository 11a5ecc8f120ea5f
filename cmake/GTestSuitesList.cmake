# Run after a test target's build (see GTestSuites.cmake): lists its suites
# and writes one add_test per suite into SUITES_FILE.
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKING_DIRECTORY}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status})")
endif()
# Suite lines start in the first column and end the suite name with a dot
# (typed and parameterised suites add "  # TypeParam = ..." after it).
string(REGEX MATCHALL "(^|\n)[^ \n][^ \n]*\\." suite_lines "${listing}")
set(content "")
foreach(line IN LISTS suite_lines)
    string(STRIP "${line}" line)
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    string(APPEND content
           "add_test([=[${suite}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=])\n"
           "set_tests_properties([=[${suite}]=] PROPERTIES LABELS ${LABEL} WORKING_DIRECTORY [=[${WORKING_DIRECTORY}]=]"
           " SKIP_REGULAR_EXPRESSION [=[\\[  SKIPPED \\]]=])\n")
endforeach()
if(content STREQUAL "")
    message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite")
endif()
file(WRITE "${SUITES_FILE}" "${content}")
