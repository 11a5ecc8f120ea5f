# Room boundaries, checked when the project is configured.
#
# The engine is plain C++: no engine file may reach for the GUI toolkit or the
# plug-in framework.
#
# Dependencies point down. The rooms of engine/, lowest first: core; the DSP
# rooms (filters, oscillators with every sound source, effects with the
# character units, modulation); fxrack (the effects rack); records (the
# parameter records the rooms above share, built from the leaf records of
# the rooms below); voice; synth (the engine and its note handling). A room
# never includes voice/ or synth/ unless it sits above them, and plugin/
# makes its editor through a factory instead of including ui/.

# Fails the configure step when a file below `dir` has an #include whose
# target matches `pattern`; `what` names what it may not include.
function(tembra_forbid_includes dir pattern what)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.h" "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
    foreach(f IN LISTS files)
        file(STRINGS "${f}" bad REGEX "#[ \t]*include[ \t]*${pattern}")
        if(bad)
            message(FATAL_ERROR "${dir}/ must not include ${what}: ${f}: ${bad}")
        endif()
    endforeach()
endfunction()

# The same check for one file.
function(tembra_forbid_file_includes file pattern what)
    set(f "${PROJECT_SOURCE_DIR}/${file}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${f}")
    file(STRINGS "${f}" bad REGEX "#[ \t]*include[ \t]*${pattern}")
    if(bad)
        message(FATAL_ERROR "${file} must not include ${what}: ${bad}")
    endif()
endfunction()

tembra_forbid_includes(engine "[<\"](juce_gui_|juce_graphics|juce_events|juce_audio_processors|JuceHeader)"
                       "GUI or plug-in framework headers")
foreach(room core filters oscillators effects modulation fxrack records)
    tembra_forbid_includes(engine/${room} "\"engine/(voice|synth)/" "engine/voice or engine/synth (dependencies point down)")
endforeach()
tembra_forbid_includes(engine/voice "\"engine/synth/" "engine/synth (dependencies point down)")
tembra_forbid_includes(plugin "\"ui/" "ui/ (the editor comes through plugin/processor/EditorFactory.h)")
# The processor's header names the engine and its records only by forward
# declaration: the hundreds of files that include it (the editor among them)
# then do not rebuild when a DSP header changes.
tembra_forbid_file_includes(plugin/processor/PluginProcessor.h "\"engine/" "engine headers (forward-declare, include in the .cpp)")

# The project headers `header` includes, directly or not (paths from the
# project root, each header read once per configure). An include names a file
# beside the including one or below the project root, as the compiler finds
# it; test kits and other project headers are followed like engine ones.
function(tembra_include_closure header out)
    set(seen "")
    set(todo "${header}")
    while(todo)
        list(POP_FRONT todo h)
        if(h IN_LIST seen)
            continue()
        endif()
        list(APPEND seen "${h}")
        string(MAKE_C_IDENTIFIER "${h}" key)
        get_property(known GLOBAL PROPERTY TEMBRA_INCLUDES_${key} SET)
        if(NOT known)
            set(direct "")
            if(EXISTS "${PROJECT_SOURCE_DIR}/${h}")
                get_filename_component(folder "${h}" DIRECTORY)
                file(STRINGS "${PROJECT_SOURCE_DIR}/${h}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
                foreach(line IN LISTS lines)
                    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
                    set(beside "${target}")
                    if(folder)
                        cmake_path(SET beside NORMALIZE "${folder}/${target}")
                    endif()
                    if(EXISTS "${PROJECT_SOURCE_DIR}/${beside}" AND NOT IS_DIRECTORY "${PROJECT_SOURCE_DIR}/${beside}")
                        list(APPEND direct "${beside}")
                    elseif(EXISTS "${PROJECT_SOURCE_DIR}/${target}" AND NOT IS_DIRECTORY "${PROJECT_SOURCE_DIR}/${target}")
                        list(APPEND direct "${target}")
                    endif()
                endforeach()
            endif()
            set_property(GLOBAL PROPERTY TEMBRA_INCLUDES_${key} "${direct}")
        endif()
        get_property(direct GLOBAL PROPERTY TEMBRA_INCLUDES_${key})
        list(APPEND todo ${direct})
    endwhile()
    set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# Fails the configure step when a file below `dir` includes an engine header
# that brings in `marker`, directly or through the headers it includes.
function(tembra_forbid_engine_reach dir marker what)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.h" "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
    foreach(f IN LISTS files)
        file(STRINGS "${f}" lines REGEX "#[ \t]*include[ \t]*\"engine/")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE ".*\"(engine/[^\"]+)\".*" "\\1" header "${line}")
            tembra_include_closure("${header}" reached)
            if("${marker}" IN_LIST reached)
                message(FATAL_ERROR "${dir}/ must not include ${what}: ${f}: ${header} brings in ${marker}")
            endif()
        endforeach()
    endforeach()
endfunction()

# The editor draws the engine's records and types; the DSP itself (every
# filter, smoother and kernel flushes through DspFlush.h) stays behind the
# narrow preview headers, so an edit to a DSP header rebuilds no ui/ file.
tembra_forbid_engine_reach(ui "engine/core/DspFlush.h"
                           "engine headers that carry DSP code (use a record or a preview header)")

# The headers most engine tests, benches and the processor include hold their
# DSP objects through owned pointers, so that an edit to a DSP header rebuilds
# the files that run it and not every file that names the engine.
foreach(hub engine/synth/SynthEngine.h engine/effects/ExpandedFx.h)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${hub}")
    tembra_include_closure("${hub}" reached)
    if("engine/core/DspFlush.h" IN_LIST reached)
        message(FATAL_ERROR "${hub} must not bring in engine/core/DspFlush.h (forward-declare the DSP objects and hold them through owned pointers)")
    endif()
endforeach()
