# Fuzz targets: every reader of outside files (states, presets, sidecars, SFZ,
# packs, JSON, XML) has one. Each lives in tests/fuzz/<Name>/ with:
#   <Name>Fuzz.cpp   defines LLVMFuzzerTestOneInput(const uint8_t*, size_t)
#   corpus/          seed inputs and every crash fixture ever found (committed)
#   CMakeLists.txt   one call: tembra_add_fuzz_target(<Name> LIBRARIES ...)
#
# The same source builds
#   - fuzz_<Name>_replay, which CTest runs over corpus/ plus a short,
#     deterministic mutation pass of it (label "fuzz");
#   - with -DTEMBRA_FUZZ=ON and clang, fuzz_<Name>, a libFuzzer binary for
#     local fuzzing: ./fuzz_<Name> tests/fuzz/<Name>/corpus
# A replay's own code compiles at -O1 (tembra_test_light_codegen); the
# readers it drives keep their libraries' -O3.
# Sources every replay links, built once (without the framework's precompiled
# header: neither needs more than the standard library and juce_core).
function(tembra_fuzz_shared_objects)
    if(TARGET tembra_fuzz_replay_main)
        return()
    endif()
    add_library(tembra_fuzz_replay_main OBJECT "${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzReplayMain.cpp")
    target_link_libraries(tembra_fuzz_replay_main PRIVATE tembra_test_light_codegen)
    if(TARGET tembra_juce_base)
        add_library(tembra_fuzz_framework_assertions OBJECT "${PROJECT_SOURCE_DIR}/tests/fuzz/FrameworkAssertions.cpp")
        target_link_libraries(tembra_fuzz_framework_assertions PRIVATE tembra_juce_base tembra_test_light_codegen)
    endif()
endfunction()

function(tembra_add_fuzz_target name)
    cmake_parse_arguments(FUZZ "" "" "SOURCES;LIBRARIES" ${ARGN})
    if(NOT FUZZ_SOURCES)
        set(FUZZ_SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/${name}Fuzz.cpp")
    endif()
    set(corpus "${CMAKE_CURRENT_SOURCE_DIR}/corpus")

    # A target that calls the framework also fails on its assertions: the hook
    # links in, and where the framework is built without assertions the replay
    # links tembra_juce_checked in place of the shared code (compiled against
    # the same headers as before, in an object library).
    # The replay main and the assertion hook are compiled once for all targets.
    tembra_fuzz_shared_objects()
    set(replay_sources ${FUZZ_SOURCES})
    set(shared_objects $<TARGET_OBJECTS:tembra_fuzz_replay_main>)
    if("tembra_juce_base" IN_LIST FUZZ_LIBRARIES)
        list(APPEND shared_objects $<TARGET_OBJECTS:tembra_fuzz_framework_assertions>)
    endif()
    if("tembra_juce_base" IN_LIST FUZZ_LIBRARIES AND TARGET tembra_juce_checked)
        add_library(fuzz_${name}_replay_objects OBJECT ${replay_sources})
        target_link_libraries(fuzz_${name}_replay_objects PRIVATE ${FUZZ_LIBRARIES} tembra_test_light_codegen)
        target_include_directories(fuzz_${name}_replay_objects PRIVATE "${PROJECT_SOURCE_DIR}")
        # The first such target compiles the framework headers; the others reuse them.
        get_property(pch_owner GLOBAL PROPERTY TEMBRA_FUZZ_PCH_OWNER)
        if(pch_owner)
            tembra_reuse_framework_pch(${pch_owner} fuzz_${name}_replay_objects)
        else()
            tembra_precompile_framework(fuzz_${name}_replay_objects)
            set_property(GLOBAL PROPERTY TEMBRA_FUZZ_PCH_OWNER fuzz_${name}_replay_objects)
        endif()
        set(checked_libraries ${FUZZ_LIBRARIES})
        list(TRANSFORM checked_libraries REPLACE "^tembra_juce_base$" tembra_juce_checked)
        add_executable(fuzz_${name}_replay $<TARGET_OBJECTS:fuzz_${name}_replay_objects> ${shared_objects})
        target_link_libraries(fuzz_${name}_replay PRIVATE ${checked_libraries})
    else()
        add_executable(fuzz_${name}_replay ${replay_sources} ${shared_objects})
        target_link_libraries(fuzz_${name}_replay PRIVATE ${FUZZ_LIBRARIES} tembra_test_light_codegen)
        target_include_directories(fuzz_${name}_replay PRIVATE "${PROJECT_SOURCE_DIR}")
    endif()
    add_test(NAME fuzz_${name}_replay COMMAND fuzz_${name}_replay "${corpus}")
    set_tests_properties(fuzz_${name}_replay PROPERTIES LABELS fuzz TIMEOUT 300)

    if(TEMBRA_FUZZ)
        add_executable(fuzz_${name} ${FUZZ_SOURCES})
        target_link_libraries(fuzz_${name} PRIVATE ${FUZZ_LIBRARIES})
        target_include_directories(fuzz_${name} PRIVATE "${PROJECT_SOURCE_DIR}")
        target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    endif()
endfunction()

# Every folder below tests/fuzz/ with a CMakeLists.txt is one target.
function(tembra_add_fuzz_folders)
    file(GLOB fuzz_dirs LIST_DIRECTORIES true "${PROJECT_SOURCE_DIR}/tests/fuzz/*")
    foreach(dir IN LISTS fuzz_dirs)
        if(IS_DIRECTORY "${dir}" AND EXISTS "${dir}/CMakeLists.txt")
            add_subdirectory("${dir}")
        endif()
    endforeach()
endfunction()
