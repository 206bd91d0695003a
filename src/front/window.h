// window.h - the SDL2 window of the operator station (front end internal).
#pragma once

#include <cstdint>

// Opens the window; false when there is no display or no SDL video.
bool win_open();
void win_close();
// Shows the screen when it changed (or always when forced).
void win_present(bool force);
// Takes the window's events: keys go to the keyboard as scan codes; true
// when the window was closed.
bool win_pump_events();
// The 640x480 picture the window shows, read back from it; false when it
// cannot be read.
bool win_read_screen(uint32_t* xrgb);
// Seconds between two presentations (the display's refresh).
double win_frame_seconds();
