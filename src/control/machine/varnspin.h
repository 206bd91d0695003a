// varnspin.h - the spindle: gear-range ratios, the speed factor of the
// tapping cycles and the spindle's output mode.
//
// The spindle speed reaches the machine by the card's analog output (P31 =
// 0), a serial drive (1, 2) or the host's analog value (other).  So far the
// module holds what the canned cycles and the consumer read; the output
// itself, its start and stop and the serial drive come with the spindle
// output.
#pragma once

// The ratio of each spindle range 0-3 (bits 6-7 of PLC input byte 7):
// [0] 1.0, [1] P67, [2] P65, [3] P66.
extern double spindle_range_ratio[4];
// Scales the programmed speed (0 to 1); the tapping cycles set it.
extern double spindle_speed_factor;

// Fills spindle_range_ratio from the machine parameters (the spindle's
// start-up, and the core start-up until the spindle output has its own).
void spindle_range_ratios_set();
// The range in force by the PLC image (bits 6-7 of input byte 7).
int spindle_range();
// True when P31 rounded is not 0: the spindle is not the card's own
// analog output (a serial drive, or the host's analog value).
bool serial_spindle_configured();

void varnspin_reset();
