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
