# The patched VST3 wrapper differs from the framework's file by exactly the
# committed diff (so the diff documents every change the copy carries).
#   cmake -DUPSTREAM=<framework file> -DCOPY=<patched copy> -DDIFF=<committed diff> -P Vst3WrapperPatch.cmake
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND diff -u
                        "--label" "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp (juce-modules-source 7.0.5+ds-1)"
                        "--label" "plugin/vst3wrapper/juce_VST3_Wrapper.cpp"
                        "${UPSTREAM}" "${COPY}"
                OUTPUT_VARIABLE actual RESULT_VARIABLE status)
if(NOT status EQUAL 1)
    message(FATAL_ERROR "diff gave status ${status}: the copy is not a changed version of ${UPSTREAM}")
endif()
file(READ "${DIFF}" committed)
if(NOT actual STREQUAL committed)
    message(FATAL_ERROR "${COPY} no longer matches ${DIFF}; regenerate the diff (plugin/vst3wrapper/README.md)")
endif()
