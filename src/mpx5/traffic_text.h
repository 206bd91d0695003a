// traffic_text.h - the card's recorded traffic as text lines: one line a
// ring record, "mailbox N" a command taken from the mailbox, "panel N" a
// panel key event taken from 966.
#pragma once

#include <cstdint>
#include <string>

struct mpx5_traffic;

// One card record (32 bytes): class, sub, the block counter, the 24-bit
// tag, the depth byte, the flag byte, the five axis words and the two
// words after the class (control records of class 7 and 12 add their
// argument bytes 12 to 15; a class-10 sub-12 record adds " target A N" for
// each axis A whose group takes its target, N the counts).
std::string mpx5_record_text(const uint8_t* record);
// "mailbox N" of a command taken from the mailbox; command 34 goes on with
// its argument word ("mailbox 34 V", the spindle's analog value); "panel N"
// of a panel key event.
std::string mpx5_mailbox_text(const mpx5_traffic& t);
// Writes the traffic recorded so far (a record longer than 32 bytes ends
// with " len N"); false when the file cannot be written.
bool mpx5_traffic_write(const std::string& path);
