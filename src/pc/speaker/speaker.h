// speaker.h - the PC speaker: timer channel 2 (ports 42h, 43h) and port 61h.
//
// No sound is made.  Every tone is recorded with its frequency (1193180 /
// the channel's divisor), its start and its length in milliseconds of the
// PC clock, for tests.  A tone sounds while bits 0 (gate) and 1 (speaker
// data) of port 61h are both set; port 61h is the one byte that the
// keyboard's acknowledge bit (7) shares, kept by pc/kbd.
#pragma once

#include <cstdint>
#include <vector>

struct speaker_tone {
    double frequency_hz;
    uint64_t start_ms;
    uint64_t length_ms;
};

void speaker_port_out(uint16_t port, uint8_t value);
uint8_t speaker_port_in(uint16_t port);

// The tones ended so far (a tone still sounding is not in the list).
const std::vector<speaker_tone>& speaker_tones();
bool speaker_sounding();

// Silence, divisor 0, no tones recorded (tests).
void speaker_reset();
