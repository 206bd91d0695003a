// chglog.h - the change log: one line in msg_log.txt for every value a
// configuration screen stored, so that a later reader sees who changed what
// in the set-up.  Each line is "<code> <name> modified: <old> -> <new>", or
// "<code> <axis> <name> modified: ..." for a value of one axis.  The codes:
// 111 jog parameters and travel limits, 777 motor settings, 999 machine
// parameters, 555 PID values, 444 drive values, 888 the G30 Z return point;
// and the single texts "222 Autotune run" and "333 Config files restored".
//
// Every line goes to log_message at level 1 into home_dir.  The screens
// decide when a value counts as changed; this module only words the line.
#pragma once

// The codes of the lines.
enum change_log_code : int {
    CHANGE_JOG = 111,
    CHANGE_AUTOTUNE = 222,
    CHANGE_RESTORED = 333,
    CHANGE_DRIVE = 444,
    CHANGE_PID = 555,
    CHANGE_MOTOR = 777,
    CHANGE_G30_Z = 888,
    CHANGE_PARAMETER = 999,
};

// One changed value.  axis: the axis letter, 0 for none.  value_format: one
// printf conversion for both values: of a double ("%.4f", "%5.f", "%9.4f")
// or, when it ends in 'd', of an int (the values are rounded to the nearest
// integer first: "%d", "%5d").  Any other format logs the values "%.4f".
void change_log(int code, char axis, const char* name, const char* value_format, double old_value,
                double new_value);
// A changed value whose values stay out of the log (a secret, such as the
// access code of the configuration menu): "<code> [<axis> ]<name> modified".
void change_log_hidden(int code, char axis, const char* name);
// A line of its own words ("222 Autotune run").
void change_log_text(const char* text);

// The line change_log writes (tests and callers that show it).
const char* change_log_format(int code, char axis, const char* name, const char* value_format,
                              double old_value, double new_value);

// The machine parameters' line: "999 Parm #%d modified: %.4f -> %.4f"; for
// P42, the access code, "999 Parm #42 modified".
void change_log_parameter(int n, double old_value, double new_value);
