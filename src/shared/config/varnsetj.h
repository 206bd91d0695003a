// varnsetj.h - the current job: VARN.JOB with every layout since 4.0, and the heap job record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr size_t JOB_FILE_SIZE = 8935;
constexpr int JOB_AXES = 16;  // per-axis entries in the current layout
constexpr int JOB_LEVELS = 20;
constexpr int JOB_WCS_ROWS = 18;

struct capture_info {
    int16_t axis = 1;
    uint8_t density = 1;
    uint8_t type = 0;
    char extension[4] = "DAT";  // 3 characters in the file
    char moves[5][20] = {};     // PID collection moves, 19 characters and NUL
};

struct grid_digitize_info {
    double x_travel = 1.0, y_travel = 1.0;
    double x_step = 0.01, y_step = 0.01;
    double z_depth = 1.0, z_step = 0.1;
    double probe_radius = 0.125;
    int16_t first_axis = 0;
    int16_t multi_patch = 0;
    int16_t replay_pattern = 1;  // 1 zig-zag, 0 one-way
    char file_name[10] = "         ";  // 9 characters in the file, blank-padded
    float replay_feed = 3.0f;
};

struct radial_digitize_info {
    double max_radius = 1.0, max_z = 1.0;
    double z_increment = 0.01, radius_step = 0.01;
    int16_t replay_pattern = 1;  // 0 counter-clockwise, 2 clockwise, else zig-zag
    char file_name[10] = "         ";
    float replay_feed = 3.0f;
    int16_t partial = 0;
    double angle_start = 0.0, angle_end = 90.0;
    int16_t level_move = 0;  // 0 clearance, 1 center, 2 direct
    double clearance = 0.01;
};

struct contour_digitize_info {
    int32_t copy_type = 0;
    double x_travel = 0, y_travel = 0, axis_step = 0.01;
    double z_surface = 0, z_clear = 0.1, z_depth = 0.01, z_increment = 0.01;
    double probe_radius = 0.125;
    int16_t w68 = 0, w70 = 0;
    char file_name[10] = "         ";
    float replay_feed = 10.0f;
    float plunge_rate = 10.0f;
};

struct probe_cycle_info {
    uint8_t head[6] = {};
    double size = 1.0;
    double clearance = 0.5;
};

struct job_progress_info {
    int32_t level = -1;  // program stack level, -1 none
    char paths[JOB_LEVELS][80] = {};
    uint16_t stamp_time[JOB_LEVELS] = {};
    uint16_t stamp_date[JOB_LEVELS] = {};
    int32_t repeat[JOB_LEVELS] = {};
    int32_t program[JOB_LEVELS] = {};
    int32_t line[JOB_LEVELS] = {};
    int32_t cycle_repeat = 0;
    int32_t cycle_progress = 0;
    int16_t origins_changed = 0;
    uint8_t tail[32] = {};
};

// The job's fields of VARN.JOB outside job_record.
struct job_file_info {
    char program_path[80] = {};
    int16_t part_count = 0;
    int16_t distance_mode = 90;
    int16_t setup_side[JOB_AXES] = {};
    double edge_finder_diameter = 0;
    capture_info capture;
    int16_t wcs_number = 1;
    double g92_shift[JOB_AXES] = {};
    double g52_shift[JOB_AXES] = {};
    int16_t home_state[JOB_AXES] = {};  // non-zero: axis homed
    grid_digitize_info grid;
    int16_t ref_state[JOB_AXES] = {};
    double ref_position[JOB_AXES] = {};
    radial_digitize_info radial;
    job_progress_info progress;
    int16_t forced_tool_change = 1;
    char part_file_path[80] = {};  // the conversational module's current part
    int16_t reserved = 0;          // kept as read
    contour_digitize_info contour;
    probe_cycle_info probe[8];
    double saved_origins[JOB_WCS_ROWS][5] = {};
};

struct job_record_info {
    int16_t tool_in_spindle = 255;
    int16_t h_number[JOB_AXES] = {};
    int16_t length_sign[JOB_AXES] = {};  // 1 G43, -1 G44, 0 none
    float f66 = 0;
    int16_t edit_rows[6] = {1, 1, 1, 1, 1, 1};
    int16_t direction[JOB_AXES] = {};
    uint8_t file_menu_details = 1;
    int16_t part_target = 0;
    int16_t job_repeat = 0;
    int16_t block_skip = 0;
    int16_t tool_bin = 0;
    int16_t atc_error = 0;
    float user_vars[10] = {};  // #150 to #159
};

extern job_file_info job_file;
extern std::unique_ptr<job_record_info> job_record;
extern bool job_dirty;

// Allocates job_record (once); ends the program with 63 when memory is short.
void job_record_alloc();
// Every job field to its default; sets job_dirty.
void default_job();
// The five PID collection moves to 19 blanks.
void blank_capture_moves();

// Loads dir + "VARN.JOB"; always 0 (failures end in defaults); *status
// gets the failure met (cfg_status).
int load_job_file(const char* dir, int* status = nullptr);
// Writes the whole job in the current layout; failures are reported.
void save_job_file(const char* dir, int* status = nullptr);

// Module reset for tests.
void varnsetj_reset();
