# The screen fonts: made at build time from the console fonts of
# console-setup-linux and unifont by scripts/mkfonts.py, written into
# <build>/fonts (where the machine-folder preparation and the tests take them).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(VARN_FONT_DIR ${CMAKE_BINARY_DIR}/fonts)
set(VARN_FONT_FILES
  VARNMENU.HXF VARNPARM.HXF VARNSQSH.HXF VARNDRO.HXF VARNTOOL.HXF
  VARNUTIL.HXF CNCDSMLL.HXF VARNMESQ.HXF VARNDRO2.HXF UC-DEF-W.HXF)
list(TRANSFORM VARN_FONT_FILES PREPEND ${VARN_FONT_DIR}/ OUTPUT_VARIABLE varn_font_outputs)
add_custom_command(
  OUTPUT ${varn_font_outputs}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/mkfonts.py --out ${VARN_FONT_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/mkfonts.py
  COMMENT "Making the HXF screen fonts"
  VERBATIM)
add_custom_target(varn_fonts ALL DEPENDS ${varn_font_outputs})
add_dependencies(${VARN_CURRENT_LIBRARY} varn_fonts)

# TEMPORARY, until the HXL graphics layer is merged: the drawing sources are
# left out of the build while shared/hxl/hxl.h is not there.
if(NOT EXISTS ${CMAKE_SOURCE_DIR}/src/shared/hxl/hxl.h)
  set_source_files_properties(
    ${CMAKE_SOURCE_DIR}/src/shared/text/hxf_draw.cpp
    ${CMAKE_SOURCE_DIR}/src/shared/text/text_draw.cpp
    ${CMAKE_SOURCE_DIR}/src/shared/gfx/colour_set.cpp
    ${CMAKE_SOURCE_DIR}/src/shared/gfx/gfx.cpp
    ${CMAKE_SOURCE_DIR}/src/shared/gfx/varnfunc.cpp
    PROPERTIES HEADER_FILE_ONLY ON)
endif()
