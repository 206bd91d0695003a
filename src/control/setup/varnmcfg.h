// varnmcfg.h - the machine configuration: the menu of the configuration
// menu's F2 and its screens over the axis table.  The jog parameters (rates,
// dead start, delta Vmax and the travel limits) and the motor parameters
// (labels, motor revolutions, encoder counts, lash, switch inputs,
// direction, lead-screw compensation) are grids of the grid menu that edit
// copies of their cells and store them on Save: every change a line in the
// change log (111 jog, 777 motor), VARN.CFG (and VARN.WCS for the travel
// limits) saved and the set-up sent to the card.  Find home moves one axis
// to its home switch or index mark; set home makes home where an axis
// stands.  F5 opens the manual compensation editor (man_lasr).
//
// machine_config_menu itself is declared with the configuration menu's
// other screens in varn/varnscrn.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The phases of the two parameter screens.
enum : int {
    MCFG_BUILD = 2,  // fill the grid from the axis table, draw it, take the screen's copy
    MCFG_RUN = 4,    // run it from the copy: check, store, save
};
void jog_params_screen(int phase);
void motor_params_screen(int phase);
void find_home_screen();
void set_home_screen();

// The axis-number cells (column 1) of the motor grid with their markers of
// the spindle's slot (P35), the axis P64 names for axis 4 and the handwheel
// partners of 'M' axes; true when any of them shows a conflict.
bool motor_axis_cells();

// The record's counts per unit: encoder counts x motor revolutions per unit,
// negated when the direction is reversed.
void axis_counts_per_unit_set(int axis);
// The change-log lines of the screens' cells against the axis table, axis
// by axis in the order of their columns (before anything is stored).  The
// motor lines compare the direction and compensation flags with the ones
// noted when the screen opened.
void log_jog_changes();
void log_motor_changes(const uint8_t direction_reversed[5], const uint8_t screw_comp[5]);

// The axis's rate ceiling, 28,800,000 counts per minute over its counts per
// unit; the units' highest rate when its encoder counts or motor revolutions
// are 0.
double axis_rate_ceiling(int axis);
// The highest rate the jog screen takes for the axis: the ceiling alone with
// bit 0 of the axis's parameter word, else the smaller of it and the units'
// highest rate.
double jog_rate_highest(int axis);

// The lines of the box of suggested accelerations after a save that changed
// the max rates of the flagged axes: one for each such axis in use whose
// last tune in AUTOTUNE.OUT (of the current folder) suggests an
// acceleration 0.001 or more away from its own; none without a tune.
std::vector<std::string> suggested_acceleration_lines(const bool rate_changed[5]);

// The n-th allocation of the menu's grid copies from now fails as memory
// running out does (1 = the next one); 0 turns it off (tests).
void mcfg_alloc_fail_at(int n);
