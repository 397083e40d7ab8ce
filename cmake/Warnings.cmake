# Warnings on for the project's own targets; third-party code (the generated
# loader, a fetched GLFW) is built without them. They are errors only where a
# preset or the user says so, through CMAKE_COMPILE_WARNING_AS_ERROR: a user's
# build must never fail on a warning from another compiler or set of flags.
# The flags follow the compiler's command line: cl and clang-cl take /W4
# (clang-cl's -Wall means every warning there is). CMake before 3.26 names no
# front-end variant for cl itself, so cl is known by its id.
function(brimvale_warnings target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "MSVC" OR CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
        target_compile_options(${target} PRIVATE /W4)
        set(as_errors /WX)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
        set(as_errors -Werror)
    endif()
    # CMake 3.24 and later turn CMAKE_COMPILE_WARNING_AS_ERROR into the flag
    # themselves (and --compile-no-warning-as-error takes it back); before
    # that it is only a variable
    if(CMAKE_VERSION VERSION_LESS 3.24 AND CMAKE_COMPILE_WARNING_AS_ERROR)
        target_compile_options(${target} PRIVATE ${as_errors})
    endif()
endfunction()
