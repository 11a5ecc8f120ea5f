# tembra_apply_framework_patch(UPSTREAM SHA256 DIFF COPY README): writes COPY,
# the framework file UPSTREAM with the committed DIFF applied. Configuring
# stops if UPSTREAM is missing, is not the file the diff was made against
# (SHA256), or no longer takes the diff; README says how to redo it.
include_guard(GLOBAL)
find_program(TEMBRA_PATCH patch REQUIRED)

function(tembra_apply_framework_patch upstream sha256 diff copy readme)
    if(NOT EXISTS "${upstream}")
        message(FATAL_ERROR "A framework file the project patches is missing: ${upstream}")
    endif()
    file(SHA256 "${upstream}" actual_sha256)
    if(NOT actual_sha256 STREQUAL sha256)
        message(FATAL_ERROR
            "${upstream} is not the file ${diff} was made against (SHA-256 ${actual_sha256}, expected ${sha256}). "
            "Re-apply the diff to the new file as ${readme} describes.")
    endif()
    get_filename_component(copy_dir "${copy}" DIRECTORY)
    file(MAKE_DIRECTORY "${copy_dir}")
    execute_process(COMMAND "${TEMBRA_PATCH}" -s -o "${copy}.new" "${upstream}" -i "${diff}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "Could not apply ${diff} to ${upstream}")
    endif()
    # Replaced only when it changes: a new copy would recompile the framework
    # unit that includes it (2 CPU-minutes) and relink everything after it on
    # each configure run, such as scripts/test's after scripts/run's.
    file(COPY_FILE "${copy}.new" "${copy}" ONLY_IF_DIFFERENT)
    file(REMOVE "${copy}.new")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${diff}")
endfunction()
