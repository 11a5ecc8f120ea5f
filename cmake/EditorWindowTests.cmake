# Editor tests that open real windows: they run on private Xvfb screens
# (tests/support/run-under-xvfb; the xvfb package) of 1440 x 900, one CTest
# entry per test suite so a parallel run spreads them, label "ui". The same
# kit builds the screenshot program that scripts/editor-screenshots runs.
find_program(TEMBRA_XVFB Xvfb)
find_package(X11 REQUIRED)

set(tembra_editor_kit_sources
    "${PROJECT_SOURCE_DIR}/tests/ui/editor/EditorTestKit.cpp"
    "${PROJECT_SOURCE_DIR}/tests/ui/LookAndFeelTestKit.cpp")
set(tembra_run_under_xvfb "${PROJECT_SOURCE_DIR}/tests/support/run-under-xvfb")

file(GLOB tembra_window_test_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/window/*.cpp")
add_executable(ui_window_test ${tembra_window_test_sources} ${tembra_editor_kit_sources}
                              "${PROJECT_SOURCE_DIR}/tools/editor-screenshots/ScreenGrab.cpp"
                              "${PROJECT_SOURCE_DIR}/tests/services/updates/LoopbackTlsServer.cpp"
                              "${PROJECT_SOURCE_DIR}/tests/ui/game/RankingTestService.cpp"
                              "${PROJECT_SOURCE_DIR}/tests/support/XvfbTestMain.cpp")
target_link_libraries(ui_window_test PRIVATE tembra_juce_test_base tembra_test_support X11::X11)
# Xlib's macros (None, Bool, Status) would reach the files after it in a
# unity batch: the file that includes it compiles alone.
set_source_files_properties("${PROJECT_SOURCE_DIR}/tests/window/TooltipWindowTest.cpp"
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
if(TEMBRA_XVFB)
    # The suites, read from the sources (TEST / TEST_F / TEST_P lines); a
    # suite whose tests all need the large screen gets no entry of its own.
    set(tembra_window_suites)
    foreach(source IN LISTS tembra_window_test_sources)
        file(STRINGS "${source}" lines REGEX "^TEST(_F|_P)?\\(")
        foreach(line IN LISTS lines)
            if(NOT line MATCHES "^TEST(_F|_P)?\\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+)")
                message(FATAL_ERROR "${source}: write the suite and test name on the TEST line: ${line}")
            endif()
            set(suite "${CMAKE_MATCH_2}")
            if(NOT CMAKE_MATCH_3 MATCHES "On1920By1080Screen")
                list(APPEND tembra_window_suites "${suite}")
            endif()
        endforeach()
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tembra_window_test_sources})
    list(REMOVE_DUPLICATES tembra_window_suites)
    foreach(suite IN LISTS tembra_window_suites)
        add_test(NAME EditorWindowsUnderXvfb.${suite}
                 COMMAND "${tembra_run_under_xvfb}" 1440x900x24 $<TARGET_FILE:ui_window_test>
                         "--gtest_filter=${suite}.*:-*On1920By1080Screen*")
        # Each opens whole editors: started before the quick entries.
        set_tests_properties(EditorWindowsUnderXvfb.${suite} PROPERTIES LABELS ui COST 1000)
    endforeach()
    # The same program on a 1920 x 1080 screen, for what fits there.
    add_test(NAME EditorWindowsUnderXvfbLargeScreen
             COMMAND "${tembra_run_under_xvfb}" 1920x1080x24 $<TARGET_FILE:ui_window_test>
                     "--gtest_filter=*On1920By1080Screen*")
    set_tests_properties(EditorWindowsUnderXvfbLargeScreen PROPERTIES LABELS ui COST 1000)
else()
    # Registered anyway, so a machine without Xvfb fails loudly instead of skipping.
    add_test(NAME EditorWindowsUnderXvfb
             COMMAND "${CMAKE_COMMAND}" -E echo "Xvfb not found: install xvfb (scripts/common.sh)")
    set_tests_properties(EditorWindowsUnderXvfb PROPERTIES LABELS ui WILL_FAIL FALSE PASS_REGULAR_EXPRESSION "^$")
endif()

add_executable(tembra3-editor-screenshots "${PROJECT_SOURCE_DIR}/tools/editor-screenshots/EditorScreenshots.cpp"
                                          "${PROJECT_SOURCE_DIR}/tools/editor-screenshots/ScreenGrab.cpp")
target_link_libraries(tembra3-editor-screenshots PRIVATE tembra_juce_base X11::X11)
set_target_properties(tembra3-editor-screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}")
