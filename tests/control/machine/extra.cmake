# The PLC executor's stand-in as another program of the machine folder, and
# the program runner, run by the tests.
add_executable(plcrun_server ${CMAKE_SOURCE_DIR}/tests/support/plcrun_server.cpp)
varn_link_all(plcrun_server)
target_include_directories(plcrun_server PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(${VARN_CURRENT_TEST} plcrun_server run_program)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE
  PLCRUN_SERVER_BIN="$<TARGET_FILE:plcrun_server>"
  RUN_PROGRAM_BIN="$<TARGET_FILE:run_program>")
