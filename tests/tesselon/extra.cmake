# The part-file program: the operation model and the part files from
# outside (its tests run it in a machine folder that scripts/prepare-machine
# makes from the build).
add_executable(tslfile ${CMAKE_CURRENT_LIST_DIR}/tslfile.cc)
varn_link_all(tslfile)
target_include_directories(tslfile PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(${VARN_CURRENT_TEST} tslfile plcbuild varnconv mpx5hex make_sample varn_fonts varn_pictures)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE TSLFILE_PATH="$<TARGET_FILE:tslfile>"
  VARN_BUILD_DIR="$<TARGET_FILE_DIR:tslfile>")
# Posting's tests run the posted programs through the program runner.
add_dependencies(${VARN_CURRENT_TEST} run_program)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE RUN_PROGRAM_BIN="$<TARGET_FILE:run_program>")
# The posted square's figures are an inch machine's (bench/set_units makes the sample one).
add_dependencies(${VARN_CURRENT_TEST} set_units)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE SET_UNITS_BIN="$<TARGET_FILE:set_units>")
add_dependencies(${VARN_CURRENT_TEST} bench_tsl_post)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE BENCH_TSL_POST_BIN="$<TARGET_FILE:bench_tsl_post>")
# Math help's tests from outside run the built varn.
add_dependencies(${VARN_CURRENT_TEST} varn)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE VARN_BIN="$<TARGET_FILE:varn>")
