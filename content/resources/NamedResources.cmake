# The named resources of the image (Tembra3StarterData::getNamedResource).
# To add one: commit the file and add one line above tembra_embed_named_resources:
#   tembra_named_resource(<lookup name> "<file name>" <path from the project root>)
include(${PROJECT_SOURCE_DIR}/cmake/NamedResources.cmake)

tembra_named_resource(Tembra3Starter_zip "Tembra3Starter.zip" content/factory/starter/Tembra3Starter.zip)
tembra_named_resource(Tembra3CollectionTables_zip "Tembra3CollectionTables.zip" content/factory/collection/Tembra3CollectionTables.zip)

tembra_named_resource(Tembra3Languages_json "Tembra3Languages.json" "${TEMBRA_TRANSLATION_CATALOGUE_JSON}")
tembra_embed_named_resources(Tembra3)

# The starter archive's SHA-256 names its cache folder. Taken here from the
# committed file instead of hashing the 2 MB image on each process's first
# instance; a changed archive reconfigures.
set(tembra_starter_archive "${PROJECT_SOURCE_DIR}/content/factory/starter/Tembra3Starter.zip")
file(SHA256 "${tembra_starter_archive}" tembra_starter_archive_sha256)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${tembra_starter_archive}")
set_property(SOURCE "${PROJECT_SOURCE_DIR}/content/factory/StarterCache.cpp" APPEND PROPERTY
    COMPILE_DEFINITIONS "TEMBRA_STARTER_ARCHIVE_SHA256=\"${tembra_starter_archive_sha256}\"")
