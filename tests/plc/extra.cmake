# The executor, the card and the program runner as processes of a machine
# folder, some of them one that scripts/prepare-machine makes from the build
# (plcbuild compiles its PLC program); the black-box tests run the built
# compilers and PLCRECOMP there.
add_dependencies(${VARN_CURRENT_TEST} plcrun mpx5sim run_program varnconv mpx5hex make_sample varn_fonts varn_pictures plcbuild)
add_dependencies(${VARN_CURRENT_TEST} qplcbld plcrecomp)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE
  VARN_BUILD_DIR="$<TARGET_FILE_DIR:plcrun>" RUN_PROGRAM_BIN="$<TARGET_FILE:run_program>")
