# Run by `cmake --install` and cpack of a multi-config build, before anything
# is copied: stops with the configuration to give when the one asked for
# (Release, unless --config or -C says otherwise) has not been built.
set(built)
foreach(config IN LISTS brimvale_configs)
    if(EXISTS "${brimvale_build_dir}/${config}/${brimvale_program}")
        list(APPEND built ${config})
    endif()
endforeach()
list(FIND built "${CMAKE_INSTALL_CONFIG_NAME}" asked)
if(asked EQUAL -1)
    if(NOT built)
        message(FATAL_ERROR "Brimvale_Shaders has no build yet. Build it first:\n"
            "  cmake --build <build folder> --config ${CMAKE_INSTALL_CONFIG_NAME}")
    endif()
    list(GET built 0 config)
    string(REPLACE ";" ", " built_names "${built}")
    message(FATAL_ERROR "Brimvale_Shaders has no ${CMAKE_INSTALL_CONFIG_NAME} build here, only "
        "${built_names}. Install or pack the one that was built:\n"
        "  cmake --install <build folder> --config ${config} --prefix <folder>\n"
        "  cpack -C ${config}         (in the build folder)\n"
        "or build ${CMAKE_INSTALL_CONFIG_NAME} first:\n"
        "  cmake --build <build folder> --config ${CMAKE_INSTALL_CONFIG_NAME}")
endif()
