# A patched framework file differs from the framework's by exactly the
# committed diff (so the diff documents every change the copy carries); the
# VST3 wrapper's labels unless others are given.
#   cmake -DUPSTREAM=<framework file> -DCOPY=<patched copy> -DDIFF=<committed diff>
#         [-DUPSTREAM_LABEL=<label> -DCOPY_LABEL=<label>] -P Vst3WrapperPatch.cmake
cmake_minimum_required(VERSION 3.22)
if(NOT DEFINED UPSTREAM_LABEL)
    set(UPSTREAM_LABEL "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp (juce-modules-source 7.0.5+ds-1)")
    set(COPY_LABEL "plugin/vst3wrapper/juce_VST3_Wrapper.cpp")
endif()
execute_process(COMMAND diff -u "--label" "${UPSTREAM_LABEL}" "--label" "${COPY_LABEL}" "${UPSTREAM}" "${COPY}"
                OUTPUT_VARIABLE actual RESULT_VARIABLE status)
if(NOT status EQUAL 1)
    message(FATAL_ERROR "diff gave status ${status}: the copy is not a changed version of ${UPSTREAM}")
endif()
file(READ "${DIFF}" committed)
if(NOT actual STREQUAL committed)
    message(FATAL_ERROR "${COPY} no longer matches ${DIFF}; regenerate the diff (the README beside it)")
endif()
