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
function(tembra_check_engine_boundary)
    file(GLOB_RECURSE engine_files CONFIGURE_DEPENDS
         "${PROJECT_SOURCE_DIR}/engine/*.h" "${PROJECT_SOURCE_DIR}/engine/*.cpp")
    foreach(f IN LISTS engine_files)
        file(STRINGS "${f}" bad REGEX "#[ \t]*include[ \t]*[<\"](juce_gui_|juce_graphics|juce_events|juce_audio_processors|JuceHeader)")
        if(bad)
            message(FATAL_ERROR "engine/ must not include GUI or plug-in framework headers: ${f}: ${bad}")
        endif()
    endforeach()
endfunction()

# Fails the configure step when a file below `room` includes a header of a
# room listed in ARGN.
function(tembra_check_room room)
    string(JOIN "|" upward ${ARGN})
    string(JOIN ", " names ${ARGN})
    file(GLOB_RECURSE room_files CONFIGURE_DEPENDS
         "${PROJECT_SOURCE_DIR}/${room}/*.h" "${PROJECT_SOURCE_DIR}/${room}/*.cpp")
    foreach(f IN LISTS room_files)
        file(STRINGS "${f}" bad REGEX "#[ \t]*include[ \t]*\"(${upward})/")
        if(bad)
            message(FATAL_ERROR "${room}/ must not include ${names} (dependencies point down): ${f}: ${bad}")
        endif()
    endforeach()
endfunction()

tembra_check_engine_boundary()
foreach(room core filters oscillators effects modulation fxrack records)
    tembra_check_room(engine/${room} engine/voice engine/synth)
endforeach()
tembra_check_room(engine/voice engine/synth)
tembra_check_room(plugin ui)
