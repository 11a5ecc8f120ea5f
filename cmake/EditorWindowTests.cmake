# Editor tests that open real windows: they run under Xvfb (xvfb-run, from the
# xvfb and xauth packages) on a 1440 x 900 screen, label "ui". The same kit
# builds the screenshot program that scripts/editor-screenshots runs.
find_program(TEMBRA_XVFB_RUN xvfb-run)
find_package(X11 REQUIRED)

set(tembra_editor_kit_sources
    "${PROJECT_SOURCE_DIR}/tests/ui/editor/EditorTestKit.cpp"
    "${PROJECT_SOURCE_DIR}/tests/ui/LookAndFeelTestKit.cpp")
set(tembra_xvfb_screen -a -s "-screen 0 1440x900x24 -nolisten tcp")

file(GLOB tembra_window_test_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/window/*.cpp")
add_executable(ui_window_test ${tembra_window_test_sources} ${tembra_editor_kit_sources}
                              "${PROJECT_SOURCE_DIR}/tools/editor-screenshots/ScreenGrab.cpp"
                              "${PROJECT_SOURCE_DIR}/tests/services/updates/LoopbackTlsServer.cpp"
                              "${PROJECT_SOURCE_DIR}/tests/ui/game/RankingTestService.cpp"
                              "${PROJECT_SOURCE_DIR}/tests/support/XvfbTestMain.cpp")
target_link_libraries(ui_window_test PRIVATE tembra_juce_test_base tembra_test_support X11::X11)
target_compile_definitions(ui_window_test PRIVATE TEMBRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                  TEMBRA_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
if(TEMBRA_XVFB_RUN)
    add_test(NAME EditorWindowsUnderXvfb COMMAND "${TEMBRA_XVFB_RUN}" ${tembra_xvfb_screen} $<TARGET_FILE:ui_window_test>
                                                 "--gtest_filter=-*On1920By1080Screen*")
    # The same program on a 1920 x 1080 screen, for what fits there.
    add_test(NAME EditorWindowsUnderXvfbLargeScreen
             COMMAND "${TEMBRA_XVFB_RUN}" -a -s "-screen 0 1920x1080x24 -nolisten tcp" $<TARGET_FILE:ui_window_test>
                     "--gtest_filter=*On1920By1080Screen*")
    set_tests_properties(EditorWindowsUnderXvfbLargeScreen PROPERTIES LABELS ui)
else()
    # Registered anyway, so a machine without Xvfb fails loudly instead of skipping.
    add_test(NAME EditorWindowsUnderXvfb
             COMMAND "${CMAKE_COMMAND}" -E echo "xvfb-run not found: install xvfb and xauth (scripts/common.sh)")
    set_tests_properties(EditorWindowsUnderXvfb PROPERTIES WILL_FAIL FALSE PASS_REGULAR_EXPRESSION "^$")
endif()
# The longest entry of the suite: started first on a run without earlier timings.
set_tests_properties(EditorWindowsUnderXvfb PROPERTIES LABELS ui COST 10000)

add_executable(tembra3-editor-screenshots "${PROJECT_SOURCE_DIR}/tools/editor-screenshots/EditorScreenshots.cpp"
                                          "${PROJECT_SOURCE_DIR}/tools/editor-screenshots/ScreenGrab.cpp")
target_link_libraries(tembra3-editor-screenshots PRIVATE tembra_juce_base X11::X11)
set_target_properties(tembra3-editor-screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}")
