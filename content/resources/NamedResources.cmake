# The named resources of the image (Tembra3StarterData::getNamedResource).
# To add one: commit the file and add one line above tembra_embed_named_resources:
#   tembra_named_resource(<lookup name> "<file name>" <path from the project root>)
include(${PROJECT_SOURCE_DIR}/cmake/NamedResources.cmake)

tembra_named_resource(Tembra3ResourceProbe_txt "Tembra3ResourceProbe.txt" content/resources/Tembra3ResourceProbe.txt)

tembra_named_resource(Tembra3Languages_json "Tembra3Languages.json" "${TEMBRA_TRANSLATION_CATALOGUE_JSON}")
tembra_embed_named_resources(Tembra3)
