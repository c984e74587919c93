# Pictures of the Windows programs, made at build time by
# tools/artwork/make_artwork.py from the Tango icon theme (public domain,
# Debian's tango-icon-theme) and our own drawings. Nothing generated is
# committed.
#
#   include(Artwork)                     # once or more, from any directory
#   velmora_use_artwork(<target>)        # the target whose .rc names the files
#
# After include(), VELMORA_ARTWORK_DIR is the output folder and
# VELMORA_ARTWORK_FILES the full paths of:
#   commands16.bmp  20  24  32   22 command pictures, left to right
#   wait32.bmp      40  48  64   9 frames of the waiting-for-pupils animation
#   flags32.bmp     40  48  64   2 flags: 0 English, 1 Czech
#   close16.bmp     20  24  32   close glyph
#   velmorateacher.ico  setup.ico   program icons: 16, 20, 24, 32, 40, 48, 64
#                                   and 256 px
#
# Each set of pictures comes in four files, for 100, 125, 150 and 200 %
# display scale, every one drawn at its own size (none is an enlargement of
# another). A file, and the resource the .rc makes of it, is named by the
# set's stem and the pictures' size in pixels: COMMANDS24 is the command
# pictures at 24 px, for 150 %. The 100 % file is the one the forms name
# (COMMANDS16, WAIT32, FLAGS32, CLOSE16).
#
# velmora_use_artwork() makes the target wait for the pictures, puts their
# folder on windres' search path (so the .rc says just `BITMAP
# "commands16.bmp"`) and recompiles the resources when a picture changes;
# windres reports no dependencies of its own.
#
# Bitmap format, and how the programs must load it: 32 bits per pixel,
# BITMAPINFOHEADER (40 bytes), BI_RGB, bottom-up rows, the fourth byte of each
# pixel a straight (not premultiplied) alpha. Load with
#   LoadImageW(module, id, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)
# (without LR_CREATEDIBSECTION the alpha is lost in a device-dependent
# bitmap), then ImageList_Create(cx, cy, ILC_COLOR32, n, 0) and
# ImageList_Add(list, bitmap, nullptr) with no mask. The image list
# multiplies by alpha itself when it draws, so premultiplied input would be
# darkened twice at its soft edges (dark fringes). Measured under Wine 8:
# ImageList_Draw(..., ILD_NORMAL) onto a grey DC matches the straight-alpha
# blend within 1.5 levels for every picture, with and without
# ImageList_SetBkColor and with and without the common-controls 6 manifest;
# ILS_SATURATE (disabled look) draws them grey without dark boxes; every
# icon size loads with LoadImageW(IMAGE_ICON) and blends as exactly.

if(NOT TARGET velmora_artwork)
  get_filename_component(_art_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
  set(_art_tools ${_art_root}/tools/artwork)
  set(_art_tango /usr/share/icons/Tango)
  find_program(VELMORA_PYTHON3 python3 REQUIRED)
  find_program(VELMORA_RSVG rsvg-convert REQUIRED)    # Debian: librsvg2-bin
  find_program(VELMORA_IMAGEMAGICK convert REQUIRED)  # Debian: imagemagick
  if(NOT EXISTS ${_art_tango}/index.theme)
    message(FATAL_ERROR "Tango icon theme missing: install the Debian package tango-icon-theme")
  endif()

  set(_art_dir ${CMAKE_BINARY_DIR}/artwork)
  set(_art_files)
  foreach(f commands16.bmp commands20.bmp commands24.bmp commands32.bmp
            wait32.bmp wait40.bmp wait48.bmp wait64.bmp
            flags32.bmp flags40.bmp flags48.bmp flags64.bmp
            close16.bmp close20.bmp close24.bmp close32.bmp
            velmorateacher.ico setup.ico)
    list(APPEND _art_files ${_art_dir}/${f})
  endforeach()

  # The theme's index changes with every package version, so an upgraded
  # theme rebuilds the pictures too.
  add_custom_command(
    OUTPUT ${_art_files}
    COMMAND ${VELMORA_PYTHON3} ${_art_tools}/make_artwork.py --out ${_art_dir} --tango ${_art_tango}
    DEPENDS ${_art_tools}/make_artwork.py ${_art_tools}/drawings.py ${_art_tools}/raster.py
            ${_art_tango}/index.theme
    COMMENT "Drawing the program pictures"
    VERBATIM)
  add_custom_target(velmora_artwork DEPENDS ${_art_files})

  set(VELMORA_ARTWORK_DIR ${_art_dir} CACHE INTERNAL "generated pictures")
  set(VELMORA_ARTWORK_FILES ${_art_files} CACHE INTERNAL "generated pictures, full paths")

  # Enlarged contact sheet of the built pictures: build/artifacts/artwork-preview.png
  add_custom_target(velmora_artwork_preview
    COMMAND ${_art_tools}/preview.sh ${_art_dir} ${_art_root}/build/artifacts/artwork-preview.png
    DEPENDS velmora_artwork
    VERBATIM)
endif()

function(velmora_use_artwork target)
  add_dependencies(${target} velmora_artwork)
  target_include_directories(${target} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${VELMORA_ARTWORK_DIR}>)
  get_target_property(_dir ${target} SOURCE_DIR)
  get_target_property(_sources ${target} SOURCES)
  foreach(s IN LISTS _sources)
    if(s MATCHES "\\.rc$")
      get_filename_component(s ${s} ABSOLUTE BASE_DIR ${_dir})
      set_property(SOURCE ${s} TARGET_DIRECTORY ${target}
                   APPEND PROPERTY OBJECT_DEPENDS ${VELMORA_ARTWORK_FILES})
    endif()
  endforeach()
endfunction()
