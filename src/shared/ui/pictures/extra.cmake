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
# The project's BMP pictures and the picture container varn.pic: made at
# build time from data/pictures/bitmaps.src by scripts/mkpictures.py, written into
# <build>/pictures (where the machine-folder preparation and the tests take
# them).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(VARN_BMP_DIR ${CMAKE_BINARY_DIR}/pictures)
set(VARN_BMP_FILES varn.pic GEN_AD.BMP GEN_LOGO.BMP BMPS/M_RHSET.BMP BMPS/M_MHSET.BMP)
list(TRANSFORM VARN_BMP_FILES PREPEND ${VARN_BMP_DIR}/ OUTPUT_VARIABLE varn_bmp_outputs)
add_custom_command(
  OUTPUT ${varn_bmp_outputs}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/mkpictures.py --bmps ${VARN_BMP_DIR}
          ${CMAKE_SOURCE_DIR}/data/pictures/bitmaps.src
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/mkpictures.py ${CMAKE_SOURCE_DIR}/data/pictures/bitmaps.src
  COMMENT "Making the BMP pictures and varn.pic"
  VERBATIM)
add_custom_target(varn_bmps ALL DEPENDS ${varn_bmp_outputs})
add_dependencies(${VARN_CURRENT_LIBRARY} varn_bmps)
