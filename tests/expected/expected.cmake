# What the program must show and print, stated once for every check of it:
# the C++ tests and the benchmark read it as <expected.h> (target
# brimvale_expected), the shell tests get it through their arguments.
# Independent of src/ on purpose: the tests check the program against this.

set(expected_title "Brimvale_Shaders")
set(expected_width 800)
set(expected_height 600)
set(expected_vertex_file "Brimvale_Shaders_shader.vs")
set(expected_fragment_file "Brimvale_Shaders_shader.fs")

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

# For the shell tests, which compare screenshots: whole pixels, from the
# values above (CMake's arithmetic is on integers alone).
# brimvale_scaled(TEXT SCALE OUT): a decimal such as "-0.5f" times SCALE, cut
# to an integer toward zero
function(brimvale_scaled text scale out)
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
    math(EXPR value "${sign}((${whole} * ${unit} + ${fraction}) * ${scale} / ${unit})")
    set(${out} ${value} PARENT_SCOPE)
endfunction()
# the background: 8 bits a channel, cut as Mesa cuts them ("51 76 76")
set(expected_background_pixel "")
list(SUBLIST expected_clear_color 0 3 channels)
foreach(channel IN LISTS channels)
    brimvale_scaled(${channel} 255 channel)
    string(APPEND expected_background_pixel " ${channel}")
endforeach()
string(STRIP "${expected_background_pixel}" expected_background_pixel)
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
        brimvale_scaled(${channel} 255 channel)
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
list(JOIN expected_corners "},\n    {" expected_corner_rows)
list(JOIN expected_indices ", " expected_index_list)
list(JOIN expected_clear_color ", " expected_clear_color_list)
string(REPLACE " " ", " expected_background_pixel_list "${expected_background_pixel}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/expected.h.in
               ${PROJECT_BINARY_DIR}/expected/expected.h @ONLY)
add_library(brimvale_expected INTERFACE)
target_include_directories(brimvale_expected INTERFACE ${PROJECT_BINARY_DIR}/expected)
