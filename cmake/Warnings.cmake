# One warning set for every target the project builds (engine, plug-in, tests,
# benchmarks, fuzz targets): tembra_apply_warnings() at the end of the top
# CMakeLists.txt gives it to each of them. TEMBRA_WERROR makes warnings errors;
# it is on by default, so scripts/run and scripts/test (CI) build the same
# objects with the same flags.
#
# -Wswitch (in -Wall) flags a switch without a default that misses a value;
# -Wswitch-enum is left out, as it would make every switch with a default over
# the large code enums (modulation sources, filter modes) list each value.
#
# Third-party code stays outside the set without weakening it: the JUCE
# modules and GoogleTest are system include directories (their headers raise
# no warnings in our files), and the JUCE module sources compiled into the
# plug-in build with -w.
option(TEMBRA_WERROR "Treat compiler warnings as errors" ON)

set(TEMBRA_WARNING_FLAGS
    -Wall -Wextra -Wpedantic
    -Wshadow -Wsign-compare -Wsign-conversion
    -Wcast-align -Wunreachable-code -Wredundant-decls
    -Wuninitialized -Wstrict-aliasing
    $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual -Wreorder -Wzero-as-null-pointer-constant -Wnon-virtual-dtor>)
if(TEMBRA_WERROR)
    list(APPEND TEMBRA_WARNING_FLAGS -Werror)
endif()

# Gives the set to every compiled target defined in `dir` and below.
function(tembra_apply_warnings dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            target_compile_options(${t} PRIVATE ${TEMBRA_WARNING_FLAGS})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        tembra_apply_warnings("${sub}")
    endforeach()
endfunction()
