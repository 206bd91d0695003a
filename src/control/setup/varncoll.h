// varncoll.h - the axis data collection of the PID configuration screen:
// its four settings edited in place, the five move lines run while the card
// records the axis's servo loop, and the servo data file written from the
// recording with the axis's set-up.
#pragma once

#include <cstdint>
#include <string>

// The settings' fields at the PID screen's places, then the moves: 1 when
// they ran and a capture is held, 0 after Esc, a failure or a card fault
// during the capture.  The run is cleaned up on every way out (run state 0,
// the handwheel switch read again).
int data_collection_run();
// Writes the servo data file of the capture held (nothing without one),
// through a safe save; sets collection_file_written once it is whole.
void data_collection_write(const char* file_name);

// Set when a collection file has been written; the data plotter clears it
// when it takes collection_file_name (varnpcfg.h).
extern int32_t collection_file_written;

// The factor of the velocity columns: 240000 / (encoder counts per
// revolution x motor revolutions per unit), 0 when that product is 0.
float collection_velocity_factor(int axis);
// The text of the servo data file of the capture buffer (CR LF added by
// the save), for axis index a.
std::string collection_file_text(int axis);

// The file field's rule: the typed text cut at its first point, its first
// word, ".PID"; an empty result keeps old_name.
std::string collection_name_from(const char* typed, const char* old_name);

void varncoll_reset();
