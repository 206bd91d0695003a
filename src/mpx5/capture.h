// capture.h - the card's data capture: sampling the capture axis, and the records of the dump.
//
// A class-8 packet taken while the card stands stopped (state 3) arms the
// capture: byte 1 names the axis (1-5, the axis index + 1), byte 2 holds
// (density - 1) & 31 in its low five bits and the type (0-4) above them.
// While armed the card samples the axis every `density` servo ticks of a
// running move (on the servo card, once sampling has begun, also while the
// axis's loop runs standing); the dump hands over 2,000 records of eight
// 16-bit words (host order).  The ideal card:
//   w0 following error (0: our axes follow exactly)   w1 counts moved since the last sample
//   w2 the negated count, low 16 bits                  w3 0
//   w4 the PID output + 128 (128)                      w5 the sample clock (4 kHz)
//   w6-w7 the count (int32)
// The servo card, type 0: w0 command - count (saturated), w1 Sum, w2 e,
// w3 Delta, w4 u + 128, the position count + w0 (the command); an axis
// without a loop 0, 0, 0, 0, 128 and its count.  Types 1-4: w4 as type 0;
// a drive of the card's own puts the phase currents in w0, w1, w3 (type 1:
// measured A, B, C; 2-4: request, measured, correction of phase A, B, C),
// an external drive 0; w2 = w0 + the counts moved, position = count + w0.
// For types 1-4 the card sends w0 and w2 exchanged (the host puts them back).
#pragma once

#include <cstdint>

void capture_arm(uint8_t axis_byte, uint8_t settings_byte);
bool capture_armed();
void capture_disarm();
int capture_axis_index();
int capture_type();
int capture_density();
// One servo tick of the armed capture with the commanded counts of the five axes.
void capture_tick(uint64_t now_us, const int32_t counts[5]);
// One standing servo tick: samples only on the servo card, once sampling
// has begun (a sample taken, or capture_begin), while the capture axis's loop runs.
void capture_standing_tick(uint64_t now_us, const int32_t counts[5]);
int capture_sample_count();
// A record set the axes' commands at once (class 10 sub 12): the standing
// periods that follow sample.
void capture_begin();
// Record i (0-1999) in the card's order; samples beyond the last repeat it.
void capture_record(int index, uint16_t out[8]);
void capture_reset();
