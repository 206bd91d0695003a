# The black-box tests run the built companion programs in a machine folder.
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE TOOLS_BIN_DIR="$<TARGET_FILE_DIR:setjob>")
add_dependencies(${VARN_CURRENT_TEST} setjob camsupd diskroom varnedit)
# They also run in a machine folder that scripts/prepare-machine makes from the build (plcbuild
# compiles its PLC program).
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE VARN_BUILD_DIR="$<TARGET_FILE_DIR:setjob>")
add_dependencies(${VARN_CURRENT_TEST} plcsave plcbuild varnconv mpx5hex make_sample varn_fonts varn_pictures)
