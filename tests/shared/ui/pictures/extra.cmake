# Help-picture fixtures of the tests, made by the project's generator.
set(fixture ${CMAKE_BINARY_DIR}/test_pictures/HELPTEST.ENG)
add_custom_command(
  OUTPUT ${fixture}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/mkpictures.py --out ${fixture}
          ${CMAKE_CURRENT_LIST_DIR}/help_fixture.src
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/mkpictures.py ${CMAKE_CURRENT_LIST_DIR}/help_fixture.src
  COMMENT "Making the help-picture fixtures"
  VERBATIM)
add_custom_target(varn_test_pictures DEPENDS ${fixture})
add_dependencies(${VARN_CURRENT_TEST} varn_test_pictures)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE HELP_FIXTURE="${fixture}")
# BMP and container fixtures of the picture tests, made by the project's
# generator.
set(bmp_fixture_dir ${CMAKE_BINARY_DIR}/test_bmps)
add_custom_command(
  OUTPUT ${bmp_fixture_dir}/varn.pic
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/mkpictures.py --bmps ${bmp_fixture_dir}
          ${CMAKE_CURRENT_LIST_DIR}/pic_fixture.src
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/mkpictures.py ${CMAKE_CURRENT_LIST_DIR}/pic_fixture.src
  COMMENT "Making the picture fixtures"
  VERBATIM)
add_custom_target(varn_test_bmps DEPENDS ${bmp_fixture_dir}/varn.pic)
add_dependencies(${VARN_CURRENT_TEST} varn_test_bmps varn_bmps)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE BMP_FIXTURE_DIR="${bmp_fixture_dir}")
# The blanker's tests switch a console's display through the control's card link.
set(VARN_TEST_USES_CORE ON)
