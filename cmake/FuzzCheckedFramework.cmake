# The fuzz replays run the readers against framework modules built with their
# assertions compiled in, so that bytes a reader lets through to a framework
# precondition fail the replay (tests/fuzz/FrameworkAssertions.cpp).
#
# tembra_juce_checked holds the shared code's own objects (taken from Tembra3,
# not compiled again) with the units of the modules the readers call built a
# second time with JUCE_LOG_ASSERTIONS=1 in place of Tembra3's. Nothing else
# differs: that setting changes no class layout, so either build of a module
# links with the rest. The other modules (GUI, graphics, hosting, DSP) keep
# Tembra3's objects: building them too would triple the extra build time for
# code no reader calls with outside bytes.
# A Debug build has the assertions in Tembra3 already and does without it.
#
# Included by plugin/CMakeLists.txt, whose source properties (-w on module
# units) the second build shares.
option(TEMBRA_FUZZ_CHECKED_FRAMEWORK "Replay the fuzz corpora against framework modules with assertions on" ON)
set(TEMBRA_FUZZ_CHECKED_MODULES juce_core juce_events juce_data_structures juce_audio_basics juce_audio_formats
    juce_cryptography CACHE STRING "Framework modules the fuzz replays use with assertions on")

if(TEMBRA_BUILD_TESTS AND TEMBRA_FUZZ_CHECKED_FRAMEWORK AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(checked_units ${TEMBRA_FUZZ_CHECKED_MODULES})
    list(TRANSFORM checked_units REPLACE "^(.+)$" "${JUCE_MODULES_DIR}/\\1/\\1.cpp")
    string(JOIN "|" checked_names ${TEMBRA_FUZZ_CHECKED_MODULES})
    add_library(tembra_juce_checked STATIC
        ${checked_units}
        "$<FILTER:$<TARGET_OBJECTS:Tembra3>,EXCLUDE,/(${checked_names})/(${checked_names})\\.cpp\\.o$>")
    add_dependencies(tembra_juce_checked Tembra3)
    # Built as the shared code builds them: its definitions (with the module
    # list tembra_juce_base carries), include paths, options and visibility.
    target_compile_definitions(tembra_juce_checked PRIVATE
        $<TARGET_PROPERTY:tembra_juce_base,INTERFACE_COMPILE_DEFINITIONS>
        JUCE_LOG_ASSERTIONS=1)
    target_include_directories(tembra_juce_checked PRIVATE $<TARGET_PROPERTY:Tembra3,INCLUDE_DIRECTORIES>)
    target_include_directories(tembra_juce_checked SYSTEM PRIVATE "${JUCE_MODULES_DIR}")
    target_compile_options(tembra_juce_checked PRIVATE $<TARGET_PROPERTY:Tembra3,COMPILE_OPTIONS>)
    set_target_properties(tembra_juce_checked PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    # Linked as Tembra3 is: its link interface (the framework's system
    # libraries without its sources, the project's libraries).
    target_link_libraries(tembra_juce_checked PRIVATE juce::juce_recommended_config_flags)
    # Only the replays run this copy, on small inputs: it compiles at the test
    # code's -O1 (linked after the framework's flags, so it follows their -O3).
    target_link_libraries(tembra_juce_checked PRIVATE tembra_test_light_codegen)
    if(TEMBRA_SANITIZE)
        target_link_libraries(tembra_juce_checked PRIVATE tembra_sanitize_level)
    endif()
    get_target_property(tembra_shared_code_links Tembra3 INTERFACE_LINK_LIBRARIES)
    target_link_libraries(tembra_juce_checked INTERFACE ${tembra_shared_code_links})
endif()
