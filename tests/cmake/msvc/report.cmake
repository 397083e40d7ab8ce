# Included after project() by the checks of a build for Microsoft's compiler
# (CMAKE_PROJECT_Brimvale_Shaders_INCLUDE): at the end of the top folder,
# says what Visual Studio's generated solution would take from it.
function(brimvale_report)
    get_property(startup DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY VS_STARTUP_PROJECT)
    get_target_property(debugger_dir Brimvale_Shaders VS_DEBUGGER_WORKING_DIRECTORY)
    message(STATUS "VS_STARTUP_PROJECT: ${startup}")
    message(STATUS "VS_DEBUGGER_WORKING_DIRECTORY: ${debugger_dir}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL brimvale_report)
