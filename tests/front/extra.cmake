# The drawing demo: one of each primitive, shot headless and in a window.
add_executable(hxldemo ${CMAKE_CURRENT_LIST_DIR}/hxldemo.cc)
varn_link_toolkit(hxldemo)
add_test(NAME vga_demo_shots
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/demo_shots.sh $<TARGET_FILE:hxldemo> ${CMAKE_CURRENT_LIST_DIR}/lsan.supp)
set_tests_properties(vga_demo_shots PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
