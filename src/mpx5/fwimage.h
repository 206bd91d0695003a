// fwimage.h - our MPX5 firmware files (VARN.HEX, VARP.HEX, VARQ.HEX).
//
// Intel HEX text.  Line 1 names the file, line 2 carries the version the
// host checks ("Version 8.23").  Seven sections follow, each ended by a
// record that is not data (type 5 with no bytes; the last is type 1, the end
// of file), at most 32 data bytes per record:
//   0     boot section for a bare card: poked into 0-895 by the host and
//         started through 1023; it is a loader that takes lines at once
//   1, 2  the rest of the firmware for a card booted that way
//   3-5   the firmware for a card whose loader answered
//   6     the common tail: the firmware header that a loader checks before
//         it starts the firmware
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum fw_kind {
    FW_KIND_VARN = 0,
    FW_KIND_VARP = 1,
    FW_KIND_VARQ = 2,
};

constexpr const char* FW_VERSION = "8.23";
constexpr uint32_t FWIMAGE_BOOT_ADDRESS = 0x0000;     // section 0, in the ring area
constexpr uint32_t FWIMAGE_HEADER_ADDRESS = 0x20000;  // section 6, loader memory
constexpr size_t FWIMAGE_HEADER_SIZE = 16;

// "VARN.HEX", "VARP.HEX" or "VARQ.HEX".
const char* fwimage_file_name(fw_kind kind);
// The whole file text with the version given (lines end in CR LF).
std::string fwimage_text(fw_kind kind, const char* version = FW_VERSION);
// One Intel HEX record line (no line end) with its checksum.
std::string fwimage_record(uint8_t type, uint16_t address, const uint8_t* data, size_t count);

// The boot section's signature at the start of a poked memory image.
bool fwimage_boot_valid(const uint8_t* image, size_t size);
// The firmware header of section 6.
bool fwimage_header_valid(const uint8_t* header, size_t size);

// Writes the three files into a DOS folder ("C:\\VARN"); 0, or -1 when one
// could not be saved.
int fwimage_write_files(const char* dos_dir);
