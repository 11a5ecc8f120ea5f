# The VST3 bundle's client wrapper and what its shared object exports
# (plugin/vst3wrapper/README.md).
#
# Tembra3_VST3 compiles a patched copy of the framework's VST3 wrapper instead
# of the module's own file. Only the diff is kept in the tree; configuring
# applies it to the Debian file into the build folder. The diff was made
# against one exact version of that file: if the package changes it,
# configuring stops so that the patch is redone against the new file rather
# than silently dropped or applied to code it was not written for.
set(TEMBRA_VST3_WRAPPER_UPSTREAM "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp"
    CACHE INTERNAL "The framework's VST3 wrapper the project's copy was patched from")
set(TEMBRA_VST3_WRAPPER_UPSTREAM_SHA256 "394b2e7f715833b8400e08b500cc1ccaf41dc1e780ab72c00e100a2c18fb4fc9")
set(TEMBRA_VST3_WRAPPER_DIFF "${PROJECT_SOURCE_DIR}/plugin/vst3wrapper/juce_VST3_Wrapper.diff"
    CACHE INTERNAL "The changes the bundle's VST3 wrapper makes to the framework's")
set(TEMBRA_VST3_WRAPPER_COPY "${CMAKE_BINARY_DIR}/vst3wrapper/juce_VST3_Wrapper.cpp"
    CACHE INTERNAL "The patched VST3 wrapper the bundle is built from")

include(${PROJECT_SOURCE_DIR}/cmake/FrameworkPatch.cmake)
tembra_apply_framework_patch("${TEMBRA_VST3_WRAPPER_UPSTREAM}" "${TEMBRA_VST3_WRAPPER_UPSTREAM_SHA256}"
                             "${TEMBRA_VST3_WRAPPER_DIFF}" "${TEMBRA_VST3_WRAPPER_COPY}" plugin/vst3wrapper/README.md)

# The module's VST3 unit only includes the wrapper; the copy replaces it. The
# standalone target compiles that unit empty, so it loses nothing.
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp"
    PROPERTIES HEADER_FILE_ONLY TRUE)
target_sources(Tembra3_VST3 PRIVATE "${TEMBRA_VST3_WRAPPER_COPY}")
# Framework code: no project warnings; its relative includes resolve in the module.
set_source_files_properties("${TEMBRA_VST3_WRAPPER_COPY}" PROPERTIES
    COMPILE_OPTIONS -w
    SKIP_PRECOMPILE_HEADERS ON
    INCLUDE_DIRECTORIES "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3")

# Only the VST3 entry points leave the shared object.
set(TEMBRA_VST3_EXPORTS "${PROJECT_SOURCE_DIR}/plugin/vst3wrapper/Tembra3.exports")
target_link_options(Tembra3_VST3 PRIVATE "LINKER:--version-script=${TEMBRA_VST3_EXPORTS}")
set_property(TARGET Tembra3_VST3 APPEND PROPERTY LINK_DEPENDS "${TEMBRA_VST3_EXPORTS}")
