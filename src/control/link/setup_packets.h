// setup_packets.h - the set-up packets (classes 0, 5, 4, 8, 13) and the console and PLC types.
//
// The builders take what they need from setup_in; setup_in_from_records
// fills it from the set-up record (VARN.CFG), the machine parameters, the
// job's home states, the travel limits, the firmware kind and the job's data-
// collection record.  Every packet is zero-filled, 96 bytes (class 4: 112).
#pragma once

#include <cstdint>

#include "shared/config/varnsetj.h"
#include "shared/services.h"

struct setup_axis_in {
    bool in_use = false;      // a moving axis
    bool present = false;     // a slot that exists (moving or not)
    bool param_bit0 = false;  // bit 0 of the axis's parameter (P91-P94, P166)
    double slow_jog = 0, fast_jog = 0, max_rate = 0;  // units per minute
    double lash = 0;                                 // units
    double counts_per_unit = 1.0;                    // a stored 0 becomes 1.0
    double accel_time_s = 0;
    uint16_t encoder_counts_per_rev = 0;
    uint8_t minus_limit_input = 0, plus_limit_input = 0;
    bool reversed = false;
    bool has_travel_limits = false;  // homed: travel limits apply
    double travel_minus = 0, travel_plus = 0;
    double partner_minus = 0, partner_plus = 0;  // shifts of the travel limits by an 'M' partner
    int16_t pid[7] = {};
    int16_t poles = 0, current = 0, angle = 0;
    double kp = 0, ki = 0, kd = 0, ff = 0, ff_rpm = 0;
};

struct setup_in {
    setup_axis_in axis[5];
    double P[200] = {};        // machine parameters P0-P199
    int machine_units = 20;    // 20 inch, 21 millimetre
    int firmware_kind = 0;     // 2 = VARQ
    capture_info capture;      // the job's data-collection record (axis, density, type)
};

constexpr int SETUP_PACKET_SIZE = 96;
constexpr int SETUP_INPUT_PACKET_SIZE = 112;

// The set-up as the records hold it now.
void setup_in_from_records(setup_in* in);
// Writes back what the axes packet changed (a counts per unit of 0 became 1.0).
void setup_in_to_records(const setup_in& in);

// Builders: fill out (96 or 112 bytes).  The axes packet writes 1.0 back
// into an axis whose counts per unit is 0, and keeps its acceleration time
// as the planner's (setup_accel_time).
void setup_packet_axes(setup_in* in, uint8_t* out);
void setup_packet_limits(const setup_in& in, uint8_t* out);
void setup_packet_inputs(const setup_in& in, uint8_t* out);
void setup_packet_pid(const setup_in& in, uint8_t* out);
void setup_packet_drives(const setup_in& in, uint8_t* out);

// Each packet through the retrying ring writer, then 255 and its wait.
int send_input_setup(const setup_in& in, int* status = nullptr);
int send_pid_setup(const setup_in& in, int* status = nullptr);
// Class 5 alone: the travel limits as `in` holds them (the laser run lowers
// one for a single move and puts it back).
int send_limits_setup(const setup_in& in, int* status = nullptr);
int send_drive_setup(const setup_in& in, int* status = nullptr);
// 0, 5, 4, 8, 13 in order; the first failing step's status.
int send_machine_setup(setup_in* in, int* status = nullptr);
// The same from the records (and back into them).
int send_machine_setup(int* status = nullptr);

// The console's jog-panel type (22-25, 38, 42 or 39) and 11 or 12.
int send_console_type(int panel_code, bool jog_option);
// The same for the set-up's console row and jog option flag.
int send_console_type();
// PLC type 1 -> 14, 2 -> 13, 3 -> 15, 0 nothing.
int send_plc_type(int plc_type);
// The same for the set-up's PLC type.
int send_plc_type();
