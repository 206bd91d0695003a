// varntemp.h - the motor temperature model: each axis motor's temperature
// estimated from the servo output the card reports (byte 10 of its drive
// block), the warning, the job stop above the fault temperature, the
// release of a hot or high-idle axis while idle, and VARN.TEM across
// power-off.
//
// Temperatures are in the machine's unit (Fahrenheit on an inch machine,
// Celsius on a millimetre one), as P20 (ambient), P29 (warning) and P30
// (fault) are.  Heating coefficients P21-P24 and P132 (axes 0-4), cooling
// P25-P28 and P136; P63 the high-idle scale (128 or more: no high-idle test).
#pragma once

#include <cstdint>
#include <string>

constexpr int MOTOR_TEMP_SLOTS = 16;
// Slots 0-4 the model temperatures of axes 0-4; the others are carried in
// VARN.TEM unchanged.
extern double motor_temps[MOTOR_TEMP_SLOTS];

// One step of the model, from every background pass (levels 0 and 1):
//  - every 2 s of whole seconds, a period of more than 5 samples updates
//    each axis in use: T += Kh/1000 x L^2 - Kc/1000 x (T - P20), L the mean
//    load (half for axis 2 while grid digitizing runs); "@AXIS_OVERTEMP_FMT"
//    once when T reaches P29; above P30 *out is 120.  A late period or one
//    of 5 samples or fewer is dropped.  Every 10 periods the high-idle test,
//    every 300 periods a save while run_state is 0;
//  - a sample on every change of the card's timer word: |byte 10 - 128| of
//    each axis in use whose bit 899 shows enabled (while 899 bit 7 is set);
//  - while run_state is 0, axes above P30 or with the high-idle flag are
//    released (one class-10/11 record) with their letters and a message.
// The first call sets every slot to P20 and reads VARN.TEM.
void temperature_update(int* out);
// The background service's hook: temperature_update's code.
int temperature_service();
// Over the axes in use: 2 when one is above P30, else 1 when one is at or
// above P29, else 0.
int motor_temp_check();
// "Temps:" with "  X=72.0°" per axis in use into the message area; one
// out of -99 .. 999: "invalid temperature!!!" alone.
void motor_temps_show();
// home_dir + "VARN.TEM" (172 bytes: header, seconds since 1970, the 16
// slots), written safely; nothing before the model started.
void motor_temps_save();
// Reads VARN.TEM and ages slots 0-4 by the periods the control was off; a
// saved time in the future: "@INVALID_TIME_MSG" with the date and time,
// slots at P20.  A missing, short or unreadable file leaves P20.
void motor_temps_load();
// Slots 0-4 from one unit code to the other (20 inch/F, 21 mm/C).
void motor_temps_convert(int from_units, int to_units);
// Seconds since 1 January 1970 of the DOS date and time (read as UTC).
uint32_t dos_clock_seconds();
// "Sun Jan  5 13:04:05 2025" of seconds since 1970.
std::string clock_text(uint32_t seconds);
// The model's high-idle flag of an axis (tests).
int motor_high_idle(int axis);
void varntemp_reset();
