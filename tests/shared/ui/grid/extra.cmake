# The grid demo: the grid menu as an owning screen runs it, and the pictures
# (its tests run it headless in a prepared home folder).
add_executable(griddemo ${CMAKE_CURRENT_LIST_DIR}/griddemo.cc)
varn_link_toolkit(griddemo)
target_include_directories(griddemo PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(${VARN_CURRENT_TEST} griddemo varnconv mpx5hex)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE GRIDDEMO_PATH="$<TARGET_FILE:griddemo>")
