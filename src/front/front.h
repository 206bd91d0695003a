// front.h - the operator station: the VGA screen in a window or headless,
// keys from the window or from a key script, PNG screenshots.
//
// Settings of the platform layer, read by front_open (and inherited by the
// programs a program starts, as environment variables are):
//   VARN_FRONT  window or headless; unset: a window when there is a display
//   VARN_KEYS   a key script file (see script.h)
//   VARN_SHOT   a PNG file (or a text shot, for a name ending in .txt) written at exit
// Everything runs on the program's one thread: the script is played and the
// window's events are pumped at the poll point, and the window is also
// presented from readings of the clock, at most at the display rate.
// The script gives its events only where the program reads the operator
// (pc/kbd/kbd.h, kbd_reader), while no key given before is still unread.
// A wait holds the events after it until the clock has passed its time from
// the moment it is reached (one BIOS tick more, as the program's millisecond
// clock counts ticks); at an idle read (only a key ends it) an unheld
// simulated clock is moved on to the wait's end at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "front/script.h"

enum front_mode {
    FRONT_NONE = 0,      // not opened
    FRONT_HEADLESS = 1,
    FRONT_WINDOW = 2,
};

// Options of front_open.
enum front_option {
    // "No operator: Esc": once the script is done (or when there is none),
    // every key wait of get_key finds Esc, every other poll no key, and
    // nothing ends the program (the program runner, in-process tests).
    FRONT_NO_OPERATOR_ESC = 1,
};

// Opens the front end from the settings; 0.  A script with bad lines is
// played without them, each named on standard error.
int front_open(int options = 0);
// Opens with explicit choices (tests): mode, script (may be null), shot
// file at exit (may be empty), options.
int front_open_with(front_mode mode, const front_script* script, const std::string& shot_at_exit,
                    int options = 0);
// Writes the exit screenshot and closes the window.
void front_close();
front_mode front_current_mode();

// The program's end handler.  Once a program installs one, an end that the
// station asks for (the script's quit, the end of a headless script, the
// window's close button, front_request_end) only raises a request, and the
// handler runs at the next poll point (once a request).  Null: the station
// ends the program itself (exit code 0).
using front_end_handler = void (*)();
void front_set_end_handler(front_end_handler fn);
// Raises an end request; safe in a signal handler.
void front_request_end();
// Writes the exit screenshot now (the program's last screen before it
// leaves graphics); front_close then writes none.
void front_exit_shot();

// The program's handler of the devices beside the keyboard (the handwheel
// and its switch; the station knows no card): the script's `wheel` and
// `handwheel` lines, given where keys are given, and in the window the
// mouse wheel (a notch a step) and the middle button (the switch the other
// way).  Null: such an event is named once on standard error and dropped.
using front_device_handler = void (*)(const front_device_event& ev, int script_line);
void front_set_device_handler(front_device_handler fn);
// Hands an event to the handler (the window's mouse; line 0).
void front_device_give(const front_device_event& ev, int script_line = 0);

// Plays the script and pumps the window once, as the poll point does.
void front_poll();
// True when every script event has been given.
bool front_script_done();

// Screenshot of what the station shows (the window's own pixels when there
// is one); a name ending in .txt takes a text shot of the text screen
// (vgadev_text_shot); 0, or -1 when the file cannot be written.
int front_shot(const std::string& path);

// Writes 640x480 0x00RRGGBB pixels as an RGB PNG through a temporary file;
// 0 or -1.
int front_write_png(const std::string& path, const uint32_t* xrgb);
// Reads a PNG of any size into 0x00RRGGBB pixels; 0 or -1 (tests).
int front_read_png(const std::string& path, int* width, int* height, std::vector<uint32_t>* xrgb);
