// varnrate.cpp - automatic feedrate detection: its set-up screen, the test
// and RATE.OUT.
#include "control/probe/varnrate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/link/cardcmd.h"
#include "control/link/dpram.h"
#include "control/motion/varnline.h"
#include "control/probe/varndigt.h"
#include "control/probe/varnprot.h"
#include "control/run/cardstat.h"
#include "control/run/runframe.h"
#include "control/varn/statwin.h"
#include "control/varn/kb_jog.h"
#include "pc/dos/dos.h"
#include "shared/str_util.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/editor/editfld.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/text/text.h"

namespace {

// Finds probing feedrates by touching a surface along Z over and over and lowering the rate by a
// tenth until the contact height repeats within a tolerance. The set-up loop alternates between
// drawing, field entry and checking of the entered values, then hands the settings to the test.
// The test takes a slow reference touch, runs a pass for the slow and then the fast tolerance, and
// offers the results as parameters 15 and 14. Parameter 15 also carries the rate under test, so it
// is put back unless the operator saves. Value drawing relies on the layout left by the last whole
// draw, which therefore has to come first.
constexpr int k_z = 2;
// Indexed by screen row. Rows 0 to 2 are the editable settings, rows 5 and 6 the live rate and
// deviation of the test; a null label leaves its row blank.
constexpr const char* k_labels[7] = {"@FEEDRATE_LABEL1", "@FEEDRATE_LABEL2", "@FEEDRATE_LABEL4", nullptr, nullptr,
                                     "@FEEDRATE_LABEL5", "@FEEDRATE_LABEL3"};
constexpr int k_row_gap = 17, k_top = 20;
// Limits on counted touches for the slow and the fast pass. The first two touches and those out of
// tolerance count, so 120 allows 118 lowerings of the rate and 80 allows 78.
constexpr int k_pass_limit[2] = {120, 80};
constexpr int k_streak = 20;

bool mm() { return units_index() == 1; }

double settings_value(const feedrate_detect_settings& s, int row)
{
    switch (row) {
    case 0: return s.slow_tolerance;
    case 1: return s.fast_tolerance;
    case 2: return s.start_rate;
    case 5: return s.shown_rate;
    case 6: return s.shown_deviation;
    default: return 0;
    }
}

const char* row_mask(int row) { return row == 2 || row == 5 ? "########" : "##########"; }


// The screen's layout of the last whole draw.
struct layout {
    int label_x = 320;
    int value_x = 0;
    int value_width = 0;
};
layout g_layout;

int row_y(int row) { return k_top + row * k_row_gap; }

void value_draw(const feedrate_detect_texts& t, int row, bool highlight)
{
    dig_value_draw(t.value[row], g_layout.value_x, g_layout.value_x + g_layout.value_width, row_y(row), highlight, false);
}

void invalid_key() { msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300); }

// The test's state while it runs.
struct test_run {
    // Borrowed from the caller. The test writes its live rate and deviation into these settings,
    // while a null texts pointer runs it without screen updates.
    feedrate_detect_settings* s;
    feedrate_detect_texts* texts;
    double target[5] = {};
    // Inch values; the test multiplies all four by 25.4 when the machine works in millimetres, so
    // a new length or feed added here needs the same scaling.
    double least_retract = 0.02, reference_rate = 0.2, retract_feed = 5, first_lift = 0.002;
};

void display(test_run& r)
{
    if (r.texts)
        feedrate_detect_draw(*r.s, r.texts, 9);
}

// Changes the feed of the current run block, which the following linear move is meant to use;
// without a block nothing is changed.
void set_block_feed(double feed)
{
    if (cur.run_block)
        cur.run_block->set_f64(CB_FEED, feed);
}

// A feed move straight up by dz at the retract feed; a probe stop is 230.
int lift(test_run& r, double dz)
{
    set_block_feed(r.retract_feed);
    double to[5];
    // The target starts from the current position, so the other four axes stay where they are and
    // Z alone moves.
    std::copy(motion_state.position, motion_state.position + 5, to);
    to[k_z] += dz;
    int st = 0;
    move_linear(1, to, &st);
    // The wait is sent only when the move was accepted, and its status then becomes the result of
    // the lift.
    if (st == 0)
        send_card_cmd_7_16_wait(1, &st);
    // The probe should be leaving the surface here, so a trigger during the retract is reported as
    // an unexpected contact instead of a normal touch.
    return st == PROBE_STATUS_TRIGGERED ? PROBE_STATUS_UNEXPECTED_CONTACT : st;
}

int touch(test_run& r, double* contact_z)
{
    double contact[5] = {};
    int st = 0;
    probe_move(r.target, contact, PROBE_MODE_SURFACE, 0, &st);
    *contact_z = contact[k_z];
    return st;
}

// One pass of the test run: touches at T, plotted in pass 0, each followed
// by its retract.
int run_pass(test_run& r, int pass, double reference, FILE* plot, feedrate_detect_outcome* out)
{
    const double tolerance = pass == 0 ? r.s->slow_tolerance : r.s->fast_tolerance;
    const axis_info& z = axis_table[k_z];
    // One touch for the pass: probe, record, show, retract. The retract's status is returned, so a
    // failed lift ends the pass just as a failed touch does.
    auto touch_at = [&](int n, double m, double* d) {
        double cz = 0;
        int st = touch(r, &cz);
        if (st != 0)
            return st;
        *d = std::fabs(cz - reference);
        r.s->shown_deviation = *d;
        r.s->shown_rate = m;
        // The plot is written as motion blocks: X is the touch number, Y the deviation times 10000
        // and Z the rate times 10. Touch 1 uses G92 to set the origin of the curve, later ones G0.
        if (plot)
            std::fprintf(plot, "%s X%3d Y%10.4f Z%10.4f \n", n == 1 ? "G92" : "G0", n, *d * 10000, m * 10);
        display(r);
        // Distance needed to reach rate m at the axis acceleration, with rates per minute and the
        // time in seconds. For m = 60, a maximum rate of 300 and 0.5 s it is 60 * 30 * 0.5 / 18000
        // = 0.05. At low rates the least retract takes over, and a zero maximum rate gives 0
        // instead of a division by zero.
        double rise = z.max_rate > 0 ? m * (m * 0.5) * z.accel_time_s / (z.max_rate * 60) : 0;
        return lift(r, std::max(rise, r.least_retract));
    };
    const feedrate_pass_result p =
        feedrate_pass(tolerance, r.s->start_rate, k_pass_limit[pass], touch_at, [](double m) { machine_info->p[15] = m; });
    out->found[pass] = p.found;
    out->rate[pass] = p.rate;
    out->touches[pass] = p.touches;
    out->counted[pass] = p.counted;
    return p.status;
}

// The result box and the operator's answer.
void result_box(feedrate_detect_outcome* out)
{
    const bool slow = out->found[0], fast = out->found[1];
    // With neither rate found there is nothing to save, so the box just waits for a key and the
    // parameters stay as they were.
    if (!slow && !fast) {
        out->case_key = "@FEEDRATE_EXIT_CASE_2";
        msg_box_wait_key(tmsg(out->case_key));
        return;
    }
    std::string line;
    if (slow && fast) {
        out->case_key = "@FEEDRATE_EXIT_CASE_1";
        line = tmsg_fmt("@FEEDRATE_EXIT_LINE_1_FMT", 15, out->rate[0], 14, out->rate[1]);
    } else if (slow) {
        out->case_key = "@FEEDRATE_EXIT_CASE_4";
        line = tmsg_fmt("@FEEDRATE_EXIT_LINE_2_FMT", 15, out->rate[0]);
    } else {
        out->case_key = "@FEEDRATE_EXIT_CASE_3";
        line = tmsg_fmt("@FEEDRATE_EXIT_LINE_2_FMT", 14, out->rate[1]);
    }
    const char* lines[3] = {tmsg(out->case_key), line.c_str(), tmsg("@PROMPT_SAVE_CHANGES")};
    view_rect saved;
    gr_get_viewport(&saved);
    msg_box_lines(lines, 3, 1);
    int32_t key = 0;
    // Other keys are ignored, so the box closes on Esc, yes or no; Esc counts as no.
    for (;;) {
        key = get_key();
        if (key == KEY_ESC || key_is_yes(key) || key_is_no(key))
            break;
    }
    msg_box_lines(lines, 3, 0);
    gr_set_viewport(&saved);
    if (!key_is_yes(key))
        return;
    // A rate is stored only if its pass succeeded, because a pass that gave up reports rate 0.
    if (slow)
        machine_info->p[15] = out->rate[0];
    if (fast)
        machine_info->p[14] = out->rate[1];
    save_parameter_file(home_dir);
    out->saved = true;
}

}  // namespace

// Searches downwards from start_rate for a rate whose deviations stay within tolerance. Touches
// within tolerance are not counted against the limit, but the loop still ends: a good run either
// reaches the streak or is broken by a touch that counts. A non-zero touch status returns at once
// with found still false.
feedrate_pass_result feedrate_pass(double tolerance, double start_rate, int limit,
                                   const std::function<int(int touch, double m, double* deviation)>& touch,
                                   const std::function<void(double m)>& rate)
{
    feedrate_pass_result p;
    double m = start_rate;
    rate(m);
    int streak = 0;
    // Starts far out of any tolerance, so the first touch has no good predecessor.
    double previous = 1000000;
    while (p.counted < limit) {
        double d = 0;
        p.status = touch(p.touches + 1, m, &d);
        if (p.status != 0)
            return p;
        ++p.touches;
        bool counted = true;
        // The first two touches are counted but not judged; the second one still serves as the
        // predecessor of the third.
        if (p.counted > 1) {
            rate(m);
            if (d <= tolerance) {  // a deviation that cannot be compared lowers the rate
                counted = false;
                // A streak needs two good touches in a row to start: the first good one after a
                // bad one sets it to 0, the next makes it 1 and notes the rate. Success after a
                // lowering thus takes 21 good touches running, 1 plus the 20 of the streak.
                if (previous <= tolerance) {
                    if (++streak == 1)
                        p.rate = m;
                } else {
                    streak = 0;
                }
                if (streak >= k_streak) {
                    p.found = true;
                    return p;
                }
            } else {
                // Each step keeps nine tenths of the rate: 5, 4.5, 4.05 and so on. The streak
                // needs no reset here, since the next good touch sees a bad predecessor and clears
                // it.
                m -= 0.1 * m;
                ++p.lowered;
            }
        }
        if (counted)
            ++p.counted;
        previous = d;
    }
    // The limit was reached, so a rate noted by an unfinished streak is dropped.
    p.rate = 0;
    return p;
}

feedrate_detect_limits feedrate_limits()
{
    // The tolerance limits are 5 and 500 counts of the Z axis, with the lower one capped at
    // 0.0005. With 20000 counts per unit they are 0.00025 and 0.025. The sign of the scale is
    // dropped, and a zero scale is taken as 1 to avoid dividing by zero.
    double R = std::fabs(axis_table[k_z].counts_per_unit);
    if (R == 0)
        R = 1.0;
    feedrate_detect_limits l;
    l.lo = std::min(5 / R, 0.0005);
    l.hi = 500 / R;
    l.rate_lo = mm() ? 2.54 : 0.1;
    l.rate_hi = mm() ? 1270 : 50;
    return l;
}

feedrate_detect_settings feedrate_defaults()
{
    const feedrate_detect_limits l = feedrate_limits();
    feedrate_detect_settings s;
    // The defaults lie 5 and 10 percent of the way up the tolerance range. For limits of 0.00025
    // and 0.025 that gives 0.0014875 and 0.002725.
    s.slow_tolerance = l.lo + 0.05 * (l.hi - l.lo);
    s.fast_tolerance = l.lo + 0.1 * (l.hi - l.lo);
    s.start_rate = mm() ? 127 : 5;
    return s;
}

std::string feedrate_row_text(int row, double value)
{
    const int wide = row == 2 || row == 5 ? 8 : 10;
    const int decimals = mm() ? 4 : 5;
    char t[64];
    std::snprintf(t, sizeof t, "%*.*f", wide, decimals, value);
    return t;
}

void feedrate_detect_draw(const feedrate_detect_settings& s, feedrate_detect_texts* texts, int mode)
{
    // Mode 9 refreshes just the two live rows at the positions of the last whole draw, so the test
    // can call it after each touch without clearing the screen.
    if (mode == 9) {
        for (int row : {5, 6}) {
            texts->value[row] = feedrate_row_text(row, settings_value(s, row));
            value_draw(*texts, row, false);
        }
        return;
    }
    gr_set_viewport(&work_rect);
    gr_clear_viewport();
    text_set_colors(clr_text, clr_screen_bg);
    text_scheme_select(0);
    text_set_justify(-1, -1);
    text_draw_centered(tmsg("@DETECT_FEEDRATE_TITLE"), 0);
    const char* lines[4] = {tmsg("@FEEDRATE_INS_LINE1"), tmsg("@FEEDRATE_INS_LINE2"), tmsg("@FEEDRATE_INS_LINE3"),
                            tmsg("@CYCLE_START_BEGIN4")};
    int widest = 0;
    for (const char* l : lines)
        widest = std::max(widest, text_width(l));
    // The instructions end about 50 pixels short of 310 but never start left of 5. With a widest
    // line of 200 they start at 60 and the labels stay at 320; with 320 they start at 5 and push
    // the labels to 335.
    const int left = std::max(5, 310 - widest - 50);
    for (int i = 0; i < 4; ++i)
        text_draw(lines[i], left, k_top + i * k_row_gap);
    int label_x = std::max(320, left + widest + 10);
    int widest_label = 0;
    for (int row = 0; row < 7; ++row)
        if (k_labels[row]) {
            text_draw(tmsg(k_labels[row]), label_x, row_y(row));
            widest_label = std::max(widest_label, text_width(tmsg(k_labels[row])));
        }
    // The value column is measured in scheme 1, which the edit field also selects, so the scheme
    // must change before the width is taken.
    text_scheme_select(1);
    g_layout.label_x = label_x;
    g_layout.value_x = std::min(label_x + widest_label + 5, 550);
    g_layout.value_width = 10 * text_width(" ");
    for (int row = 0; row < 7; ++row)
        if (k_labels[row]) {
            texts->value[row] = feedrate_row_text(row, settings_value(s, row));
            value_draw(*texts, row, false);
        }
}

void feedrate_detect(feedrate_detect_settings* s, feedrate_detect_texts* texts, feedrate_detect_outcome* out)
{
    feedrate_detect_outcome local;
    feedrate_detect_outcome& o = out ? *out : local;
    o = feedrate_detect_outcome{};
    test_run r{s, texts};
    handwheels_stop();
    int st = 0;
    bool created = false, run_opened = false, failed = false;
    dos_save plot;
    FILE* f = dos_save_open(&plot, "RATE.OUT", true);
    // Kept before anything overwrites parameter 15, since each touch of the test runs with a
    // changed value there.
    const double p15 = param_value(15);
    if (!f) {
        st = 201;
        failed = true;
    } else {
        created = true;
        std::fputs(";Plots for auto feedrate detection\n ", f);
        if (mm()) {
            r.least_retract *= 25.4;
            r.reference_rate *= 25.4;
            r.retract_feed *= 25.4;
            r.first_lift *= 25.4;
        }
        st = dp_send_command(CC_RUN_ON);
        if (st == 0) {
            run_state = 4;
            job_run_begin(1, 0, 0, &st);
            // Remembered separately from the status, because the closing steps switch the outputs
            // back only if the run was really opened, even when a later step fails.
            run_opened = st == 0;
        }
        if (st == 0)
            set_card_outputs(5, 0, &st);
        double start[5];
        std::copy(motion_state.position, motion_state.position + 5, start);
        std::copy(start, start + 5, r.target);
        // With travel limits on, the probe aims at the first table's Z limit, or the second
        // table's if the first is zero. Otherwise it goes down from the start by parameter 16.
        if (travel_limits_on[k_z])
            r.target[k_z] = travel_limit_table[0][k_z] != 0 ? travel_limit_table[0][k_z] : travel_limit_table[1][k_z];
        else
            r.target[k_z] = start[k_z] - param_value(16);
        double reference = 0;
        if (st == 0) {
            // A first touch at the start rate just locates the surface; backing off from it by the
            // least retract leaves a short way for the slow reference touch.
            machine_info->p[15] = s->start_rate;
            double cz = 0;
            st = touch(r, &cz);
            if (st == 0) {
                double back[5];
                std::copy(motion_state.position, motion_state.position + 5, back);
                back[k_z] = cz + r.least_retract;
                probe_back_off(back, &st, PROBE_MODE_SURFACE);
            }
        }
        if (st == 0) {
            machine_info->p[15] = r.reference_rate;
            s->shown_rate = r.reference_rate;
            display(r);
            st = touch(r, &reference);
            reference = motion_state.position[k_z];
        }
        if (st == 0)
            st = lift(r, r.first_lift);
        // A pass that finds no rate still has status 0, so the fast pass runs after an
        // unsuccessful slow one; an error stops both. Only the slow pass is plotted.
        for (int pass = 0; pass < 2 && st == 0; ++pass)
            st = run_pass(r, pass, reference, pass == 0 ? f : nullptr, &o);
        if (st == 0) {
            machine_info->p[15] = p15;
            probe_seek(PROBE_MODE_TOUCH, start, &st);
            if (st == PROBE_STATUS_TRIGGERED)
                st = PROBE_STATUS_UNEXPECTED_CONTACT;
        }
        s->shown_rate = s->shown_deviation = 0;
        display(r);
        // Must come before the result box: if only the fast rate was found, saving leaves
        // parameter 15 alone and would otherwise keep the last test rate. It also covers the error
        // paths that skipped the return move.
        machine_info->p[15] = p15;
        // A failed commit gives 203 only when there is no earlier error, so the first cause is the
        // one reported.
        if (dos_save_commit(&plot) != 0 && st == 0)
            st = 203;
        failed = st != 0;
        if (!failed)
            result_box(&o);
    }
    // Closing.
    if (created && run_opened) {
        int s2 = 0;
        set_card_outputs(5, 1, &s2);
    }
    // After a failure the run's end is not awaited and the earlier status is kept; after success
    // the status of the run's end replaces it.
    if (!failed) {
        int end = 0;
        job_run_wait_end(&end);
        st = end;
    }
    job_run_cleanup();
    if (created) {
        // Repeats the command while it answers 3, up to 50 times, so a card that stays in that
        // state cannot hold the program here.
        for (int i = 0; i < 50 && dp_send_command(CC_RUN_OFF) == 3; ++i) {
        }
    }
    if (!o.saved)
        machine_info->p[15] = p15;
    o.status = st;
    digitize_message(DIG_KIND_FEEDRATE, 0, nullptr, st, false);
    run_state = 0;
    handwheel_switch_read();
}

// Handles the three editable rows until something needs the caller. On entry, event 4 starts at
// the top row and 8 reopens the field edited last. On return, 1 is Esc, 2 start, 3 a value to
// check, and 17 a value to check followed by a start. The row is static, so it survives the return
// for checking.
void feedrate_detect_fields(feedrate_detect_texts* texts, int* field, int* event)
{
    static int s_row = 0, s_edited = 0;
    bool editing = false;
    if (*event == 4) {
        kb_tsr_set_arrow_mode(0);
        s_row = 0;
    } else if (*event == 8) {
        s_row = s_edited;
        editing = true;
    }
    for (;;) {
        if (!editing) {
            value_draw(*texts, s_row, true);
            kb_tsr_set_alpha(row_mask(s_row)[0] == '#' ? 0 : 1);
            int32_t key = get_key();
            value_draw(*texts, s_row, false);
            hot_key(&key, 29);
            // A cycle start noted in the flag is consumed and handled as the panel's start key,
            // replacing whatever key was read.
            if (cycle_start_flags[0]) {
                cycle_start_flags[0] = 0;
                key = KEY_PANEL_START;
            }
            if (key == 0)
                continue;
            if (key == KEY_ESC) {
                *field = s_row;
                *event = 1;
                return;
            }
            if (key == KEY_PANEL_START || key == KEY_ALT_S) {
                *field = s_row;
                *event = 2;
                return;
            }
            if (key == KEY_ENTER) {
                editing = true;
                continue;
            }
            if (key < 128) {
                // The typed character goes back into the queue and the text is blanked, so the
                // editor receives it as the first character of a new value.
                key_push(key);
                texts->value[s_row] = std::string(std::strlen(row_mask(s_row)), ' ');
                editing = true;
                continue;
            }
            switch (key) {
            // Adding 2 modulo 3 steps up with wrapping: 0 goes to 2, 2 to 1, 1 to 0.
            case KEY_UP: s_row = (s_row + 2) % 3; break;
            case KEY_DOWN: s_row = (s_row + 1) % 3; break;
            case KEY_HOME:
            case KEY_PGUP: s_row = 0; break;
            case KEY_END:
            case KEY_PGDN: s_row = 2; break;
            default: invalid_key(); break;
            }
            continue;
        }
        // Editing.
        const std::string before = texts->value[s_row];
        char text[32] = {};
        std::snprintf(text, sizeof text, "%s", before.c_str());
        gr_set_viewport(&work_rect);
        text_scheme_select(1);
        text_set_justify(-1, -1);
        text_set_colors(clr_field_text, clr_field_bg);
        // Starts the edit field where a formatted value of this row would begin, so the
        // 8-character rate is right-aligned with the 10-character tolerances.
        const int x = g_layout.value_x + g_layout.value_width - text_width(feedrate_row_text(s_row, 0).c_str());
        const int32_t key = edit_field(text, row_mask(s_row), x, row_y(s_row));
        text_set_colors(clr_text, clr_screen_bg);
        if (key == KEY_ESC) {
            texts->value[s_row] = before;
            editing = false;
            continue;
        }
        if (key == KEY_ENTER || key == KEY_UP || key == KEY_DOWN || key == KEY_ALT_S || key == KEY_PANEL_START) {
            texts->value[s_row] = text;
            *field = s_edited = s_row;
            *event = key == KEY_ALT_S || key == KEY_PANEL_START ? 17 : 3;
            s_row = key == KEY_UP ? (s_row + 2) % 3 : (s_row + 1) % 3;
            return;
        }
    }
}

void feedrate_detect_setup()
{
    const feedrate_detect_limits l = feedrate_limits();
    feedrate_detect_settings s = feedrate_defaults();
    feedrate_detect_texts texts;
    int event = 4;
    for (;;) {
        fkey_esc_exit();
        feedrate_detect_draw(s, &texts, 4);
        status_window_draw(4);
        int field = 0;
        do {
            feedrate_detect_fields(&texts, &field, &event);
            if (event == 3 || event == 17) {
                double v = 0;
                const bool rate = field == 2;
                // The text must parse as a number and lie within the limits; a setting is changed
                // only after both hold.
                const bool ok = str_to_number(texts.value[field].c_str(), &v) &&
                                (rate ? v >= l.rate_lo && v <= l.rate_hi : geo_ge(v, l.lo) && geo_le(v, l.hi));
                if (ok) {
                    (field == 0 ? s.slow_tolerance : field == 1 ? s.fast_tolerance : s.start_rate) = v;
                } else {
                    msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 2000);
                }
                // The text is rebuilt from the setting, which normalises an accepted entry and
                // brings back the old value after a rejected one.
                texts.value[field] = feedrate_row_text(field, settings_value(s, field));
                value_draw(texts, field, false);
                // A rejected value becomes event 8, which reopens its field and also cancels a
                // pending start. An accepted value with event 17 turns into 2 and leaves the inner
                // loop to start the test.
                if (!ok)
                    event = 8;
                else if (event == 17)
                    event = 2;
            }
        } while (event == 3 || event == 8);
        if (event == 2) {
            feedrate_detect_draw(s, &texts, 4);
            feedrate_detect(&s, &texts);
            // After a test the screen is drawn afresh with the cursor on the top row, and the
            // entered settings stay for another run.
            event = 4;
            continue;
        }
        status_window_draw(2);
        return;
    }
}
