# Finds JUCE 8 (the unpacked Debian source package that scripts/fetch-juce.sh caches,
# or any JUCE 8 tree given as BRACKWIND_JUCE_DIR), adds it, and defines:
#   brackwind_juce_config      JUCE configuration shared by every JUCE target
#   brackwind_juce_system_libs the system libraries Debian's JUCE links instead of bundled copies
#   brackwind_host             JUCE modules compiled once for the host-side programs
#                              (VST3 hosting, audio files): host tests, renderer, benchmarks

set(BRACKWIND_JUCE_DIR "" CACHE PATH "JUCE 8 source tree (default: fetched by scripts/fetch-juce.sh)")
if(NOT BRACKWIND_JUCE_DIR)
    execute_process(
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../scripts/fetch-juce.sh"
        OUTPUT_VARIABLE fetched_dir OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE fetch_result)
    if(NOT fetch_result EQUAL 0)
        message(FATAL_ERROR "Could not fetch JUCE. Run scripts/fetch-juce.sh to see why, or pass -DBRACKWIND_JUCE_DIR=/path/to/JUCE8.")
    endif()
    set(BRACKWIND_JUCE_DIR "${fetched_dir}" CACHE PATH "JUCE 8 source tree" FORCE)
endif()

set(juce_header "${BRACKWIND_JUCE_DIR}/modules/juce_core/system/juce_StandardHeader.h")
if(NOT EXISTS "${juce_header}")
    message(FATAL_ERROR "BRACKWIND_JUCE_DIR='${BRACKWIND_JUCE_DIR}' is not a JUCE source tree (no ${juce_header}).")
endif()
file(STRINGS "${juce_header}" juce_version_lines REGEX "#define JUCE_(MAJOR|MINOR)_VERSION|#define JUCE_BUILDNUMBER")
string(REGEX REPLACE ".*JUCE_MAJOR_VERSION +([0-9]+).*" "\\1" juce_major "${juce_version_lines}")
string(REGEX REPLACE ".*JUCE_MINOR_VERSION +([0-9]+).*" "\\1" juce_minor "${juce_version_lines}")
string(REGEX REPLACE ".*JUCE_BUILDNUMBER +([0-9]+).*" "\\1" juce_build "${juce_version_lines}")
set(BRACKWIND_JUCE_VERSION "${juce_major}.${juce_minor}.${juce_build}")
if(NOT juce_major EQUAL 8 OR BRACKWIND_JUCE_VERSION VERSION_LESS 8.0.6)
    message(FATAL_ERROR "Brackwind needs JUCE 8.0.6 or a later 8.x release; found ${BRACKWIND_JUCE_VERSION} in ${BRACKWIND_JUCE_DIR}.")
endif()
message(STATUS "Brackwind: JUCE ${BRACKWIND_JUCE_VERSION} from ${BRACKWIND_JUCE_DIR}")

# The framework's VST3 wrapper reads the state a host hands back before the plug-in sees
# it, and writes the state it saves into the host's stream; that code ships inside the
# bundle. The patches in cmake/patches/juce/ mend it (scripts/fetch-juce.sh applies them);
# a tree given by hand may lack them. Warns, naming PATCH and the RISK, when a file|marker
# pair that follows is not found in the tree.
function(brackwind_warn_without_patch patch risk)
    set(missing)
    foreach(check IN LISTS ARGN)
        string(REPLACE "|" ";" check "${check}")
        list(GET check 0 file)
        list(GET check 1 marker)
        file(STRINGS "${BRACKWIND_JUCE_DIR}/modules/${file}" found REGEX "${marker}")
        if(NOT found)
            list(APPEND missing "${file}")
        endif()
    endforeach()
    if(missing)
        list(JOIN missing ", " missing_files)
        message(WARNING "The JUCE in ${BRACKWIND_JUCE_DIR} lacks Brackwind's cmake/patches/juce/${patch} "
            "(not found in: ${missing_files}). ${risk} Apply the patches in cmake/patches/juce/ to this "
            "tree, or build with the JUCE that scripts/fetch-juce.sh fetches and patches.")
    endif()
endfunction()

brackwind_warn_without_patch(0001-state-reading-bounds.patch
    "A bundle built from it trusts the sizes and counts in a restored VST3 or LV2 state: a crafted project or preset state can hang the host or make it read memory outside the state block."
    "juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp|findJucePrivateDataTrailer"
    "juce_data_structures/values/juce_ValueTree.cpp|maxDepth"
    "juce_core/containers/juce_Variant.cpp|readVarFromStream"
    "juce_core/memory/juce_MemoryBlock.cpp|numBytesNeeded < 0")
brackwind_warn_without_patch(0002-host-stream-pieces.patch
    "A bundle built from it loses the state when a host's stream moves fewer bytes per call than asked for: the VST3 state is restored as garbage (the plug-in keeps its defaults) or saved cut short, and the host is told that all went well."
    "juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp|writeWholeBlockToStream"
    "juce_audio_processors/format_types/VST3_SDK/public.sdk/source/vst/utility/vst2persistence.cpp|Error::EndOfFile, total")

brackwind_warn_without_patch(0003-audio-thread-never-waits.patch
    "A bundle built from it locks the processor's callback lock around every block, and runs parameter listeners (their locks, the message queue, a thread-local's first allocation) on the host's audio thread: a message thread that holds one of those locks makes the audio thread wait, and the host drops out."
    "juce_audio_processors/processors/juce_AudioProcessor.h|class ScopedProcessingCall"
    "juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp|setValueWithDeferredNotification"
    "juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp|setValueWithDeferredNotification"
    "juce_audio_utils/players/juce_AudioProcessorPlayer.cpp|ScopedReconfiguration")
brackwind_warn_without_patch(0005-x11-window-manager-atoms.patch
    "A bundle built from it sends X requests that name atom None from every editor it opens on a display where no window manager runs, and each fails with BadAtom in the host's process."
    "juce_gui_basics/native/juce_XWindowSystem_linux.cpp|getCreating \\(display, \"WM_STATE\"\\)")
brackwind_warn_without_patch(0006-parameter-points-at-their-samples.patch
    "A bundle built from it applies a VST3 host's automation points, and an LV2 host's patch:Set messages, at the start of the block they arrive with (only the last of each parameter, in VST3): a ramp inside a block becomes one step, moved to the block's start, unlike the CLAP."
    "juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp|applyParameterPointsUpTo"
    "juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp|processInPieces")

add_subdirectory("${BRACKWIND_JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)

# JUCE's headers are third-party code: include them as system headers so that
# the project's warning flags apply to its own code only.
foreach(module IN ITEMS juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
        juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils
        juce_audio_plugin_client)
    set_property(TARGET ${module} PROPERTY SYSTEM TRUE)
endforeach()

find_package(PkgConfig REQUIRED)
pkg_check_modules(BRACKWIND_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    zlib libpng libjpeg flac vorbis vorbisenc vorbisfile ogg)
add_library(brackwind_juce_system_libs INTERFACE)
target_link_libraries(brackwind_juce_system_libs INTERFACE PkgConfig::BRACKWIND_SYSTEM_LIBS)

add_library(brackwind_juce_config INTERFACE)
target_compile_definitions(brackwind_juce_config INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)
target_link_libraries(brackwind_juce_config INTERFACE brackwind_juce_system_libs)
# JUCE's flags for a Release build are -O3, which would come after the light
# optimisation of the sanitizer builds and override it.
if(NOT BRACKWIND_LIGHT_OPTIMISATION)
    target_link_libraries(brackwind_juce_config INTERFACE juce::juce_recommended_config_flags)
endif()

# Gives target the include paths and definitions that library compiles with (JUCE's
# modules included), without handing it JUCE's module sources, which would compile
# the modules again.
function(brackwind_export_juce_usage target library)
    target_include_directories(${target} SYSTEM INTERFACE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} INTERFACE
        $<FILTER:$<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>,EXCLUDE,^JUCE_SHARED_CODE>)
endfunction()

if(NOT BRACKWIND_SANITIZE)
    add_library(brackwind_host_modules STATIC)
    target_link_libraries(brackwind_host_modules
        PRIVATE
            juce::juce_audio_processors
            juce::juce_audio_formats
            juce::juce_gui_extra
        PUBLIC
            brackwind_juce_config)
    target_compile_definitions(brackwind_host_modules PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=0
        JUCE_STANDALONE_APPLICATION=1)
    add_library(brackwind_host INTERFACE)
    target_link_libraries(brackwind_host INTERFACE brackwind_host_modules)
    brackwind_export_juce_usage(brackwind_host brackwind_host_modules)
endif()
