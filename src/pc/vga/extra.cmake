# The display adapter's own character set for text mode: made at build time by
# scripts/mkfonts.py from a console font of console-setup-linux and unifont and
# compiled into the VGA stand-in.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(VARN_TEXT_FONT ${CMAKE_BINARY_DIR}/generated/vga_text_font.inc)
add_custom_command(
  OUTPUT ${VARN_TEXT_FONT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/mkfonts.py --textfont ${VARN_TEXT_FONT}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/mkfonts.py
  COMMENT "Making the text mode's font"
  VERBATIM)
add_custom_target(varn_text_font DEPENDS ${VARN_TEXT_FONT})
add_dependencies(${VARN_CURRENT_LIBRARY} varn_text_font)
