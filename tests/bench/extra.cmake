# The program runner's tests run the built run_program.
add_dependencies(${VARN_CURRENT_TEST} run_program)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE RUN_PROGRAM_BIN="$<TARGET_FILE:run_program>")
# The prepared machine folder's test runs scripts/prepare-machine on the build.
add_dependencies(${VARN_CURRENT_TEST} varnconv mpx5hex varn_fonts)
# It compiles the machine folder's first PLC program with the built plcbuild.
add_dependencies(${VARN_CURRENT_TEST} plcbuild)
# The servo card's runs start the card process.
add_dependencies(${VARN_CURRENT_TEST} mpx5sim)
# The probe runner's tests run the built probe_cycle.
add_dependencies(${VARN_CURRENT_TEST} probe_cycle make_sample varn_pictures)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE PROBE_CYCLE_BIN="$<TARGET_FILE:probe_cycle>"
  VARN_BUILD_DIR="$<TARGET_FILE_DIR:varnconv>")
# The servo card's figures are those of an inch machine: set_units makes the
# prepared (millimetre) sample machine one.
add_dependencies(${VARN_CURRENT_TEST} set_units make_sample)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE SET_UNITS_BIN="$<TARGET_FILE:set_units>")
