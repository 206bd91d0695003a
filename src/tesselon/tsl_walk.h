// tsl_walk.h - the state carried along an operation list: the remembered
// modal values, the last rates, the defaults of a new operation and the
// geometry walk of one operation.
#pragma once

#include <cstdint>

#include "tesselon/tsl_op.h"

// The remembered modal values: what a new operation takes by default.
struct tsl_modal_record {
    double next_position[2] = {};
    double position_z = 0;
    int8_t incremental[5] = {};  // x, y, z, clearance relative, rapid height relative
    int8_t repeat_clearance_relative = 0;
    double surface_height = 0, clearance_height = 0, rapid_height = 0, depth = 0;
    double depth_per_pass = 0;
    int16_t drill_cycle = 0;
    double deep_hole_clearance = 0, chip_break_clearance = 0;
    double feed_rate = 0, plunge_rate = 0, roughing_feed_rate = 0;
    int16_t rate_set_here = 0, rate_this_op = 0;
    double dwell = 0, tap_dwell = 0;
    double bolt_radius = 0, start_angle = 0;
    int16_t holes = 0, bolt_holes = 0;
    double array_increment_x = 0, array_increment_y = 0;
    int32_t array_count_x = 0, array_count_y = 0;
    double threads_per_unit = 0;
    int16_t tap_head_type = 0;
    double face_length = 0, face_width = 0, face_depth = 0, face_step = 0;
    double pocket_length = 0, pocket_width = 0, corner_radius = 0, pocket_depth = 0, circle_diameter = 0;
    double plunge_angle = 0, stepover = 0, finish_amount = 0;
    int16_t plunge_type = 0, rough_direction = 0, finish_pass = 0, frame_type = 0, circle_cleanout = 0;
    double connect_radius = 0;
    int16_t arc_type = 0;
    int16_t cutter_comp = 0;
    int16_t coolant = 0;
    int16_t spindle = 0;
    double spindle_speed = 0;
    int16_t tool = 0;
    double tool_diameter = 0, tool_length = 0;
    double tool_change_x = 0, tool_change_y = 0;
    int16_t repeat_start_block = 0, repeat_end_block = 0;
    double repeat_increment_x = 0, repeat_increment_y = 0;
    int16_t mirror_line = 0;
    double rotate_start_angle = 0, rotate_angle_increment = 0;
    int16_t copies = 0;
    int16_t skip_list[24] = {};
};
extern tsl_modal_record tsl_modal_values;

// The last rates of the three kinds, each with its value before the last
// change; all six start at 0 for every file read.
extern double tsl_modal_feed, tsl_prev_feed;
extern double tsl_modal_plunge, tsl_prev_plunge;
extern double tsl_modal_rough_feed, tsl_prev_rough_feed;
void tsl_modal_rates_reset();
// The last rate and its previous value of a kind (RATE_KIND_*, tsl_rec.h).
double* tsl_last_rate(int kind);
double* tsl_prev_rate(int kind);

// The module's default modal values (from its setup: P101, P36, P73, P83,
// the units), the rotary axis and Z home in part coordinates.
void tsl_modal_defaults_reset();

// Fills a new operation, linked at its place, from its predecessor (in
// cleanout, start = end = its end) and the modal values, by type.  The
// block number is not used.
void op_inherit_positions(tsl_op_node* node, int block);
// Applies one operation to the modal values and the last rates.
void op_modal_state_set(tsl_op_node* node);
// Recomputes one operation from its predecessor: start, Z-home markers,
// the end by type, the modal rates.
void op_geometry(tsl_op_node* node);

// The Header's program name of a part path: the file's name without folder
// and extension, upper case, at most 8 characters.
void tsl_header_name_of(const char* part_path, char out[9]);

// Module reset for tests: the modal values and rates zero.
void tsl_walk_reset();
