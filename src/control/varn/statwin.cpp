// statwin.cpp - the status window, drawn in full on request 2 and then
// field by field as the values change; the averages of the feed rate and
// the spindle speed it shows.
#include "control/varn/statwin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
#include "control/machine/varnspin.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varn.h"
#include "control/varn/varnchck.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnunit.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"

// Draws the status window and keeps a record of what each field shows, so that a field is written
// again only when its value differs from the record. A request 2 measures the layout, fills the
// record with values that should match nothing, draws the fixed labels and restarts the averages;
// it then falls through to the same field update that later requests run alone. The field
// functions read the live machine state, compare it with status_win and pass their text to one
// routine, which records it and draws it only while the window is shown. Feed rate and spindle
// speed are averaged from axis counts and the card's 16-bit tick word, so both depend on being
// called repeatedly.
int32_t part_start_ms = 0;
status_window_rec status_win;
statwin_hooks sw_hooks;

namespace {

// After a change the override percentage stays up this long before the measured rate takes its
// place again.
constexpr int32_t OVERRIDE_SHOW_MS = 400;
constexpr int32_t STALL_CHECK_MS = 333;
constexpr double TICKS_PER_MINUTE = 240000.0;

// The averages' own state.
struct feed_average_state {
    // The last three rates per minute, newest first, before conversion to display units.
    double rate[3] = {};
    uint16_t tick = 0;
    // Axis positions in units at the last request 4; the next one measures its travel from them.
    double position[5] = {};
};
struct spindle_average_state {
    // A ring of the last seven speeds; slots not yet filled hold 0 and still count in the average.
    uint32_t sample[7] = {};
    int index = 0;
    int32_t count = 0;
    uint16_t tick = 0;
};
feed_average_state g_feed;
spindle_average_state g_spin;

// An alias for the public record. statwin_reset assigns into that record in place, so the
// reference stays valid.
status_window_rec& sw = status_win;

// One value in a format of the window's own (not a catalogue text).
template <typename T>
std::string printed(const char* format, T value)
{
    // The type of value must fit the conversion in the format, an int for %d and a double for %f,
    // because the format is not a literal here. Text beyond 63 characters is cut.
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

int pint(int n)
{
    // Parameters are stored as doubles; rounding to the nearest integer lets the callers compare
    // them with == safely from small fractions.
    return static_cast<int>(std::lround(param_value(n)));
}

uint16_t tick_word()
{
    // Only the low 16 bits are kept; without an exec block the tick reads 0.
    return cur.exec ? static_cast<uint16_t>(cur.exec->word964) : 0;
}

int32_t axis_count(int a)
{
    // An axis outside 0 to 5 reads 0, which spindle_rpm_average relies on, since its masked axis
    // number can be 6 or 7.
    return cur.exec && a >= 0 && a < 6 ? cur.exec->counts[a] : 0;
}

void colours(int kind)
{
    switch (kind) {
    case SW_ALERT: text_set_colors(clr_screen_bg, clr_dro_text); break;
    case SW_INVISIBLE: text_set_colors(clr_screen_bg, clr_screen_bg); break;
    default: text_set_colors(clr_dro_text, clr_screen_bg); break;
    }
}

// A field's text in its colours (only while drawing); the record keeps
// what the field shows.
void field(int f, int x, int y, const std::string& text, int kind = SW_NORMAL)
{
    // An invisible field is recorded as empty although its text is still drawn, background on
    // background, to erase the old one. The record is updated even while the window is hidden.
    sw.text[f] = kind == SW_INVISIBLE ? "" : text;
    sw.colours[f] = kind;
    if (!sw.shown)
        return;
    colours(kind);
    // The text's cell in the background first: the alert pair shows as a
    // block, the invisible pair erases.
    const int w = text_width(text.c_str());
    // Only the new text's own width is wiped. A shorter value therefore has to be padded by its
    // caller: "%-5d" turns 7 into five characters, which covers an earlier 12345.
    if (w > 0)
        gr_fill_rect(x, y, x + w - 1, y + text_height() - 1);
    text_draw(text.c_str(), x, y);
    colours(SW_NORMAL);
}

void label(const char* key, int x, int y)
{
    text_draw(tmsg(key), x, y);
}

int width_of(const std::string& s)
{
    return text_width(s.c_str());
}

std::string part_number_text(int arrow)
{
    return tmsg_fmt("@PART_NUMBER_FMT", static_cast<char>(arrow));
}

// ---- request 2 -----------------------------------------------------------------

void layout()
{
    // Widths depend on the selected scheme: values are measured in scheme 1 and labels in scheme
    // 0, the schemes they are drawn in. Changing a field's scheme means changing its measurement
    // here too.
    text_scheme_select(1);
    sw.x_char = text_char_width('X');
    // Eight X widths hold the part time in a font with narrow blanks; with
    // ours the time's own width is kept too, so that it never runs past
    // the window's edge.
    const int clock_w = std::max(text_width("  0:00:00 "), text_width("888:88:88 "));
    text_scheme_select(0);
    sw.line_h = text_height();
    const int x = sw.x_char;
    const int area_w = status_rect.x2 - status_rect.x1 + 1;
    sw.coolant_x = status_label_width("@FEED_HOLD_SYMBOL") + x;
    sw.coolant_w = status_label_width("@FLOOD_SYMBOL", "@MIST_SYMBOL", "@COOLANT_LABEL", "@FLOOD_MIST_SYMBOL");
    sw.coolant_mode_x = sw.coolant_x + sw.coolant_w + 4;
    sw.value_x = status_label_width("@TOOL_STATUS_LABEL", "@RUNTIME_FEEDRATE_LABEL", "@SPINDLE_LABEL",
                                    "@FEED_HOLD_SYMBOL") + 4;
    sw.job_x = status_label_width("@JOB_NAME_LABEL");
    sw.percent_x = status_label_width("@PERCENT_COMPLETE_LABEL") + 5;
    const int program_w = status_label_width("@PROGRAM_NUMBER_LABEL");
    const int count_w = status_label_width("@PART_CNT_LABEL");
    const int time_w = status_label_width("@PART_TIME_LABEL");
    const int number_w = width_of(part_number_text(0x19));
    // The right-hand column is as wide as its widest row, label plus value, and is set flush with
    // the window's right edge. With an area of 300 pixels and a widest row of 110 it starts at x =
    // 190.
    sw.right_w = std::max({program_w + 5 * x, count_w + 5 * x + 5, time_w + std::max(8 * x, clock_w) + 5, number_w + 5 * x + 5});
    sw.right_x = area_w - sw.right_w;
    sw.program_x = sw.right_x + program_w;
    sw.part_count_x = sw.right_x + count_w + 5;
    sw.part_number_x = sw.right_x + number_w;
    sw.part_time_x = sw.right_x + time_w + 5;
    sw.jog_mode_x = status_label_width("@FAST_JOG_SYMBOL", "@SLOW_JOG_SYMBOL") + 5;
    sw.jog_inc_x = sw.jog_mode_x + status_label_width("@JOG_INCREMENTAL_LABEL", "@MPG_NAME");
}

void forget_shown()
{
    // These starting values lie outside what the fields normally hold, so the next update finds a
    // difference in each and draws it.
    sw.run_state = -1;
    sw.feed_hold = 255;
    sw.coolant = sw.coolant_auto = -1;
    sw.override_pct = 255;
    sw.feed_rate = -1.0;
    sw.tool = -2;
    sw.h_number = -1;
    sw.h_on = -2;
    sw.spindle = -1;
    sw.spindle_mode.clear();
    sw.spindle_dir.clear();
    sw.spindle_range = -1;
    sw.jog_status = -1;
    sw.program = -1;
    sw.part_counter = -1;
    sw.percent = -1.0;
    sw.stall = -1;
    sw.jog_continuous = sw.jog_fast = -1;
    sw.jog_scale = -1.0;
    // The opposite of the current panel state, so that jog_panel_rows sees a change and draws both
    // of its rows.
    sw.jog_panel = jog_panel_shown ? 0 : 1;
    sw.override_period = false;
    sw.elapsed_s = -1;
    for (std::string& t : sw.text)
        t.clear();
}

bool tool_row_shown()
{
    // Asked both for the label in full_draw and for the value in tool_field, so that the two
    // appear under the same condition.
    return run_state == 1 || run_state == 2 || (run_state == 0 && pint(3) == 0);
}

void full_draw()
{
    // The positions must be known before anything is drawn, and shown must be 1 before the fields
    // run, or they would only be recorded.
    layout();
    sw.shown = 1;
    forget_shown();
    if (!serial_spindle_configured()) {
        const double lo = cfg_general.spindle_min_high, hi = cfg_general.spindle_max_high;
        // The commanded speed is a byte, so the span between the lowest and highest speed is split
        // into 255 steps. With 0 and 2550 a step is 10, and a byte of 128 gives 1280 before the
        // range ratio.
        sw.spindle_step = (hi - lo) / 255.0;
        // The number of decimals follows the top speed: two below 10, one below 100, otherwise
        // none. The six-character field covers longer earlier values.
        sw.spindle_fmt = hi < 10 ? "%s%-6.2f%s" : (hi < 100 ? "%s%-6.1f%s" : "%s%-6.0f%s");
    }
    gr_clear_viewport();
    text_scheme_select(0);
    colours(SW_NORMAL);
    label("@JOB_NAME_LABEL", 0, 2);
    if (!console_current().keyboard_jog)
        label("@SPINDLE_LABEL", 0, 54);
    if (tool_row_shown())
        label("@TOOL_STATUS_LABEL", 0, 20);
    if (run_state == 1)
        label("@PROGRAM_NUMBER_LABEL", sw.program_x - status_label_width("@PROGRAM_NUMBER_LABEL"), 20);
    if (run_state == 6 || run_state == 8)
        label("@PERCENT_COMPLETE_LABEL", 0, 20);
    if (run_state == 1 || run_state == 6 || run_state == 8)
        label("@PART_TIME_LABEL", sw.right_x, 71);
    text_scheme_select(1);
    colours(SW_NORMAL);
    // The job name is what follows the last backslash, or the whole path when there is none, cut
    // to 14 characters.
    const char* path = job_file.program_path;
    const char* slash = std::strrchr(path, '\\');
    std::string name = slash ? slash + 1 : path;
    if (name.size() > 14)
        name.resize(14);
    text_draw(name.c_str(), sw.job_x, 2);
    kbjog_indicator(2);
    feedrate_average(2);
    if (pint(78) == 1)
        spindle_rpm_average(2);
}

// ---- request 4: the fields ---------------------------------------------------------

void feed_hold_field()
{
    // The panel bit is active low: 10h clear means feed hold is on.
    const int held = (dp_panel_flags() & 0x10) ? 0 : 1;
    if (held == sw.feed_hold)
        return;
    sw.feed_hold = held;
    field(SW_FEED_HOLD, 0, 71, tmsg("@FEED_HOLD_SYMBOL"), held ? SW_ALERT : SW_INVISIBLE);
}

void coolant_field()
{
    const bool plc = plcrun_base != 0 && plc_request_get(2, 252);
    // Bit 245 counts 1 and bit 244 counts 2, so both set give 3, the combined flood and mist
    // symbol. Without the PLC the code is 4, which lies past the symbol table and shows as empty
    // text.
    const int code = plc ? plc_request_get(2, 245) + 2 * plc_request_get(2, 244) : 4;
    const int mode = plc ? plc_request_get(2, 246) : 0;
    if (code == sw.coolant && mode == sw.coolant_auto)
        return;
    sw.coolant = code;
    sw.coolant_auto = mode;
    // The symbols differ in width and an empty text wipes nothing in field, so the whole cell is
    // cleared first.
    if (sw.shown)
        gr_fill_rect(sw.coolant_x, 71, sw.coolant_x + sw.coolant_w, 71 + sw.line_h);
    static const char* const k_symbols[4] = {"@COOLANT_LABEL", "@MIST_SYMBOL", "@FLOOD_SYMBOL",
                                             "@FLOOD_MIST_SYMBOL"};
    field(SW_COOLANT, sw.coolant_x, 71, code < 4 ? tmsg(k_symbols[code]) : "");
    field(SW_COOLANT_MODE, sw.coolant_mode_x, 71,
          plc ? tmsg(mode ? "@SHORT_AUTO_LABEL" : "@SHORT_MANUAL_LABEL") : "");
}

std::string rate_text(double rate)
{
    // The limit is 9.95 because one decimal would round anything above it to 10.0: 9.94 shows as
    // 9.9 and 9.96 as 10.
    std::string t = printed(rate < 9.95 ? "%.1f " : "%.0f ", rate);
    t += tmsg(cfg_general.dro_units == 20 ? "@INCHES_PER_MIN_LABEL" : "@MM_PER_MIN_LABEL");
    // Exactly nine characters, padded or cut, so that a short rate covers a longer one before it.
    t.resize(9, ' ');
    return t;
}

void feed_field()
{
    int ov = feed_override_poll();
    // An override of 101 is shown as 100.
    if (ov == 101)
        ov = 100;
    text_scheme_select(0);
    field(SW_FEED_LABEL, 0, 37, tmsg("@RUNTIME_FEEDRATE_LABEL"), plc_bit(159) ? SW_NORMAL : SW_ALERT);
    text_scheme_select(1);
    const bool run_changed = run_state != sw.run_state;
    const bool changed = ov != sw.override_pct;
    // Each change restarts the 400 ms period. After a full draw the recorded override is 255, so
    // the first update normally counts as a change and the percentage is seen first.
    if (changed) {
        sw.override_change_ms = time_ms();
        sw.override_period = true;
    } else if (sw.override_period && time_since_ms(sw.override_change_ms) >= OVERRIDE_SHOW_MS) {
        sw.override_period = false;
    }
    sw.override_pct = ov;
    // The measured rate appears only in run state 1. With parameter 56 at 1 it stays up even while
    // the override is changing; otherwise it waits until the period is over.
    const bool rate = run_state == 1 && (pint(56) == 1 || !sw.override_period);
    if (!rate) {
        if (changed || run_changed || sw.override_period || sw.feed_rate != -1.0)
            field(SW_FEED, sw.value_x, 37, printed("%3u%%     ", static_cast<unsigned>(ov)));
        sw.feed_rate = -1.0;  // the rate is drawn again when it comes back
        return;
    }
    const double f = feedrate_average(4);
    if (f != sw.feed_rate || run_changed) {
        sw.feed_rate = f;
        field(SW_FEED, sw.value_x, 37, rate_text(f));
    }
}

// Takes the place of the spindle on row 54 when the console has keyboard jog, and so uses the
// SW_SPINDLE slot for its fast or slow symbol.
void jog_mode_field()
{
    const int b = dp_get_byte1021();
    if (b == sw.jog_status)
        return;
    sw.jog_status = b;
    field(SW_SPINDLE, 0, 54, tmsg((b & 0x40) ? "@SLOW_JOG_SYMBOL" : "@FAST_JOG_SYMBOL"));
    // 80h with 20h is continuous, 80h alone incremental, and without 80h the handwheel name is
    // shown.
    const bool continuous = (b & 0x80) && (b & 0x20);
    const char* mode = continuous ? "@JOG_CONTINUOUS_LABEL"
                                  : ((b & 0x80) ? "@JOG_INCREMENTAL_LABEL" : "@MPG_NAME");
    field(SW_JOG_MODE, sw.jog_mode_x, 54, tmsg(mode));
    if (continuous) {
        field(SW_JOG_INC, sw.jog_inc_x, 54, "       ");  // the last increment off
        // The blanks were needed to erase the screen, but the record should say that nothing is
        // shown.
        sw.text[SW_JOG_INC].clear();
        return;
    }
    const int step = b & 3;
    // Steps 0, 1 and 2 multiply parameter 40 by 1, 10 and 100, while step 3 takes parameter 41 as
    // it stands. With parameter 40 at 0.0001, step 2 gives 0.01.
    const double inc = step == 3 ? param_value(41) : param_value(40) * (step == 0 ? 1 : (step == 1 ? 10 : 100));
    std::string t = tmsg_fmt(cfg_general.machine_units == 20 ? "@JOG_INC_INCHES_FMT" : "@JOG_INC_MM_FMT", inc);
    // Leading zeros are dropped, so 0.0100 becomes .0100; a text of zeros alone becomes empty.
    const size_t first = t.find_first_not_of('0');
    field(SW_JOG_INC, sw.jog_inc_x, 54, first == std::string::npos ? "" : t.substr(first));
}

void spindle_field()
{
    const bool serial = serial_spindle_configured();
    int value = serial ? spindle_speed_cmd : dp_get_byte980();
    // A serial spindle has no range bits to read, so the recorded range is used again and never
    // counts as a change.
    const int range = serial ? sw.spindle_range : (plc_image_byte(7) >> 6) & 3;
    const bool measured = pint(78) == 1;
    // With parameter 78 at 1 the measured average replaces the commanded value, and the scaling by
    // step and range below is skipped.
    if (measured)
        value = spindle_rpm_average(4);
    std::string mode, dir = " ";
    if (plc_bit(146)) {
        mode = tmsg("@SHORT_AUTO_LABEL");
        if (plc_bit(65) && plc_bit(33))
            dir = "+";
        else if (plc_bit(65) && plc_bit(34))
            dir = "-";
    } else {
        mode = tmsg("@SHORT_MANUAL_LABEL");
        if (plcrun_base != 0 && plc_request_get(2, 252) && plc_request_get(2, 241))
            dir = plc_request_get(2, 242) ? "-" : "+";
    }
    if (value == sw.spindle && mode == sw.spindle_mode && dir == sw.spindle_dir && range == sw.spindle_range)
        return;
    sw.spindle = value;
    sw.spindle_mode = mode;
    sw.spindle_dir = dir;
    sw.spindle_range = range;
    double speed = value;
    // Only the byte command needs scaling to a speed; the serial command and the measured average
    // are shown as they are.
    if (!serial && !measured)
        speed = (value * sw.spindle_step + cfg_general.spindle_min_high) * spindle_range_ratio[range & 3];
    char buf[96];
    std::snprintf(buf, sizeof buf, sw.spindle_fmt, dir.c_str(), speed, mode.c_str());
    field(SW_SPINDLE, sw.value_x, 54, buf);
}

int tool_shown()
{
    // The card's tool is the fallback for the other sources: a missing job record, parameter 6 at
    // 0, or a BCD reading of 0.
    const int card_tool = cur.card_block ? cur.card_block->i32(CB_TOOL) : 0;
    if (pint(160) != 0)
        return job_record ? job_record->tool_in_spindle : card_tool;
    if (pint(6) == 0)
        return card_tool;
    const int bcd = dp_bcd_tool_get();
    return bcd != 0 ? bcd : card_tool;
}

void tool_field()
{
    if (!tool_row_shown())
        return;
    const int tool = tool_shown();
    const int h = cur.card_block ? cur.card_block->h_number(2) : 0;
    const int h_on = cur.card_block && cur.card_block->length_sign(2) != 0 ? 1 : 0;
    if (tool == sw.tool && h == sw.h_number && h_on == sw.h_on)
        return;
    sw.tool = tool;
    sw.h_number = h;
    sw.h_on = h_on;
    // Tool 255 is shown as dashes. The padding keeps the T part four characters wide, so tool 5
    // gives "T5  " and the H part stays in its place.
    std::string t = tool == 255 ? "T---" : printed("T%-3d", tool);
    if (pint(3) == 0)
        t += h_on ? printed("H%-3d", h) : "H---";
    else
        t += "    ";
    // When parameter 3 is not 0 the H part is four blanks, which wipe any H number left there.
    field(SW_TOOL, sw.value_x, 20, t);
}

void program_field()
{
    if (run_state != 1 || !cur.exec)
        return;
    // Clamped so that the index into the program list stays within 0 to 19 whatever the card
    // reports.
    const int level = std::clamp(cur.exec->levels, 0, 19);
    const int program = cur.exec->program[level];
    if (program == sw.program)
        return;
    sw.program = program;
    field(SW_PROGRAM, sw.program_x, 20, printed("%-5d", program));
}

void percent_field()
{
    if (run_state != 6 && run_state != 8)
        return;
    // The percentage comes from a hook; while none is set it reads 0.
    const double p = sw_hooks.digitize_percent ? sw_hooks.digitize_percent() : 0.0;
    if (p == sw.percent)
        return;
    sw.percent = p;
    field(SW_PERCENT, sw.percent_x, 20, printed("%-5.1f", p));
}

void blank_right_rows()
{
    // Wipes both rows with blanks, then empties the records of the labels and of the two values
    // drawn over them.
    field(SW_RIGHT_37, sw.right_x, 37, "            ");
    field(SW_RIGHT_54, sw.right_x, 54, "            ");
    sw.text[SW_RIGHT_37].clear();
    sw.text[SW_RIGHT_54].clear();
    sw.text[SW_PART_COUNT].clear();
    sw.text[SW_PART_NUMBER].clear();
}

void jog_panel_rows()
{
    const int panel = jog_panel_shown ? 1 : 0;
    const bool panel_changed = panel != sw.jog_panel;
    if (panel_changed) {
        blank_right_rows();
        // Makes part_rows see a difference when the panel goes away: a count of 5 is stored as -5,
        // so its rows are drawn again over the panel's.
        sw.part_counter = -job_file.part_count;
    }
    const int continuous = jog_continuous_read();
    const double scale = jog_scale_read();
    // The scale matters only for incremental jog, so a change of it during continuous jog draws
    // nothing.
    if (panel_changed || continuous != sw.jog_continuous || (!continuous && scale != sw.jog_scale))
        field(SW_RIGHT_37, sw.right_x, 37,
              continuous ? std::string(tmsg("Continuous")) : tmsg_fmt("Inc. %1.4f", param_value(40) * scale));
    sw.jog_continuous = continuous;
    sw.jog_scale = scale;
    const int fast = jog_fast_read();
    if (panel_changed || fast != sw.jog_fast) {
        // The row is blanked first because the new text wipes only its own width.
        field(SW_RIGHT_54, sw.right_x, 54, "            ");
        field(SW_RIGHT_54, sw.right_x, 54, tmsg(fast == 1 ? "Fast Jog" : "Slow Jog"));
    }
    sw.jog_fast = fast;
    sw.jog_panel = panel;
}

void part_rows()
{
    // Recorded on each pass, before any return, so that jog_panel_rows notices when the panel is
    // shown again.
    sw.jog_panel = 0;
    const int target = job_record ? job_record->part_target : 0;
    const int counter = job_file.part_count;
    if (!(run_state == 1 || counter > 0 || target > 0) || counter == sw.part_counter)
        return;
    sw.part_counter = counter;
    blank_right_rows();
    text_scheme_select(0);
    field(SW_RIGHT_37, sw.right_x, 37, tmsg("@PART_CNT_LABEL"));
    // The sign of the target selects the arrow character in the label; the target itself is shown
    // without its sign.
    field(SW_RIGHT_54, sw.right_x, 54, part_number_text(target < 0 ? 0x19 : 0x18));
    text_scheme_select(1);
    field(SW_PART_COUNT, sw.part_count_x, 37, printed("%-5d", std::abs(target)));
    field(SW_PART_NUMBER, sw.part_number_x, 54, printed("%-5d", counter));
}

void stall_note()
{
    if (!sw.shown)
        return;
    const int32_t now = time_ms();
    // Checks at most once in 333 ms. If the clock has gone back the check runs at once: after a
    // check at 1000, a time of 1200 waits, while 1340 or 50 goes on.
    if (now - sw.stall_check_ms < STALL_CHECK_MS && now >= sw.stall_check_ms)
        return;
    sw.stall_check_ms = now;
    if (stall_detection_on == sw.stall)
        return;
    sw.stall = stall_detection_on;
    const view_rect& area = menu_work_area();
    // The note belongs to the menu work area, not to the status window, so the viewport is
    // switched here and must be set back to the status rectangle before returning.
    gr_set_viewport(&area);
    text_scheme_select(6);
    const char* note = tmsg("@MSG_DIS_STALL_DET");
    const int w = area.x2 - area.x1 + 1;
    const int x = w - text_width(note) - 5;
    gr_fill_rect(x, 0, w - 1, text_height());
    sw.text[SW_STALL] = stall_detection_on ? "" : note;
    if (!stall_detection_on)
        text_draw(note, x, 0);
    gr_set_viewport(&status_rect);
}

void update_fields()
{
    text_scheme_select(1);
    colours(SW_NORMAL);
    feed_hold_field();
    coolant_field();
    feed_field();
    if (console_current().keyboard_jog)
        jog_mode_field();
    else
        spindle_field();
    tool_field();
    program_field();
    percent_field();
    if (jog_panel_shown)
        jog_panel_rows();
    else
        part_rows();
    // elapsed_time_draw writes to the screen without looking at shown, so the test has to be made
    // here.
    if ((run_state == 1 || run_state == 6 || run_state == 8) && sw.shown) {
        text_scheme_select(1);
        colours(SW_NORMAL);
        elapsed_time_draw(sw.part_time_x, 71, part_start_ms, 4);
    }
    // Recorded only after feed_field has compared it, or a change of run state would go unnoticed
    // there.
    sw.run_state = run_state;
    stall_note();
}

}  // namespace

int status_label_width(const char* k1, const char* k2, const char* k3, const char* k4)
{
    // Measures in the scheme selected at the moment of the call, and skips null keys. The result
    // is the widest of the given labels, so a value placed after it clears them all.
    int w = 0;
    for (const char* k : {k1, k2, k3, k4})
        if (k)
            w = std::max(w, text_width(tmsg(k)));
    return w;
}

void elapsed_time_draw(int x, int y, int32_t start_ms, int request)
{
    const int32_t s = static_cast<int32_t>(time_since_ms(start_ms) / 1000);
    // Called often but drawn once a second; request 2 draws even when the second is the same.
    if (s == sw.elapsed_s && request != 2)
        return;
    sw.elapsed_s = s;
    char buf[32];
    // 3725 seconds are shown as 1:02:05, with the hours padded to three places.
    std::snprintf(buf, sizeof buf, "%3d:%2.2d:%2.2d ", s / 3600, s / 60 % 60, s % 60);
    sw.text[SW_PART_TIME] = buf;
    text_draw(buf, x, y);
}

double feedrate_average(int request)
{
    // Request 2 clears the rates and takes the current tick, request 4 adds a sample, and any
    // other request just returns the present average.
    if (request == 2) {
        g_feed.tick = tick_word();
        for (double& r : g_feed.rate)
            r = 0.0;
    } else if (request == 4) {
        double sum = 0.0;
        for (int a = 0; a < 5; ++a) {
            const double per_unit = axis_table[a].counts_per_unit;
            // Axes that are unused, flagged by their parameter bit or without a scale are left
            // out; the scale test also prevents a division by zero.
            if (!axis_in_use(a) || axis_param_bit0(a) || per_unit == 0.0)
                continue;
            const double p = axis_count(a) / per_unit;
            const double d = p - g_feed.position[a];
            // The rate is that of the path, the root of the summed squares: travels of 3 and 4
            // units on two axes count as 5.
            sum += d * d;
            g_feed.position[a] = p;
        }
        const uint16_t tick = tick_word();
        // An unchanged tick would make the divisor 0, so no rate is taken then.
        if (tick != g_feed.tick) {
            // The card's word wraps: the difference modulo 65536.
            const uint16_t dt = static_cast<uint16_t>(tick - g_feed.tick);
            // The oldest rate is overwritten first; in the other order the newest would be copied
            // into all three places.
            g_feed.rate[2] = g_feed.rate[1];
            g_feed.rate[1] = g_feed.rate[0];
            // A path of 0.01 units in 240 ticks gives about 10 units a minute.
            g_feed.rate[0] = std::sqrt(sum) / dt * TICKS_PER_MINUTE;
            g_feed.tick = tick;
        }
    }
    return unit_factor_to_display() * (g_feed.rate[0] + g_feed.rate[1] + g_feed.rate[2]) / 3.0;
}

int spindle_rpm_average(int request)
{
    const int axis = pint(35) & 7;
    const uint16_t tick = tick_word();
    // The mask lets axis numbers 6 and 7 through, which have no counts; for them the average is
    // kept cleared and the result is 0.
    if (request == 2 || axis > 5) {
        g_spin = spindle_average_state{};
        g_spin.tick = tick;
        g_spin.count = axis_count(axis);
    } else if (request == 4) {
        const int32_t count = axis_count(axis);
        const double p34 = param_value(34);
        // No sample while P34 is 0: it divides the rate.
        if (tick > g_spin.tick && p34 != 0.0) {
            // Counts per tick, times ticks per minute, divided by parameter 34: with 4000 there,
            // 1000 counts in 250 ticks make 240 turns a minute.
            const double rate = std::fabs(static_cast<double>(count) - g_spin.count) / (tick - g_spin.tick) *
                                TICKS_PER_MINUTE / p34;
            g_spin.sample[g_spin.index] = static_cast<uint32_t>(std::ceil(std::fabs(rate)));
            g_spin.index = (g_spin.index + 1) % 7;
        }
        // Count and tick move on even when no sample was taken, so that the next difference covers
        // only the time since this call.
        g_spin.count = count;
        g_spin.tick = tick;
    }
    uint32_t sum = 0;
    for (uint32_t s : g_spin.sample)
        sum += s;
    // Dividing by seven from the start makes the reading climb after a restart: at a steady 700 it
    // shows 100 after one sample and 700 after seven. The result is also left in a global.
    spindle_rpm_measured = static_cast<int32_t>(sum / 7);
    return spindle_rpm_measured;
}

void status_window_draw(int request)
{
    if (runtime_graph_active)
        return;
    // Requests 0 and 1 only set the flag. A field recorded while hidden counts as unchanged
    // afterwards, so request 2 is the one that brings the whole window up to date.
    if (request == 0 || request == 1) {
        sw.shown = request;
        return;
    }
    const int old_ctx = interp_context;
    // The fields read through cur, so context 0 is selected for them and the caller's context is
    // put back at the end, together with the drawing state.
    ctx_select(0);
    // Fresh card status is fetched before the fields read it, except while the background service
    // is busy.
    if (!background_service_busy && bg_hooks.read_card_status)
        bg_hooks.read_card_status();
    const gr_drawing_state saved = gr_drawing_save();
    gr_set_viewport(&status_rect);
    if (request == 2)
        full_draw();
    update_fields();
    gr_drawing_restore(saved);
    ctx_select(old_ctx);
}

void statwin_reset()
{
    // Also drops the hooks, so the digitizing percentage reads 0 until its hook is set again.
    status_win = status_window_rec{};
    sw_hooks = statwin_hooks{};
    g_feed = feed_average_state{};
    g_spin = spindle_average_state{};
    part_start_ms = 0;
}
