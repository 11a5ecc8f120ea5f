# The translation catalogue is built with the plug-in: the generator collects
# the English texts the sources pass to the translation functions and writes
# the catalogue JSON and the C++ file that embeds it into the image
# (tools/translation-catalogue/README.md). It rewrites its outputs only when
# their bytes change.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(tembra_catalogue_tool "${PROJECT_SOURCE_DIR}/tools/translation-catalogue")
set(tembra_catalogue_json "${PROJECT_BINARY_DIR}/generated/Tembra3Languages.json")
set(tembra_catalogue_cpp "${PROJECT_BINARY_DIR}/generated/EmbeddedCatalogue.cpp")
file(GLOB_RECURSE tembra_catalogue_inputs CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/ui/*.cpp" "${PROJECT_SOURCE_DIR}/ui/*.h"
    "${PROJECT_SOURCE_DIR}/plugin/*.cpp" "${PROJECT_SOURCE_DIR}/plugin/*.h"
    "${PROJECT_SOURCE_DIR}/content/*.cpp" "${PROJECT_SOURCE_DIR}/content/*.h"
    "${PROJECT_SOURCE_DIR}/services/*.cpp" "${PROJECT_SOURCE_DIR}/services/*.h"
    "${PROJECT_SOURCE_DIR}/game/*.cpp" "${PROJECT_SOURCE_DIR}/game/*.h")

add_custom_command(
    OUTPUT "${tembra_catalogue_json}" "${tembra_catalogue_cpp}"
    COMMAND "${Python3_EXECUTABLE}" "${tembra_catalogue_tool}/generate.py" --root "${PROJECT_SOURCE_DIR}"
            --json "${tembra_catalogue_json}" --cpp "${tembra_catalogue_cpp}"
    DEPENDS "${tembra_catalogue_tool}/generate.py" "${tembra_catalogue_tool}/locales.tsv"
            "${tembra_catalogue_tool}/rule-texts.txt" ${tembra_catalogue_inputs}
    COMMENT "Collecting the English texts of the translation catalogue"
    VERBATIM)
target_sources(Tembra3 PRIVATE "${tembra_catalogue_cpp}")
