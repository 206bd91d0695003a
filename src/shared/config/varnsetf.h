// varnsetf.h - the machine set-up: axis, servo and drive records, the general
// part and the NC files folder, kept in VARN.CFG behind an 80-byte header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "shared/config/le_io.h"

constexpr int SETUP_AXES = 5;        // rows kept in memory
constexpr int SETUP_FILE_ROWS = 16;  // rows in the current file layout
constexpr size_t CFG_HEADER_SIZE = 80;
constexpr size_t CFG_BLOCK_SIZE = 4060;  // data block behind the header
constexpr size_t CFG_FILE_SIZE = CFG_HEADER_SIZE + CFG_BLOCK_SIZE + 2;  // 4142
constexpr size_t AXIS_INFO_SIZE = 112;
constexpr size_t AXIS_PID_SIZE = 46;
constexpr size_t AXIS_DRIVE_SIZE = 50;
constexpr size_t CFG_GENERAL_SIZE = 64;

// Results of load_setup_file.
enum : int {
    SETUP_LOAD_OK = 0,
    SETUP_LOAD_OPEN = 1,
    SETUP_LOAD_READ = 2,
    SETUP_LOAD_OUT_OF_DATE = 3,
    SETUP_LOAD_MEMORY = 4,
    SETUP_LOAD_CHECKSUM = 5,
};

struct axis_info {
    char label = 0;  // 'X', 'Y' ...; 'N' unused; 'M', 'N', 'S', '@' do not move
    double slow_jog_rate = 0;  // units per minute
    double fast_jog_rate = 0;
    double max_rate = 0;
    double motor_revs_per_unit = 0;
    double backlash = 0;
    double counts_per_unit = 0;
    double accel_time_s = 0;
    double deadstart_rate = 0;
    double delta_vmax = 0;
    uint16_t encoder_counts = 0;  // per motor revolution
    uint8_t limit_minus_input = 0, limit_plus_input = 0;
    uint8_t home_minus_input = 0, home_plus_input = 0;
    uint8_t direction_reversed = 0;
    uint8_t screw_comp = 0;
    uint8_t carried[31] = {};
};

struct axis_pid_info {
    int16_t w[23] = {};  // words 0 to 6 go to the card; 7 to 22 carried
};
// Words 0, 3 and 5 (Kp x 256, Ki x 65536, Kd x 256) are unsigned gains: the
// host reads them so (a Kp of 200 is 51200), the card gets the same pattern.
inline uint16_t pid_gain_word(const axis_pid_info& p, int w) { return static_cast<uint16_t>(p.w[w]); }

struct axis_drive_info {
    int16_t motor_poles = 0;
    int16_t drive_current = 0;
    int16_t drive_angle = 0;
    double kp = 0, ki = 0, kd = 0;
    double ff_fixed = 0;
    double ff_per_rpm = 0;
    uint8_t carried[4] = {};
};

struct cfg_general_info {
    int16_t dro_units = 20;      // 20 inch, 21 millimetre
    int16_t machine_units = 20;  // 20 inch, 21 millimetre
    int16_t plc_type = 0;        // 0 absent, 1 normal, 2 lite, 3 dual
    uint8_t console = 0;         // row of the console table
    uint8_t jog_option = 0;      // 0 shows the option on
    double spindle_min_high = 0;
    double spindle_max_high = 0;
    int16_t tool_source = 0;  // of old set-ups, moved to P6
    int16_t home_type = 0;
    int16_t carried28 = 0;
    int32_t screen_blank_ms = 0;
    uint8_t carried34[30] = {};
};

extern std::array<axis_info, SETUP_AXES> axis_table;
extern std::array<axis_pid_info, SETUP_AXES> axis_pid_table;
extern std::array<axis_drive_info, SETUP_AXES> axis_drive_table;
extern cfg_general_info cfg_general;
extern uint16_t setup_word;
extern char control_model[13];
extern char cfg_file_header[CFG_HEADER_SIZE];
extern char nc_files_dir[66];
extern double setup_file_version;
extern double setup_accel_time;
extern bool setup_dirty;

// Loads dir + "VARN.CFG" (every layout since 4.0, upgraded in order); 0 ok,
// 1 cannot be opened, 2 read error, 3 out of date, 4 out of memory, 5
// checksum error.  Nothing in memory changes unless the file was read whole
// and its checksum matched.  *status gets the cfg_status.
int load_setup_file(const char* dir, int* status = nullptr);
// Writes the set-up to dir + "VARN.CFG"; failures are reported.
void save_setup_file(const char* dir, int* status = nullptr);

// CRC-16 (polynomial 0x1021, start 0) over little-endian words fed high
// byte first; a final odd byte is fed alone.
void setup_crc(const uint8_t* data, size_t length, uint16_t* crc);

// Field-by-field record I/O.
void axis_info_read(le_reader& r, axis_info* a);
void axis_info_write(le_writer& w, const axis_info& a);
void axis_pid_read(le_reader& r, axis_pid_info* p);
void axis_pid_write(le_writer& w, const axis_pid_info& p);
void axis_drive_read(le_reader& r, axis_drive_info* d);
void axis_drive_write(le_writer& w, const axis_drive_info& d);
void cfg_general_read(le_reader& r, cfg_general_info* g);
void cfg_general_write(le_writer& w, const cfg_general_info& g);

// Module reset for tests: zeroed records.
void varnsetf_reset();
