// statwin.h - the status window: job name, tool and length offset (or the
// executing program), the override or the actual feed rate, the spindle or
// the jog mode, the feed-hold and coolant symbols, the part counter and the
// part time, each field redrawn only when its value changed.
#pragma once

#include <cstdint>
#include <string>

// Requests: 0 stop drawing (the fields still follow their values), 1 resume
// drawing without redrawing, 2 lay out and draw in full, 4 update.
void status_window_draw(int request);

// The time since start_ms as "%3d:%2.2d:%2.2d " at x, y in the current
// scheme: only when its whole seconds differ from those drawn last, or on
// request 2.
void elapsed_time_draw(int x, int y, int32_t start_ms, int request);

// Request 2 resets, 4 takes a sample; the average of the last three rates in
// read-out units per minute.
double feedrate_average(int request);

// Request 2 resets, 4 takes a sample; the average of the last 7 samples in
// revolutions per minute (also kept in spindle_rpm_measured).
int spindle_rpm_average(int request);

// The largest pixel width of the texts of the keys given (null keys
// skipped), at least 0.
int status_label_width(const char* k1, const char* k2 = nullptr, const char* k3 = nullptr,
                       const char* k4 = nullptr);

// The time the part (job run or digitizing) started; the part time counts
// from it.
extern int32_t part_start_ms;

// The fields, for the record of what each shows.
enum status_field : int {
    SW_FEED_HOLD,
    SW_COOLANT,
    SW_COOLANT_MODE,
    SW_FEED_LABEL,
    SW_FEED,
    SW_SPINDLE,  // row 54: the spindle, or the jog speed
    SW_JOG_MODE,
    SW_JOG_INC,
    SW_TOOL,
    SW_PROGRAM,
    SW_PERCENT,
    SW_RIGHT_37,  // the right column: the part count's label or the jog increment
    SW_RIGHT_54,  // the right column: the part number's label or the jog speed
    SW_PART_COUNT,
    SW_PART_NUMBER,
    SW_PART_TIME,
    SW_STALL,
    SW_FIELD_COUNT
};

// Colours of a field's text.
enum status_colours : int { SW_NORMAL = 0, SW_ALERT = 1, SW_INVISIBLE = 2 };

// The window's layout (pixels in status_rect) and what each field showed last.
struct status_window_rec {
    int32_t shown = 0;  // drawing on (requests 0 and 1; 2 sets it)
    // layout
    int x_char = 0, line_h = 0;
    int coolant_x = 0, coolant_mode_x = 0, coolant_w = 0;
    int value_x = 0, job_x = 0, percent_x = 0;
    int right_x = 0, right_w = 0;
    int program_x = 0, part_count_x = 0, part_number_x = 0, part_time_x = 0;
    int jog_mode_x = 0, jog_inc_x = 0;
    // spindle scaling
    double spindle_step = 0;
    const char* spindle_fmt = "%s%-6.0f%s";
    // last-shown values
    int run_state = -1;
    int feed_hold = 255;
    int coolant = -1, coolant_auto = -1;
    int override_pct = 255;
    double feed_rate = -1.0;
    int tool = -2, h_number = -1, h_on = -2;
    int spindle = -1;
    std::string spindle_mode, spindle_dir;
    int spindle_range = -1;
    int jog_status = -1;
    int program = -1;
    int part_counter = -1;
    double percent = -1.0;
    int stall = -1;
    int jog_continuous = -1, jog_fast = -1;
    double jog_scale = -1.0;
    int jog_panel = -1;
    // the override's showing period
    int32_t override_change_ms = 0;
    bool override_period = false;
    int32_t stall_check_ms = 0;
    // the part time's whole seconds drawn last
    int32_t elapsed_s = -1;
    // what each field showed last, and in which colours
    std::string text[SW_FIELD_COUNT];
    int colours[SW_FIELD_COUNT] = {};
};
extern status_window_rec status_win;

// What the window reads of modules that come later: the progress of a
// digitizing run (none before the digitizing screens).
struct statwin_hooks {
    double (*digitize_percent)() = nullptr;
};
extern statwin_hooks sw_hooks;

void statwin_reset();
