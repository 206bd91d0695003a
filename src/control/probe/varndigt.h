// varndigt.h - digitizing: the digitize menu (main menu F9), what the runs
// share (the output file's name, opening, space check and safe replacement,
// the further-patch prelude, the bracket around a run, the move words, the
// result message), the set-up screens' row engine, and grid digitizing
// with its .DIG file.  Contour digitizing is varncdig, radial varnrdig.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "shared/config/varnsetj.h"

enum : int { DIG_KIND_GRID = 0, DIG_KIND_RADIAL = 1, DIG_KIND_FEEDRATE = 3 };

// The screen id while the digitize menu is shown.
constexpr int32_t SCREEN_DIGITIZE = 19;

// The menu until Esc: F1 grid, F2 radial, F3 contour, F4 the probing menu,
// F7 the feedrate detection; a cycle start is dropped.
void digitize_menu();

// Shows the result of a run by status in the operator message area (logged)
// and stops the card where the status asks; removes the output file at path
// (a DOS path) when the run created it, wrote no point into it and was not
// a further patch (the grid settings' multiple-patch flag), for the statuses
// that delete.  The feedrate detection (kind 3) has no file.
void digitize_message(int kind, int32_t points, const char* path, int status, bool created);
// The message key of a status for a kind (null: none), whether the card is
// stopped and whether the file goes (tests).
struct digitize_outcome {
    const char* key = nullptr;
    bool stop = false;
    bool remove = false;
};
digitize_outcome digitize_outcome_of(int kind, int32_t points, int status, bool multi_patch);

// The percentage of the current run that the status window shows (its
// digitize_percent hook).
extern double dig_percent_done;
double dig_percent();

// ---- the output file ----------------------------------------------------------------

// One run's output.  A new file is written under a temporary name beside
// the final one and replaces it only when the run closes it with at least
// one point written; a further patch appends to the file itself.
struct dig_file {
    char path[80] = {};        // the final DOS path
    std::string temp;          // the temporary of a new file ("" for a further patch)
    FILE* f = nullptr;
    bool created = false;      // opened as a new file
    bool multi = false;        // a further patch
    bool failed = false;       // a write failed (203)
    bool open_failed = false;  // a new file could not be opened
    int decimals = 4;          // of the move words: 4 inch, 3 mm
    int32_t points = -1;       // -1 until open
};

// Prepares and opens the output: the path from the digitize folder, the
// settings' name (put back trimmed, char[10]) and ext (".DIG", ".CAM"); the
// file-exists question (single patch) or the writable-file check (further
// patch); the job's program set to the path; the space check for estimate
// bytes (below 0: none).  0, or 201 (cancel, no disk, cannot open), 3 (Esc
// at the question or at the low-space box), 205 (further patch);
// open_failed tells a new file that could not be opened.
int dig_file_open(dig_file* d, char* name, const char* ext, bool multi, int64_t estimate);
// printf into the file; false (and failed set) on a write error.
bool dig_printf(dig_file* d, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// A move word: the axis letter, the value with the file's decimals, a blank.
std::string dig_word(const dig_file& d, char axis, double v);
// Closes: a new file with points replaces the old one, without points its
// temporary goes; 0 or -1 when the close failed.
int dig_file_close(dig_file* d);

// The further-patch prelude: the marker (";%s" or "; %s" with "NEW PATCH"),
// the operator's G-code lines, the cycle-start wait.  0 start, 3 Esc at the
// wait (no message), 203 a write failed.
int dig_patch_prelude(dig_file* d, const char* marker_fmt);
// One line of G-code typed in a box (31 characters); 1 when ended with Esc.
int manual_gcode_prompt(char text[32]);

// A length as the set-up screens show it ("%10.4f" inch, "%10.3f" mm).
std::string dig_number(double v);
// The letter of an axis slot (X, Y, Z when the table has none).
char dig_letter(int axis);
// The centre under the "@SET_CENTER_KEY" heading of the contour and radial
// screens: X and Y in part coordinates, or "not set".
void dig_centre_draw(const double centre[5], int set);
// The opening of a run's motion: run state 6, card command 8, the motion
// run begun, the start time for the status window and the percentage 0
// (with the status window redrawn when asked).  0 or the failing status.
int dig_run_open(bool status_window);
// The end of a run's bracket: card command 7 while it answers 3 (when the
// run sent 8), the job file saved when a point was written or the old
// program path put back, run state 0, the status window (when asked), the
// tolerance, the handwheel switch.
void dig_run_close(bool card_on, int32_t points, const char* saved_path, double saved_tol, bool status_window);

// The part position of a machine point (origin and rotation).
void dig_machine_to_part(const double machine[5], double part[5]);
// The work origin of an axis (no rotation).
double dig_origin(int axis);

// ---- the set-up screens' rows ------------------------------------------------------

struct dig_form {
    int count = 0;
    std::string label[12];
    const char* mask[12] = {};
    bool toggle[12] = {};
    bool dim[12] = {};      // drawn dim and unreachable
    std::string value[12];  // the texts shown
    bool override_keys = true;  // printable keys to char_key (else invalid)
    int f1_state = 0, f2_state = 0;  // states of F1 / F2 (0: invalid key)
    int after = 0;  // the row the cursor goes to once a checked row is valid
    // Layout of the last whole draw.
    int label_x = 320, value_x = 0, value_w = 0;
};
// The standard layout: title centred, the instruction block ending at 310,
// the rows from y 20 at 17 pixels.
void dig_form_draw(dig_form* f, const char* title_key, const char* const lines[4]);
void dig_form_values_draw(dig_form* f);
void dig_form_value_draw(const dig_form& f, int row, bool highlight);
// A value right-aligned in the field x1..x2 of the work area at y, on the
// text colour when highlighted, dim or normal otherwise.
void dig_value_draw(const std::string& v, int x1, int x2, int y, bool highlight, bool dim);
// The keys until a row must be checked or the screen must end: state in 4
// (first call) or 8 (edit the row again), out 0 F10, 1 Esc, 2 cycle start,
// 3 check the row, 7 check then F10, 17 check then cycle start, or a state
// of F1 / F2; 599 a redraw request.
void dig_form_keys(dig_form* f, int* row, int* state);

// ---- grid digitizing -----------------------------------------------------------------

// The entry ranges by units.
struct dig_limits {
    double max = 9999.9999;      // every length
    double step_lo = 0.0001;     // grid steps, radial steps
    double z_step_lo = 0.01;     // the grid's Z step
    double feed_lo = 0.0001, feed_hi = 39370.0787;
};
dig_limits dig_limits_of_units();
// A file name row: trimmed into name (char[10]); null or its message key.
const char* dig_name_check(const char* text, char* name);
// A settings record every value of which its screen would accept.
bool grid_settings_valid(const grid_digitize_info& g);
// Points along an axis: 1 for a travel 0 within tol, else k + 1 with k the
// whole steps in |travel|, one more when the rest exceeds tol.
int32_t dig_points_along(double travel, double step, double tol);

// The screen (digitize menu F1) until it is left.
void grid_digitize_setup();
// Formats the twelve values of a settings record into the form and draws.
void grid_setup_draw(const grid_digitize_info& g, dig_form* f);
// One row's text checked into g: null, or the message key.
const char* grid_row_check(int row, const char* text, grid_digitize_info* g);
// One run with the saved settings; its status (1 complete).
int grid_digitize_run();
// The skip over a stretch without surface (the run's state passed in).
struct grid_run;
void grid_skip_empty(grid_run& r, int direction, int32_t* skipped, int* status);

// v in [lo, hi], both ends included: the set-up screens' range checks.
inline bool dig_within(double v, double lo, double hi)
{
    return v >= lo && v <= hi;
}
