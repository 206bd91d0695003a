# varnshell runs a stand-in for VARN that ends with given exit codes, and the
# built varnconv through the command interpreter's stand-in.
add_executable(varn_double ${CMAKE_SOURCE_DIR}/tests/support/varn_double.cpp)
add_dependencies(${VARN_CURRENT_TEST} varn_double varnshell varnconv)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE
  VARN_DOUBLE_BIN="$<TARGET_FILE:varn_double>"
  VARNSHELL_BIN="$<TARGET_FILE:varnshell>"
  VARNCONV_BIN="$<TARGET_FILE:varnconv>")
# The session test runs varnshell with the built varn in a machine folder that
# scripts/prepare-machine makes from the build (plcbuild compiles its PLC program).
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE
  VARN_BIN="$<TARGET_FILE:varn>" VARN_BUILD_DIR="$<TARGET_FILE_DIR:varn>")
add_dependencies(${VARN_CURRENT_TEST} varn mpx5hex varn_fonts plcbuild)
# The editor's session: SETJOB sets the job, VARNEDIT starts NCEDIT through varnedit.bat.
add_dependencies(${VARN_CURRENT_TEST} setjob varnedit ncedit varnconv make_sample varn_pictures)
# The session tests run the built control.
set(VARN_TEST_USES_CORE ON)
