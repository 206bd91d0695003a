# The key demo: the keys, the answer keys, the keypad indicator and the raw
# mode from outside (its tests run it headless in a prepared home folder).
add_executable(keydemo ${CMAKE_CURRENT_LIST_DIR}/keydemo.cc)
varn_link_toolkit(keydemo)
target_include_directories(keydemo PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(${VARN_CURRENT_TEST} keydemo varnconv mpx5hex)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE KEYDEMO_PATH="$<TARGET_FILE:keydemo>")
# The key tests run the key queue on the control's card link (a co-simulated card).
set(VARN_TEST_USES_CORE ON)
