# Run by `cmake --install` and cpack of a multi-config build, before anything
# is copied: stops with the configuration to give when the one asked for
# (Release, unless --config or -C says otherwise) has not been built.
set(built)
foreach(config IN LISTS brimvale_configs)
    if(EXISTS "${brimvale_build_dir}/${config}/${brimvale_program}")
        list(APPEND built ${config})
    endif()
endforeach()
# configurations are named in any case, as CMake's own install rules take them
string(TOUPPER "${CMAKE_INSTALL_CONFIG_NAME}" asked)
set(found OFF)
foreach(config IN LISTS built)
    string(TOUPPER "${config}" config)
    if(config STREQUAL asked)
        set(found ON)
    endif()
endforeach()
if(NOT found)
    if(NOT built)
        message(FATAL_ERROR "Brimvale_Shaders has no build yet. Build it first:\n"
            "  cmake --build <build folder> --config ${CMAKE_INSTALL_CONFIG_NAME}")
    endif()
    list(GET built 0 config)
    string(REPLACE ";" ", " built_names "${built}")
    # a zip of a Debug build with Microsoft's compiler would need its debug
    # runtime, which cpack refuses to pack
    set(pack "  cpack -C ${config}         (in the build folder)\n")
    if(brimvale_msvc AND config MATCHES "^[Dd][Ee][Bb][Uu][Gg]$")
        set(pack "")
    endif()
    message(FATAL_ERROR "Brimvale_Shaders has no ${CMAKE_INSTALL_CONFIG_NAME} build here, only "
        "${built_names}. Install or pack the one that was built:\n"
        "  cmake --install <build folder> --config ${config} --prefix <folder>\n"
        "${pack}"
        "or build ${CMAKE_INSTALL_CONFIG_NAME} first:\n"
        "  cmake --build <build folder> --config ${CMAKE_INSTALL_CONFIG_NAME}")
endif()
