# The project's help pictures: made at build time from data/pictures by
# scripts/mkpictures.py, written into <build>/pictures (where the
# machine-folder preparation and the tests take them).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(VARN_PICTURE_DIR ${CMAKE_BINARY_DIR}/pictures)
add_custom_command(
  OUTPUT ${VARN_PICTURE_DIR}/VARNSCR.ENG
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/mkpictures.py
          --out ${VARN_PICTURE_DIR}/VARNSCR.ENG ${CMAKE_SOURCE_DIR}/data/pictures/varnscr.eng
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/mkpictures.py ${CMAKE_SOURCE_DIR}/data/pictures/varnscr.eng
  COMMENT "Making the help pictures"
  VERBATIM)
add_custom_target(varn_pictures ALL DEPENDS ${VARN_PICTURE_DIR}/VARNSCR.ENG)
add_dependencies(${VARN_CURRENT_LIBRARY} varn_pictures)
