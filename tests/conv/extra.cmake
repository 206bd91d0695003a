# The black-box tests run the built varnconv program.
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE VARNCONV_BIN="$<TARGET_FILE:varnconv>")
add_dependencies(${VARN_CURRENT_TEST} varnconv)
