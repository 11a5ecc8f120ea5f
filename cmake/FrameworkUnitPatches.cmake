# Framework files the shared code builds patched (ui/foundation/framework/README.md).
#
# A patched module compiles from a copy of its unit in the build folder,
# beside the patched copy of the file: the unit's relative include finds the
# patched file first, every other file of the module through the module's
# folder. Only the diffs are kept in the tree; configuring stops if a
# framework file is not the one its diff was made against.
include(${PROJECT_SOURCE_DIR}/cmake/FrameworkPatch.cmake)

# tembra_patch_module_file(MODULE FILE SHA256 DIFF): the shared code builds
# MODULE's unit with FILE (relative to the module's folder) patched by DIFF.
function(tembra_patch_module_file module file sha256 diff)
    set(unit_dir "${CMAKE_BINARY_DIR}/patched/${module}")
    set(copy "${unit_dir}/${file}")
    tembra_apply_framework_patch("${JUCE_MODULES_DIR}/${module}/${file}" "${sha256}"
                                 "${PROJECT_SOURCE_DIR}/ui/foundation/framework/${diff}" "${copy}"
                                 ui/foundation/framework/README.md)
    set(unit "${JUCE_MODULES_DIR}/${module}/${module}.cpp")
    set(unit_copy "${unit_dir}/${module}.cpp")
    # The copy names the files patched so far: a file patched anew changes the
    # unit's own text, so a compiler cache that saw the unit include the
    # upstream file (with nothing else changed) cannot hand back that object.
    set_property(GLOBAL APPEND PROPERTY tembra_patched_${module} "${file}")
    get_property(patched GLOBAL PROPERTY tembra_patched_${module})
    file(READ "${unit}" unit_text)
    file(WRITE "${unit_copy}.new" "// Built with patched: ${patched}\n${unit_text}")
    file(COPY_FILE "${unit_copy}.new" "${unit_copy}" ONLY_IF_DIFFERENT)
    file(REMOVE "${unit_copy}.new")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${unit}")
    set_source_files_properties("${unit}" PROPERTIES HEADER_FILE_ONLY TRUE)
    target_sources(Tembra3 PRIVATE "${unit_copy}")
    set_source_files_properties("${unit_copy}" PROPERTIES
        COMPILE_OPTIONS -w
        SKIP_PRECOMPILE_HEADERS ON
        INCLUDE_DIRECTORIES "${JUCE_MODULES_DIR}/${module}")
    # A module may have several files patched: its unit depends on each copy.
    set_property(SOURCE "${unit_copy}" APPEND PROPERTY OBJECT_DEPENDS "${copy}")
endfunction()

tembra_patch_module_file(juce_graphics native/juce_freetype_Fonts.cpp
                         7acce5265f99b7e65ac2ad8857b2185b8e3f17f9636e9f53c07572e0d6c94b52 juce_freetype_Fonts.diff)
tembra_patch_module_file(juce_graphics geometry/juce_EdgeTable.cpp
                         1423b5f35ea94c9c2e2f428d7f4017aeb76c320b941de95446ee88142dd51c40 juce_EdgeTable.diff)
tembra_patch_module_file(juce_gui_basics components/juce_Component.cpp
                         a64a673735f292b62b14d5ef03164e06848ce611217d14207b193035d0ed436f juce_Component.diff)
tembra_patch_module_file(juce_gui_basics windows/juce_ComponentPeer.cpp
                         25a7c091516cd2c8393f7110e883b6d3e9a75a7ce51d2ae3252c7366d88b1f96 juce_ComponentPeer.diff)
tembra_patch_module_file(juce_gui_basics native/juce_linux_Windowing.cpp
                         20c9f9c5ca1276c63fff0ee6013ae73bb77ce47b82f3282e8bd2c358d0c3fd5c juce_linux_Windowing.diff)
