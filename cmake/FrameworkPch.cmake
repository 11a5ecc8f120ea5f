# Precompiled framework headers, one per target family.
#
# Nearly every file of the shared code, the editor, the tests, the benches and
# the fuzz targets reads the framework's module headers, and parsing them is
# most of what such a file costs to compile (about 10 of an editor file's
# 14 CPU-seconds). Each family compiles them once into a precompiled header
# and its other targets reuse that one. Only framework headers go in: a
# project header there would make every edit to it rebuild the whole family,
# and would let a file compile without including what it uses.
#
# A precompiled header is only used with the exact options it was made with
# (-fPIC or -fPIE, visibility, macros); a mismatch is a -Winvalid-pch error
# under -Werror, never a silent fallback, so the families follow the options:
#   shared code (Tembra3)              -fPIC, hidden visibility
#   tests that use the framework       -fPIE, GoogleTest
#   benches and tools                  -fPIE
#   fuzz replays                       -fPIC (object libraries)
# The engine and the other plain C++ targets need none (the engine area tests
# precompile GoogleTest's headers instead, tests/CMakeLists.txt).
#
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them (each file then
# includes only what it names, which is what a build without the family's
# header checks).
set(TEMBRA_FRAMEWORK_PCH_HEADERS
    <juce_audio_utils/juce_audio_utils.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_cryptography/juce_cryptography.h>)

# `target` compiles the framework headers (plus `ARGN`) into its own precompiled header.
function(tembra_precompile_framework target)
    target_precompile_headers(${target} PRIVATE ${TEMBRA_FRAMEWORK_PCH_HEADERS} ${ARGN})
endfunction()

# Each target in `ARGN` uses `owner`'s precompiled header instead of its own.
function(tembra_reuse_framework_pch owner)
    foreach(target IN LISTS ARGN)
        set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${owner})
    endforeach()
endfunction()
