# Lists the dynamic symbols the VST3 bundle's shared object defines and fails
# on any beyond the VST3 module entry points.
#   cmake -DLIBRARY=<Tembra3.so> -DNM=<nm> -P Vst3Exports.cmake
cmake_minimum_required(VERSION 3.22)
set(allowed "^(GetPluginFactory|ModuleEntry|ModuleExit)$")

execute_process(COMMAND "${NM}" -D --defined-only --format=posix "${LIBRARY}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}: ${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(exported "")
set(unexpected "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+) ")
        set(name "${CMAKE_MATCH_1}")
        list(APPEND exported "${name}")
        if(NOT name MATCHES "${allowed}")
            list(APPEND unexpected "${name}")
        endif()
    endif()
endforeach()

foreach(entry GetPluginFactory ModuleEntry ModuleExit)
    if(NOT entry IN_LIST exported)
        message(FATAL_ERROR "${LIBRARY} does not export ${entry}")
    endif()
endforeach()
list(LENGTH unexpected count)
if(count GREATER 0)
    list(JOIN unexpected "\n  " shown)
    message(FATAL_ERROR "${LIBRARY} exports ${count} symbol(s) beyond the VST3 entry points:\n  ${shown}")
endif()
message(STATUS "${LIBRARY} exports only: ${exported}")
