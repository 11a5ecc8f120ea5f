# The translation catalogue is built with the plug-in: the generator takes the
# English list (english.tsv), the English texts the sources pass to the
# translation functions and the locale tables (locales/*.tsv) and writes the
# catalogue JSON (tools/translation-catalogue/README.md), which the named
# resource table links in as "Tembra3Languages_json". It runs once at
# configure time (the resource list needs the file to exist) and again
# whenever a scanned source changes; it rewrites the file only when its bytes
# change.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(tembra_catalogue_tool "${PROJECT_SOURCE_DIR}/tools/translation-catalogue")
set(TEMBRA_TRANSLATION_CATALOGUE_JSON "${PROJECT_BINARY_DIR}/generated/Tembra3Languages.json")
set(tembra_catalogue_command "${Python3_EXECUTABLE}" "${tembra_catalogue_tool}/generate.py" --root "${PROJECT_SOURCE_DIR}"
                             --json "${TEMBRA_TRANSLATION_CATALOGUE_JSON}")
file(GLOB_RECURSE tembra_catalogue_inputs CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/ui/*.cpp" "${PROJECT_SOURCE_DIR}/ui/*.h"
    "${PROJECT_SOURCE_DIR}/plugin/*.cpp" "${PROJECT_SOURCE_DIR}/plugin/*.h"
    "${PROJECT_SOURCE_DIR}/content/*.cpp" "${PROJECT_SOURCE_DIR}/content/*.h"
    "${PROJECT_SOURCE_DIR}/services/*.cpp" "${PROJECT_SOURCE_DIR}/services/*.h"
    "${PROJECT_SOURCE_DIR}/game/*.cpp" "${PROJECT_SOURCE_DIR}/game/*.h")
file(GLOB tembra_catalogue_tables CONFIGURE_DEPENDS "${tembra_catalogue_tool}/locales/*.tsv")

execute_process(COMMAND ${tembra_catalogue_command} RESULT_VARIABLE tembra_catalogue_result)
if(NOT tembra_catalogue_result EQUAL 0)
    message(FATAL_ERROR "tools/translation-catalogue/generate.py failed (${tembra_catalogue_result})")
endif()

add_custom_command(
    OUTPUT "${TEMBRA_TRANSLATION_CATALOGUE_JSON}"
    COMMAND ${tembra_catalogue_command}
    DEPENDS "${tembra_catalogue_tool}/generate.py" "${tembra_catalogue_tool}/locales.tsv"
            "${tembra_catalogue_tool}/rule-texts.txt" "${tembra_catalogue_tool}/english.tsv" ${tembra_catalogue_tables}
            ${tembra_catalogue_inputs}
    COMMENT "Collecting the English texts of the translation catalogue"
    VERBATIM)
add_custom_target(tembra_translation_catalogue DEPENDS "${TEMBRA_TRANSLATION_CATALOGUE_JSON}")
add_dependencies(Tembra3 tembra_translation_catalogue)
