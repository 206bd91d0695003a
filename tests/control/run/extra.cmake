# The program runner, run by the tests.
add_dependencies(${VARN_CURRENT_TEST} run_program)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE RUN_PROGRAM_BIN="$<TARGET_FILE:run_program>")
# The change of machine units, run by the tests.
add_dependencies(${VARN_CURRENT_TEST} set_units)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE SET_UNITS_BIN="$<TARGET_FILE:set_units>")
