# TEMPORARY, until the HXL graphics layer and the front end are merged: the
# drawing tests are left out while their headers are not there.
if(NOT EXISTS ${CMAKE_SOURCE_DIR}/src/shared/hxl/hxl.h OR NOT EXISTS ${CMAKE_SOURCE_DIR}/src/front/front.h)
  set_source_files_properties(
    ${CMAKE_SOURCE_DIR}/tests/text/draw_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/text/gfx_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/text/softkey_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/text/screen_png_test.cpp
    PROPERTIES HEADER_FILE_ONLY ON)
endif()
