# Warnings on for the project's own targets; third-party code (the generated
# loader) is built without them. They are errors only where a preset or the
# user says so, through CMAKE_COMPILE_WARNING_AS_ERROR: a user's build must
# never fail on a warning from another compiler or another set of flags.
function(brimvale_warnings target)
    target_compile_options(${target} PRIVATE
        $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wall -Wextra -Wpedantic -Wshadow>
        $<$<CXX_COMPILER_ID:MSVC>:/W4>
    )
endfunction()
