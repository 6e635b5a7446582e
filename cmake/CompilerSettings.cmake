# Compiler set-up shared by every target: ccache, lld, reproducible floating point,
# sanitizers, hardening, and the warning flags for the project's own code.

find_program(BRACKWIND_CCACHE ccache)
if(BRACKWIND_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${BRACKWIND_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${BRACKWIND_CCACHE}")
endif()

# lld links fastest. Debian's cross compilers find no lld for their target
# (aarch64-linux-gnu-ld.lld): they keep their own GNU ld.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld BRACKWIND_LINKS_WITH_LLD)
if(BRACKWIND_LINKS_WITH_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# The feedback arithmetic must give the same bits on every build: no fused
# multiply-add contraction and no fast-math reordering anywhere.
add_compile_options(-ffp-contract=off -fno-fast-math)

if(BRACKWIND_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "The fuzz build needs clang: configure with CC=clang CXX=clang++.")
    endif()
    # Coverage feedback from every file, the plug-in's and JUCE's alike.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(BRACKWIND_RTSAN)
    if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 20))
        message(FATAL_ERROR "The real-time checks need clang 20 or later: configure with CC=clang-22 CXX=clang++-22.")
    endif()
    # The engine's nonblocking check: a BRACKWIND_NONBLOCKING function (dsp/Nonblocking.h)
    # that allocates, locks, throws or calls what clang cannot see to be nonblocking
    # stops the build.
    set(BRACKWIND_NONBLOCKING_CHECK -Wfunction-effects -Werror=function-effects)
endif()

if(BRACKWIND_SANITIZE_THREADS)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    # The loader runs the DSP's clone resolvers (ifuncs) before ThreadSanitizer's runtime
    # is set up, and their instrumentation crashes there: baseline code only.
    add_compile_definitions(BRACKWIND_BASELINE_ONLY)
elseif(BRACKWIND_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# The sanitizer test builds optimise lightly (-O1, the level the sanitizers' guides
# advise for reasonable speed): instrumented, JUCE's modules compile in less than half
# the time -O3 takes, which keeps a cold CI run well inside its limit. The fuzz build
# keeps -O3 for its executions per second.
set(BRACKWIND_LIGHT_OPTIMISATION OFF)
if(BRACKWIND_SANITIZE AND NOT BRACKWIND_FUZZ)
    set(BRACKWIND_LIGHT_OPTIMISATION ON)
    add_compile_options(-O1)
endif()

# What is installed and packaged is hardened as Debian hardens its packages, with the
# flags dpkg-buildflags gives for hardening=+all: fortified libc calls, the stack
# protector, relocations read-only and bound at load. Only the hardening flags are
# taken (the build type sets optimisation). The sanitizer and fuzz builds do without.
option(BRACKWIND_HARDEN "Build with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(BRACKWIND_DPKG_BUILDFLAGS dpkg-buildflags)
set(BRACKWIND_HARDENED OFF)
if(BRACKWIND_HARDEN AND NOT BRACKWIND_SANITIZE AND BRACKWIND_DPKG_BUILDFLAGS)
    set(BRACKWIND_HARDENED ON)
    set(BRACKWIND_HARDENING_COMPILE_FLAGS)
    set(BRACKWIND_HARDENING_LINK_FLAGS)
    foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${BRACKWIND_DPKG_BUILDFLAGS} --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        foreach(flag IN LISTS flags)
            if(flag MATCHES "^-D_FORTIFY_SOURCE|^-fstack-protector|^-fstack-clash-protection|^-fcf-protection|^-Wformat|^-Werror=format-security")
                list(APPEND BRACKWIND_HARDENING_COMPILE_FLAGS ${flag})
            elseif(flag MATCHES "^-Wl,-z,")
                list(APPEND BRACKWIND_HARDENING_LINK_FLAGS ${flag})
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES BRACKWIND_HARDENING_COMPILE_FLAGS)
    string(JOIN " " shown ${BRACKWIND_HARDENING_COMPILE_FLAGS} ${BRACKWIND_HARDENING_LINK_FLAGS})
    message(STATUS "Brackwind: hardening flags ${shown}")
    # glibc's fortified calls need the optimiser: not in a Debug build.
    foreach(flag IN LISTS BRACKWIND_HARDENING_COMPILE_FLAGS)
        if(flag MATCHES "^-D_FORTIFY_SOURCE")
            add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
        else()
            add_compile_options(${flag})
        endif()
    endforeach()
    add_link_options(${BRACKWIND_HARDENING_LINK_FLAGS})
endif()

set(BRACKWIND_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor)
if(BRACKWIND_WERROR)
    list(APPEND BRACKWIND_WARNING_FLAGS -Werror)
endif()

# Targets made only of the project's own code link this; sources that are compiled
# into a JUCE target get the same flags per file (brackwind_own_sources), so that
# JUCE's module sources are left alone.
add_library(brackwind_warnings INTERFACE)
target_compile_options(brackwind_warnings INTERFACE ${BRACKWIND_WARNING_FLAGS})

function(brackwind_own_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${BRACKWIND_WARNING_FLAGS}")
endfunction()
