# Registers one CTest test per GoogleTest suite of a target (filter
# "Suite.*") instead of one per test. The editor tests build a processor and
# an editor per test; a process of their own for each also pays the start-up
# and the once-per-process tables again (about half of their CPU time), which
# a suite's tests share. Like gtest_discover_tests, the suites are listed
# after each build of the target; a skipped test marks its suite skipped.
function(tembra_discover_test_suites target label)
    set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
                               -D "SUITES_FILE=${suites_file}" -D "LABEL=${label}"
                               -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
                               -P "${PROJECT_SOURCE_DIR}/cmake/GTestSuitesList.cmake"
                       BYPRODUCTS "${suites_file}" VERBATIM)
    file(WRITE "${include_file}"
         "if(EXISTS \"${suites_file}\")\n"
         "    include(\"${suites_file}\")\n"
         "else()\n"
         "    add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
