# The editor's frame recorder and asynchronous renderer: every tests/macframe/*.cpp.
# Window tests run headless (tests/support/HeadlessWindow.h).
file(GLOB_RECURSE tembra_macframe_test_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/macframe/*.cpp")
if(tembra_macframe_test_sources)
    add_executable(ui_macframe_test ${tembra_macframe_test_sources} ${PROJECT_SOURCE_DIR}/tests/support/JuceTestMain.cpp)
    target_link_libraries(ui_macframe_test PRIVATE tembra_juce_test_base tembra_test_support)
    gtest_discover_tests(ui_macframe_test DISCOVERY_TIMEOUT 120 PROPERTIES LABELS ui)
endif()

# The renderer's two-editor stress test under ThreadSanitizer. JUCE's modules
# must be built with the sanitizer too, which takes minutes, so this target is
# opt-in (-DTEMBRA_UI_TSAN=ON) rather than part of every build; see tests/README.md.
option(TEMBRA_UI_TSAN "Build and run the editor renderer's ThreadSanitizer stress test" OFF)
if(TEMBRA_UI_TSAN AND TEMBRA_HAS_THREAD_SANITIZER AND NOT TEMBRA_SANITIZE)
    file(GLOB tembra_macframe_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/ui/foundation/macframe/*.cpp")
    add_executable(ui_macframe_tsan_test ${PROJECT_SOURCE_DIR}/tests/tsan/macframe/AsyncCacheTsanTest.cpp
                                         ${PROJECT_SOURCE_DIR}/tests/support/JuceTestMain.cpp ${tembra_macframe_sources}
                                         "${TEMBRA_TEST_PATHS_FILE}")
    target_include_directories(ui_macframe_tsan_test PRIVATE "${PROJECT_SOURCE_DIR}")
    target_include_directories(ui_macframe_tsan_test SYSTEM PRIVATE "${JUCE_MODULES_DIR}")
    # Debian's JUCE decodes images with the system's libraries.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(TEMBRA_TSAN_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
    target_link_libraries(ui_macframe_tsan_test PRIVATE juce::juce_gui_basics PkgConfig::TEMBRA_TSAN_IMAGE_LIBS GTest::gtest)
    target_compile_definitions(ui_macframe_tsan_test PRIVATE JUCE_STANDALONE_APPLICATION=1 JUCE_USE_CURL=0
                               JUCE_WEB_BROWSER=0 JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_MODAL_LOOPS_PERMITTED=1
                               JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
    target_compile_options(ui_macframe_tsan_test PRIVATE -fsanitize=thread -O1 -g $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
    target_link_options(ui_macframe_tsan_test PRIVATE -fsanitize=thread)
    file(GLOB tembra_tsan_juce_sources "${JUCE_MODULES_DIR}/*/*.cpp")
    set_source_files_properties(${tembra_tsan_juce_sources} PROPERTIES COMPILE_OPTIONS -w)
    add_test(NAME AsyncEditorRendererUnderThreadSanitizer COMMAND ui_macframe_tsan_test)
    set_tests_properties(AsyncEditorRendererUnderThreadSanitizer PROPERTIES LABELS ui
                         ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:exitcode=66")
endif()
