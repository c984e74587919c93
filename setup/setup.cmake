# The setup program (Windows only): setup_win holds everything but the entry,
# so that test builds can link the same wizard with their own seams.
include(Artwork)
velmora_version_resource(setup_version_rc setup.exe "Velmora setup" VFT_APP)
# The console's manifest, but setup writes where only administrators may.
file(READ ${CMAKE_SOURCE_DIR}/cmake/program.manifest _manifest)
string(REPLACE "level=\"asInvoker\"" "level=\"requireAdministrator\"" _manifest "${_manifest}")
set(VELMORA_SETUP_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/setup.manifest)
file(GENERATE OUTPUT ${VELMORA_SETUP_MANIFEST} CONTENT "${_manifest}")
configure_file(setup.rc.in ${CMAKE_CURRENT_BINARY_DIR}/setup.rc @ONLY)
set(VELMORA_SETUP_RESOURCES ${CMAKE_CURRENT_BINARY_DIR}/setup.rc ${setup_version_rc} CACHE INTERNAL "setup's resources")
# windres names no dependencies itself; a target in another directory that
# compiles these resources sets the same list there.
set(VELMORA_SETUP_RESOURCE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/forms/TFMain.form ${CMAKE_CURRENT_SOURCE_DIR}/strings.rc ${CMAKE_SOURCE_DIR}/gui/strings.rc
  ${CMAKE_CURRENT_SOURCE_DIR}/license/license_en.rtf ${CMAKE_CURRENT_SOURCE_DIR}/license/license_cz.rtf
  ${VELMORA_SETUP_MANIFEST} CACHE INTERNAL "what setup's resources are made of")
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/setup.rc PROPERTIES OBJECT_DEPENDS "${VELMORA_SETUP_RESOURCE_DEPENDS}")

add_library(setup_win STATIC f_main.cpp u_install.cpp u_uninstall.cpp u_messages.cpp u_setuplog.cpp u_unattended.cpp)
velmora_target_defaults(setup_win)
target_link_libraries(setup_win PUBLIC velmora_setup_core velmora_setup_units velmora_gui velmora_win)

add_executable(setup WIN32 setup.cpp ${VELMORA_SETUP_RESOURCES})
velmora_target_defaults(setup)
target_link_options(setup PRIVATE -municode $<$<CONFIG:Release>:-s>)
target_link_libraries(setup PRIVATE setup_win)
velmora_use_artwork(setup)

# setup.enu and setup.csy beside the program.
include(LanguageModules)
velmora_language_modules(setup
  FORMS forms/TFMain.form
  STRINGS strings.rc ${CMAKE_SOURCE_DIR}/gui/strings.rc
  CATALOGUES lang ${CMAKE_SOURCE_DIR}/gui/lang)
