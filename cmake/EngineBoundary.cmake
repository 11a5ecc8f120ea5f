# The engine is plain C++: fail the configure step if any engine file reaches
# for the GUI toolkit or the plug-in framework.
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
tembra_check_engine_boundary()
