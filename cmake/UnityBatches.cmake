# Unity batches: a target's sources compile a few at a time in one unit, so
# the project headers they share (and GoogleTest's) are parsed once per batch
# instead of once per file. tests/README.md ("Unity batches") lists the
# targets, the gain and how to mend a clash.
#
# A batch takes the files of one folder in name order, `size` at a time, so a
# file added to one folder moves only that folder's later batches. Each batch
# is a file <build folder>/<target>-unity/<folder>_<n>.cpp that includes its
# sources by their path below the project (CMake's own unity files name them
# by absolute path, which a clone in another folder could not take from the
# compiler cache). Files with options of their own (COMPILE_OPTIONS,
# COMPILE_DEFINITIONS, SKIP_PRECOMPILE_HEADERS, SKIP_UNITY_BUILD_INCLUSION)
# compile alone. Every file must still compile on its own: -DTEMBRA_UNITY=OFF
# builds without batches.
#
# With SEPARATE_REACH <headers...>, files that reach a different subset of
# those headers (directly or through the headers they include, test kits
# too: tembra_include_closure) never share a batch: an edit to one of them then
# recompiles only the files that include it, as without batches.
#
# A clash (two files of a batch with the same file-local name, or a
# `using namespace` or macro of one file reaching the next) is a compile error
# "In file included from <target>-unity/<batch>.cpp".
option(TEMBRA_UNITY "Compile the engine, the editor and the tests in unity batches" ON)

# The DSP headers whose includers the engine and the tests batch apart
# (SEPARATE_REACH ${TEMBRA_REACH_HEADERS}).
set(TEMBRA_REACH_HEADERS engine/core/DspFlush.h engine/filters/StateVariableFilter.h)

# Batches `target`'s .cpp files (those below the folders ROOTS, relative to
# the project, if given) by folder, `size` per batch. With KEEP_ORDER a file
# compiled alone ends its folder's batch and every unit keeps the place of
# its first file, so the executable registers its tests in the order the
# files are listed (ctest -N stays the same with and without batches). With
# SEPARATE_REACH too, the reach groups of a folder interleave, so a file
# compiled alone ends no batch (keeping only runs of neighbouring files
# together would take the engine tests from 23 batches to 60): units keep
# the place of their first file, and the tests of a unit the order of its
# files.
function(tembra_unity_batches target size)
    if(NOT TEMBRA_UNITY)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 2 arg "KEEP_ORDER" "" "ROOTS;SEPARATE_REACH")
    get_target_property(sources ${target} SOURCES)
    get_target_property(target_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(kept "")
    set(batches "")
    foreach(source IN LISTS sources)
        set(path "${source}")
        if(NOT IS_ABSOLUTE "${path}")
            set(path "${target_dir}/${path}")
        endif()
        file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
        file(RELATIVE_PATH below_build "${PROJECT_BINARY_DIR}" "${path}")
        set(alone ON)
        # Sources of the project only: not generated ones, not the framework's.
        if(path MATCHES "\\.cpp$" AND NOT relative MATCHES "^\\.\\./" AND below_build MATCHES "^\\.\\./")
            set(alone OFF)
        endif()
        if(NOT alone AND arg_ROOTS)
            set(alone ON)
            foreach(root IN LISTS arg_ROOTS)
                string(FIND "${relative}" "${root}/" at)
                if(at EQUAL 0)
                    set(alone OFF)
                endif()
            endforeach()
        endif()
        if(NOT alone)
            foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                             SKIP_PRECOMPILE_HEADERS SKIP_UNITY_BUILD_INCLUSION)
                get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
                if(value)
                    set(alone ON)
                endif()
            endforeach()
        endif()
        get_filename_component(folder "${relative}" DIRECTORY)
        string(MAKE_C_IDENTIFIER "${folder}" folder_id)
        if(arg_SEPARATE_REACH AND NOT alone)
            tembra_include_closure("${relative}" reached)
            set(reach "")
            foreach(header IN LISTS arg_SEPARATE_REACH)
                if(header IN_LIST reached)
                    string(APPEND reach "1")
                else()
                    string(APPEND reach "0")
                endif()
            endforeach()
            # Files that reach none keep the plain batch names.
            if(reach MATCHES "1")
                string(APPEND folder_id "_reach${reach}")
            endif()
        endif()
        if(NOT DEFINED count_${folder_id})
            set(count_${folder_id} 0)
        endif()
        if(alone)
            list(APPEND kept "${source}")
            if(arg_KEEP_ORDER AND NOT arg_SEPARATE_REACH AND NOT count_${folder_id} EQUAL 0)
                math(EXPR count_${folder_id} "(${count_${folder_id}} + ${size} - 1) / ${size} * ${size}")
            endif()
            continue()
        endif()
        math(EXPR batch "${count_${folder_id}} / ${size}")
        math(EXPR count_${folder_id} "${count_${folder_id}} + 1")
        set(batch_name "${folder_id}_${batch}")
        if(NOT DEFINED batch_${batch_name})
            list(APPEND batches "${batch_name}")
            set(batch_${batch_name} "// Unity batch of ${target} (cmake/UnityBatches.cmake).\n")
            if(arg_KEEP_ORDER)
                list(APPEND kept "${binary_dir}/${target}-unity/${batch_name}.cpp")
            endif()
        endif()
        string(APPEND batch_${batch_name} "#include \"${relative}\"\n")
    endforeach()
    foreach(batch_name IN LISTS batches)
        set(batch_file "${binary_dir}/${target}-unity/${batch_name}.cpp")
        # Written only when it changes, so a configure run recompiles nothing.
        file(CONFIGURE OUTPUT "${batch_file}" CONTENT "${batch_${batch_name}}" @ONLY)
        if(NOT arg_KEEP_ORDER)
            list(APPEND kept "${batch_file}")
        endif()
    endforeach()
    # GCC reports a class that uses a file-local type only outside the file
    # being compiled, where it would be a header's fault; in a batch every
    # source but the batch file counts as outside. Headers keep the check in
    # the files compiled alone and in the build without batches.
    if(batches AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        list(TRANSFORM batches REPLACE "(.+)" "${binary_dir}/${target}-unity/\\1.cpp" OUTPUT_VARIABLE batch_files)
        set_source_files_properties(${batch_files} TARGET_DIRECTORY ${target}
                                    PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    endif()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept})
endfunction()
