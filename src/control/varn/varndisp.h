// varndisp.h - what the control screen shows of the machine while screens
// wait for keys: the status line (the periodic refresh of the read-out, the
// status window and the running display, and the card's, the PLC's and the
// resident PLC executor's state as lines and the prompt of the operator
// message area) and the running displays of the work area (the program
// lines around the executing line, the lines around the last program
// error, the servo information per axis, the PLC I/O display).
#pragma once

#include <cstdint>
#include <string>

// status_display(request, out) is the run layer's entry (declared with the
// card hand-shakes in control/run/runframe.h, which every wait reaches).
#include "control/run/runframe.h"

// ==== status line (varndisp.cpp) ===========================================================
//
// status_display: request 2 resets the remembered state and redraws in
// full, 4 refreshes; out gets the handled code (status_handled_code).
// Before the operator message area exists (op_message_init), as in the
// programs without the control's screens, it only reads the card and gives
// the handled code.

// Set by the wait for PLC bit 156 under M3/M4 and M7/M8: the spindle or
// the coolant waits for its panel key's automatic mode.
extern int32_t spindle_auto_wait;
extern int32_t coolant_auto_wait;

// What the status line remembers between its calls.
struct status_memory {
    int motion = -1;        // motion status byte
    int stop = -1;          // stop code; held at 6 until the E-stop release
    int detail = -1;        // stop detail
    int run = -1;           // run_state
    int fault = -1;         // fault shown last under stop code 6 (-2 servo power removed)
    int limit_input = -1;   // input of the last limit-tripped message, until it clears
    int tool_m = -300;      // stop code 9
    int wait_bit = -300;    // stop code 8
    uint32_t xmsg_bits = 0; // memory bits 201-232
    int device_bits = -1;   // -1 until seeded on the first call
    int32_t exec_fault = 0; // executor value of kind 1 shown last
    int estop_armed = 0;
    int braking_count = 0;
    int probe_state = 0;
    int handshake_m = 0;
    int32_t handshake_ms = 0;
    int32_t refresh_ms = 0;
    int refreshes = 0;      // display refreshes done (for tests)
};
extern status_memory status_mem;

// What the status line reaches of screens that come later; each may be
// null (nothing on the screen to refresh).
struct status_display_hooks {
    void (*options_panel)(int request) = nullptr;  // the run menu's options panel, while shown
    void (*radial_angle_indicator)(int request) = nullptr;  // radial digitizing (run_state 7)
};
extern status_display_hooks sd_hooks;

void varndisp_reset();

// ==== running displays (varndisp_run.cpp) ===================================================
//
// While a job runs, and in the main menu, the work area shows one of three
// running displays; a display that opens closes the other two.  The program
// lines, the error listing and the servo information use menu_work_area()
// (beside the small read-out while P143 bit 3 is set), the PLC I/O display
// always the body under the read-out.  Each keeps the caller's text scheme
// and viewport.

// The program lines around the executing line: 0 close (the line buffer is
// freed), 1 open (the servo information closes; then as 2), 2 draw anew,
// any other request refreshes while open.
void program_lines_display(int request);
// The lines around the last program error (error_report's place) with the
// failing part of its line and the error text inverted.
void program_error_listing();
// The servo information: 0 close, 1 open (the program lines and the PLC I/O
// display close) and draw the labels, 4 refresh the rows; other requests
// draw nothing.
void servo_info_display(int request);
// The PLC I/O display: 0 close (the small read-out comes back), 1 open (the
// other two close, the small read-out goes) and draw in full, any other
// request refreshes the points, the cursor and the W words.
void plc_io_display(int request);

// What the running displays remember between calls.
struct running_display_state {
    struct line_buffer* lines = nullptr;  // the program lines' buffer, null while closed
    int32_t program_drawn = -1;           // -1: the next refresh draws
    int32_t line_drawn = -1;
    int32_t servo_closed = 1;
    int16_t servo_max[5] = {};  // the extremes of the following error, by axis
    int16_t servo_min[5] = {};
    int32_t plc_closed = 0;
    int32_t cursor_row = -1;    // the cursor cell drawn last (-1: none)
    int32_t cursor_col = -1;
    int32_t words[12] = {};     // W1-W12 drawn last
};
extern running_display_state running_display;

// The manual Z prompt of a program line: "%s %9.4f" of the drill or Z-move
// text for the distance mode (91 incremental) and the value after the "@@"
// or "@" mark; empty when the line (cut at ';' and ':') holds no mark or
// its value cannot be read.
std::string manual_z_prompt_text(const char* line, int32_t distance_mode);
// The following-error extremes of an axis after one more error: the
// maximum keeps the error of largest magnitude when by_magnitude is set
// (P143 bit 3), else the largest; the minimum keeps the smallest.
void servo_extremes_update(int16_t error, bool by_magnitude, int16_t* max, int16_t* min);
// The eight cells of the servo information's row of an axis, as drawn
// (the extremes as they stand).
struct servo_row_texts {
    std::string cell[8];
};
servo_row_texts servo_row_text(int axis);
// Point k (0-79) of a PLC display row (0 inputs, 1 outputs, 2 memory,
// 3 stages) is active.  Inputs 1-32 and 59-62 are active low.
bool plc_point_active(int row, int k);
// The name line of the PLC display's cursor cell ("INP%d: %s" ...).
std::string plc_cursor_name_text(int row, int col);
// Where a PLC display row's label (text as shown, in the current text
// scheme) begins: at x 260, moved left so that it ends before the ruler's
// tens digit "4" where the font makes it wider than the room there.
int plc_label_x(const char* label);

void varndisp_run_reset();
