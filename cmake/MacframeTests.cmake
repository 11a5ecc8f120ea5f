# The editor's frame recorder and asynchronous renderer: every tests/macframe/*.cpp.
# Window tests run headless (tests/support/HeadlessWindow.h).
file(GLOB_RECURSE tembra_macframe_test_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/macframe/*.cpp")
if(tembra_macframe_test_sources)
    add_executable(ui_macframe_test ${tembra_macframe_test_sources} ${PROJECT_SOURCE_DIR}/tests/support/JuceTestMain.cpp)
    target_link_libraries(ui_macframe_test PRIVATE tembra_juce_test_base tembra_test_support)
    target_compile_definitions(ui_macframe_test PRIVATE TEMBRA_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
    gtest_discover_tests(ui_macframe_test DISCOVERY_TIMEOUT 120 PROPERTIES LABELS ui)
endif()
