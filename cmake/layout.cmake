# Folder-driven build layout.
#
#  src/<a>/<b>/*.cpp           -> static library varn_<a>_<b> (one per folder)
#  src/<a>/<b>/main_<p>.cpp    -> program <p>, linked with every library
#  src/<a>/<b>/extra.cmake     -> optional per-folder additions (packages)
#  tests/<a>/<b>/*.cpp         -> GoogleTest program test_<a>_<b> (one per folder)
#
# The libraries of the system lean on each other in every direction within
# its stages (as the original's single link did), so programs and tests link
# them as one group.  The toolkit (src/proto, src/pc, src/mpx5, src/front and
# src/shared) never calls up into the control: its demos and the tests that
# use nothing above it link the toolkit's group alone (varn_link_toolkit).

set(VARN_LIBRARIES "" CACHE INTERNAL "")
set(VARN_TOOLKIT_LIBRARIES "" CACHE INTERNAL "")
set(VARN_TOOLKIT_FOLDERS proto pc mpx5 front shared)

function(varn_collect_libraries root)
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${root}/*.cpp ${root}/*.c)
  set(dirs "")
  foreach(f ${all_sources})
    get_filename_component(d ${f} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  list(SORT dirs)
  set(libs "")
  foreach(d ${dirs})
    file(GLOB srcs CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(FILTER srcs EXCLUDE REGEX "/main_[^/]*\\.(cpp|c)$")
    if(NOT srcs)
      continue()
    endif()
    file(RELATIVE_PATH rel ${root} ${d})
    string(REPLACE "/" "_" name "varn_${rel}")
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${root} ${CMAKE_BINARY_DIR}/generated)
    set(VARN_CURRENT_LIBRARY ${name})
    if(EXISTS ${d}/extra.cmake)
      include(${d}/extra.cmake)
    endif()
    list(APPEND libs ${name})
    string(REGEX REPLACE "/.*" "" top ${rel})
    if(top IN_LIST VARN_TOOLKIT_FOLDERS)
      list(APPEND toolkit ${name})
    endif()
  endforeach()
  set(VARN_LIBRARIES ${libs} CACHE INTERNAL "")
  set(VARN_TOOLKIT_LIBRARIES ${toolkit} CACHE INTERNAL "")
endfunction()

function(varn_link_group target)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PRIVATE -Wl,--start-group ${ARGN} -Wl,--end-group)
  foreach(lib ${ARGN})
    get_target_property(extra ${lib} INTERFACE_LINK_LIBRARIES)
    if(extra)
      target_link_libraries(${target} PRIVATE ${extra})
    endif()
  endforeach()
endfunction()

# Every library of the system.
function(varn_link_all target)
  varn_link_group(${target} ${VARN_LIBRARIES})
endfunction()

# The toolkit's libraries alone: nothing of the control.
function(varn_link_toolkit target)
  varn_link_group(${target} ${VARN_TOOLKIT_LIBRARIES})
endfunction()

# The system's programs, and varn_programs: they with the fonts and pictures
# that scripts/prepare-machine puts into a machine folder (what `make run`
# builds, no test or benchmark).
function(varn_collect_programs root)
  file(GLOB_RECURSE mains CONFIGURE_DEPENDS ${root}/main_*.cpp)
  set(programs "")
  foreach(m ${mains})
    get_filename_component(base ${m} NAME_WE)
    string(REGEX REPLACE "^main_" "" prog ${base})
    add_executable(${prog} ${m})
    varn_link_all(${prog})
    list(APPEND programs ${prog})
  endforeach()
  add_custom_target(varn_programs)
  add_dependencies(varn_programs ${programs})
  foreach(data varn_fonts varn_pictures varn_bmps)
    if(TARGET ${data})
      add_dependencies(varn_programs ${data})
    endif()
  endforeach()
endfunction()

function(varn_collect_tests root)
  # One test program per folder that holds tests, named by its path below
  # tests/ (tests/control/link -> test_control_link).  Helpers shared by
  # several folders live in tests/support/ and hold no tests of their own.
  file(GLOB_RECURSE all_tests CONFIGURE_DEPENDS ${root}/*.cpp)
  set(dirs "")
  foreach(f ${all_tests})
    get_filename_component(d ${f} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  list(SORT dirs)
  foreach(d ${dirs})
    file(GLOB srcs CONFIGURE_DEPENDS ${d}/*.cpp)
    file(RELATIVE_PATH rel ${root} ${d})
    if(rel STREQUAL "support")
      continue()
    endif()
    string(REPLACE "/" "_" t "test_${rel}")
    add_executable(${t} ${srcs})
    target_include_directories(${t} PRIVATE ${root})
    target_link_libraries(${t} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${t} PRIVATE
      VARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      VARN_BINARY_DIR="${CMAKE_BINARY_DIR}")
    # The tests of the toolkit's folders link the toolkit alone, unless their
    # extra.cmake sets VARN_TEST_USES_CORE (they run the control's code).
    string(REGEX REPLACE "/.*" "" top ${rel})
    if(top IN_LIST VARN_TOOLKIT_FOLDERS)
      set(VARN_TEST_USES_CORE OFF)
    else()
      set(VARN_TEST_USES_CORE ON)
    endif()
    if(EXISTS ${d}/extra.cmake)
      set(VARN_CURRENT_TEST ${t})
      include(${d}/extra.cmake)
    endif()
    if(VARN_TEST_USES_CORE)
      varn_link_all(${t})
    else()
      varn_link_toolkit(${t})
    endif()
    gtest_discover_tests(${t} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()
