// varnunit.h - unit conversion factors, temperatures, per-axis factors and small axis helpers.
#pragma once

#include <cstdint>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/str_util.h"

// Unit codes: 20 inch (and Fahrenheit), 21 millimetre (and Celsius).
constexpr int UNITS_INCH = 20;
constexpr int UNITS_MM = 21;
constexpr double MM_PER_INCH = 25.4;
constexpr double INCH_PER_MM = 0.03937007874015748;

// 25.4 from 20 to 21, 1/25.4 from 21 to 20, else 1.  (Inline: the parser
// asks it for every line.)
inline double unit_factor(int from_units, int to_units)
{
    if (from_units == UNITS_INCH && to_units == UNITS_MM)
        return MM_PER_INCH;
    if (from_units == UNITS_MM && to_units == UNITS_INCH)
        return INCH_PER_MM;
    return 1.0;
}
// From the machine units to the display units, and back.
double unit_factor_to_display();
double unit_factor_to_machine();
// Fahrenheit to Celsius from 20 to 21, Celsius to Fahrenheit from 21 to 20,
// else the value.
double convert_temperature(double value, int from_units, int to_units);

// For axes 0 to 4: values[i] = counts per unit, factors[i] = 1 for a rotary
// axis, else unit_factor_to_display(); a null array is skipped.
void axis_unit_factors(double* values, double* factors);

// Shifts the segment p1-p2 (x, y) sideways by d (positive: to the left of
// its direction) into q1-q2; a segment shorter than 1e-8 is copied.
void offset_segment(const double* p1, const double* p2, double* q1, double* q2, double d);

// Machine parameter 70.
double param70_get();

// convert_units_all, the conversion of every stored length and temperature
// when the machine units change, works on the control's card block, tool
// state and lead-screw tables as well: it lives with the control core
// (control/motion/convunit.h).

// The axis's parameter word: P91 to P94 for axes 0 to 3, P166 for axis 4,
// the value truncated to an integer (0 for another axis).  Bit 0 rotary
// axis, bit 1 wrap at 360 degrees, bit 5 shown in the linear format.
// (These are inline: the road asks them for every axis of every block.)
inline int axis_param_word(int axis)
{
    if (axis < 0 || axis > 4)
        return 0;
    int n = axis < 4 ? 91 + axis : 166;
    return static_cast<int>(static_cast<int64_t>(param_value(n)));
}
// Its bit 0 (rotary axis).
inline bool axis_param_bit0(int axis)
{
    return (axis_param_word(axis) & 1) != 0;
}
// The spindle axis slot: (P35 rounded) & 7; slot 4 without a parameter block.
inline int spindle_axis_slot()
{
    return machine_info ? static_cast<int>(round_half_away(param_value(35))) & 7 : 4;
}
// True when the axis moves under control: not the spindle axis (P35 & 7)
// and labelled none of 'M', 'N', '@', 'S'.
inline bool axis_in_use(int axis)
{
    if (axis < 0 || axis >= SETUP_AXES)
        return false;
    const char c = axis_table[axis].label;
    return c != 'M' && c != 'N' && c != '@' && c != 'S' && axis != spindle_axis_slot();
}
// The spindle axis or any slot not labelled 'N'.
inline bool axis_present(int axis)
{
    if (axis < 0 || axis >= SETUP_AXES)
        return false;
    return axis_table[axis].label != 'N' || axis == spindle_axis_slot();
}
