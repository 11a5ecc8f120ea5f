# The named resources of the image (Tembra3StarterData::getNamedResource).
# To add one: commit the file and add one line above tembra_embed_named_resources:
#   tembra_named_resource(<lookup name> "<file name>" <path from the project root>)
include(${PROJECT_SOURCE_DIR}/cmake/NamedResources.cmake)

tembra_named_resource(Tembra3Starter_zip "Tembra3Starter.zip" content/factory/starter/Tembra3Starter.zip)
tembra_named_resource(Tembra3CollectionTables_zip "Tembra3CollectionTables.zip" content/factory/collection/Tembra3CollectionTables.zip)

tembra_named_resource(Tembra3Languages_json "Tembra3Languages.json" "${TEMBRA_TRANSLATION_CATALOGUE_JSON}")
tembra_embed_named_resources(Tembra3)
