# Named resources: files linked into the image by one assembler file
# (content/resources/NamedResources.S, .incbin) and found by name through
# Tembra3StarterData::getNamedResource. The list lives in
# content/resources/NamedResources.cmake.
enable_language(ASM)

set_property(GLOBAL PROPERTY TEMBRA_NAMED_RESOURCES "")

# tembra_named_resource(<name> <file name> <path from the project root, or absolute>)
# <name> is the lookup name (letters, digits and underscores: it also names
# the linker symbols); <file name> is what getNamedResourceOriginalFilename gives.
function(tembra_named_resource name file_name path)
    if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
        message(FATAL_ERROR "Named resource '${name}': use letters, digits and underscores")
    endif()
    # An absolute path names a file the build writes (e.g. below the build folder).
    if(IS_ABSOLUTE "${path}")
        set(full "${path}")
    else()
        set(full "${PROJECT_SOURCE_DIR}/${path}")
    endif()
    if(NOT EXISTS "${full}")
        message(FATAL_ERROR "Named resource '${name}': no file ${full}")
    endif()
    if(full MATCHES "[\"\\\\]")
        message(FATAL_ERROR "Named resource '${name}': the path may not hold quotes or backslashes")
    endif()
    set_property(GLOBAL APPEND PROPERTY TEMBRA_NAMED_RESOURCES "${name}|${file_name}|${full}")
endfunction()

# Writes the list header and adds the assembler file to `target`.
function(tembra_embed_named_resources target)
    get_property(entries GLOBAL PROPERTY TEMBRA_NAMED_RESOURCES)
    set(header "// Written by cmake/NamedResources.cmake from content/resources/NamedResources.cmake.\n")
    set(files "")
    foreach(entry IN LISTS entries)
        string(REPLACE "|" ";" fields "${entry}")
        list(GET fields 0 name)
        list(GET fields 1 file_name)
        list(GET fields 2 full)
        string(APPEND header "TEMBRA_NAMED_RESOURCE(${name}, \"${file_name}\", \"${full}\")\n")
        list(APPEND files "${full}")
    endforeach()
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/named-resources")
    file(WRITE "${dir}/NamedResourceList.h.new" "${header}")
    configure_file("${dir}/NamedResourceList.h.new" "${dir}/NamedResourceList.h" COPYONLY)

    set(asm "${PROJECT_SOURCE_DIR}/content/resources/NamedResources.S")
    target_sources(${target} PRIVATE "${asm}")
    set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${files};${dir}/NamedResourceList.h")
    target_include_directories(${target} PRIVATE "${dir}")
endfunction()
