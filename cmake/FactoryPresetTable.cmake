# brackwind_factory_preset_table(SOURCE OUTPUT): writes OUTPUT, a C++ source holding
# the factory presets of SOURCE (resources/presets/factory-presets.txt) as the
# FactoryPresetTable.h table, for a module that carries them inside itself (the CLAP).
# The values stay the text the file gives: the plug-in reads them as it reads a saved
# state. brackwind-presets checks the file itself (values, ranges, names) when the build
# generates the presets; here only its shape is checked. CMake runs again when it changes.
function(brackwind_factory_preset_table source output)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    # Lines are split at their | by a pattern, not as CMake lists: the text may hold ";".
    file(READ "${source}" content)
    string(REPLACE ";" "<semicolon>" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(field "[ \t]*([^|]*[^| \t])[ \t]*")
    set(entries "")
    set(count 0)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line STREQUAL "" OR line MATCHES "^#")
            continue()
        endif()
        if(line MATCHES "[\\\"]")
            message(FATAL_ERROR "${source}: a preset line holds a backslash or a quote: ${line}")
        endif()
        if(NOT line MATCHES "^${field}\\|${field}\\|${field}\\|${field}\\|${field}\\|${field}$")
            message(FATAL_ERROR "${source}: expected 6 fields separated by |: ${line}")
        endif()
        set(texts "")
        foreach(i RANGE 1 6)
            string(REPLACE "<semicolon>" ";" text "${CMAKE_MATCH_${i}}")
            string(APPEND texts "\"${text}\", ")
        endforeach()
        string(REGEX REPLACE ", $" "" texts "${texts}")
        string(APPEND entries "    { ${texts} },\n")
        math(EXPR count "${count} + 1")
    endforeach()
    if(count EQUAL 0)
        message(FATAL_ERROR "${source} holds no presets")
    endif()
    file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${source}")
    file(CONFIGURE OUTPUT "${output}" CONTENT
"// Generated from ${shown} by cmake/FactoryPresetTable.cmake: do not edit.
#include \"FactoryPresetTable.h\"

const FactoryPresetEntry factoryPresetTable[] = {
${entries}};
const std::size_t factoryPresetCount = ${count};
" @ONLY)
endfunction()
