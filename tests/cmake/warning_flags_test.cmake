# The warning flags each compiler gets, as CMake from 3.22 on describes it:
# cmake -P warning_flags_test.cmake. target_compile_options is stood in for,
# so the flags can be read without a compiler.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Warnings.cmake)

function(target_compile_options target scope)
    set_property(GLOBAL APPEND PROPERTY flags_given ${ARGN})
endfunction()

# compiler id | front-end variant | warnings as errors | CMake | flags wanted, spaced
set(cases
    # cl: CMake 3.22 to 3.25 leave the variant empty, 3.26 and later say MSVC
    "MSVC||OFF|3.22.1|/W4"
    "MSVC|MSVC|OFF|3.26.0|/W4"
    "MSVC||ON|3.22.1|/W4 /WX"
    "MSVC||ON|3.25.1|/W4"
    "Clang|MSVC|OFF|3.22.1|/W4"
    "Clang|MSVC|ON|3.23.0|/W4 /WX"
    "Clang|GNU|OFF|3.22.1|-Wall -Wextra -Wpedantic -Wshadow"
    "GNU||OFF|3.22.1|-Wall -Wextra -Wpedantic -Wshadow"
    "GNU||ON|3.22.1|-Wall -Wextra -Wpedantic -Wshadow -Werror"
    "AppleClang|GNU|ON|3.31.0|-Wall -Wextra -Wpedantic -Wshadow"
)
set(failed 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 CMAKE_CXX_COMPILER_ID)
    list(GET fields 1 CMAKE_CXX_COMPILER_FRONTEND_VARIANT)
    list(GET fields 2 CMAKE_COMPILE_WARNING_AS_ERROR)
    list(GET fields 3 CMAKE_VERSION)
    list(GET fields 4 wanted)
    separate_arguments(wanted UNIX_COMMAND "${wanted}")
    set_property(GLOBAL PROPERTY flags_given "")
    brimvale_warnings(some_target)
    get_property(given GLOBAL PROPERTY flags_given)
    if(NOT given STREQUAL wanted)
        message(SEND_ERROR "${CMAKE_CXX_COMPILER_ID}, variant '${CMAKE_CXX_COMPILER_FRONTEND_VARIANT}', "
                           "as errors ${CMAKE_COMPILE_WARNING_AS_ERROR}, CMake ${CMAKE_VERSION}: "
                           "got '${given}', wanted '${wanted}'")
        set(failed 1)
    endif()
endforeach()
if(NOT failed)
    message(STATUS "the warning flags of every compiler are right")
endif()
