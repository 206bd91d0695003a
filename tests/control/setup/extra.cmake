# The set-up screens' tests run the built varn, and the test program
# screenrun (VARN with one screen in place of the main menu), in a machine
# folder that scripts/prepare-machine makes from the build.
add_executable(screenrun ${CMAKE_SOURCE_DIR}/tests/support/screenrun.cpp)
varn_link_all(screenrun)
target_include_directories(screenrun PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE
  VARN_BIN="$<TARGET_FILE:varn>" VARN_BUILD_DIR="$<TARGET_FILE_DIR:varn>"
  SCREENRUN_BIN="$<TARGET_FILE:screenrun>" VARNCONV_BIN="$<TARGET_FILE:varnconv>"
  VARNSHELL_BIN="$<TARGET_FILE:varnshell>")
add_dependencies(${VARN_CURRENT_TEST} varn varnshell screenrun varnconv mpx5hex make_sample varn_fonts varn_pictures plcbuild)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE RUN_PROGRAM_BIN="$<TARGET_FILE:run_program>")
add_dependencies(${VARN_CURRENT_TEST} run_program)
