# The teacher console program (Windows only).
include(Artwork)
include(LanguageModules)
velmora_version_resource(version_rc velmorateacher.exe "Velmora teacher console" VFT_APP)
set(VELMORA_MANIFEST ${CMAKE_SOURCE_DIR}/cmake/program.manifest)
configure_file(velmorateacher.rc.in ${CMAKE_CURRENT_BINARY_DIR}/velmorateacher.rc @ONLY)

add_library(teacher_win STATIC f_velmorateacher.cpp f_velmorateacher_protocol.cpp f_velmorateacher_roster.cpp
  f_velmorateacher_commands.cpp f_velmorateacher_menus.cpp f_about.cpp f_remotedesktop.cpp f_overview.cpp u_screen.cpp
  u_messages.cpp u_connection.cpp u_wol_win.cpp u_rostersave.cpp u_computerline.cpp u_storedplacement.cpp)
velmora_target_defaults(teacher_win)
target_link_libraries(teacher_win PUBLIC teacher_core teacher_screenjpeg velmora_gui velmora_net velmora_win)

set(VELMORA_TEACHER_RESOURCES ${CMAKE_CURRENT_BINARY_DIR}/velmorateacher.rc ${version_rc} CACHE INTERNAL
  "the console's resources")
add_executable(velmorateacher WIN32 velmorateacher.cpp ${VELMORA_TEACHER_RESOURCES})
velmora_target_defaults(velmorateacher)
# Shipped stripped: symbols would only make the download larger.
target_link_options(velmorateacher PRIVATE -municode $<$<CONFIG:Release>:-s>)
target_link_libraries(velmorateacher PRIVATE teacher_win)
# windres names no dependencies itself; the seams build of the tests, in
# another directory, sets the same list on its copy.
set(VELMORA_TEACHER_RESOURCE_DEPENDS
  "${CMAKE_CURRENT_SOURCE_DIR}/forms/TFVelmoraTeacher.form;${CMAKE_CURRENT_SOURCE_DIR}/forms/TFAbout.form;${CMAKE_CURRENT_SOURCE_DIR}/forms/TFRemoteDesktop.form;${CMAKE_CURRENT_SOURCE_DIR}/forms/TFOverview.form;${CMAKE_CURRENT_SOURCE_DIR}/strings.rc;${CMAKE_SOURCE_DIR}/shared/strings.rc;${CMAKE_SOURCE_DIR}/gui/strings.rc;${CMAKE_SOURCE_DIR}/net/strings.rc"
  CACHE INTERNAL "what the console's resources are made of")
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/velmorateacher.rc PROPERTIES
  OBJECT_DEPENDS "${VELMORA_TEACHER_RESOURCE_DEPENDS}")
velmora_use_artwork(velmorateacher)

# velmorateacher.enu and velmorateacher.csy beside the program.
velmora_language_modules(velmorateacher
  FORMS forms/TFVelmoraTeacher.form forms/TFAbout.form forms/TFRemoteDesktop.form forms/TFOverview.form
  STRINGS strings.rc ${CMAKE_SOURCE_DIR}/shared/strings.rc ${CMAKE_SOURCE_DIR}/gui/strings.rc ${CMAKE_SOURCE_DIR}/net/strings.rc
  CATALOGUES lang ${CMAKE_SOURCE_DIR}/shared/lang ${CMAKE_SOURCE_DIR}/gui/lang ${CMAKE_SOURCE_DIR}/net/lang)
