# What the program must show and print, stated once for every check of it:
# the C++ tests and the benchmark read it as <expected.h> (target
# brimvale_expected), the shell tests get it through their arguments.
# Independent of src/ on purpose: the tests check the program against this.

set(expected_title "Brimvale_Shaders")
set(expected_width 800)
set(expected_height 600)
# the keys the program acts on, by GLFW's names (GLFW_KEY_...); any other
# key must change nothing
set(expected_keys ESCAPE P)

# not an expectation but a fact of the build, for the tests' own use: the
# shader files' names, as src/shader_files.h gives them
list(GET shader_names 0 vertex_shader_file)
list(GET shader_names 1 fragment_shader_file)

# the triangle: each corner's position (normalized device coordinates) and
# colour, in index order, one corner a line
set(expected_corners
    " 0.5f, -0.5f, 0.0f,   1.0f, 0.0f, 0.0f" # bottom right, red
    "-0.5f, -0.5f, 0.0f,   0.0f, 1.0f, 0.0f" # bottom left, green
    " 0.0f,  0.5f, 0.0f,   0.0f, 0.0f, 1.0f" # top centre, blue
)
set(expected_indices 0 1 2)
set(expected_clear_color 0.2f 0.3f 0.3f 1.0f)

# the diagnostics: a file line is the prefix and the C++ library's words;
# a block is its prefix, the kind, a line end, the driver's log and the
# dash line
set(expected_file_prefix "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ")
set(expected_compile_prefix "ERROR::SHADER_COMPILATION_ERROR of type: ")
set(expected_link_prefix "ERROR::PROGRAM_LINKING_ERROR of type: ")
set(expected_dash_line " -- --------------------------------------------------- -- ")

# The private X screens that the tests and scripts make: the window's first
# size with room beside and below it, for a helper window and a larger size.
math(EXPR expected_screen_width "${expected_width} + 256")
math(EXPR expected_screen_height "${expected_height} + 256")

# For the shell tests, which compare screenshots: whole pixels, from the
# values above (CMake's arithmetic is on integers alone).
# brimvale_decimal(TEXT SCALE OUT): a decimal such as "-0.5f" times SCALE, as
# a fraction: OUT is "numerator;denominator"
function(brimvale_decimal text scale out)
    string(STRIP "${text}" text)
    if(NOT text MATCHES "^(-?)([0-9]+)\\.([0-9]*)f?$")
        message(FATAL_ERROR "not a decimal: '${text}'")
    endif()
    set(sign "${CMAKE_MATCH_1}")
    set(whole "${CMAKE_MATCH_2}")
    set(fraction "${CMAKE_MATCH_3}0")
    string(LENGTH "${fraction}" digits)
    set(unit 1)
    foreach(_ RANGE 1 ${digits})
        math(EXPR unit "${unit} * 10")
    endforeach()
    string(REGEX REPLACE "^0+([0-9])" "\\1" fraction "${fraction}")
    math(EXPR numerator "${sign}((${whole} * ${unit} + ${fraction}) * ${scale})")
    set(${out} "${numerator};${unit}" PARENT_SCOPE)
endfunction()
# brimvale_scaled(TEXT SCALE OUT): that product cut to an integer toward zero,
# for a position in pixels
function(brimvale_scaled text scale out)
    brimvale_decimal("${text}" ${scale} value)
    list(GET value 0 numerator)
    list(GET value 1 unit)
    math(EXPR value "${numerator} / ${unit}")
    set(${out} ${value} PARENT_SCOPE)
endfunction()
# brimvale_unorm8(TEXT OUT): a colour channel in 8 bits as GL converts it to
# the framebuffer's: clamped to 0..1, times 255, rounded to the nearest, and a
# half to the even one (Mesa's rule: 0.3 is 76.5, drawn 76; 0.1 is 25.5, 26)
function(brimvale_unorm8 text out)
    brimvale_decimal("${text}" 255 value)
    list(GET value 0 numerator)
    list(GET value 1 unit)
    if(numerator LESS 0)
        set(numerator 0)
    endif()
    math(EXPR value "${numerator} / ${unit}")
    math(EXPR twice_rest "2 * (${numerator} % ${unit})")
    math(EXPR odd "${value} % 2")
    if(twice_rest GREATER unit OR (twice_rest EQUAL unit AND odd))
        math(EXPR value "${value} + 1")
    endif()
    if(value GREATER 255)
        set(value 255)
    endif()
    set(${out} ${value} PARENT_SCOPE)
endfunction()
# "r g b" of a colour given as a list of three decimals
function(brimvale_pixel_of colour out)
    set(pixel "")
    foreach(channel IN LISTS colour)
        brimvale_unorm8(${channel} channel)
        list(APPEND pixel ${channel})
    endforeach()
    list(JOIN pixel " " pixel)
    set(${out} "${pixel}" PARENT_SCOPE)
endfunction()
# A colour whose every channel lands on or near a half step, which a test
# draws: it tells GL's rounding from cutting (25 76 127) and from rounding
# a half up (26 77 128)
set(expected_half_step_colour 0.1 0.3 0.5)
brimvale_pixel_of("${expected_half_step_colour}" expected_half_step_pixel)
list(JOIN expected_half_step_colour ", " expected_half_step_colour)
# the background, 8 bits a channel ("51 76 76")
list(SUBLIST expected_clear_color 0 3 channels)
brimvale_pixel_of("${channels}" expected_background_pixel)
# the first triangle's corners as "x y r g b": in window pixels of the first
# size, row 0 at the top, and the corner's colour; and its centre as "x y"
set(expected_corner_pixels "")
set(centre_x 0)
set(centre_y 0)
list(SUBLIST expected_indices 0 3 first_triangle)
foreach(index IN LISTS first_triangle)
    list(GET expected_corners ${index} corner)
    string(REPLACE "," ";" values "${corner}")
    list(GET values 0 x)
    list(GET values 1 y)
    brimvale_scaled(${x} ${expected_width} x)
    brimvale_scaled(${y} ${expected_height} y)
    math(EXPR x "(${expected_width} + ${x}) / 2")
    math(EXPR y "(${expected_height} - ${y}) / 2")
    math(EXPR centre_x "${centre_x} + ${x}")
    math(EXPR centre_y "${centre_y} + ${y}")
    set(pixel "${x} ${y}")
    foreach(index 3 4 5)
        list(GET values ${index} channel)
        brimvale_unorm8(${channel} channel)
        string(APPEND pixel " ${channel}")
    endforeach()
    list(APPEND expected_corner_pixels "${pixel}")
endforeach()
list(JOIN expected_corner_pixels "\n" expected_corner_pixels)
math(EXPR centre_x "${centre_x} / 3")
math(EXPR centre_y "${centre_y} / 3")
set(expected_centre_pixel "${centre_x} ${centre_y}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/expected.sh.in
               ${PROJECT_BINARY_DIR}/expected/expected.sh @ONLY)

# for C++: lists as initializers
list(TRANSFORM expected_keys PREPEND GLFW_KEY_ OUTPUT_VARIABLE expected_key_list)
list(JOIN expected_key_list ", " expected_key_list)
# the same keys as X keysyms, for the tests that type them: a letter or a
# digit is its own keysym, the others are named here
set(x_keysym_ESCAPE Escape)
set(x_keysym_SPACE space)
set(x_keysym_ENTER Return)
set(x_keysym_TAB Tab)
set(x_keysym_BACKSPACE BackSpace)
set(expected_x_key_list "")
foreach(key IN LISTS expected_keys)
    if(key MATCHES "^[A-Z]$")
        string(TOLOWER ${key} keysym)
    elseif(key MATCHES "^[0-9]$")
        set(keysym ${key})
    elseif(DEFINED x_keysym_${key})
        set(keysym ${x_keysym_${key}})
    else()
        message(FATAL_ERROR "tests/expected/expected.cmake: no X keysym for the key ${key}: "
                            "name it beside x_keysym_ESCAPE")
    endif()
    list(APPEND expected_x_key_list XK_${keysym})
endforeach()
list(JOIN expected_x_key_list ", " expected_x_key_list)
list(JOIN expected_corners "},\n    {" expected_corner_rows)
list(JOIN expected_indices ", " expected_index_list)
list(JOIN expected_clear_color ", " expected_clear_color_list)
string(REPLACE " " ", " expected_background_pixel_list "${expected_background_pixel}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/expected.h.in
               ${PROJECT_BINARY_DIR}/expected/expected.h @ONLY)
add_library(brimvale_expected INTERFACE)
target_include_directories(brimvale_expected INTERFACE ${PROJECT_BINARY_DIR}/expected)
