# The field-value program: the form manager's values from outside, and its
# run as a new user would make it.
add_executable(fieldval ${CMAKE_CURRENT_LIST_DIR}/fieldval.cc)
varn_link_toolkit(fieldval)
target_include_directories(fieldval PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_test(NAME fieldval_runs
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/fieldval_runs.sh $<TARGET_FILE:fieldval> ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(fieldval_runs PROPERTIES TIMEOUT 120)

# The form demo: a form and the yes/no dialog from outside (its tests run it
# headless in a prepared home folder).
add_executable(formdemo ${CMAKE_CURRENT_LIST_DIR}/formdemo.cc)
varn_link_toolkit(formdemo)
target_include_directories(formdemo PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(${VARN_CURRENT_TEST} formdemo varnconv mpx5hex)
target_compile_definitions(${VARN_CURRENT_TEST} PRIVATE FORMDEMO_PATH="$<TARGET_FILE:formdemo>")
