// varnpcfg.cpp - the PID configuration screen, its PID editor with the
// change log, the program list of the data collection, the live servo
// read-out and the reader of the autotune's results.
#include "control/setup/varnpcfg.h"

#include "control/setup/varnlasr.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "control/link/bgserv.h"
#include "control/link/cmdring.h"
#include "control/link/dpram.h"
#include "control/link/setup_packets.h"
#include "control/motion/varnlook.h"
#include "control/setup/chglog.h"
#include "control/setup/varncoll.h"
#include "control/setup/varndp.h"
#include "control/setup/varndrag.h"
#include "control/setup/varndrv.h"
#include "control/setup/varntune.h"
#include "control/setup/varnlasr.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varndro.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varnrunm.h"
#include "control/varn/varnscrn.h"
#include "control/varn/statwin.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnunit.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/varnlog.h"
#include "shared/services.h"
#include "shared/str_util.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/grid/varnmenu.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/text/text.h"

// Runs the PID configuration screen: pid_config allocates the grid copies, draws the page and
// passes each key to an editor, the collection, the tuner or the plotter. All grids share the one
// grid_state, so each editor fills it or reloads it from its own copy before use, and that copy is
// also what Esc goes back to. Typed gains stay in the cells until pid_apply logs, stores, sends
// and saves them, in that order. The live read-out is on exactly while its copy exists, and draws
// from that copy so that it leaves grid_state to the editors.
char collection_file_name[COLLECTION_FILE_NAME_SIZE] = "";

namespace {

constexpr int PID_AXES = 5;
constexpr int GRID_KIND_PID = 1, GRID_KIND_READOUT = 2, GRID_KIND_PROGRAM = 3;
constexpr int HOT_KEY_PID_SCREEN = 28;


// The screen's grid copies, each what its grid looked like when its values
// were last applied.
std::unique_ptr<grid_state_record> g_pid_copy, g_program_copy, g_readout_copy;
// Counts down to the allocation that is to fail; 0 means none.
int g_fail_at = 0;

// Set to 2, the first call leaves 1 and succeeds, the second reaches 0 and fails, and later ones
// succeed again because the first test stops the count at 0.
bool alloc_fails() { return g_fail_at > 0 && --g_fail_at == 0; }

std::unique_ptr<grid_state_record> grid_copy_alloc()
{
    if (alloc_fails())
        return nullptr;
    // The nothrow form returns null when memory runs out, so real and simulated failures reach the
    // callers in the same way and they must test the pointer.
    return std::unique_ptr<grid_state_record>(new (std::nothrow) grid_state_record);
}

void invalid_key() { msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300); }

void capture_buffer_free()
{
    // The pointer is cleared along with the memory because capture_buffer being null is how the
    // rest of this code knows that there is nothing to free.
    delete[] capture_buffer;
    capture_buffer = nullptr;
}

// The result is cut to the size of a grid cell. The format must take exactly one double.
std::string fmt(const char* f, double v)
{
    char t[GRID_CELL_SIZE];
    std::snprintf(t, sizeof t, f, v);
    return t;
}

std::string fmt_int(const char* f, long v)
{
    char t[GRID_CELL_SIZE];
    std::snprintf(t, sizeof t, f, v);
    return t;
}

// Columns and rows count from 1 here, as in the grid menu's events, and from 0 in the record.
// Longer text is cut to fit the cell.
void set_cell(int col, int row, const std::string& t)
{
    std::snprintf(grid_state.cell[col - 1][row - 1], GRID_CELL_SIZE, "%s", t.c_str());
}

std::string cell(int col, int row)
{
    const char* c = grid_state.cell[col - 1][row - 1];
    // The length is bounded by the cell, so a cell without a terminator is not read past its end.
    return std::string(c, strnlen(c, GRID_CELL_SIZE - 1));
}

// A number of the whole text (blanks around it allowed).
bool real_of(const std::string& text, double* v) { return str_to_number(text.c_str(), v); }

// Leading blanks are skipped by strtol and trailing ones by the loop; anything else after the
// digits refuses the text, so "12 " gives 12 and "12.5" fails. On failure *v keeps its value.
bool int_of(const std::string& text, long* v)
{
    const char* s = text.c_str();
    char* end = nullptr;
    const long n = std::strtol(s, &end, 10);
    if (end == s)
        return false;
    while (*end == ' ')
        ++end;
    if (*end != '\0')
        return false;
    *v = n;
    return true;
}

// A gain scaled into its unsigned word: the nearest integer, at most 65535.
int16_t gain_word(double value, double scale)
{
    // A Kp of 1.5 becomes 384 and the highest, 255, becomes 65280. The upper clamp matters for Ki:
    // .999999 is accepted but its cell reads 1.00000, which would give 65536 and wrap to 0.
    const int32_t n = std::clamp<int32_t>(round_to_int(value * scale), 0, 65535);
    // Going through uint16_t keeps the bits: 65280 is held as -256, and log_pid_changes casts back
    // the same way before it compares.
    return static_cast<int16_t>(static_cast<uint16_t>(n));
}

// ---- the PID grid ---------------------------------------------------------------------

enum pid_col { C_AXIS = 1, C_KP, C_KI, C_KD, C_LIMIT, C_KG, C_KV1, C_KA, C_ACCEL, C_RATE };

// In the order of pid_col, since the heading of column c is entry c - 1.
const char* const k_pid_heads[10] = {"@AXIS_LABEL", "@KP_LABEL",  "@KI_LABEL",  "@KD_LABEL",    "@LIMIT_LABEL",
                                     "@KG_LABEL",   "@KV1_LABEL", "@KA_LABEL",  "@ACCEL_LABEL", "@MAX_RATE_DISPLAY_LABEL"};

// Starts from an empty record and reads the stored records, so anything typed but not yet applied
// is lost.
void pid_grid_fill()
{
    grid_state = grid_state_record{};
    grid_state.kind = GRID_KIND_PID;
    grid_state.rows = PID_AXES;
    grid_state.columns = 10;
    grid_state.left_margin = 3;
    const int widths[10] = {4, 8, 8, 8, 6, 5, 4, 5, 6, 10};
    const char* masks[10] = {"", "#######", "#######", "#######", "#####", "####", "###", "###", "#####", ""};
    for (int c = 0; c < 10; ++c) {
        grid_state.column_width[c] = widths[c];
        // The axis letter and the maximum rate are for reading here; pid_grid_store writes neither
        // back.
        grid_state.column_kind[c] = (c == 0 || c == 9) ? GRID_SKIPPED : GRID_EDITABLE;
        std::snprintf(grid_state.column_mask[c], GRID_MASK_SIZE, "%s", masks[c]);
    }
    for (int a = 0; a < PID_AXES; ++a) {
        const axis_pid_info& p = axis_pid_table[a];
        const int r = a + 1;
        set_cell(C_AXIS, r, fmt_int("%c", axis_table[a].label));
        // The gains are shown as fractions of their words, the reverse of gain_word: 384 appears
        // as 1.500. The word order of the record differs from the column order, so each index here
        // must agree with pid_grid_store and log_pid_changes.
        set_cell(C_KP, r, fmt("%7.3f", pid_gain_word(p, 0) / 256.0));
        set_cell(C_KI, r, fmt("%7.5f", pid_gain_word(p, 3) / 65536.0));
        set_cell(C_KD, r, fmt("%7.3f", pid_gain_word(p, 5) / 256.0));
        set_cell(C_LIMIT, r, fmt_int("%5d", p.w[1]));
        set_cell(C_KG, r, fmt_int("%4d", p.w[2]));
        set_cell(C_KV1, r, fmt_int("%3d", p.w[4]));
        set_cell(C_KA, r, fmt_int("%3d", p.w[6]));
        set_cell(C_ACCEL, r, fmt("%5.3f", axis_table[a].accel_time_s));
        set_cell(C_RATE, r, fmt("%7.1f", axis_table[a].max_rate));
    }
}

void pid_grid_draw()
{
    const char* heads[10];
    for (int c = 0; c < 10; ++c)
        heads[c] = tmsg(k_pid_heads[c]);
    grid_menu_draw(nullptr, 0, heads, nullptr, nullptr);
}

// The ten-row view of the editor: rows 6 to 10 the autotune's suggestions,
// one text line lower.  The line at y 215 tells the date of the last tune.
void pid_suggestions_fill()
{
    double sa[PID_AXES], fmax[PID_AXES], accel[PID_AXES];
    int ka[PID_AXES], kv1[PID_AXES], kg[PID_AXES];
    char date[101] = {};
    // The acceleration array has to be passed although it is not shown, because the reader writes
    // it without testing for null. The date needs 101 characters: up to 100 from the line and the
    // terminator.
    const int found = autotune_read_results(sa, fmax, ka, kv1, kg, accel, date);
    grid_state.rows = 10;
    text_scheme_select(0);
    const int h = text_height_in(0);
    for (int a = 0; a < PID_AXES; ++a) {
        const int r = PID_AXES + 1 + a;
        grid_state.row_gap[r - 1] = h;
        // Blanked before the label test, so that the row of an axis labelled 'N' stays empty.
        for (int c = 1; c <= 10; ++c)
            set_cell(c, r, "");
        if (axis_table[a].label == 'N')
            continue;
        set_cell(C_AXIS, r, fmt_int("%c", axis_table[a].label));
        // The Kp column carries the word for the suggestion rather than a gain; the Ki, Kd and
        // limit columns stay blank. Without a readable file the suggested numbers are zeros.
        set_cell(C_KP, r, tmsg("@SUGGEST_VALUE"));
        set_cell(C_KG, r, fmt_int("%4d", kg[a]));
        set_cell(C_KV1, r, fmt_int("%3d", kv1[a]));
        set_cell(C_KA, r, fmt_int("%3d", ka[a]));
        set_cell(C_ACCEL, r, fmt("%5.3f", sa[a]));
        set_cell(C_RATE, r, fmt("%7.1f", fmax[a]));
    }
    gr_set_viewport(&work_rect);
    gr_clear_viewport();
    text_scheme_select(0);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    text_draw_centered(tmsg("@PID_CONFIG_TITLE"), 0);
    pid_grid_draw();
    gr_set_viewport(&work_rect);
    text_scheme_select(1);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    std::string line = found ? std::string(tmsg("@DATE_OF_LAST_TUNE")) + date : tmsg("@NO_AUTOTUNE_FILE");
    text_draw_centered(line.c_str(), 215);
    // The gaps serve this one drawing. They are cleared before pid_editor_run copies the record,
    // so that they do not come back with the copy.
    for (int r = PID_AXES; r < 10; ++r)
        grid_state.row_gap[r] = 0;
}

// The rule of one column. The lower bound is accepted, and so is the upper one unless hi_open is
// set; the format gives an accepted value its form in the cell.
struct pid_check {
    double lo, hi;
    bool hi_open;  // the upper bound itself refused
    bool integer;
    const char* format;
};

// The accepted values by column (Kp .. acceleration).
const pid_check& pid_check_of(int col)
{
    // One entry for each column from C_KP to C_ACCEL, in that order. Ki leaves out 1 itself
    // because 1 x 65536 does not fit the 16-bit word, while 255 x 256 = 65280 does.
    static const pid_check k[8] = {
        {0, 255, false, false, "%7.3f"},   {0, 1, true, false, "%7.5f"},    {0, 255, false, false, "%7.3f"},
        {0, 32767, false, true, "%5d"},    {-127, 127, false, true, "%4d"}, {0, 127, false, true, "%3d"},
        {0, 127, false, true, "%3d"},      {0.1, 1, false, false, "%5.3f"},
    };
    // The clamp keeps the index within the eight entries for any column: column 2 takes entry 0
    // and column 9 entry 7.
    return k[std::clamp(col, static_cast<int>(C_KP), static_cast<int>(C_ACCEL)) - C_KP];
}

// The edited text checked by its column: true and the cell stored when it
// is accepted.
bool pid_cell_accept(int col, int row, const char* text)
{
    if (col < C_KP || col > C_ACCEL || row < 1 || row > PID_AXES)
        return false;
    const pid_check& k = pid_check_of(col);
    if (k.integer) {
        long n = 0;
        if (!int_of(text, &n) || n < k.lo || n > k.hi)
            return false;
        // The number is written back in the column's own format instead of the text as typed, so
        // "007" becomes "  7" in a three-place column.
        set_cell(col, row, fmt_int(k.format, n));
        return true;
    }
    double v = 0;
    if (!real_of(text, &v) || v < k.lo || v > k.hi || (k.hi_open && v >= k.hi))
        return false;
    // The cell keeps the rounded form, and that is what is stored later: an acceleration typed as
    // 0.1234 becomes 0.123.
    set_cell(col, row, fmt(k.format, v));
    return true;
}

double cell_real(int col, int row)
{
    double v = 0;
    real_of(cell(col, row), &v);
    return v;
}

// Gives 0 for a cell that is no whole number, since int_of then leaves n alone.
long cell_int(int col, int row)
{
    long n = 0;
    int_of(cell(col, row), &n);
    return n;
}

// Stores the five rows into the records.
void pid_grid_store()
{
    // The narrowing casts rely on cells that pid_cell_accept has passed or pid_grid_fill has
    // written: the highest limit, 32767, just fits an int16_t.
    for (int a = 0; a < PID_AXES; ++a) {
        const int r = a + 1;
        int16_t* w = axis_pid_table[a].w;
        w[0] = gain_word(cell_real(C_KP, r), 256.0);
        w[3] = gain_word(cell_real(C_KI, r), 65536.0);
        w[5] = gain_word(cell_real(C_KD, r), 256.0);
        w[1] = static_cast<int16_t>(cell_int(C_LIMIT, r));
        w[2] = static_cast<int16_t>(cell_int(C_KG, r));
        w[4] = static_cast<int16_t>(cell_int(C_KV1, r));
        w[6] = static_cast<int16_t>(cell_int(C_KA, r));
        axis_table[a].accel_time_s = cell_real(C_ACCEL, r);
    }
}

// The grid's values applied: logged, stored, sent and saved when changed;
// then always the stop-and-wait and the PID packet.
void pid_apply(bool changed)
{
    if (changed) {
        // The log compares the cells with the records, so it must run before pid_grid_store makes
        // them equal.
        log_pid_changes();
        pid_grid_store();
        int st = 0;
        // A failed send is shown, but the values are stored by then and the file is still saved.
        if (send_machine_setup(&st) != 0)
            msg_box_timed(tmsg("@ERR_SEND_SETUP"), 3000);
        save_setup_file(home_dir);
    }
    // The operator can give up the wait with Esc, and then no PID packet goes out. The packet is
    // built after the store, from the records.
    if (card_stop_and_wait()) {
        setup_in in;
        setup_in_from_records(&in);
        if (send_pid_setup(in) != 0)
            msg_box_timed(tmsg("@ERR_SEND_PID"), 3000);
    }
}

void pid_editor_run()
{
    pid_grid_fill();
    // Draws ten rows, of which the lower five are display only; the editing below works on the
    // upper five.
    pid_suggestions_fill();
    *g_pid_copy = grid_state;
    idle_prompt_kind = 0;
    fkey_std_set(1);
    grid_state = *g_pid_copy;
    // The copy was taken with ten rows and ten columns. Cutting it to 5 and 9 keeps the cursor off
    // the suggestions and the rate column.
    grid_state.rows = PID_AXES;
    grid_state.columns = 9;

    char text[GRID_CELL_SIZE + GRID_MASK_SIZE] = {};
    int32_t row = 1, col = 1, ev = GRID_EV_SETUP;
    // This first call prepares the grid with the setup event; the editing itself starts with event
    // 9 in the loop.
    grid_menu_run(text, &row, &col, &ev);
    ev = 9;
    bool changed = false;
    // Event 9 after a pass applies the values and goes round again; GRID_EV_ACCEPT applies them
    // and ends, and Esc ends without applying.
    while (ev == 9) {
        changed = false;
        grid_menu_run(text, &row, &col, &ev);
        for (;;) {
            // Accepted text goes into its cell, then the event is turned into what should follow:
            // GRID_EV_EDIT_ACCEPT becomes GRID_EV_ACCEPT and 10 becomes 9. A plain change leaves
            // this loop and returns to the grid.
            while (ev == GRID_EV_CHANGED || ev == GRID_EV_EDIT_ACCEPT || ev == 10) {
                if (!pid_cell_accept(col, row, text)) {
                    msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 1000);
                    // Sends the grid back to the same edit, so a refused value cannot be applied
                    // or left behind in the cell.
                    ev = GRID_EV_EDIT_AGAIN;
                    break;
                }
                changed = true;
                if (ev == GRID_EV_EDIT_ACCEPT)
                    ev = GRID_EV_ACCEPT;
                else if (ev == 10)
                    ev = 9;
                else
                    break;
            }
            if (ev != GRID_EV_CHANGED && ev != GRID_EV_EDIT_AGAIN)
                break;
            grid_menu_run(text, &row, &col, &ev);
        }
        if (ev == GRID_EV_ACCEPT || ev == 9) {
            pid_apply(changed);
            changed = false;
            *g_pid_copy = grid_state;
            g_pid_copy->rows = PID_AXES;
        }
    }
    // Changes applied earlier are part of the copy by now, so Esc takes back just those made since
    // the last apply.
    if (ev == GRID_EV_ESC && changed) {
        grid_state = *g_pid_copy;
        grid_state.rows = PID_AXES;
        grid_state.columns = 9;
        int32_t redraw = GRID_EV_REDRAW;
        grid_menu_run(text, &row, &col, &redraw);
        msg_box_timed(tmsg("@MSG_CHANGES_LOST"), 750);
    }
    gr_set_viewport(&work_rect);
}

// ---- the program list ---------------------------------------------------------------------

void program_grid_fill()
{
    grid_state = grid_state_record{};
    grid_state.kind = GRID_KIND_PROGRAM;
    grid_state.rows = 5;
    grid_state.columns = 2;
    grid_state.column_width[0] = 6;
    grid_state.column_width[1] = 20;
    grid_state.column_kind[0] = GRID_SKIPPED;
    grid_state.column_kind[1] = GRID_EDITABLE;
    std::snprintf(grid_state.column_mask[1], GRID_MASK_SIZE, "%s", "!!!!!!!!!!!!!!!!!!!");
    for (int r = 1; r <= 5; ++r) {
        set_cell(1, r, fmt_int("%1d", r));
        char t[GRID_CELL_SIZE];
        // Padded with blanks to 19 characters; program_list_run strips them again before the names
        // are stored.
        std::snprintf(t, sizeof t, "%-19.19s", job_file.capture.moves[r - 1]);
        set_cell(2, r, t);
    }
    const char* heads[2] = {tmsg("@LINE_LABEL"), tmsg("@PID_PROGRAM_LABEL")};
    grid_menu_draw(nullptr, 0, heads, nullptr, nullptr);
}

void program_list_run()
{
    idle_prompt_kind = 0;
    fkey_std_set(1);
    // grid_state may hold another grid by now, so the list starts from the copy taken when it was
    // drawn.
    grid_state = *g_program_copy;
    char text[GRID_CELL_SIZE + GRID_MASK_SIZE] = {};
    int32_t row = 1, col = 2, ev = GRID_EV_SETUP;
    bool changed = false;
    grid_menu_run(text, &row, &col, &ev);
    while (ev == GRID_EV_CHANGED || ev == GRID_EV_EDIT_ACCEPT) {
        changed = true;
        char t[GRID_CELL_SIZE];
        std::snprintf(t, sizeof t, "%-19.19s", text);
        if (row >= 1 && row <= 5)
            set_cell(2, row, t);
        // Ends the loop with the edited text already in its cell, so that it is saved with the
        // rest.
        if (ev == GRID_EV_EDIT_ACCEPT) {
            ev = GRID_EV_ACCEPT;
            break;
        }
        grid_menu_run(text, &row, &col, &ev);
    }
    // Every ending but Esc writes the five names and the job file, whether or not anything was
    // changed.
    if (ev != GRID_EV_ESC) {
        for (int r = 1; r <= 5; ++r) {
            std::string t = cell(2, r);
            while (!t.empty() && t.back() == ' ')
                t.pop_back();
            // A name of blanks alone is empty after the loop above, and find_first_not_of then
            // returns npos; erasing size() characters covers that case. "  AB  " is stored as
            // "AB".
            t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' '));
            std::snprintf(job_file.capture.moves[r - 1], sizeof job_file.capture.moves[0], "%.19s", t.c_str());
        }
        *g_program_copy = grid_state;
        save_job_file(home_dir);
    } else if (changed) {
        grid_state = *g_program_copy;
        int32_t redraw = GRID_EV_REDRAW;
        grid_menu_run(text, &row, &col, &redraw);
        msg_box_timed(tmsg("@MSG_CHANGES_LOST"), 750);
    }
}

// ---- the live read-out ------------------------------------------------------------------

enum readout_col { R_AXIS = 1, R_ERROR, R_SUM, R_DELTA, R_PID_OUT, R_ABS };

std::string readout_axis_cell(int a)
{
    // Bit a of the byte belongs to axis a; a clear bit puts a star after the letter. The blank in
    // the other case keeps both forms two characters long.
    const bool ok = (dp_get_byte967() >> a) & 1;
    return fmt_int(ok ? "%c " : "%c*", axis_table[a].label);
}

int16_t drive_word(int a, int i) { return static_cast<int16_t>(dp_drive_byte(a, i) | (dp_drive_byte(a, i + 1) << 8)); }

// Four bytes with the lowest first, so the loop starts at the highest. The shifts are done
// unsigned and the sign appears in the final cast: four bytes of 0xFF give -1.
int32_t drive_long(int a, int i)
{
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | static_cast<uint32_t>(dp_drive_byte(a, i + k) & 0xFF);
    return static_cast<int32_t>(v);
}

// Widths are measured in the current font, so the caller must select its text scheme first. The
// result is at least as wide as the other text.
std::string padded_to(std::string t, const char* other)
{
    const int w = text_width(other);
    while (text_width(t.c_str()) < w)
        t += ' ';
    return t;
}

}  // namespace

void live_servo_cells(int a, std::string cells[6])
{
    const int b899 = dp_get_byte899();
    const char* off = tmsg("@CAPITAL_OFF_SYMBOL");
    // Needed before padded_to is used below, which measures in the selected font.
    text_scheme_select(1);
    cells[0] = readout_axis_cell(a);
    cells[1] = fmt_int("%6d", drive_word(a, 4));
    cells[2] = fmt_int("%6d", drive_word(a, 6));
    cells[3] = fmt_int("%4d", drive_word(a, 8));
    // The output is shown when bit 7 and the axis's own bit are both set: with 0x85, axes 0 and 2
    // show a number and the others the off text. The byte is offset by 128, so 128 reads 0 and 228
    // reads 100.
    if ((b899 & 0x80) && ((b899 >> a) & 1))
        cells[4] = padded_to(fmt_int("%4d", dp_drive_byte(a, 10) - 128), off);
    else
        cells[4] = padded_to(off, " 000");
    cells[5] = fmt_int("%9ld", static_cast<long>(drive_long(a, 0)));
}

namespace {

// Draws at the places kept in the read-out's own copy and restores the viewport and text scheme,
// because it can run while another grid is being edited.
void readout_refresh()
{
    if (!g_readout_copy)
        return;
    const grid_state_record& g = *g_readout_copy;
    view_rect saved;
    gr_get_viewport(&saved);
    const int scheme = text_scheme_current();
    gr_set_viewport(&g.rect);
    text_scheme_select(1);
    text_set_justify(-1, -1);
    const int h = text_height();
    for (int a = 0; a < PID_AXES; ++a) {
        std::string cells[6];
        live_servo_cells(a, cells);
        for (int c = 0; c < 6; ++c) {
            const int x = g.column_x[c], y = g.row_y[a];
            // Each cell is cleared up to the pixel before the next column, the last one to the
            // right edge, so that a shorter number leaves nothing of a longer one.
            const int x2 = c < 5 ? g.column_x[c + 1] - 1 : g.rect.x2 - g.rect.x1;
            hxl_set_bg_color(clr_screen_bg);
            hxl_fill_rect(x, y, x2, y + h - 1);
            text_set_colors(clr_text, clr_screen_bg);
            text_draw(cells[c].c_str(), x, y);
        }
    }
    text_scheme_select(scheme);
    gr_set_viewport(&saved);
}

// Draws the frame with zeros, which readout_refresh then overwrites. The copy is taken after
// grid_menu_draw because the refresh needs the rectangle, column and row places of the drawn grid.
void readout_build()
{
    grid_state = grid_state_record{};
    grid_state.kind = GRID_KIND_READOUT;
    grid_state.rows = PID_AXES;
    grid_state.columns = 6;
    const int widths[6] = {4, 7, 7, 6, 7, 14};
    for (int c = 0; c < 6; ++c) {
        grid_state.column_width[c] = widths[c];
        grid_state.column_kind[c] = GRID_SKIPPED;
    }
    for (int a = 0; a < PID_AXES; ++a) {
        const int r = a + 1;
        set_cell(R_AXIS, r, readout_axis_cell(a));
        set_cell(R_ERROR, r, fmt_int("%6d", 0));
        set_cell(R_SUM, r, fmt_int("%6d", 0));
        set_cell(R_DELTA, r, fmt_int("%4d", 0));
        set_cell(R_PID_OUT, r, fmt_int("%4d", 0));
        set_cell(R_ABS, r, fmt_int("%9d", 0));
    }
    const char* heads[6] = {tmsg("@AXIS_LABEL"),    tmsg("@ERROR_LABEL"),   tmsg("@SUM_LABEL"),
                            tmsg("@DELTA_LABEL"),   tmsg("@PID_OUT_LABEL"), tmsg("@ABS_POS_LABEL")};
    grid_menu_draw(nullptr, 0, heads, nullptr, nullptr);
    *g_readout_copy = grid_state;
}

// ---- the screen ----------------------------------------------------------------------------

const char* collection_label(int field)
{
    static const char* const keys[4] = {"@COLLECT_AXIS_LABEL", "@COLLECT_DENSITY_LABEL", "Type (0-4):",
                                        "@FILE_TEXT_MESSAGE"};
    return tmsg(keys[field]);
}

void collection_labels_draw()
{
    gr_set_viewport(&work_rect);
    text_scheme_select(0);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    // collection_value_x holds the same places plus 5 (15, 215, 335, 475); a label moved here must
    // be moved there too.
    const int label_x[4] = {10, 210, 330, 470};
    for (int i = 0; i < 4; ++i)
        text_draw(collection_label(i), label_x[i], COLLECT_Y + 1);
}

void softkeys_draw()
{
    fkey_esc_exit();
    const char* labels[FKEY_COUNT] = {};
    const char* names[FKEY_COUNT] = {};
    int n = 0;
    // Fills the arrays without gaps, although the key numbers have some: F5 follows F3 directly.
    // The name is taken by key number, counted from 0.
    auto put = [&](int key, const char* label) {
        labels[n] = tmsg(label);
        names[n] = softkey_names[key - 1];
        ++n;
    };
    put(1, "@PID_BUTTON");
    put(2, "@PROGRAM_BUTTON");
    put(3, "@COLLECT_BUTTON");
    put(5, "@AUTOTUNE_BUTTON");
    put(6, "@DRAG_BUTTON");
    if (config_unlocked) {
        put(7, "@LASER_BUTTON");
        // The same condition under which pid_config accepts F8.
        if (firmware_kind == 2)
            put(8, "@MOTOR_DRIVE_LABEL");
    }
    put(9, "Plot");
    fkey_set_labels(labels, names, n);
}

void full_draw()
{
    // The read-out goes off first because turning it on does nothing while its copy exists; the
    // call near the end then builds it afresh on the cleared page.
    live_servo_display(0);
    gr_set_viewport(&work_rect);
    gr_clear_viewport();
    text_scheme_select(0);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    text_draw_centered(tmsg("@PID_CONFIG_TITLE"), 0);
    collection_labels_draw();
    collection_values_draw(-1);
    // Mode 4 draws the grid from the stored records and renews the copy its editor starts from.
    pid_editor(4);
    pid_program_list(4);
    live_servo_display(1);
    softkeys_draw();
}

void data_plot_open()
{
    live_servo_display(0);
    data_plot();
    // The plotter's close brings the read-outs and the status window back;
    // the page covers the work area again.
    dro_update(0);
    status_window_draw(0);
    op_message(0, "");
}

// F3: the collection; after one that ran, its file, the capture freed and the plot.
void collection_run(int32_t* redraw, bool* keys_only)
{
    if (data_collection_run() == 1) {
        // The file is written before the capture buffer is freed, and the plot opens after both.
        data_collection_write(collection_file_name);
        capture_buffer_free();
        data_plot_open();
        *redraw = 1;
    } else {
        *keys_only = true;
    }
}

// The capture's redraw of the collection values while it receives.
void collection_settings_shown(char, int, int)
{
    collection_values_draw(-1);
}

void autotune_start()
{
    if (firmware_kind == 2)
        autotune_run_drive(home_dir);
    else
        autotune_run(home_dir);
    // Written after the tune returns, whatever its outcome.
    log_message(tmsg("222 Autotune run"), 1, home_dir);
    if (capture_buffer)
        capture_buffer_free();
}

}  // namespace

// ---- the entries ----------------------------------------------------------------------------

int collection_value_x(int field)
{
    // The values' places: each label's width plus 15, 215, 335 and 475.
    static const int value_dx[4] = {15, 215, 335, 475};
    field = std::clamp(field, 0, 3);
    // The labels are drawn in scheme 0, so their widths must be measured in it. A first label 60
    // pixels wide puts its value at x 75.
    text_scheme_select(0);
    return text_width(collection_label(field)) + value_dx[field];
}

std::string collection_value_text(int field)
{
    const capture_info& c = job_file.capture;
    switch (field) {
    // The stored axis counts from 1. The clamp keeps a number outside 1 to 5 within the table: 0
    // shows the first axis and 9 the last.
    case 0: return fmt_int("%c", axis_table[std::clamp<int>(c.axis - 1, 0, PID_AXES - 1)].label);
    case 1: return fmt_int("%3d", c.density);
    case 2: return fmt_int("%d", c.type);
    default: return collection_file_name;
    }
}

void collection_values_draw(int highlighted)
{
    const gr_drawing_state saved = gr_drawing_save();
    // The background colour of the hxl layer is saved and put back separately from the drawing
    // state.
    const int32_t saved_bg = hxl_get_bg_color();
    int x[4];
    // All places are found before scheme 1 is selected, because collection_value_x switches to
    // scheme 0 on each call.
    for (int i = 0; i < 4; ++i)
        x[i] = collection_value_x(i);
    gr_set_viewport(&work_rect);
    text_scheme_select(1);
    text_set_justify(-1, -1);
    for (int i = 0; i < 4; ++i) {
        const std::string t = collection_value_text(i);
        // The field's place cleared to the next label (the file name to the edge).
        const int right = i < 3 ? x[i] + text_width("MMMMMM") : work_rect.x2 - work_rect.x1;
        hxl_set_bg_color(clr_screen_bg);
        gr_fill_rect(x[i], COLLECT_Y, right, COLLECT_Y + text_height() - 1);
        if (i == highlighted)
            text_set_colors(clr_screen_bg, clr_text);
        else
            text_set_colors(clr_text, clr_screen_bg);
        text_draw(t.c_str(), x[i], COLLECT_Y);
    }
    hxl_set_bg_color(saved_bg);
    gr_drawing_restore(saved);
}


int live_servo_on() { return g_readout_copy ? 1 : 0; }

// Mode 4 builds the grid; any other mode refreshes the values, and does nothing while the read-out
// is off.
void live_servo_draw(int mode)
{
    if (mode == 4)
        readout_build();
    else
        readout_refresh();
}

// Mode 1 turns the read-out on, 0 turns it off and 4 refreshes it, or the drive screen's values
// when the read-out is off and that screen is open. Turning it on twice has no effect.
void live_servo_display(int mode)
{
    if (mode == 1) {
        if (g_readout_copy)
            return;
        g_readout_copy = grid_copy_alloc();
        if (!g_readout_copy) {
            msg_box_timed(tmsg("@OUT_OF_MEMORY"), 3000);
            return;
        }
        // Building goes through the shared grid_state, so the grid that was in it is kept and put
        // back.
        const grid_state_record keep = grid_state;
        live_servo_draw(4);
        grid_state = keep;
    } else if (mode == 0) {
        g_readout_copy.reset();
    } else if (mode == 4 && g_readout_copy) {
        live_servo_draw(9);
    } else if (mode == 4 && drive_config_open()) {
        drive_live_refresh();
    }
}

// Mode 4 draws and mode 9 edits. Without the copy that pid_config allocates both do nothing, so
// the call is harmless when the screen is closed.
void pid_editor(int mode)
{
    if (!g_pid_copy)
        return;
    if (mode == 4) {
        pid_grid_fill();
        pid_grid_draw();
        *g_pid_copy = grid_state;
    } else if (mode == 9) {
        pid_editor_run();
    }
}

void pid_program_list(int mode)
{
    if (!g_program_copy)
        return;
    if (mode == 4) {
        program_grid_fill();
        *g_program_copy = grid_state;
    } else {
        // Any mode but 4 edits the list, unlike pid_editor, which needs a 9.
        program_list_run();
    }
}

// grid_state must hold the PID grid and the records their old values, so this belongs before
// pid_grid_store.
void log_pid_changes()
{
    for (int a = 0; a < PID_AXES; ++a) {
        const int r = a + 1;
        const char l = axis_table[a].label;
        const axis_pid_info& p = axis_pid_table[a];
        struct gain {
            const char* name;
            const char* format;
            int word;
            double scale;
            int col;
        };
        const gain gains[3] = {{"Kp.", "%.4f", 0, 256.0, C_KP}, {"Ki", "%.5f", 3, 65536.0, C_KI},
                               {"Kd", "%.4f", 5, 256.0, C_KD}};
        for (const gain& g : gains) {
            const double typed = cell_real(g.col, r);
            const double stored = pid_gain_word(p, g.word);
            // Gains are compared as words, so the rounding of the display is not taken for a
            // change: word 385 is shown as 1.504, and 1.504 x 256 = 385.02 gives 385 again.
            if (geo_ne(stored, static_cast<uint16_t>(gain_word(typed, g.scale))))
                change_log(CHANGE_PID, l, g.name, g.format, stored / g.scale, typed);
        }
        struct word {
            const char* name;
            int w;
            int col;
        };
        const word words[4] = {{"Limit", 1, C_LIMIT}, {"Kg", 2, C_KG}, {"Kv1", 4, C_KV1}, {"Ka", 6, C_KA}};
        for (const word& w : words) {
            const long typed = cell_int(w.col, r);
            if (geo_ne(p.w[w.w], static_cast<double>(typed)))
                change_log(CHANGE_PID, l, w.name, "%d", p.w[w.w], static_cast<double>(typed));
        }
        const double accel = cell_real(C_ACCEL, r);
        if (geo_ne(axis_table[a].accel_time_s, accel))
            change_log(CHANGE_PID, l, "Accel", "%.4f", axis_table[a].accel_time_s, accel);
    }
}

// Returns 1 when the file was read to its end and 0 when it is absent or an axis line is
// malformed; after a 0 all results are zero. Every pointer may be null except accel_for_rate.
int autotune_read_results(double* sa, double* fmax, int* ka, int* kv1, int* kg, double* accel_for_rate,
                          char* date_text)
{
    // Used at the start, so that axes without a line read 0, and again on a bad line, so that no
    // half-read results remain.
    auto zero = [&] {
        for (int a = 0; a < PID_AXES; ++a) {
            if (sa) sa[a] = 0;
            if (fmax) fmax[a] = 0;
            if (ka) ka[a] = 0;
            if (kv1) kv1[a] = 0;
            if (kg) kg[a] = 0;
            accel_for_rate[a] = 0;
        }
        if (date_text)
            date_text[0] = '\0';
    };
    zero();
    std::FILE* f = std::fopen("autotune.out", "r");
    // The second spelling matters where file names distinguish upper and lower case.
    if (!f)
        f = std::fopen("AUTOTUNE.OUT", "r");
    if (!f)
        return 0;
    char line[101];  // at most 100 characters a line
    while (std::fgets(line, sizeof line, f)) {
        if (line[0] == ';') {
            if (date_text) {
                const size_t n = strnlen(line, 100);
                std::memcpy(date_text, line, n);
                date_text[n] = '\0';
                // The semicolon becomes a blank, which separates the date from the text put before
                // it. With several such lines the last one stays.
                date_text[0] = ' ';
                date_text[std::strcspn(date_text, "\r\n")] = '\0';
            }
            continue;
        }
        // An axis line is the axis letter and a blank, as the autotune
        // writes it: a header line that begins with an axis's letter is not.
        int axis = -1;
        for (int a = 0; a < PID_AXES && axis < 0; ++a)
            if (line[0] != '\0' && line[0] == axis_table[a].label && line[1] == ' ')
                axis = a;
        if (axis < 0)
            continue;
        char letter = 0;
        int g = 0, v = 0, k = 0, units = 0;
        double rate = 0, dead = 0, s = 0;
        // All eight fields must be read. One short axis line throws away the results of the others
        // too.
        if (std::sscanf(line, "%c %d %d %d %lf %lf %lf %d", &letter, &g, &v, &k, &rate, &dead, &s, &units) != 8) {
            zero();
            std::fclose(f);
            return 0;
        }
        // The rate is converted from the units noted in the file to those now in use before
        // anything is worked out from it.
        const double r = rate * unit_factor(20 + units, 20 + units_index());
        // The acceleration time is scaled by the rate in use: 0.5 s at a tuned rate of 200 gives
        // 0.25 s for a maximum of 100. A rate of 0 gives 0 instead of a division by zero.
        accel_for_rate[axis] = r != 0 ? s * axis_table[axis].max_rate / r : 0;
        if (kg) kg[axis] = g;
        if (kv1) kv1[axis] = v;
        if (ka) ka[axis] = k;
        if (sa) sa[axis] = s;
        if (fmax) fmax[axis] = r;
    }
    std::fclose(f);
    return 1;
}

// Returns 1 once the motion status is no longer 0, or 0 when Esc is pressed. There is no time
// limit, so Esc is the other way out.
int card_stop_and_wait()
{
    dp_send_command(2);
    msg_box_timed(tmsg("@MSG_WAITING_FOR_STOP"), 0);
    for (;;) {
        // Repeated on every pass, so that commands queued during the wait are dropped as well.
        cmdq_discard();
        if (dp_motion_status() != 0)
            break;
        key_code key = 0;
        key_poll_panel(&key);
        if (key == KEY_ESC) {
            msg_box_timed("", -1);
            return 0;
        }
    }
    msg_box_timed("", -1);
    return 1;
}

void pid_config()
{
    g_pid_copy = grid_copy_alloc();
    if (g_pid_copy)
        g_program_copy = grid_copy_alloc();
    // Either copy may be the one that failed; resetting both frees the one that was obtained.
    if (!g_pid_copy || !g_program_copy) {
        msg_box_timed(tmsg("@OUT_OF_MEMORY"), 3000);
        g_pid_copy.reset();
        g_program_copy.reset();
        return;
    }
    handwheels_stop();
    // The hooks belong to the whole program, so the old set is kept and put back when the screen
    // closes.
    const capture_hooks_rec saved_capture_hooks = capture_hooks;
    capture_hooks.show_settings = collection_settings_shown;
    // The page covers the whole work area: the read-outs and the status
    // window stay quiet until it closes.
    dro_update(0);
    status_window_draw(0);
    op_message(0, "");
    int32_t redraw = 1;
    bool keys_only = false;
    while (!cycle_start_flags[0]) {
        // A full redraw includes the soft keys, so it cancels a pending redraw of the keys alone.
        if (redraw) {
            full_draw();
            redraw = 0;
            keys_only = false;
        } else if (keys_only) {
            softkeys_draw();
            keys_only = false;
        }
        idle_prompt_kind = 1;
        int32_t key = get_key();
        // May use up the key, leaving 0, and can ask for a redraw of the page.
        hot_key(&key, HOT_KEY_PID_SCREEN, &redraw);
        const bool full = config_unlocked != 0;
        bool leave = false;
        switch (key) {
        case 0: break;
        case KEY_ESC: leave = true; break;
        case KEY_F1:
            if (!full) { invalid_key(); break; }
            // The editor covers the page with its suggestions, so the read-out must be off;
            // full_draw turns it on again.
            live_servo_display(0);
            pid_editor(9);
            redraw = 1;
            break;
        case KEY_F2:
            if (!full) { invalid_key(); break; }
            pid_program_list(9);
            // program_list_run replaced the soft keys but left the rest of the page, so the keys
            // alone are drawn again and the read-out runs on.
            keys_only = true;
            break;
        case KEY_F3:
            if (!full) { invalid_key(); break; }
            collection_run(&redraw, &keys_only);
            break;
        case KEY_F5:
            if (!full) { invalid_key(); break; }
            autotune_start();
            redraw = 1;
            break;
        case KEY_F6:
            if (!full) { invalid_key(); break; }
            live_servo_display(0);
            drag_factor_menu();
            redraw = 1;
            break;
        case KEY_F7:
            if (!full) { invalid_key(); break; }
            live_servo_display(0);
            laser_menu();
            redraw = 1;
            break;
        case KEY_F8:
            if (!full || firmware_kind != 2) { invalid_key(); break; }
            live_servo_display(0);
            drive_config();
            redraw = 1;
            break;
        case KEY_F9:
            data_plot_open();
            redraw = 1;
            break;
        case KEY_ALT_F7:
        case KEY_ALT_F8:
            if (!full) { invalid_key(); break; }
            msg_box_timed(tmsg(key == KEY_ALT_F7 ? "@MSG_DIS_STALL_DET" : "@MSG_ENB_STALL_DET"), 2000);
            // The command and the flag must change together: Alt-F7 sends 21 and clears the flag,
            // Alt-F8 sends 20 and sets it.
            dp_send_command(key == KEY_ALT_F7 ? 21 : 20);
            stall_detection_on = key == KEY_ALT_F7 ? 0 : 1;
            break;
        case KEY_REDRAW: redraw = 1; break;
        case KEY_F4: invalid_key(); break;
        default:
            if (!char_key(key, &redraw))
                invalid_key();
            break;
        }
        // A break within the switch leaves the switch alone, which is why Esc sets a flag that is
        // tested here.
        if (leave)
            break;
    }
    // Turned off before the work area is cleared, so that no later refresh draws over what
    // follows.
    live_servo_display(0);
    capture_hooks = saved_capture_hooks;
    if (capture_buffer)
        capture_buffer_free();
    g_pid_copy.reset();
    g_program_copy.reset();
    gr_set_viewport(&work_rect);
    text_scheme_select(0);
    gr_clear_viewport();
    dro_update(33);
    status_window_draw(2);
    op_message(2, "");
    handwheel_switch_read();
}

// Negative numbers count as 0, which turns the simulated failure off.
void pid_config_fail_alloc_at(int n) { g_fail_at = n > 0 ? n : 0; }

void varnpcfg_reset()
{
    g_pid_copy.reset();
    g_program_copy.reset();
    g_readout_copy.reset();
    g_fail_at = 0;
}
