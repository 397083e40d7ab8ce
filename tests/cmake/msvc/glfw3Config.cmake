# Stands in for an installed GLFW 3.4, for configure alone.
if(NOT TARGET glfw)
    add_library(glfw INTERFACE IMPORTED)
endif()
