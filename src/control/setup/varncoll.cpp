// varncoll.cpp - the axis data collection: the settings' editors, the run
// of the five move lines under the card's capture, the servo data file.
#include "control/setup/varncoll.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/interp/varnctx.h"
#include "control/interp/varnvars.h"
#include "control/link/bgserv.h"
#include "control/link/cardcmd.h"
#include "control/motion/varnlook.h"
#include "control/run/runframe.h"
#include "control/run/varnlbuf.h"
#include "control/run/varnproc.h"
#include "control/setup/varnpcfg.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varn.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/str_util.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/editor/editfld.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/text/text.h"

// Captures the motion of one axis and writes it out as a text file. data_collection_run edits the
// settings in job_file.capture and collection_file_name, and on cycle start has collection_moves
// run five stored lines while the card records. It returns 1 only when a full capture is in
// capture_buffer, and data_collection_write is a separate call meant to follow that. The write
// turns the buffer and the axis set-up into text with collection_file_text, then sets the flag
// below once the file is complete.
int32_t collection_file_written = 0;

namespace {

// The fields run from left to right in this order; the arrow keys in data_collection_run count
// through 0 to 3 and wrap.
constexpr int FIELD_AXIS = 0, FIELD_DENSITY = 1, FIELD_TYPE = 2, FIELD_FILE = 3;
constexpr int DENSITY_MAX = 32;  // the PID packet carries density - 1 in five bits
constexpr int COLLECT_MOVES = 5;
constexpr int32_t STATUS_RING_FULL = 302;

bool is_letter_key(int32_t k) { return k >= 65 && k <= 122; }
bool is_digit_key(int32_t k) { return k >= '0' && k <= '9'; }

// ---- the settings --------------------------------------------------------------------

void prompt_draw()
{
    // Cleared before the name is tested, so without a file name no start prompt is left, in step
    // with the run, which refuses to start then.
    fkey_clear();
    if (collection_file_name[0] == 0)
        return;
    // The prompt is drawn in another viewport and font, so the caller's drawing state is kept and
    // put back.
    const gr_drawing_state saved = gr_drawing_save();
    gr_set_viewport(&softkey_rect);
    text_scheme_select(1);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    text_draw(tmsg("Press CYCLE START to collect and save data."), 100, 10);
    gr_drawing_restore(saved);
}

// Puts the key that ended an edit back: Right after Enter or F10, an arrow as it is.
void after_edit(int32_t key)
{
    // The key is read by the loop in data_collection_run, so Enter on the axis field moves on to
    // the density.
    if (key == KEY_ENTER || key == KEY_F10)
        key_push(KEY_RIGHT);
    else if (key == KEY_UP || key == KEY_DOWN || key == KEY_LEFT || key == KEY_RIGHT)
        key_push(key);
}

void edit_axis(int32_t first)
{
    capture_info& c = job_file.capture;
    // Letters change the axis at once, so the old one is held for Esc to put back.
    const int16_t old = c.axis;
    // The letter that opened the field is queued again and so counts as the first choice in the
    // loop.
    if (is_letter_key(first))
        key_push(first);
    for (;;) {
        collection_values_draw(FIELD_AXIS);
        const int32_t k = get_key();
        if (k == KEY_ESC) {
            c.axis = old;
            return;
        }
        if (k == KEY_ENTER || k == KEY_F10) {
            after_edit(k);
            return;
        }
        // std::toupper is defined only for character codes, so codes from 256 up are replaced by
        // -1.
        const int letter = k < 256 ? std::toupper(k) : -1;
        bool found = false;
        for (int a = 0; a < SETUP_AXES && !found; ++a)
            if (axis_table[a].label == letter) {
                // Stored counting from 1, while axis_table counts from 0; data_collection_write
                // takes the 1 off again. The loop goes on after a match, so more letters may
                // follow until Enter, F10 or Esc.
                c.axis = static_cast<int16_t>(a + 1);
                found = true;
            }
        if (!found)
            msg_box_timed(tmsg("@ERR_INVALID_AXIS_LABEL"), 2000);
    }
}

// Density and type: a whole number from lo to hi under the mask.
void edit_number(int field, int32_t first, const char* mask, int lo, int hi, const char* refused)
{
    capture_info& c = job_file.capture;
    // Refers straight into the job data, so the assignment at the end of the loop is the store.
    uint8_t& value = field == FIELD_DENSITY ? c.density : c.type;
    const char* fmt = field == FIELD_DENSITY ? "%3d" : "%d";
    // A digit starts a new number on an empty field; any other key opens the field with the
    // present value.
    bool empty = is_digit_key(first);
    if (empty)
        key_push(first);
    for (;;) {
        char text[8] = "";
        if (!empty)
            std::snprintf(text, sizeof text, fmt, value);
        // Only the first pass may start empty. After a refused entry the field shows the stored
        // value again.
        empty = false;
        gr_set_viewport(&work_rect);
        text_scheme_select(1);
        text_set_justify(-1, -1);
        text_set_colors(clr_screen_bg, clr_text);
        const int32_t k = edit_field(text, mask, collection_value_x(field), COLLECT_Y);
        if (k == KEY_ESC)
            return;
        double v = 0;
        // Tested as a double before it is narrowed to eight bits, so 2.5 or 300 is refused and not
        // cut to something that seems to fit.
        if (!str_to_number(text, &v) || v != std::floor(v) || v < lo || v > hi) {
            msg_box_timed(tmsg(refused), 2000);
            continue;
        }
        value = static_cast<uint8_t>(v);
        after_edit(k);
        return;
    }
}

void edit_file(int32_t first)
{
    char text[16] = "";
    if (is_letter_key(first)) {
        key_push(first);
    } else {
        // The field holds the name without its extension: "AXIS1.PID" is first cut to "AXIS1.PI"
        // and then, at the dot, to "AXIS1".
        std::snprintf(text, sizeof text, "%.8s", collection_file_name);
        if (char* dot = std::strchr(text, '.'))
            *dot = 0;
    }
    gr_set_viewport(&work_rect);
    text_scheme_select(1);
    text_set_justify(-1, -1);
    text_set_colors(clr_screen_bg, clr_text);
    const int32_t k = edit_field(text, "!!!!!!!!", collection_value_x(FIELD_FILE), COLLECT_Y);
    if (k == KEY_ESC)
        return;
    // An entry of blanks gives the old name back, so the field cannot be used to clear the name.
    const std::string name = collection_name_from(text, collection_file_name);
    std::snprintf(collection_file_name, COLLECTION_FILE_NAME_SIZE, "%s", name.c_str());
    after_edit(k);
}

void edit(int field, int32_t key)
{
    switch (field) {
    case FIELD_AXIS: edit_axis(key); break;
    // The type's upper limit of 4 matches the five column headings in collection_file_text; a new
    // type needs a heading there too.
    case FIELD_DENSITY: edit_number(field, key, "###", 1, DENSITY_MAX, "@ERR_INVALID_COL_DENS"); break;
    case FIELD_TYPE: edit_number(field, key, "#", 0, 4, "Invalid collection type"); break;
    default: edit_file(key); break;
    }
}

// ---- the run -------------------------------------------------------------------------

// Steps 1 to 6 of the run: 1 when a capture is held.
int collection_moves()
{
    capture_info& c = job_file.capture;
    std::memcpy(c.extension, "PID", 3);
    c.extension[3] = 0;
    // Saved before anything moves, so the settings are kept even if the run is stopped or fails.
    save_job_file(home_dir);
    prog_registry_clear();
    const int32_t program = prog_number_of_file(nullptr);
    int st = 0;
    // From here on any nonzero status gives up with 0, which tells the caller that there is
    // nothing to write.
    card_stop_and_send(0, &st);
    if (st != 0)
        return 0;
    parse_vars_init(&st);
    if (st != 0)
        return 0;
    // The interpreter starts from the position held in motion_state, so that the first move line
    // is worked out from there and not from an older program's end.
    for (int a = 0; a < 5; ++a)
        cur.modal->position[a] = motion_state.position[a];
    // The box stays up while the lines are processed, so every way out from here has to close it
    // with the null call.
    const char* box = tmsg("@MSG_INS_MOVE_COMMANDS");
    msg_box_lines(&box, 1, 1);
    line_buffer_open(cur.parse->lines, program, &st);
    if (st != 0) {
        msg_box_lines(nullptr, 0, 0);
        return 0;
    }
    for (int n = 1; n <= COLLECT_MOVES; ++n) {
        modal_state& m = *cur.modal;
        m.line[m.depth] = n;
        cur.parse->line_text = c.moves[n - 1];
        // Each line must be read from its first character, not from where the previous one ended.
        cur.parse->parse_column = 0;
        process_block(&st);
        // Checked after every line, so a stop request keeps the remaining moves from being
        // processed.
        if (st != 0 || stop_requested()) {
            msg_box_lines(nullptr, 0, 0);
            return 0;
        }
    }
    msg_box_lines(nullptr, 0, 0);
    send_card_cmd_7_9(&st);
    // Repeats only while the flush reports the full ring. Background service runs between tries,
    // and a stop request ends the wait; any other status leaves the loop.
    for (;;) {
        int ls = 0;
        lookahead_flush_marked(&ls);
        if (ls != STATUS_RING_FULL)
            break;
        background_service(0);
        if (stop_requested())
            return 0;
    }
    int got = 0;
    card_data_receive(0, &got);
    // A short capture counts as none, because the file text later reads all CAPTURE_RECORDS
    // records without a count.
    if (capture_fault || got < CAPTURE_RECORDS)
        return 0;
    return capture_buffer ? 1 : 0;
}

// ---- the file ------------------------------------------------------------------------

int16_t word_of(const uint8_t* r, int i) { return static_cast<int16_t>(r[2 * i] | (r[2 * i + 1] << 8)); }
uint16_t clock_of(const uint8_t* r) { return static_cast<uint16_t>(r[10] | (r[11] << 8)); }
int32_t position_of(const uint8_t* r)
{
    return static_cast<int32_t>(static_cast<uint32_t>(r[12]) | static_cast<uint32_t>(r[13]) << 8 |
                                static_cast<uint32_t>(r[14]) << 16 | static_cast<uint32_t>(r[15]) << 24);
}

void add(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void add(std::string& out, const char* fmt, ...)
{
    // One call adds at most 255 characters; longer output is cut.
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    out += line;
}

// A velocity of the window s-4 .. s+3, truncated toward zero; 0 outside the
// range the window fits in.
long velocity(const std::vector<int64_t>& v, const std::vector<int64_t>& t, int s, float k)
{
    // The window needs four records before s and three after. The first four and the last four
    // records therefore get 0.
    if (s <= 3 || s >= CAPTURE_RECORDS - 4)
        return 0;
    const int64_t dt = t[s + 3] - t[s - 4];
    // Equal times would divide by zero.
    if (dt == 0)
        return 0;
    // A change of 700 counts over 70 clock units with a factor of 2 gives 20.
    const double q = static_cast<double>(v[s + 3] - v[s - 4]) * k / static_cast<double>(dt);
    // Limited before the cast, because converting a double that does not fit the integer type is
    // undefined.
    return static_cast<long>(std::clamp(std::trunc(q), -2147483648.0, 2147483647.0));
}

}  // namespace

// ---- the entries ---------------------------------------------------------------------------

std::string collection_name_from(const char* typed, const char* old_name)
{
    // A null entry counts as empty and so leads to the old name.
    std::string t = typed ? typed : "";
    const size_t dot = t.find('.');
    // The extension goes first, then leading blanks, then everything from the next blank on: "
    // TEST RUN.TXT" ends as "TEST.PID".
    if (dot != std::string::npos)
        t.erase(dot);
    const size_t b = t.find_first_not_of(' ');
    if (b == std::string::npos)
        return old_name;
    const size_t e = t.find(' ', b);
    // At most eight characters are kept, so "LONGNAME12" gives "LONGNAME.PID".
    return t.substr(b, std::min<size_t>(e == std::string::npos ? t.size() - b : e - b, 8)) + ".PID";
}

float collection_velocity_factor(int axis)
{
    const axis_info& ax = axis_table[std::clamp(axis, 0, SETUP_AXES - 1)];
    // Encoder counts for one unit of travel: 2000 counts per turn and 5 turns per unit make 10000,
    // and the factor is then 24. An axis with either value at 0 gets the factor 0, so its
    // velocities print as 0 and nothing is divided by zero.
    const double d = static_cast<double>(ax.encoder_counts) * ax.motor_revs_per_unit;
    return d == 0 ? 0.0f : static_cast<float>(240000.0 / d);
}

std::string collection_file_text(int axis)
{
    std::string out;
    if (!capture_buffer)
        return out;
    // The tables below are indexed with this, so an axis number out of range falls back to the
    // nearest valid one.
    const int a = std::clamp(axis, 0, SETUP_AXES - 1);
    const capture_info& c = job_file.capture;
    const axis_info& ax = axis_table[a];
    const axis_pid_info& pid = axis_pid_table[a];
    const axis_drive_info& drv = axis_drive_table[a];
    // 1. to 6.
    for (int n = 0; n < COLLECT_MOVES; ++n)
        add(out, " %4d %s\n", n + 1, c.moves[n]);
    add(out, "%c axis data collection, density, type = %3d, %d\n", ax.label, c.density, c.type);
    add(out, " Max. rate = %10.4f  Accel. time = %6.4f\n", ax.max_rate, setup_accel_time);
    // Turns per millimetre are the smaller figures, so they get one more decimal.
    if (units_index() == 0)
        add(out, " Screw pitch (%s) = %9.5f", "revs/in", ax.motor_revs_per_unit);
    else
        add(out, " Screw pitch (%s) = %9.6f", "revs/mm", ax.motor_revs_per_unit);
    add(out, "\n Encoder counts/rev = %5hu\n", ax.encoder_counts);
    add(out, " \"Kg = %6d Kv1 = %6d Ka = %6d\"\n", pid.w[2], pid.w[4], pid.w[6]);
    // The gains are whole numbers with a fixed fraction: a proportional word of 384 prints as
    // 1.500, and an integral word of 32768, divided by 65536, as 0.50000.
    add(out, " \"Kp = %7.3f\"\n", pid_gain_word(pid, 0) / 256.0);
    add(out, " \"Ki = %7.5f\"\n", pid_gain_word(pid, 3) / 65536.0);
    add(out, " \"Kd = %7.3f\"\n", pid_gain_word(pid, 5) / 256.0);
    add(out, " \"Il = %10d\"\n", pid.w[1]);
    add(out, " \"Motor Poles = %d\"\n", drv.motor_poles);
    add(out, " \"Drive Current = %d\"\n", drv.drive_current);
    add(out, " \"Drive Offset Angle = %d\"\n", drv.drive_angle);
    add(out, " \"Current Feedback Kp = %6.3f\"\n", drv.kp);
    add(out, " \"Current Feedback Ki = %7.5f\"\n", drv.ki);
    add(out, " \"Current Feedback Kd = %6.3f\"\n", drv.kd);
    add(out, " \"Feed Forward %%Fixed = %7.5f\"\n", drv.ff_fixed);
    add(out, " \"Feed Forward %%RPM = %7.5f\"\n", drv.ff_per_rpm);
    out += "\n";
    // 7.
    static const char* const heads[5] = {
        "Count  Time  Abs_E(n)  Exp_E(n)  Sum_Abs_E(n)  Delta  PID    Abs_Pos   Exp_Pos    Abs_Vel    Exp_Vel\n",
        "Count  Time    Steps  ADCinp_A  ADCinp_B  ADCinp_C   PID    Abs_Pos   Abs_Vel\n",
        "Count  Time    Steps  PIDreq_A  ADCinp_A  PIDadj_A   PID    Abs_Pos   Abs_Vel\n",
        "Count  Time    Steps  PIDreq_B  ADCinp_B  PIDadj_B   PID    Abs_Pos   Abs_Vel\n",
        "Count  Time    Steps  PIDreq_C  ADCinp_C  PIDadj_C   PID    Abs_Pos   Abs_Vel\n"};
    // Keeps the index inside the five headings when the stored type is larger.
    const int type = std::min<int>(c.type, 4);
    out += heads[type];
    // 8. The velocities over the unwrapped clock.
    std::vector<int64_t> t(CAPTURE_RECORDS), actual(CAPTURE_RECORDS), commanded(CAPTURE_RECORDS);
    // The velocity looks at records on both sides of its own, so times and positions are gathered
    // in a first pass before any line is written.
    for (int s = 0; s < CAPTURE_RECORDS; ++s) {
        const uint8_t* r = capture_buffer + s * CAPTURE_RECORD_SIZE;
        t[s] = clock_of(r);
        commanded[s] = position_of(r);
        // The record holds one position; its first word is taken off to get the actual one, so
        // 10000 with a word of 25 gives 9975.
        actual[s] = commanded[s] - word_of(r, 0);
    }
    // The raw clock has 16 bits and starts again after 65535, which would make some time
    // differences negative. Only t is changed; the Time column prints the raw clock.
    rise_when_not_rising(t.data(), CAPTURE_RECORDS);
    const float k = collection_velocity_factor(a);
    for (int s = 0; s < CAPTURE_RECORDS; ++s) {
        const uint8_t* r = capture_buffer + s * CAPTURE_RECORD_SIZE;
        const int w0 = word_of(r, 0), w1 = word_of(r, 1), w2 = word_of(r, 2), w3 = word_of(r, 3), w4 = word_of(r, 4);
        const long av = velocity(actual, t, s, k);
        // Type 0 has eleven columns and the other types nine, so the format must be kept in step
        // with its heading. The last word is printed less 128, so 128 shows as 0.
        if (type == 0)
            add(out, "%4d %6u %8d %9d %10d %9d %5d %10ld %10ld %10ld %10ld\n", s + 1, clock_of(r), w2, w0, w1, w3,
                w4 - 128, static_cast<long>(actual[s]), static_cast<long>(commanded[s]), av,
                velocity(commanded, t, s, k));
        else
            add(out, "%4d %6u %8d %9d %9d %9d %5d %10ld %10ld\n", s + 1, clock_of(r), w2 - w0, w0, w1, w3, w4 - 128,
                static_cast<long>(actual[s]), av);
    }
    return out;
}

void data_collection_write(const char* file_name)
{
    // Leaves before the file is opened, so a missing capture does not touch an existing file.
    if (!capture_buffer)
        return;
    idle_prompt_kind = 0;
    dos_save save;
    FILE* f = dos_save_open(&save, file_name, true);
    if (!f) {
        msg_box_timed(tmsg("@ERR_OPEN_FILE"), 3000);
        return;
    }
    const char* box = tmsg("@MSG_SAVING_DATA");
    msg_box_lines(&box, 1, 1);
    // Takes off the 1 that edit_axis added; an axis of 0 is treated as the first.
    const std::string text = collection_file_text(std::clamp<int>(job_file.capture.axis - 1, 0, SETUP_AXES - 1));
    const bool wrote = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The commit stands first so that it runs even after a short write; the other way round, &&
    // would skip it.
    const bool whole = dos_save_commit(&save) == 0 && wrote;
    msg_box_lines(nullptr, 0, 0);
    if (!whole) {
        msg_box_timed(tmsg("@ERR_WRITE_FILE"), 3000);
        return;
    }
    // Reached only when both the write and the commit succeeded.
    collection_file_written = 1;
}

int data_collection_run()
{
    // 1.
    handwheels_stop();
    idle_prompt_kind = 0;
    text_scheme_select(1);
    fkey_clear();
    int field = 0;
    int result = 0;
    bool run = false;
    // 2. and 3.
    for (;;) {
        // Drawn on every pass, which is why an empty key or a redraw key needs nothing more than
        // another turn of the loop.
        collection_values_draw(field);
        prompt_draw();
        const int32_t k = get_key();
        if (k == KEY_ESC)
            break;
        if (k == KEY_ALT_S || k == KEY_PANEL_START) {
            // A start is accepted only with a file name. Otherwise the name field opens straight
            // away, and the operator has to press start again afterwards.
            if (collection_file_name[0] != 0) {
                run = true;
                break;
            }
            msg_box_timed(tmsg("Please enter a file name."), 2000);
            field = FIELD_FILE;
            collection_values_draw(field);
            edit(field, 0);
            continue;
        }
        if (k == KEY_UP || k == KEY_LEFT) {
            field = field == 0 ? 3 : field - 1;
            continue;
        }
        if (k == KEY_RIGHT || k == KEY_DOWN) {
            field = field == 3 ? 0 : field + 1;
            continue;
        }
        if (k == 0 || k == KEY_REDRAW)
            continue;
        // Any other key opens the current field and is handed on, so that a letter or digit
        // becomes the first character of the entry.
        edit(field, k);
    }
    // No field is marked from here on, whether the run starts or the screen is left.
    collection_values_draw(-1);
    if (run)
        result = collection_moves();
    // 7.
    job_run_cleanup();
    // Esc, a failed run and a good run all pass through this clean-up, ending with the handwheel
    // switch being read again after the stop at the start.
    run_state = 0;
    handwheel_switch_read();
    return result;
}

void varncoll_reset()
{
    collection_file_written = 0;
}
