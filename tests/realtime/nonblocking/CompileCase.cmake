# Compiles BlockingCalls.cpp for one case with the engine's nonblocking check, as a test:
#   cmake -DCOMPILER=... -DFLAGS=... -DINCLUDE=... -DSOURCE=... -DCASE=... [-DEXPECTED=...] -P CompileCase.cmake
# Without EXPECTED the compile must succeed. With it, it must fail, every error must be a
# function-effects one, and one must contain EXPECTED.
foreach(variable IN ITEMS COMPILER FLAGS INCLUDE SOURCE CASE)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "CompileCase.cmake: ${variable} not given")
    endif()
endforeach()

set(define)
if(NOT CASE STREQUAL "clean")
    set(define -D${CASE})
endif()
execute_process(
    COMMAND ${COMPILER} -std=c++17 -fsyntax-only ${FLAGS} -I${INCLUDE} ${define} ${SOURCE}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)

if(NOT DEFINED EXPECTED OR EXPECTED STREQUAL "")
    if(NOT result EQUAL 0 OR NOT output STREQUAL "")
        message(FATAL_ERROR "${CASE}: expected a clean compile, got (${result}):\n${output}")
    endif()
    return()
endif()

if(result EQUAL 0)
    message(FATAL_ERROR "${CASE}: the blocking call compiled; expected a function-effects error:\n${output}")
endif()
string(REGEX MATCHALL "[^\n]*error: [^\n]*" errors "${output}")
if(NOT errors)
    message(FATAL_ERROR "${CASE}: the compile failed without an error line (${result}):\n${output}")
endif()
foreach(line IN LISTS errors)
    if(NOT line MATCHES "\\[-Werror,-Wfunction-effects\\]$")
        message(FATAL_ERROR "${CASE}: an error other than function effects:\n${output}")
    endif()
endforeach()
string(FIND "${output}" "${EXPECTED}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${CASE}: no diagnostic about \"${EXPECTED}\":\n${output}")
endif()
