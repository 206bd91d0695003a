# The window needs SDL2, screenshots need libpng (both from Debian's -dev
# packages).  Without them the front end is headless without screenshots.
# SDL2 is opened by its run-time name when a window opens (dlopen), never
# linked: a program that stays headless does not load it or what it pulls in.
# Plain paths rather than imported targets: every program and test of any
# folder links this library.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(VARN_SDL2 QUIET sdl2)
endif()
if(VARN_SDL2_FOUND)
  target_compile_definitions(${VARN_CURRENT_LIBRARY} PRIVATE VARN_HAVE_SDL2)
  target_include_directories(${VARN_CURRENT_LIBRARY} PRIVATE ${VARN_SDL2_INCLUDE_DIRS})
  set(VARN_SDL2_LIBRARY "libSDL2-2.0.so.0" CACHE STRING "SDL2's run-time library name, opened when a window opens")
  target_compile_definitions(${VARN_CURRENT_LIBRARY} PRIVATE VARN_SDL2_LIBRARY="${VARN_SDL2_LIBRARY}")
  target_link_libraries(${VARN_CURRENT_LIBRARY} PUBLIC ${CMAKE_DL_LIBS})
else()
  message(STATUS "SDL2 not found: the front end is headless only")
endif()
find_package(PNG QUIET)
if(PNG_FOUND)
  target_compile_definitions(${VARN_CURRENT_LIBRARY} PRIVATE VARN_HAVE_PNG)
  target_include_directories(${VARN_CURRENT_LIBRARY} PRIVATE ${PNG_INCLUDE_DIRS})
  target_link_libraries(${VARN_CURRENT_LIBRARY} PUBLIC ${PNG_LIBRARIES})
else()
  message(STATUS "libpng not found: no screenshots")
endif()
