# The black-box tests run the built varn in a machine folder that
# scripts/prepare-machine makes from the build (varnconv, mpx5hex, fonts,
# pictures, the sample machine, the PLC program by plcbuild), and the sample
# programs through run_program.
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE
  VARN_BIN="$<TARGET_FILE:varn>" VARN_BUILD_DIR="$<TARGET_FILE_DIR:varn>"
  RUN_PROGRAM_BIN="$<TARGET_FILE:run_program>")
add_dependencies(${VARN_CURRENT_TEST} varn varnconv mpx5hex make_sample varn_fonts varn_pictures run_program plcbuild)

# The backplot's demo: one backplot of a part program from outside (its
# tests run it headless in a prepared home folder).
add_executable(plotdemo ${CMAKE_CURRENT_LIST_DIR}/plotdemo.cc)
varn_link_all(plotdemo)
target_include_directories(plotdemo PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(${VARN_CURRENT_TEST} plotdemo)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE PLOTDEMO_PATH="$<TARGET_FILE:plotdemo>")
# The backplot demo's figures are an inch machine's (set_units turns the sample into one).
add_dependencies(${VARN_CURRENT_TEST} set_units)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE SET_UNITS_BIN="$<TARGET_FILE:set_units>")

# The park and power feed sessions make the prepared (millimetre) sample an
# inch machine (make_inch_machine).
add_dependencies(${VARN_CURRENT_TEST} set_units)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE SET_UNITS_BIN="$<TARGET_FILE:set_units>")
