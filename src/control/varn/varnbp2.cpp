// varnbp2.cpp - the backplot engine.
#include "control/varn/varnbp2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnpars.h"
#include "control/link/bgserv.h"
#include "control/link/dpram.h"
#include "control/machine/varnspin.h"
#include "control/machine/varnplc.h"
#include "control/motion/varnlead.h"
#include "control/motion/varnqueu.h"
#include "control/run/cardstat.h"
#include "control/run/runframe.h"
#include "control/run/varnproc.h"
#include "control/run/varnqcon.h"
#include "control/varn/varnbp.h"
#include "control/varn/varnchck.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varnhw.h"
#include "control/varn/varnrun.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "shared/msg/tmsg.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"

// Runs a job as a simulation and turns its motion commands into a picture, a bounding box and a
// time estimate. graph_pass_setup records where the machine stands. graph_dry_run then starts from
// that place, saves the machine data, runs the job in context 1 and puts the data back. Commands
// arrive at graph_card_command through the hooks set by backplot_install, and moves go on to
// graph_card_move, which keeps the simulated position. In mode 2 moves are drawn and timed; modes
// 1 and 3 only gather extents, under a time limit. graph_tick polls the keys meanwhile, and its
// status 3 asks for a stop.
int32_t graph_mode = 0;
// The key that ended a pass, or 0 when it ran through. graph_status_line chooses between the
// interrupted and the done text by it once graph_mode is back at 0.
int32_t graph_stop_key = 0;
// Both latches are cleared by graph_pass_setup and not by graph_dry_run, so they hold over all
// passes that follow one setup.
int32_t graph_msg_latch = 0;
int32_t graph_warn_latch = 0;
int32_t graph_show_rapids = 1;
int32_t graph_screen_active = 0;
int16_t graph_saved_homed[5] = {};
int32_t graph_last_tick_ms = 0;
int32_t graph_passes_run[4] = {};
int32_t graph_start_counts[5] = {};
double graph_start_pos[5] = {};
// The simulated position in counts is the master value; graph_pos is derived from it.
int32_t graph_counts[5] = {};
double graph_pos[5] = {};
double graph_part_time = 0;
// Counts per second squared, set by graph_dry_run. The speeds beside it are counts per second at
// the end of the last timed move, from which the next one starts.
double graph_axis_accel[5] = {};
double graph_axis_speed[5] = {};
double graph_gear_ratio = 1;
int32_t graph_pass_start_ms = 0;
double graph_ext_min[5] = {}, graph_ext_max[5] = {};
// The box of the cutting moves alone; it means something only while graph_fit_valid is set.
double graph_fit_min[5] = {}, graph_fit_max[5] = {};
int32_t graph_fit_valid = 0;
double graph_info_lo[5] = {}, graph_info_hi[5] = {};
// One bit per axis whose limit has been given so far in this pass.
int32_t graph_info_lo_mask = 0, graph_info_hi_mask = 0;
int32_t graph_info_given = 0;
backplot_hook_set backplot_hooks;

namespace {

// The live fields of the status line as last drawn (empty: not drawn).
std::string g_time_shown;
std::string g_block_shown;

// The card block in force where a command is handled: the run block, into
// which the queue applies the recorded card-block changes as it executes.
const card_param_block& command_block()
{
    return *cur.run_block;
}

// Time counts only in a draw pass, and neither during a search nor while drawing is held, so the
// extents passes add nothing to graph_part_time.
bool timed_here(const card_param_block& b)
{
    return b.i32(CB_SEARCH) == 0 && graph_mode == 2 && graph_time_on && b.i32(CB_DRAW_HOLD) == 0;
}

// Makes the next timed move start from rest.
void speeds_zero()
{
    for (double& s : graph_axis_speed)
        s = 0;
}

}  // namespace

// ==== positions and extents =====================================================================

void graph_set_counts_to(const int32_t counts[5])
{
    for (int i = 0; i < 5; ++i) {
        graph_counts[i] = counts[i];
        graph_pos[i] = counts_to_pos(counts[i], i, 1);
    }
}

void graph_set_counts()
{
    graph_set_counts_to(run_start_counts);
}

void graph_extents_add(int feed, const double point[5])
{
    // Limits given by the program take the place of measured extents, so later moves must not
    // widen them.
    if (graph_info_given)
        return;
    for (int i = 0; i < 5; ++i) {
        graph_ext_min[i] = std::min(graph_ext_min[i], point[i]);
        graph_ext_max[i] = std::max(graph_ext_max[i], point[i]);
    }
    // Until the first feed the fit box collapses onto every new point, so approach moves leave no
    // trace in it. With a rapid from 0 to 5 and a feed from 5 to 8, the fit box becomes 5..8 while
    // the full extents become 0..8.
    if (!graph_fit_valid) {
        for (int i = 0; i < 5; ++i)
            graph_fit_min[i] = graph_fit_max[i] = point[i];
    }
    if (feed) {
        for (int i = 0; i < 5; ++i) {
            graph_fit_min[i] = std::min(graph_fit_min[i], point[i]);
            graph_fit_max[i] = std::max(graph_fit_max[i], point[i]);
        }
        graph_fit_valid = 1;
    }
}

// ==== the time estimate ===========================================================================

double graph_move_time(const card_cmd& cmd)
{
    // The axis whose distance n, speed and acceleration set the timing; the other axes follow in
    // proportion.
    const int k = cmd.b[11] & 7;
    const int n = card_cmd_get16(cmd, 12);
    const double d = std::abs(n);
    const unsigned rate = static_cast<unsigned>(cmd.b[4] | (cmd.b[5] << 8));
    const int q = card_cmd_get16(cmd, 6);
    double time = 0;
    if (rate == 0) {
        // A spindle-synchronised move: the spindle's speed in its limits.
        const double p34 = std::fabs(param_value(34));
        double r = 0;
        if (graph_gear_ratio != 0) {
            // The limits apply to the speed before the gear, so the ratio is divided out, the
            // value clamped and the ratio put back. With ratio 2, a speed of 6000 and a maximum of
            // 2500, 3000 is cut to 2500 and r becomes 5000.
            r = command_block().f64(CB_SPINDLE) / graph_gear_ratio;
            if (r > cfg_general.spindle_max_high)
                r = cfg_general.spindle_max_high;
            if (r < cfg_general.spindle_min_high)
                r = cfg_general.spindle_min_high;
            r *= graph_gear_ratio;
        }
        // Done before the early return, so that a synchronised move without a usable speed also
        // leaves the axes at rest.
        speeds_zero();
        if (p34 == 0 || r == 0 || !std::isfinite(r))
            return 0;
        // Parameter 34 acts as counts per revolution: 4000 counts at 2000 per revolution are 2
        // revolutions, and at 600 per minute that takes 0.2 seconds.
        time = d / p34 / r * 60;
    } else {
        // Both are divisors below.
        if (n == 0 || q == 0) {
            speeds_zero();
            return 0;
        }
        double u[5], w[5];
        for (int i = 0; i < 5; ++i) {
            const double a = card_cmd_get16(cmd, 14 + 2 * i);
            // Each axis gets its share of the move's speed. With n = 1000 and rate 100, an axis
            // moving 1000 counts runs at 800 counts per second and one moving 500 runs at 400.
            u[i] = std::fabs(a / n * rate * 8);
            // The speed at the end of the move: q = 500 keeps the full speed, q = 1000 halves it.
            w[i] = 500.0 / q * u[i];
        }
        const double uk = u[k];
        // The end speed of the timing axis is not allowed below 8 counts per second; all axes are
        // scaled alike so that their proportions stay.
        if (w[k] < 8 && uk != 0)
            for (int i = 0; i < 5; ++i)
                w[i] = 8 / uk * u[i];
        const double v = graph_axis_speed[k], wk = w[k], acc = graph_axis_accel[k];
        // The acceleration is 0 when no acceleration time is set up. Such moves count as no time
        // instead of dividing by zero.
        if (uk == 0 || acc == 0) {
            speeds_zero();
            return 0;
        }
        // The speed reached if the axis accelerated from v and then braked to wk within d, with no
        // steady part between: peak² = d * acc + (v² + wk²) / 2.
        const double peak = std::trunc(std::sqrt(d * acc + v * v / 2 + wk * wk / 2));
        double t1, t2, t3;
        // The move is long enough to reach full speed, so a steady part t2 covers what the two
        // ramps leave. With d = 1000, acc = 1000, v = 0, uk = 800 and wk = 400, peak is 1039, the
        // ramps take 0.8 and 0.4 seconds, and the remaining 440 counts take 0.55, together 1.75
        // seconds.
        if (peak > uk) {
            t1 = (uk - v) / acc;
            t3 = (uk - wk) / acc;
            t2 = (d - (v + uk) / 2 * t1 - (uk + wk) / 2 * t3) / uk;
        } else {
            t1 = (peak - v) / acc;
            t2 = 0;
            t3 = (peak - wk) / acc;
        }
        // Stored for all axes, because the next move may be timed by another axis and needs that
        // axis's own speed.
        for (int i = 0; i < 5; ++i)
            graph_axis_speed[i] = w[i];
        time = t1 + t2 + t3;
    }
    // A ramp time turns negative when the axis enters faster than the move allows; the estimate
    // must never run backwards.
    return std::isfinite(time) && time >= 0 ? time : 0;
}

// ==== the card's place ===============================================================================

void graph_card_command(const card_cmd& cmd, int block, int* status)
{
    *status = 0;
    // 1.
    if (graph_mode == 1 || graph_mode == 3) {
        const uint32_t limit = graph_mode == 1 ? GRAPH_EXTENTS_MS : GRAPH_RUNTIME_EXTENTS_MS;
        // The limit is tested only when a command arrives, and before the class filter, so that
        // commands which are otherwise ignored can end the pass too. Status 3 is the value
        // graph_tick gives for Esc.
        if (time_since_ms(graph_pass_start_ms) > limit) {
            *status = 3;
            return;
        }
    }
    if (!interp)
        return;
    // 2.
    const uint8_t cls = cmd.b[0], sub = cmd.b[1];
    const bool move = cls == 10 && sub == 14;
    if (cls != 6 && cls != 7 && !move)
        return;
    const card_param_block& b = command_block();
    if (cls == 7) {
        // The value is in hundredths of a second: 150 adds 1.5 seconds.
        if (sub == 4 && timed_here(b))
            graph_part_time += card_cmd_get16(cmd, 12) / 100.0;
        else if (sub == 12)
            cur.exec->exec_depth = cmd.b[12];
    }
    if (graph_follow_executed(cmd)) {
        exec_status& e = *cur.exec;
        // block_field_text prints this number from the same clamped level; the clamp keeps the
        // index inside the array.
        e.n_number[std::clamp(e.levels, 0, INTERP_DEPTHS - 1)] = block;
    }
    if (!move)
        return;
    // Must see each timed move in order, since the estimate carries the end speeds from one move
    // to the next.
    if (timed_here(b))
        graph_part_time += graph_move_time(cmd);
    graph_card_move(cmd, status);
}

// Advances the simulated position by the move's deltas, then widens the extents, then draws if
// this pass draws. The first two steps come before any early return, so held drawing and hidden
// rapids still leave position and extents right.
void graph_card_move(const card_cmd& cmd, int* status)
{
    *status = 0;
    const card_param_block& b = command_block();
    // 1.
    double start[5], end[5];
    for (int i = 0; i < 5; ++i) {
        // Both ends use the tool length in force now. After a change of length, this start can
        // therefore differ from the end of the move before.
        const double tl = b.tool_length(i);
        start[i] = graph_pos[i] - tl;
        const int delta = card_cmd_get16(cmd, 14 + 2 * i);
        if (delta != 0) {
            graph_counts[i] += delta;
            // Converted from the summed counts and not by adding a converted delta, so rounding
            // does not build up over a long program.
            graph_pos[i] = counts_to_pos(graph_counts[i], i, delta);
        }
        end[i] = graph_pos[i] - tl;
    }
    // 2.
    const int feed = (cmd.b[11] & 0x80) != 0;
    graph_extents_add(feed, start);
    graph_extents_add(feed, end);
    // 3.
    if (graph_mode != 2 || b.i32(CB_DRAW_HOLD) != 0)
        return;
    // Each drawn move polls the keys at least once, hidden rapids included. While graph_speed
    // reports a hold the loop waits here; graph_tick has to stay inside it, because it reads the
    // keys that release the hold or end the pass.
    do {
        graph_tick(status);
        if (*status != 0)
            return;
    } while (graph_speed() < 0);
    const bool searching = b.i32(CB_SEARCH) != 0;
    if (!feed && !graph_show_rapids)
        return;
    // A search shows feeds and rapids in one colour, and dashed.
    const int32_t colour = searching ? graph_search_colour : feed ? graph_feed_colour : graph_rapid_colour;
    double a[2], e[2];
    graph_project(start, a);
    graph_project(end, e);
    graph_line(colour, searching ? 1 : 0, a, e, 0, status);
}

// ==== graph info lines ===================================================================================

void graph_block_positions(int* status)
{
    *status = 0;
    if (!interp)
        return;
    const parsed_block& pb = *cur.block;
    const card_param_block& b = *cur.level_block;
    // 1.
    for (int i = 0; i < 5; ++i) {
        // Brings programmed limits into the coordinates that graph_card_move plots. A limit of 1
        // with origin 10 and tool length 2 becomes 9.
        const double shift = b.eff_origin(i) - b.tool_length(i);
        // The masks gather limits over several blocks, and a later value for the same axis
        // replaces the earlier one.
        if (pb.graph_min_mask & (1 << i)) {
            graph_info_lo[i] = pb.graph_min[i] + shift;
            graph_info_lo_mask |= 1 << i;
        }
        if (pb.graph_max_mask & (1 << i)) {
            graph_info_hi[i] = pb.graph_max[i] + shift;
            graph_info_hi_mask |= 1 << i;
        }
    }
    // 2.
    if ((graph_info_lo_mask & 7) != 7 || (graph_info_hi_mask & 7) != 7)
        return;
    // An extents pass has its answer once X, Y and Z have both limits, so status 3 ends it early.
    // Axes without a limit keep the machine position that graph_pass_setup put there.
    if (graph_mode == 1 || graph_mode == 3) {
        // 3.
        for (int i = 0; i < 5; ++i) {
            // Both boxes get the same values, so the fitted view comes out the same whether or not
            // a feed was seen.
            graph_ext_min[i] = graph_fit_min[i] = graph_info_lo[i];
            graph_ext_max[i] = graph_fit_max[i] = graph_info_hi[i];
        }
        *status = 3;
    } else {
        // 4.
        graph_limits_outline();
        for (int i = 0; i < 5; ++i) {
            graph_ext_min[i] = std::min(graph_ext_min[i], graph_info_lo[i]);
            graph_fit_min[i] = std::min(graph_fit_min[i], graph_info_lo[i]);
            graph_ext_max[i] = std::max(graph_ext_max[i], graph_info_hi[i]);
            graph_fit_max[i] = std::max(graph_fit_max[i], graph_info_hi[i]);
        }
        // A draw pass goes on, and only a new complete set of limits draws another outline.
        graph_info_lo_mask = graph_info_hi_mask = 0;
    }
    // 5.
    graph_info_given = 1;
}

// ==== keys and speed =========================================================================================

namespace {

// The override of a digit or a shifted digit of a US keyboard (0: none).
int override_of_key(key_code key)
{
    // '1' gives 10 and '9' gives 90; the shifted row goes on from '!' with 110 to ')' with 200.
    if (key >= '1' && key <= '9')
        return (key - '0') * 10;
    if (key == '0')
        return 100;
    static const char shifted[] = "!@#$%^&*()";
    // Key 0 must be kept out, because strchr would find the string's terminating zero and report
    // an override.
    if (key > 0 && key < 128)
        if (const char* p = std::strchr(shifted, static_cast<char>(key)))
            return 110 + static_cast<int>(p - shifted) * 10;
    return 0;
}

// The keys that end a draw pass and go back to the screen.
bool screen_key(key_code key)
{
    return key == KEY_ALT_O || (key >= KEY_F1 && key <= KEY_F9) || key == KEY_UP || key == KEY_LEFT ||
           key == KEY_RIGHT || key == KEY_DOWN || key == KEY_PANEL_THIRD;
}

}  // namespace

// Does the periodic work of a running pass: services, keys and, in a draw pass, the live displays.
// Status is 0 again on the next call, even one that returns early, so a caller has to act on a
// stop at once; only graph_stop_key lasts.
void graph_tick(int* status)
{
    *status = 0;
    // 1.
    const int32_t now = time_ms();
    // The unsigned subtraction stays right when the millisecond counter wraps: from 2147483640 to
    // -2147483640 gives 16. A negative result counts as due, so a clock set back cannot block the
    // ticks.
    const int32_t passed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(graph_last_tick_ms));
    if (passed >= 0 && passed < 100)
        return;
    // 2.
    graph_last_tick_ms = now;
    int st = 0;
    background_service(0, &st);
    key_code key = 0;
    key_poll_panel(&key);
    // 3.
    int32_t left = 0;
    // Esc ends any pass, while the screen keys end only a draw pass and are swallowed in the
    // others.
    if (key == KEY_ESC) {
        *status = 3;
        left = key;
    } else if (key == KEY_SPACE) {
        feed_hold_toggle();
    } else if (int percent = override_of_key(key)) {
        feed_override_set(percent);
    } else if (key >= 376 && key <= 387) {
        // Alt-1 .. Alt-= are not for the backplot.
    } else if (screen_key(key)) {
        if (graph_mode == 2) {
            *status = 3;
            left = key;
        }
    } else if (key != 0) {
        // Works on a copy, since hot_key takes a pointer.
        int32_t k = key;
        hot_key(&k, 29);
    }
    // 4.
    if (graph_mode == 2) {
        // With 4 the displays redraw only what changed, which keeps a tick cheap.
        graph_rulers(4);
        graph_status_line(4);
        kbjog_indicator(4);
    }
    // 5.
    if (left)
        graph_stop_key = left;
}

// Gives the drawing speed from the feed override: negative means hold, 1000000 means no pacing.
// Callers must test for the negative value before using it as a speed.
double graph_speed()
{
    int p = feed_override_poll();
    if (p < 1)
        p = 1;
    const bool knob = console_current().feed_knob != 0;
    // 1.
    if (!knob && !plc_bit(77))
        return -1;
    // 2.
    if (p >= 100)
        return 1000000;
    // 3.
    if (knob) {
        // The lowest 5 percent of the knob are a hold, and the rest is shifted down so that speed
        // starts from near zero: 6 gives 0.015 and 50 gives 0.675, against 0.75 for 50 without a
        // knob.
        if (p <= 5)
            return -1;
        p -= 5;
    }
    // 4.
    return p * 15 / 1000.0;
}

// ==== status texts ==============================================================================================

void graph_status_flush()
{
    if (graph_mode != 2)
        return;
    graph_status_line(2);
    graph_rulers(2);
    if (!graph_status_text.empty())
        msg_box_timed(graph_status_text.c_str(), 2000);
    // The drawing that follows works in graph_area coordinates, so the viewport has to be set
    // again after the box and the rulers.
    gr_set_viewport(&graph_area);
}

// Shows the collected text the first time only but discards it every time, so later texts do not
// pile up. graph_status_show_once has a latch of its own and leaves the text in place.
void graph_status_update()
{
    if (!graph_msg_latch) {
        graph_status_flush();
        graph_msg_latch = 1;
    }
    graph_status_text.clear();
}

void graph_status_show_once()
{
    if (!graph_warn_latch) {
        graph_status_flush();
        graph_warn_latch = 1;
    }
}

std::string graph_time_text(double seconds)
{
    unsigned long t = 0;
    // Negative and non-finite times show as zero, and the cap keeps the conversion within a 32-bit
    // unsigned long. Fractions are dropped: 3725.9 gives T=01:02:05.
    if (std::isfinite(seconds) && seconds >= 0)
        t = seconds < 4e9 ? static_cast<unsigned long>(seconds) : 4000000000UL;
    const unsigned long hours = t / 3600;
    char text[48];
    std::snprintf(text, sizeof text, "T=%02lu:%02lu:%02lu", hours, t / 60 - hours * 60, t - (t / 60) * 60);
    return text;
}

namespace {

// The last path component after '\' (the whole path without one).
std::string last_component(const char* path)
{
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

void field_clear(int x1, int x2, int height)
{
    // A narrow status line can leave a field without any width.
    if (x2 < x1)
        return;
    hxl_set_bg_color(normal_bg_colour);
    hxl_fill_rect(x1, 0, x2, height - 1);
}

// The block field's text of a draw pass.
std::string block_field_text()
{
    const card_param_block& b = command_block();
    std::string text;
    // Asks graph_speed itself, so the text says paused under the same conditions that hold
    // graph_card_move in its loop.
    if (graph_speed() < 0)
        text = tmsg("@GRAPHING_PAUSED_MSG");
    else if (graph_range_kind == 2 || graph_tsl_mode)
        text = tmsg("@GRAPHING_BLOCK_MSG");
    else
        text = tmsg("@GRAPHING_LINE_MSG");
    // While drawing is held the field shows its label without a number.
    if (b.i32(CB_DRAW_HOLD) == 0) {
        const exec_status& e = *cur.exec;
        const int level = std::clamp(e.levels, 0, INTERP_DEPTHS - 1);
        char number[24];
        if (graph_range_kind == 2 || graph_tsl_mode) {
            if (e.n_number[level] > 0)
                std::snprintf(number, sizeof number, " N%d", e.n_number[level]);
            else
                std::snprintf(number, sizeof number, "---");
        } else {
            std::snprintf(number, sizeof number, " %d", e.line[level]);
        }
        text += number;
    }
    return text;
}

}  // namespace

// Draws the status line from the data of context 1, where the dry run executes. With how 2
// everything is drawn afresh; with 4 only the time and block fields whose text changed. Context
// and drawing state are put back, but the viewport is always left on graph_area, so a caller that
// used another one must set it again.
void graph_status_line(int how)
{
    if (!interp)
        return;
    const int saved_ctx = interp_context;
    ctx_select(1);
    const gr_drawing_state saved = gr_drawing_save();
    gr_set_viewport(&status_line_area);
    text_scheme_select(1);
    text_set_justify(-1, -1);
    text_set_colors(clr_bright_text, normal_bg_colour);
    const int w = status_line_area.x2 - status_line_area.x1 + 1;
    const int h = status_line_area.y2 - status_line_area.y1 + 1;
    const int y = 2;
    // Fields are placed in tenths of the width. At 640 pixels the time starts at 117, the block
    // field runs from 240 to 420 and the job name starts at 424.
    const int field_x = static_cast<int>(w * 3.75 / 10);
    const int field_end = static_cast<int>(w * 6.6 / 10) - 2;
    // 1.
    if (how == 2) {
        hxl_set_bg_color(normal_bg_colour);
        hxl_clear_viewport();
        // The remembered texts no longer match the cleared line; if they were kept, unchanged
        // fields would stay blank.
        g_time_shown.clear();
        g_block_shown.clear();
    }
    // 2.
    if (graph_time_on) {
        const std::string t = graph_time_text(graph_part_time);
        if (t != g_time_shown) {
            const int x = 2 + static_cast<int>(w * 1.8 / 10);
            field_clear(x, field_x - 1, h);
            text_draw(t.c_str(), x, y);
            g_time_shown = t;
        }
    }
    if (graph_mode == 2) {
        // 3.
        const std::string t = block_field_text();
        if (t != g_block_shown) {
            field_clear(field_x, field_end, h);
            text_draw(t.c_str(), field_x, y);
            g_block_shown = t;
        }
    } else if (how != 2) {
        // 4.
        const std::string t = tmsg(graph_stop_key ? "@GRAPHING_INTR_MSG" : "@GRAPHING_DONE_MSG");
        if (t != g_block_shown) {
            field_clear(field_x, field_end, h);
            text_draw(t.c_str(), field_x, y);
            g_block_shown = t;
        }
    }
    // 5.
    kbjog_indicator(how);
    // 6.
    if (how != 4) {
        // Set again because kbjog_indicator has drawn in between.
        gr_set_viewport(&status_line_area);
        text_scheme_select(1);
        text_set_justify(-1, -1);
        text_set_colors(clr_bright_text, normal_bg_colour);
        const std::string view = std::string(tmsg("@VIEW_LABEL")) + ": " + tmsg(graph_view_name_key(graph_view));
        field_clear(0, static_cast<int>(w * 1.8 / 10), h);
        text_draw(view.c_str(), 2, y);
        const char* path = job_file.program_path;
        if (graph_tsl_mode && backplot_hooks.tsl_part_path)
            path = backplot_hooks.tsl_part_path();
        // The hook's path may be null, which gives a label without a name.
        const std::string job = std::string(tmsg("@JOB_NAME_LABEL")) + last_component(path ? path : "");
        const int x = 2 + static_cast<int>(w * 6.6 / 10);
        field_clear(x, w - 1, h);
        text_draw(job.c_str(), x, y);
    }
    // 7.
    gr_drawing_restore(saved);
    gr_set_viewport(&graph_area);
    ctx_select(saved_ctx);
}

// ==== the pass ==================================================================================================

namespace {

// What a pass must not change of the machine's data.
struct job_state_copy {
    bool all_homed = false;
    // The table copies are made with the sizes of these arrays, so each must keep the shape of the
    // table it mirrors.
    double origins[WCS_SYSTEMS][5] = {};
    double rotations[WCS_SYSTEMS] = {};
    double returns[4][5] = {};
    double limits[2][5] = {};
    float user_vars[10] = {};
    // The dirty flags are kept too, or a mere backplot would leave the job marked as changed.
    bool job = false, params = false, wcs = false;
    int16_t offsets_modified = 0;
};

// Parameters, offsets and home states go into the global buffers and the rest into c, so a second
// save before the restore would overwrite the first. Parts whose record or buffer does not exist
// are skipped.
void job_state_save(job_state_copy& c)
{
    for (int i = 0; i < 5; ++i)
        graph_saved_homed[i] = job_file.home_state[i];
    c.all_homed = axes_all_homed;
    if (machine_info && graph_saved_params)
        std::memcpy(graph_saved_params.get(), machine_info->p, sizeof machine_info->p);
    if (offset_lib && graph_saved_length_offsets && graph_saved_diameter_offsets) {
        std::memcpy(graph_saved_length_offsets.get(), offset_lib->length_offset, sizeof offset_lib->length_offset);
        std::memcpy(graph_saved_diameter_offsets.get(), offset_lib->diameter_offset,
                    sizeof offset_lib->diameter_offset);
    }
    std::memcpy(c.origins, origin_table, sizeof c.origins);
    std::memcpy(c.rotations, rotation_table, sizeof c.rotations);
    std::memcpy(c.returns, return_point_table, sizeof c.returns);
    std::memcpy(c.limits, travel_limit_table, sizeof c.limits);
    if (job_record)
        std::memcpy(c.user_vars, job_record->user_vars, sizeof c.user_vars);
    c.job = job_dirty;
    c.params = params_dirty;
    c.wcs = wcs_dirty;
    c.offsets_modified = tool_lib ? tool_lib->offset_modified : 0;
}

// Mirrors job_state_save under the same conditions. A field added to one has to be added to the
// other, or the dry run's changes to it stay in the machine's data.
void job_state_restore(const job_state_copy& c)
{
    for (int i = 0; i < 5; ++i)
        job_file.home_state[i] = graph_saved_homed[i];
    axes_all_homed = c.all_homed;
    if (machine_info && graph_saved_params)
        std::memcpy(machine_info->p, graph_saved_params.get(), sizeof machine_info->p);
    if (offset_lib && graph_saved_length_offsets && graph_saved_diameter_offsets) {
        std::memcpy(offset_lib->length_offset, graph_saved_length_offsets.get(), sizeof offset_lib->length_offset);
        std::memcpy(offset_lib->diameter_offset, graph_saved_diameter_offsets.get(),
                    sizeof offset_lib->diameter_offset);
    }
    std::memcpy(origin_table, c.origins, sizeof c.origins);
    std::memcpy(rotation_table, c.rotations, sizeof c.rotations);
    std::memcpy(return_point_table, c.returns, sizeof c.returns);
    std::memcpy(travel_limit_table, c.limits, sizeof c.limits);
    if (job_record)
        std::memcpy(job_record->user_vars, c.user_vars, sizeof c.user_vars);
    job_dirty = c.job;
    params_dirty = c.params;
    wcs_dirty = c.wcs;
    if (tool_lib)
        tool_lib->offset_modified = c.offsets_modified;
}

}  // namespace

// Runs the job once in the given mode. graph_pass_setup must have run before, since it supplies
// the start counts, gear ratio and initial extents; several passes may follow one setup, and each
// starts from the same place.
void graph_dry_run(int mode, int search)
{
    if (!interp)
        return;
    // 1.
    handwheels_stop();
    // 2.
    graph_mode = mode;
    if (mode >= 1 && mode <= 3)
        ++graph_passes_run[mode];
    graph_set_counts_to(graph_start_counts);
    // 3.
    if (mode == 1 || mode == 3)
        graph_pass_start_ms = time_ms();
    // 4.
    graph_part_time = 0;
    for (int i = 0; i < 5; ++i) {
        // The rate per minute becomes counts per second, divided by the acceleration time: 600
        // units per minute at 1000 counts per unit and 0.5 seconds give 20000.
        const double accel = setup_accel_time > 0
                                 ? axis_table[i].max_rate / 60 * std::fabs(axis_table[i].counts_per_unit) /
                                       setup_accel_time
                                 : 0;
        graph_axis_accel[i] = std::isfinite(accel) ? accel : 0;
        graph_axis_speed[i] = 0;
    }
    // 5.
    graph_status_text.clear();
    graph_pace_reset();
    graph_dash_reset();
    // 6.
    ctx_select(0);
    // The job runs in context 1, set up from here, and context 0 is selected again afterwards.
    ctx_save(1);
    ctx_select(1);
    // 7.
    job_state_copy saved;
    // Has to come directly before the run and be matched by the restore after it, because the job
    // writes to the same tables as a real run.
    job_state_save(saved);
    // 8.
    graph_range_started = graph_range_end_reached = graph_range_passed = 0;
    // Limits found in one pass do not carry over; each pass must meet its own graph info lines.
    graph_info_given = 0;
    graph_info_lo_mask = graph_info_hi_mask = 0;
    // 9.
    gr_set_viewport(&graph_area);
    run_job(RUN_MODE_JOB, search, nullptr);
    // 10.
    job_state_restore(saved);
    // 11.
    ctx_select(0);
    // Keys typed during the pass must not reach the screen afterwards; the one that ended it is
    // kept in graph_stop_key.
    key_queue_clear();
    graph_mode = 0;
    handwheel_switch_read();
}

// Prepares the state shared by the passes that follow.
void graph_pass_setup()
{
    // 4.
    double machine[5] = {};
    if (interp) {
        const int saved_ctx = interp_context;
        // The real machine position belongs to context 0, whichever context the caller is in.
        ctx_select(0);
        update_axis_positions(22, machine);
        for (int i = 0; i < 5; ++i)
            graph_start_counts[i] = machine_counts[i];
        ctx_select(saved_ctx);
    }
    for (int i = 0; i < 5; ++i) {
        graph_start_pos[i] = machine[i];
        // The extents start as a single point, so the full box always contains the start position.
        graph_ext_min[i] = graph_ext_max[i] = graph_info_lo[i] = graph_info_hi[i] = machine[i];
    }
    // 5.
    const int range = consumer_hooks.serial_spindle_configured && consumer_hooks.serial_spindle_configured() && interp
                          ? std::clamp(cur.exec->spindle_range, 0, 3)
                          : 0;
    graph_gear_ratio = spindle_range_ratio[range];
    // Written as a negated test so that a NaN ratio is caught along with zero and negative ones.
    if (!(graph_gear_ratio > 0))
        graph_gear_ratio = 1;
    // 6. (The time estimate, the range and the rapids are the screen's.)
    graph_fit_valid = 0;
    graph_stop_key = 0;
    graph_msg_latch = graph_warn_latch = 0;
}

// ==== installation ==============================================================================================

void backplot_install()
{
    // The buffers are allocated once; installing again only sets the hooks anew.
    if (!graph_saved_params)
        backplot_globals_init();
    mcmd_set_graph_routine(graph_card_command);
    block_hooks.graph_block_positions = graph_block_positions;
    block_hooks.graph_tick = graph_tick;
    producer_hooks.graph_status_update = graph_status_update;
    producer_hooks.graph_status_show_once = graph_status_show_once;
    cardstat_hooks.graph_set_counts = graph_set_counts;
    cardstat_hooks.graph_status_line = graph_status_line;
    // Gives the interpreter the same start as the simulated position; otherwise its first deltas
    // would be reckoned from another place than graph_counts.
    jr_hooks.graph_start = [] {
        for (int i = 0; i < 5; ++i) {
            motion_state.position[i] = graph_start_pos[i];
            motion_state.counts[i] = graph_start_counts[i];
        }
    };
    consumer_hooks.graph_move_points = graph_move_points;
    services().graph_hole_marker = graph_hole_marker_draw;
    run_displays.graph_status_flush = graph_status_flush;
}

// Puts the engine's variables back to their start values and removes the screen's hooks. The save
// buffers and the hooks set by backplot_install stay as they are.
void varnbp2_reset()
{
    graph_mode = 0;
    std::memset(graph_passes_run, 0, sizeof graph_passes_run);
    graph_stop_key = 0;
    graph_msg_latch = graph_warn_latch = 0;
    graph_show_rapids = 1;
    graph_screen_active = 0;
    graph_last_tick_ms = 0;
    for (int i = 0; i < 5; ++i) {
        graph_saved_homed[i] = 0;
        graph_start_counts[i] = graph_counts[i] = 0;
        graph_start_pos[i] = graph_pos[i] = 0;
        graph_axis_accel[i] = graph_axis_speed[i] = 0;
        graph_ext_min[i] = graph_ext_max[i] = graph_fit_min[i] = graph_fit_max[i] = 0;
        graph_info_lo[i] = graph_info_hi[i] = 0;
    }
    graph_part_time = 0;
    graph_gear_ratio = 1;
    graph_pass_start_ms = 0;
    graph_fit_valid = 0;
    graph_info_lo_mask = graph_info_hi_mask = 0;
    graph_info_given = 0;
    backplot_hooks = backplot_hook_set{};
    g_time_shown.clear();
    g_block_shown.clear();
}
