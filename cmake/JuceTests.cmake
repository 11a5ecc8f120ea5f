# Tests that need JUCE link tembra_juce_base (the already-built shared code).
add_library(tembra_juce_test_base INTERFACE)
target_link_libraries(tembra_juce_test_base INTERFACE tembra_juce_base GTest::gtest)
# Where the sources and the pictures a run writes are: tests/support/TestPaths.h.
# tembra_test_support is an OBJECT library: its objects only reach targets that link it directly.

# Processor-level tests: every tests/plugin/processor/*.cpp.
file(GLOB_RECURSE tembra_processor_test_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/plugin/processor/*.cpp")
if(tembra_processor_test_sources)
    add_executable(plugin_processor_test ${tembra_processor_test_sources} ${PROJECT_SOURCE_DIR}/tests/support/JuceTestMain.cpp)
    target_link_libraries(plugin_processor_test PRIVATE tembra_juce_test_base tembra_test_support)
    gtest_discover_tests(plugin_processor_test DISCOVERY_TIMEOUT 120 PROPERTIES LABELS plugin)
endif()

# The host test loads the built Tembra3.vst3 through JUCE's VST3 hosting, the
# road a DAW takes. The executable exports only the counting operator new and
# delete (so the hosted bundle's allocations also reach the allocation guard),
# never its own copy of the engine or the parameter layout.
file(GLOB_RECURSE tembra_host_test_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/host/*.cpp")
add_executable(host_vst3_test ${tembra_host_test_sources} ${PROJECT_SOURCE_DIR}/tests/support/JuceTestMain.cpp)
target_link_libraries(host_vst3_test PRIVATE tembra_juce_test_base tembra_test_support)
set(tembra_allocation_guard_exports "${PROJECT_SOURCE_DIR}/tests/support/AllocationGuard.exports")
target_link_options(host_vst3_test PRIVATE "LINKER:--dynamic-list=${tembra_allocation_guard_exports}")
set_property(TARGET host_vst3_test APPEND PROPERTY LINK_DEPENDS "${tembra_allocation_guard_exports}")
# The VST3 SDK interfaces, to ask the bundle's controller directly.
target_include_directories(host_vst3_test SYSTEM PRIVATE "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
add_dependencies(host_vst3_test Tembra3_VST3)
gtest_discover_tests(host_vst3_test DISCOVERY_TIMEOUT 120 PROPERTIES LABELS host)

# What the bundle's shared object exports, and that the patched wrapper carries
# exactly the committed diff.
find_program(TEMBRA_NM NAMES nm REQUIRED)
add_test(NAME Vst3BundleExportsOnlyTheEntryPoints
         COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:Tembra3_VST3> -DNM=${TEMBRA_NM}
                 -P ${PROJECT_SOURCE_DIR}/tests/host/Vst3Exports.cmake)
add_test(NAME Vst3WrapperCopyCarriesTheCommittedDiff
         COMMAND ${CMAKE_COMMAND} -DUPSTREAM=${TEMBRA_VST3_WRAPPER_UPSTREAM} -DCOPY=${TEMBRA_VST3_WRAPPER_COPY}
                 -DDIFF=${TEMBRA_VST3_WRAPPER_DIFF}
                 -P ${PROJECT_SOURCE_DIR}/tests/host/Vst3WrapperPatch.cmake)
add_test(NAME ParameterStateCopyCarriesTheCommittedDiff
         COMMAND ${CMAKE_COMMAND} -DUPSTREAM=${TEMBRA_PARAMETER_STATE_UPSTREAM} -DCOPY=${TEMBRA_PARAMETER_STATE_COPY}
                 -DDIFF=${TEMBRA_PARAMETER_STATE_DIFF}
                 "-DUPSTREAM_LABEL=juce_audio_processors/utilities/juce_AudioProcessorValueTreeState.cpp (juce-modules-source 7.0.5+ds-1)"
                 -DCOPY_LABEL=plugin/parameterstate/juce_AudioProcessorValueTreeState.cpp
                 -P ${PROJECT_SOURCE_DIR}/tests/host/Vst3WrapperPatch.cmake)
set_tests_properties(Vst3BundleExportsOnlyTheEntryPoints Vst3WrapperCopyCarriesTheCommittedDiff
                     ParameterStateCopyCarriesTheCommittedDiff PROPERTIES LABELS host)

include(${PROJECT_SOURCE_DIR}/cmake/MacframeTests.cmake)

# Content tests (preset rules, packs, library): every tests/content/**/*.cpp.
# They link the shared code because the content code lives in the plug-in.
file(GLOB_RECURSE tembra_content_test_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/content/*.cpp")
if(tembra_content_test_sources)
    add_executable(content_test ${tembra_content_test_sources} ${PROJECT_SOURCE_DIR}/tests/support/JuceTestMain.cpp)
    target_link_libraries(content_test PRIVATE tembra_juce_test_base tembra_test_support)
    target_compile_options(content_test PRIVATE -ffp-contract=off)
    # The list of named resources, to compare each with its file.
    target_include_directories(content_test PRIVATE "${PROJECT_BINARY_DIR}/plugin/named-resources")
    gtest_discover_tests(content_test DISCOVERY_TIMEOUT 120 PROPERTIES LABELS content)
endif()

# Shared platform services (user data folder, file lock, XML reader, atomic
# write): every tests/services/**/*.cpp.
file(GLOB_RECURSE tembra_services_test_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/services/*.cpp")
if(tembra_services_test_sources)
    add_executable(services_test ${tembra_services_test_sources} ${PROJECT_SOURCE_DIR}/tests/support/JuceTestMain.cpp)
    target_link_libraries(services_test PRIVATE tembra_juce_test_base tembra_test_support)
    gtest_discover_tests(services_test DISCOVERY_TIMEOUT 120 PROPERTIES LABELS services)
endif()

# UI foundation tests (translation, typography, skins): every tests/ui/**/*.cpp.
# Pictures they draw go to the build folder; goldens live in tests/ui/golden.
file(GLOB_RECURSE tembra_ui_test_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/ui/*.cpp")
if(tembra_ui_test_sources)
    add_executable(ui_foundation_test ${tembra_ui_test_sources} ${PROJECT_SOURCE_DIR}/tests/support/JuceTestMain.cpp
                                      ${PROJECT_SOURCE_DIR}/tests/services/updates/LoopbackTlsServer.cpp)
    target_link_libraries(ui_foundation_test PRIVATE tembra_juce_test_base tembra_test_support)
    # One ctest entry per suite: its tests share the process (GTestSuites.cmake).
    tembra_discover_test_suites(ui_foundation_test ui)
endif()

# Editor windows under Xvfb and the screenshot program.
include(${PROJECT_SOURCE_DIR}/cmake/EditorWindowTests.cmake)

# The arcade game's output device: every tests/game/device/*.cpp.
file(GLOB tembra_game_device_test_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/game/device/*.cpp")
if(tembra_game_device_test_sources)
    add_executable(game_device_test ${tembra_game_device_test_sources} ${PROJECT_SOURCE_DIR}/tests/support/JuceTestMain.cpp)
    target_link_libraries(game_device_test PRIVATE tembra_juce_test_base tembra_test_support)
    gtest_discover_tests(game_device_test DISCOVERY_TIMEOUT 120 PROPERTIES LABELS game)
endif()

# Test code at -O1 (tembra_test_light_codegen, tests/CMakeLists.txt), after
# the framework's -O3; the shared code they drive stays at -O3.
foreach(test_target plugin_processor_test host_vst3_test content_test services_test ui_foundation_test ui_window_test
                    ui_macframe_test game_device_test)
    if(TARGET ${test_target})
        target_link_libraries(${test_target} PRIVATE tembra_test_light_codegen)
    endif()
endforeach()

# The framework and GoogleTest headers, compiled once for all of these tests.
# With the standard headers precompiled, GCC 12 no longer keeps its
# -Warray-bounds report on std::string's operator+ at -O3 (a known false
# positive inside the library) to itself in these two files; they parse the
# headers themselves.
set_source_files_properties("${PROJECT_SOURCE_DIR}/tests/plugin/processor/SourceEnginesPlayTest.cpp"
                            "${PROJECT_SOURCE_DIR}/tests/services/updates/HttpsStreamTest.cpp"
                            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
tembra_precompile_framework(plugin_processor_test <gtest/gtest.h>)
foreach(test_target ui_foundation_test content_test services_test ui_window_test ui_macframe_test game_device_test
                    host_vst3_test)
    if(TARGET ${test_target})
        tembra_reuse_framework_pch(plugin_processor_test ${test_target})
    endif()
endforeach()

# Unity batches (cmake/UnityBatches.cmake): 8 files a batch, the includers
# of a DSP header apart from the rest. In a batch,
# GCC 12 at -O3 inlines std::string's operator+ chains of this file's cases
# far enough to report its false out-of-bounds copy: it compiles alone.
set_source_files_properties("${PROJECT_SOURCE_DIR}/tests/content/factory/BundledSoundbankTest.cpp"
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# At -O1 GCC 12 reports the same false copy overflow in the byte streams this
# file builds with std::vector<unsigned char>::insert (inside the standard
# library's copy of the inserted bytes): it compiles alone without that report.
set_source_files_properties("${PROJECT_SOURCE_DIR}/tests/plugin/processor/VectorMotionPathStateTest.cpp"
                            PROPERTIES COMPILE_OPTIONS -Wno-stringop-overflow)
# Batched, this file moves VectorMotionPathStateTest.cpp to the head of a batch,
# where GCC 12 reports the same false copy overflow in that file's byte streams.
set_source_files_properties("${PROJECT_SOURCE_DIR}/tests/plugin/processor/ParameterTreeOnDemandTest.cpp"
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
foreach(test_target ui_foundation_test plugin_processor_test content_test services_test ui_window_test ui_macframe_test
                    game_device_test host_vst3_test)
    if(TARGET ${test_target})
        tembra_unity_batches(${test_target} 8 SEPARATE_REACH ${TEMBRA_REACH_HEADERS})
    endif()
endforeach()
