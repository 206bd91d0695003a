# The black-box tests run the built ncedit in a machine folder that
# scripts/prepare-machine makes from the build (varnconv, mpx5hex, fonts,
# plcbuild).
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE
  NCEDIT_BIN="$<TARGET_FILE:ncedit>" VARN_BUILD_DIR="$<TARGET_FILE_DIR:ncedit>")
add_dependencies(${VARN_CURRENT_TEST} ncedit varnconv mpx5hex varn_fonts plcbuild)
