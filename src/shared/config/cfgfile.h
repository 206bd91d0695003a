// cfgfile.h - the frame every configuration file shares: text headers and
// their "v." version, whole-file reads, safe saves, damaged files kept
// aside, and the per-program policy that decides upgrades and saves.
//
// Each loader reads the whole file into memory and takes it apart field by
// field with le_reader; each saver builds the whole file with le_writer and
// hands it to the DOS layer's safe save (temporary file, then rename), so a
// failed write never leaves a truncated file.
#pragma once

#include <cstddef>
#include <string>

#include "shared/config/le_io.h"

// The version every file is written with.
constexpr const char* CFG_VERSION_TEXT = "8.23";

// Which failure a load or save met (the optional status out-parameter).
enum cfg_status : int {
    CFG_OK = 0,
    CFG_FAIL_OPEN = 1,      // missing or cannot be opened
    CFG_FAIL_READ = 2,      // short, damaged, or no "v." in the header
    CFG_FAIL_VERSION = 3,   // older than the oldest layout
    CFG_FAIL_CHECKSUM = 4,  // VARN.CFG's CRC does not match
    CFG_FAIL_WRITE = 5,     // the save could not be written
    CFG_FAIL_MEMORY = 6,    // no parameter block
};

// What a program's build of the file code does around a load or save.
struct cfg_policy {
    bool upgrade_params = true;   // VARN.PRM version upgrades and clamped defaults
    bool job_grid_fixes = true;   // grid rate, patch, pattern and zero-step fixes of VARN.JOB
    bool save_after_load = true;  // rewrite an upgraded, defaulted or damaged file at once
    bool keep_aside = true;       // damaged files are kept as .BAD before defaults replace them
    bool using_defaults = true;   // the "using defaults" line after a failed load
    bool work_boxes = false;      // "loading ..." / "saving ..." boxes while a file is worked on
    bool conv_header = false;     // VARN.CFG header with "????????????" for the card number
};

cfg_policy cfg_policy_varn();
cfg_policy cfg_policy_varnconv();
// The companion programs (NCEDIT, SETJOB): values upgraded and clamped in
// memory as VARN reads them, but no save after a load, nothing kept aside,
// no "using defaults" line; the work boxes on (reading VARN.JOB first says
// so).
cfg_policy cfg_policy_companion();
const cfg_policy& cfg_policy_get();
void cfg_policy_set(const cfg_policy& p);

// dir + name, with a backslash between when dir does not end in one.
std::string cfg_file_path(const char* dir, const char* name);

// Finds the first "v." inside the header bytes and reads the decimal number
// after it.  False when there is no "v."; *at gets the offset of the "v.".
bool cfg_header_version(const std::string& header, double* version, size_t* at = nullptr);

// A header text NUL-padded (or cut) to exactly size bytes.
std::string cfg_header_bytes(const std::string& text, size_t size);

// The standard header "VARN v. 8.23 <kind> file" CR LF Ctrl-Z, padded to 40.
std::string cfg_standard_header(const char* kind);

// Reads a whole file; CFG_OK or CFG_FAIL_OPEN.
int cfg_read_file(const char* dos_path, std::string* bytes);

// Saves the bytes through the safe save; CFG_OK, CFG_FAIL_OPEN (the
// temporary could not be made) or CFG_FAIL_WRITE.
int cfg_write_file(const char* dos_path, const std::string& bytes);

// Keeps a damaged file aside with the DOS layer's .BAD rule (when the policy
// asks for it); with log set, the event goes to the message log.  True when
// the file was moved (kept_as, when given, gets the DOS path it went to).
bool cfg_keep_aside(const char* dos_path, const char* file_name, bool log, std::string* kept_as = nullptr);

// Text fields of a fixed byte count that need not end in a NUL (blank-padded
// names, extensions): writes the text and NUL-fills to n bytes.
void cfg_put_chars(le_writer& w, const char* s, size_t n);

// Module reset for tests: the VARN policy.
void cfgfile_reset();
