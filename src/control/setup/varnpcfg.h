// varnpcfg.h - the PID configuration screen: the PID grid of the five axes,
// the live servo read-out of the card, the move lines of the data
// collection and the last autotune's results (AUTOTUNE.OUT).
//
// pid_config is the configuration menu's F4 (declared in varnscrn.h) and
// live_servo_display the read-out's switch (declared in varnrunm.h, called
// by the status display's refresh and by Alt-M).
#pragma once

#include <cstdint>
#include <string>

#include "control/link/hexload.h"

// Which firmware the card runs: 0 VARN.HEX, 1 VARP.HEX, 2 VARQ.HEX (the
// card's own motor drives).
inline int& firmware_kind = hex_firmware_kind;

// The read-out: mode 1 on (its grid drawn), 0 off, 4 refreshed while on;
// other modes do nothing.
void live_servo_display(int mode);
// Mode 4 builds and draws the read-out grid; other modes refresh its cells
// from the card's drive bytes and bytes 899 and 967 (no lock).
void live_servo_draw(int mode);
// The six cells of an axis's row as the refresh draws them.
void live_servo_cells(int axis, std::string cells[6]);
// 1 while the read-out is on.
int live_servo_on();

// Mode 4 builds and draws the five-row PID grid; mode 9 runs the editor.
void pid_editor(int mode);
// Mode 4 builds and draws the program list; other modes run its editor.
void pid_program_list(int mode);
// One change-log line (555) per changed value of the PID grid, before the
// grid is stored.
void log_pid_changes();

// AUTOTUNE.OUT's lines as the autotune writes them (CR LF in the file): the
// header of a new file, a run line (the date text's first 24 characters and
// the version), an axis line (letter, Kg, Kv1, Ka, maximum rate, dead
// start, acceleration time, units index).
constexpr const char* AUTOTUNE_OUT_HEADER = "Axis  Kg     Kv1     Ka    Fmax   Deadstart  SA    Units\n";
constexpr const char* AUTOTUNE_OUT_RUN_FMT = "; %24.24s v. %s\n";
#define AUTOTUNE_OUT_AXIS_FMT "%c %5d %7d %7d %8.1f %8.3f %8.3f %3d\n"

// Reads AUTOTUNE.OUT of the current folder: 1 when found and read, else 0
// with every given output zeroed.  Any pointer but accel_for_rate may be
// null; date_text takes 101 characters.  accel_for_rate is 0 for an axis
// whose measured rate is 0 (no suggestion).
int autotune_read_results(double* sa, double* fmax, int* ka, int* kv1, int* kg, double* accel_for_rate,
                          char* date_text);

// The stop-and-wait of both set-up screens: card command 2, the box
// "@MSG_WAITING_FOR_STOP" left up, the command ring discarded and the keys
// polled until the motion-state byte is non-zero (1) or Esc (0).  The box is
// removed either way.
int card_stop_and_wait();

// The data collection's four fields on the PID screen (axis, density,
// type, file name) at y COLLECT_Y of work_rect: the x of field 0-3, its
// value's text, and the values drawn (the highlighted one, 0-3, with the
// colours exchanged; -1 none).
constexpr int COLLECT_Y = 219;
int collection_value_x(int field);
std::string collection_value_text(int field);
void collection_values_draw(int highlighted);

// The file that the last data collection wrote, shown in the collection
// fields (the collection sets it).
constexpr int COLLECTION_FILE_NAME_SIZE = 80;
extern char collection_file_name[COLLECTION_FILE_NAME_SIZE];

// Tests: the n-th allocation of the screen's grid copies from now fails
// (0: none fails).
void pid_config_fail_alloc_at(int n);
void varnpcfg_reset();
