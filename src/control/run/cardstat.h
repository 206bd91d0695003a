// cardstat.h - the card's status, the executing block, positions and stop points.
//
// The host learns what the card does only from the status block of the
// dual-port RAM.  read_card_status copies it under the status lock into the
// execution status of the current context; match_executing_block follows
// the executed list of the motion queue up to the block counter the card
// reports, applying what each node recorded; the rest turns counts into
// positions and waits for the card at stop points.
#pragma once

#include <cstdint>

#include "control/interp/varnctx.h"

struct list_node;

// The machine positions and counts of the last update_axis_positions.
extern double machine_position[5];
extern int32_t machine_counts[5];
// The smallest and largest drive word 4 of each axis (the drive screens show
// and reset them): [axis][0] min, [axis][1] max.
extern int32_t drive_word4_range[5][2];
void drive_word4_range_reset();

// The run control's single-block latch: a program stop (254) after each block.
extern int single_block_latch;

void read_card_status();
inline void status_set_exec_seq(int32_t v)
{
    if (cur.exec)
        cur.exec->exec_line = v & 0xFFFFFF;
}
// Steps 3 to 5 of match_executing_block: the executed list followed up to
// the executing block.
void follow_executed_list(exec_status& e);
// Inline: most card commands (the chords of an arc) find the card where the
// last call left it, and only the tests run.
inline void match_executing_block()
{
    if (!interp)
        return;
    exec_status& e = *cur.exec;
    // 1.-2.
    if (e.exec_counter <= 0) {
        e.last_counter = -1;
        e.last_line = -1;
        return;
    }
    if (e.exec_counter == e.last_counter && e.exec_line == e.last_line)
        return;
    follow_executed_list(e);
}
// The background service's step 3: the status and the executing block.
void card_status_service();
void read_axis_counts(int32_t* dst);
// Mode 21: part coordinates into out, 22: machine coordinates (out may be null).
void update_axis_positions(int mode, double* out = nullptr);
int axis_position(double* value, int axis, int* status = nullptr);
// The rotation of the current card block alone, axes from 2 copied.
void part_to_machine_rot(const double* in, double* out, int n);
// Moves the origin of the block's selected work system so that the axis
// (0-4), standing at the machine positions given, reads the part coordinate
// value; its G52 shift is cleared.  Under an active rotation X and Y move
// together: the other one's G52 shift is cleared too and it keeps its part
// coordinate in the rotated frame.
struct card_param_block;
void part_axis_set(card_param_block& b, int axis, double value, const double* machine);

// A stop point: 0, 12 when it ended on a probe contact, else the failing status.
int send_card_cmd_7_16_wait(int update, int* status = nullptr);
// A program stop of the run options (1 optional stop, 254 single block ...).
int send_card_cmd_7_3(int v, int* status = nullptr);
// Where a probe move along axis in direction dir ends (position null: the
// commanded position).
double probe_travel_end(const double* position, int axis, int dir);
// Estimated time of a move in units of 0.5 s, 1 to 20.
int move_duration_units(double distance, double rate, double rate2, double accel_time);
void lines_intersect_2d(const double* a1, const double* a2, const double* b1, const double* b2, double* point,
                        int* found);
void project_point_on_segment(const double* start, const double* end, const double* p, double* q);

// What the status code needs of the motion queue, the run control and the
// backplot.
struct cardstat_hooks_rec {
    // The anchor of the executed list of a context (null: none).
    list_node* (*executed_list)(int ctx) = nullptr;
    int (*stops_option)() = nullptr;         // the run menu's optional stops are on
    int (*single_block_option)() = nullptr;  // the run menu's single-block option
    void (*graph_set_counts)() = nullptr;    // type 9, value 0, in the graph context
    void (*graph_status_line)(int v) = nullptr;
    void (*save_tools)() = nullptr;          // default: the tool file in the home folder
    void (*save_job)() = nullptr;            // default: the job file
};
extern cardstat_hooks_rec cardstat_hooks;

// Saves VARN.JOB (through cardstat_hooks.save_job when set).
void save_job();

void cardstat_reset();
