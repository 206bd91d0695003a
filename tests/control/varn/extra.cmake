# The black-box tests run the built varn in a machine folder that
# scripts/prepare-machine makes from the build (varnconv, mpx5hex, fonts,
# pictures, the sample machine).
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE
  VARN_BIN="$<TARGET_FILE:varn>" VARN_BUILD_DIR="$<TARGET_FILE_DIR:varn>")
add_dependencies(${VARN_CURRENT_TEST} varn varnconv mpx5hex varn_fonts)
