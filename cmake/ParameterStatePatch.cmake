# The framework's parameter tree state, patched (plugin/parameterstate/README.md).
#
# The shared code compiles the juce_audio_processors module from a copy of the
# module's unit in the build folder, beside a patched copy of the tree state's
# file: the unit's relative include finds the patched file first, every other
# file of the module through the module's folder. Only the diff is kept in the
# tree; configuring stops if the framework's file is not the one it was made
# against.
set(TEMBRA_PARAMETER_STATE_UPSTREAM
    "${JUCE_MODULES_DIR}/juce_audio_processors/utilities/juce_AudioProcessorValueTreeState.cpp"
    CACHE INTERNAL "The framework's parameter tree state the project's copy was patched from")
set(TEMBRA_PARAMETER_STATE_UPSTREAM_SHA256 "29586f1c661e5acb0acf2365f188d8f06927923a0ccf1421e67a54e3861514b2")
set(TEMBRA_PARAMETER_STATE_DIFF "${PROJECT_SOURCE_DIR}/plugin/parameterstate/juce_AudioProcessorValueTreeState.diff"
    CACHE INTERNAL "The changes the shared code makes to the framework's parameter tree state")
set(tembra_processors_unit_dir "${CMAKE_BINARY_DIR}/parameterstate")
set(TEMBRA_PARAMETER_STATE_COPY "${tembra_processors_unit_dir}/utilities/juce_AudioProcessorValueTreeState.cpp"
    CACHE INTERNAL "The patched parameter tree state the shared code is built from")
set(tembra_processors_unit "${JUCE_MODULES_DIR}/juce_audio_processors/juce_audio_processors.cpp")

include(${PROJECT_SOURCE_DIR}/cmake/FrameworkPatch.cmake)
tembra_apply_framework_patch("${TEMBRA_PARAMETER_STATE_UPSTREAM}" "${TEMBRA_PARAMETER_STATE_UPSTREAM_SHA256}"
                             "${TEMBRA_PARAMETER_STATE_DIFF}" "${TEMBRA_PARAMETER_STATE_COPY}" plugin/parameterstate/README.md)
configure_file("${tembra_processors_unit}" "${tembra_processors_unit_dir}/juce_audio_processors.cpp" COPYONLY)

set_source_files_properties("${tembra_processors_unit}" PROPERTIES HEADER_FILE_ONLY TRUE)
target_sources(Tembra3 PRIVATE "${tembra_processors_unit_dir}/juce_audio_processors.cpp")
set_source_files_properties("${tembra_processors_unit_dir}/juce_audio_processors.cpp" PROPERTIES
    COMPILE_OPTIONS -w
    SKIP_PRECOMPILE_HEADERS ON
    INCLUDE_DIRECTORIES "${JUCE_MODULES_DIR}/juce_audio_processors"
    OBJECT_DEPENDS "${TEMBRA_PARAMETER_STATE_COPY}")
