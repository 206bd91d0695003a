// hexload.h - downloading the card's firmware (Intel HEX) through the dual-port RAM.
#pragma once

// Statuses of the download.
constexpr int HEX_TIMEOUT = 110;       // "Timeout: 64180 not responding"
constexpr int HEX_BAD_LINE = 112;      // a line that is not a record (or fails its checksum)
constexpr int HEX_LOADER_ERROR = 113;  // the loader reported an error
constexpr int HEX_OPEN_ERROR = 201;
constexpr int HEX_READ_ERROR = 202;
constexpr int HEX_VERSION_ERROR = 206;

// The firmware kind of the file opened: 0 VARN.HEX, 1 VARP.HEX, 2 VARQ.HEX
// (-1 before a download); the limits packet reads it.
extern int hex_firmware_kind;

// Makes sure the card runs its firmware, downloading it from the home folder
// (a DOS path) when the card is silent.  0 when the card runs.
int hex_download(const char* home_dir);
// One line into the hand-over area; the loader's reply, -1 on time-out.
int hex_send_line(const char* text);
// Starts a poked section: 0, or -1 when the card does not clear 1023.
int hex_start_section();
// "@FILE_CSUM_ERROR_FMT" with the line number.
void hex_checksum_report(int line);
// The logo screen's progress (the logo screen installs it).
using hex_progress_fn = void (*)(int step);
void hex_set_progress(hex_progress_fn fn);
void hexload_reset();
