// varntune.h - the servo autotune of the PID screen's F5: for every axis in
// use, short test moves while the card records its servo loop, the
// recordings analysed (varnauto) into Kg, Kv1, Ka, the maximum rate, the
// acceleration time and the dead start; the set-up sent, saved and
// appended to AUTOTUNE.OUT, or every change undone when a step fails.
#pragma once

#include <cstdint>

// The standard firmware's run and the drive firmware's (firmware kind 2),
// with the home directory (where VARN.JOB and VARN.CFG are saved).
void autotune_run(const char* home);
void autotune_run_drive(const char* home);

// The travel box until cycle start (1) or Esc / panel stop (0); a travel
// that would cross a soft limit shows its axis and sign until a key and
// asks again.
int autotune_confirm_move();
// 0 shows, 1 removes the box with each axis's travel.
void autotune_travel_box(int mode);
// One recorded move of the axis (mode 0 fast positioning, 1 rapid, 2 feed
// at rate, 3 feed there and back) to position: the samples received.
int autotune_capture_move(int mode, int axis, int density, double position, double rate);
// Card command 20 (stall detection_on set) or 21: the card's status.
int stall_detection_restore();
// Stall detection restored, then class 7 sub 8 with the axis in a run of its own.
void autotune_axis_recover(int axis);
void autotune_send_setup(const char* home);
void autotune_summary(int count, const char* letters, int low_accel);
// Appends the results of the axes in use (the header when the file is new):
// 0, or -1 (opened) / -2 (written) with its message shown.
int autotune_write_results(const char* path);
// Command 2, then the wait for the card's stop with its box; Esc sets *status 1.
void wait_for_stop(int* status);

// The autotune travel of axis a (P95-P98, P156) and its parameter word (P91-P94, P166).
double autotune_travel(int axis);
