# The Windows download: one folder in a zip, holding the program, its two
# shader files beside it and a short README.txt. `cpack` in the build folder
# makes Brimvale_Shaders-<version>-win32.zip.
install(TARGETS Brimvale_Shaders RUNTIME DESTINATION .)
set(shader_sources ${shader_names})
list(TRANSFORM shader_sources PREPEND ${PROJECT_SOURCE_DIR}/shaders/)
install(FILES ${shader_sources} ${PROJECT_SOURCE_DIR}/packaging/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Brimvale_Shaders)
set(CPACK_PACKAGE_FILE_NAME Brimvale_Shaders-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
