# Build-wide choices: the linker, sanitizers, and the lighter flags the tests build with.
include_guard(GLOBAL)
include(CheckLinkerFlag)

# mold, else lld: the GNU linker spends most of a test executable's build in the link.
option(LUMORA_FAST_LINKER "Link with mold or lld when the compiler can use them" ON)
if(LUMORA_FAST_LINKER AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    foreach(ld mold lld)
        check_linker_flag(CXX "-fuse-ld=${ld}" LUMORA_LINKER_${ld})
        if(LUMORA_LINKER_${ld})
            add_link_options(-fuse-ld=${ld})
            message(STATUS "Linking with ${ld}")
            break()
        endif()
    endforeach()
endif()

# -DLUMORA_SANITIZE=address,undefined builds everything instrumented; any report ends
# the process, so a test cannot pass over one.
set(LUMORA_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
if(LUMORA_SANITIZE)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        message(FATAL_ERROR "LUMORA_SANITIZE needs GCC or Clang")
    endif()
    add_compile_options(-fsanitize=${LUMORA_SANITIZE} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer -fno-optimize-sibling-calls)
    add_link_options(-fsanitize=${LUMORA_SANITIZE})
endif()

# Tests: less optimisation and line tables only. They compile twice as fast and
# still give file:line in backtraces; the app keeps full debug information.
function(lumora_test_flags target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-O1 -g1>)
    endif()
endfunction()
