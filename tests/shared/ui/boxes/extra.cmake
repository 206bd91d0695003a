# The message demo: boxes, the message area, the editor, the help pictures
# and the blanker from outside (its tests run it headless in a prepared home
# folder).
add_executable(msgdemo ${CMAKE_CURRENT_LIST_DIR}/msgdemo.cc)
varn_link_toolkit(msgdemo)
target_include_directories(msgdemo PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(${VARN_CURRENT_TEST} msgdemo varnconv mpx5hex)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE MSGDEMO_PATH="$<TARGET_FILE:msgdemo>")
