# The framework's FreeType typeface, patched (ui/foundation/freetype/README.md).
#
# The shared code compiles the juce_graphics module from a copy of the
# module's unit in the build folder, beside a patched copy of the FreeType
# font file: the unit's relative include finds the patched file first, every
# other file of the module through the module's folder. Only the diff is kept
# in the tree; configuring stops if the framework's file is not the one it was
# made against.
set(TEMBRA_FREETYPE_FONTS_UPSTREAM "${JUCE_MODULES_DIR}/juce_graphics/native/juce_freetype_Fonts.cpp")
set(TEMBRA_FREETYPE_FONTS_UPSTREAM_SHA256 "7acce5265f99b7e65ac2ad8857b2185b8e3f17f9636e9f53c07572e0d6c94b52")
set(TEMBRA_FREETYPE_FONTS_DIFF "${PROJECT_SOURCE_DIR}/ui/foundation/freetype/juce_freetype_Fonts.diff")
set(tembra_graphics_unit_dir "${CMAKE_BINARY_DIR}/graphicsunit")
set(TEMBRA_FREETYPE_FONTS_COPY "${tembra_graphics_unit_dir}/native/juce_freetype_Fonts.cpp")
set(tembra_graphics_unit "${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp")
set(TEMBRA_GRAPHICS_UNIT_COPY "${tembra_graphics_unit_dir}/juce_graphics.cpp")

include(${PROJECT_SOURCE_DIR}/cmake/FrameworkPatch.cmake)
tembra_apply_framework_patch("${TEMBRA_FREETYPE_FONTS_UPSTREAM}" "${TEMBRA_FREETYPE_FONTS_UPSTREAM_SHA256}"
                             "${TEMBRA_FREETYPE_FONTS_DIFF}" "${TEMBRA_FREETYPE_FONTS_COPY}" ui/foundation/freetype/README.md)
configure_file("${tembra_graphics_unit}" "${TEMBRA_GRAPHICS_UNIT_COPY}" COPYONLY)

set_source_files_properties("${tembra_graphics_unit}" PROPERTIES HEADER_FILE_ONLY TRUE)
target_sources(Tembra3 PRIVATE "${TEMBRA_GRAPHICS_UNIT_COPY}")
set_source_files_properties("${TEMBRA_GRAPHICS_UNIT_COPY}" PROPERTIES
    COMPILE_OPTIONS -w
    SKIP_PRECOMPILE_HEADERS ON
    INCLUDE_DIRECTORIES "${JUCE_MODULES_DIR}/juce_graphics"
    OBJECT_DEPENDS "${TEMBRA_FREETYPE_FONTS_COPY}")
