// varnsett.h - the tool library varn.tl, the offset library varn.ol and the
// lathe tool library varn.ttl.
//
// The code serves two builds: VARNCONV's handles all three kinds and finds
// out by the files present whether the machine is a lathe; VARN's is
// mill-only and writes a library's defaults at once when it could not be
// read.  sett_set_conv_build picks VARNCONV's.
#pragma once

#include "shared/config/le_io.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// Library kinds (control_type).
enum : int {
    LATHE_TOOL_LIBRARY = 0,
    MILL_TOOL_LIBRARY = 1,
    MILL_OFFSET_LIBRARY = 2,
};

constexpr int MILL_TOOL_ROWS = 201;   // tool numbers 0 to 200, 1 to 200 in use
constexpr int OFFSET_ROWS = 201;      // offsets 1 to 200 in use
constexpr int LATHE_TOOL_ROWS = 100;  // rows 1 to 99 in use
constexpr size_t TOOL_HEADER_SIZE = 40;
constexpr size_t MILL_TOOL_ENTRY_SIZE = 40;
constexpr size_t LATHE_TOOL_ENTRY_SIZE = 86;
constexpr size_t LATHE_TOOL_ENTRY_OLD_SIZE = 74;  // below 8.2095
constexpr size_t TL_FILE_SIZE = TOOL_HEADER_SIZE + MILL_TOOL_ROWS * MILL_TOOL_ENTRY_SIZE;    // 8080
constexpr size_t OL_FILE_SIZE = TOOL_HEADER_SIZE + 200 * 8;                                  // 1640
constexpr size_t TTL_FILE_SIZE = TOOL_HEADER_SIZE + LATHE_TOOL_ROWS * LATHE_TOOL_ENTRY_SIZE;  // 8640

struct tool_library_state {
    int16_t is_mill = 1;
    int16_t tool_modified = 0;
    int16_t offset_modified = 0;
    char tool_header[TOOL_HEADER_SIZE] = {};
    char offset_header[TOOL_HEADER_SIZE] = {};
};

struct mill_tool_entry {
    int16_t d_number = 0;
    int16_t h_number = 0;
    int16_t coolant = 9;      // 7 mist, 8 flood, 9 off
    int16_t spindle_dir = 5;  // 3 clockwise, 4 counter-clockwise, 5 off
    int32_t spindle_speed = 0;
    int16_t atc_bin = -1;     // -1 none
    int16_t putback = -1;
    float zero = 0;
    char description[20] = {};  // 19 characters and NUL
};

struct offset_library {
    float length_offset[OFFSET_ROWS] = {};    // H
    float diameter_offset[OFFSET_ROWS] = {};  // D
};

struct lathe_tool_entry {
    float offsets[4] = {};
    float values[5] = {};
    int16_t tip = 0;
    int16_t tool_number = 0;
    int16_t w40[2] = {};
    int16_t coolant = 9;
    int16_t spindle_dir = 5;  // 5, -1, 3 or 4
    int16_t p1_bit = 0;       // bit 0 of P1
    int16_t w50[2] = {};
    char description[20] = {};
    int16_t w74[5] = {};
    int16_t w84 = 1;
};

extern std::unique_ptr<tool_library_state> tool_lib;
extern std::unique_ptr<std::array<mill_tool_entry, MILL_TOOL_ROWS>> mill_tools;
extern std::unique_ptr<offset_library> offset_lib;
extern std::unique_ptr<std::array<lathe_tool_entry, LATHE_TOOL_ROWS>> lathe_tools;

// VARNCONV's build (lathe library, console lines) or VARN's (the default).
void sett_set_conv_build(bool conv);
bool sett_conv_build();

// Allocates the state and the rows; prints "Out of memory initializing
// SETT" and ends the program with 63 when memory is short.
void sett_alloc();

// Loads one kind from dir; 1 when loaded, 0 otherwise (the kind's
// defaults then stand).  *status gets the cfg_status: CFG_FAIL_VERSION
// also for a tool or offset file without "v." (an old text file).
int tool_library_load(int control_type, const char* dir, int* status = nullptr);
// Writes one kind; 1 when written.  The modified flag and the header are
// taken only after the save succeeded.
int tool_library_save(int control_type, const char* dir, int* status = nullptr);
void tool_library_defaults(int control_type);
void tool_library_clear_offsets(int control_type);

// VARNCONV: varn.ttl, else varn.tl and varn.ol.  VARN: varn.tl and varn.ol,
// each saved with its defaults when it could not be read (a damaged file
// kept aside first; an old text file left in place and not saved).  1 when
// every library of the machine loaded.
int tool_libraries_load(const char* dir);
int tool_file_save(const char* dir);
int offset_file_save(const char* dir);
void tool_libraries_defaults();
void tool_libraries_clear_offsets();

// The library file name of a kind ("varn.ttl", "varn.tl", "varn.ol").
const char* tool_library_name(int control_type);

// One tool row, field by field (the description always read terminated).
void mill_tool_read(le_reader& r, mill_tool_entry* t);
void mill_tool_write(le_writer& w, const mill_tool_entry& t);

// Module reset for tests: nothing allocated, VARN's build.
void varnsett_reset();
