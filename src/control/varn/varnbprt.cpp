// varnbprt.cpp - the run-time graph.
#include "control/varn/varnbprt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/link/setup_packets.h"
#include "control/run/cardstat.h"
#include "control/run/runframe.h"
#include "control/varn/statwin.h"
#include "control/varn/varnbp.h"
#include "control/varn/varnbp2.h"
#include "control/varn/varndisp.h"
#include "control/varn/varndro.h"
#include "control/varn/varnrun.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnunit.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/text/text.h"

// Shows a running job as a graph. runtime_graph puts up a preview of the path, from the saved
// image or drawn anew, and runtime_positions then refreshes the position column, the tool marker
// and the depth gauge. A preview leaves its scale, centre and box in the globals below; the marker
// and the gauge map positions with them, so it has to come first. graph_area's edges are moved
// meanwhile, and runtime_graph_done puts them back. The last values and latches record what is on
// the screen and must change together with it.
int32_t runtime_graph_keep = 0;
// A valid DOS date is not zero, so after a start or a reset the first files_changed reports a
// change as soon as one of the files can be read.
uint16_t runtime_file_stamps[5][2] = {};
char runtime_job_path[100] = {};
int32_t runtime_display_type = -1;
int32_t runtime_wcs = -1;
hxl_region runtime_graph_image;
int32_t runtime_saved_x1 = 0, runtime_saved_x2 = 0, runtime_saved_y2 = 0;
double runtime_box_min[5] = {}, runtime_box_max[5] = {};
double runtime_scale = 1;
double runtime_centre[5] = {};
int32_t runtime_graph_trail = 1;
int32_t runtime_marker_redraw = 0;
// 9999 in marker_last_x means there is no earlier disc to erase or repaint.
int32_t marker_last_x = 9999, marker_last_y = 9999;
double marker_last_diameter = 0;
int32_t marker_xor = 0;
int32_t runtime_last_values[5] = {};
// What the column's heading shows now: -1 nothing yet, 0 the machine label, otherwise the number
// of the work system.
int32_t runtime_label_latch = -1;
std::string runtime_last_message, runtime_last_prompt;
double depth_gauge_top = 0, depth_gauge_bottom = 0, depth_gauge_range = 1;
int32_t depth_gauge_last = 0, depth_gauge_phase = 0;
int32_t runtime_preview_passes = 0;

namespace {

bool g_moved_area = false;  // graph_area's edges are the run-time graph's
// Top and bottom of each axis row in panel coordinates; a top of -1 marks an axis without a row.
int g_row_y[5] = {}, g_row_bottom[5] = {};
int g_last_row = -1;

// Parameters are held as floating point; rounding lets them be compared and bit-tested as
// integers.
int p_round(int n) { return static_cast<int>(std::lround(param_value(n))); }

// Can be null when neither block is set. Callers test for that, or go through block_i32, which
// then returns its fallback.
const card_param_block* card_block() { return cur.card_block ? cur.card_block : cur.run_block; }
int32_t block_i32(int32_t offset, int32_t none)
{
    const card_param_block* b = card_block();
    return b ? b->i32(offset) : none;
}
int32_t current_wcs() { return block_i32(CB_WCS, 1); }

const char* job_path() { return job_file.program_path; }

// Step 3: the five files' DOS stamps (two-second steps, as DOS keeps them).
bool files_changed()
{
    // A file with no name or no readable stamp is skipped and keeps its old stamp, so deleting a
    // file is not a change. The new stamps are stored here, so a second call without a further
    // change returns false; call it once per decision.
    bool changed = false;
    const char* files[5] = {job_path(), "varn.tl", "varn.ol", "varn.wcs", "VARN.PRM"};
    for (int i = 0; i < 5; ++i) {
        uint16_t d = 0, t = 0;
        if (!files[i][0] || dos_get_ftime(files[i], &d, &t) != 0)
            continue;
        if (d != runtime_file_stamps[i][0] || t != runtime_file_stamps[i][1]) {
            changed = true;
            runtime_file_stamps[i][0] = d;
            runtime_file_stamps[i][1] = t;
        }
    }
    if (std::strncmp(runtime_job_path, job_path(), sizeof runtime_job_path) != 0) {
        changed = true;
        std::snprintf(runtime_job_path, sizeof runtime_job_path, "%s", job_path());
    }
    return changed;
}

// Puts the preview back without the discs drawn over it; does nothing while no image is held. The
// image lands at graph_area's corner, so the area must be in its moved position.
void restore_image()
{
    if (runtime_graph_image.pixels)
        hxl_region_restore(&runtime_graph_image, graph_area.x1, graph_area.y1);
}

// Borrows the backplot's global settings for one preview: a first dry run comes before the box is
// taken from the extents, then drawing passes repeat until the path fits the box. The colours and
// run_state are put back at the end; the range, the pan and the view stay as set here.
void draw_preview(int quiet, int search)
{
    // 6.1
    const int w = graph_area.x2 - graph_area.x1 + 1, h = graph_area.y2 - graph_area.y1 + 1;
    // An image of another size could not be restored over the area, so it is freed and allocated
    // afresh.
    if (runtime_graph_image.pixels && (runtime_graph_image.width != w || runtime_graph_image.height != h))
        hxl_region_free(&runtime_graph_image);
    if (!runtime_graph_image.pixels)
        hxl_region_alloc(&runtime_graph_image, w, h);
    runtime_graph_trail = 1;
    graph_screen_active = 0;
    const int32_t saved_run_state = run_state;
    runtime_display_type = p_round(7);
    graph_show_rapids = 0;
    runtime_wcs = current_wcs();
    const int32_t feed = graph_feed_colour, outline = graph_outline_colour, searched = graph_search_colour;
    // One colour for the feed, outline and search lines makes the preview uniform, so the marker
    // stands out from it.
    graph_feed_colour = graph_outline_colour = graph_search_colour = palette_colour[7];
    // 6.2
    graph_pass_setup();
    graph_time_on = 0;
    graph_range_kind = 0;
    graph_range_start = GRAPH_RANGE_FROM_START;
    graph_range_end = GRAPH_RANGE_TO_END;
    // While this is set the message area draws into the info box, so it stays off during the
    // passes; runtime_graph sets it afterwards.
    runtime_graph_active = 0;
    graph_stop_key = 0;
    // 6.3
    graph_dry_run(3, search);
    // 6.4
    graph_msg_latch = quiet;
    graph_warn_latch = 0;
    graph_view_setup(graph_view);
    // 6.5
    for (int round = 0; round < 8; ++round) {
        graph_box_from_extents();
        graph_pan[0] = graph_pan[1] = 0;
        // With a factor of 1, a 4 by 3 box gets 0.5 on every side and becomes 5 by 4, while a 4 by
        // 0.2 box gets 0.25 and becomes 4.5 by 0.7.
        const double margin = ((graph_box_max[0] - graph_box_min[0] < 0.5 || graph_box_max[1] - graph_box_min[1] < 0.5)
                                   ? 0.25
                                   : 0.5) *
                              unit_factor_to_machine();
        for (int i = 0; i < 2; ++i) {
            graph_box_min[i] -= margin;
            graph_box_max[i] += margin;
        }
        graph_fit_scale();
        gr_set_viewport(&graph_area);
        hxl_set_bg_color(graph_bg_colour);
        hxl_clear_viewport();
        graph_dry_run(2, search);
        ++runtime_preview_passes;
        // Saved before the fit is tested, so that the image holds the newest picture even when the
        // rounds run out.
        if (runtime_graph_image.pixels)
            hxl_region_save(&runtime_graph_image, graph_area.x1, graph_area.y1);
        // The test covers five axes although the margin widens just the first two; the others must
        // lie within the box as taken from the extents.
        const double* lo = graph_fit_valid ? graph_fit_min : graph_ext_min;
        const double* hi = graph_fit_valid ? graph_fit_max : graph_ext_max;
        bool fits = true;
        for (int i = 0; i < 5; ++i)
            if (lo[i] < graph_box_min[i] || hi[i] > graph_box_max[i])
                fits = false;
        if (fits)
            break;
    }
    // 6.6
    for (int i = 0; i < 5; ++i) {
        runtime_box_min[i] = graph_box_min[i];
        runtime_box_max[i] = graph_box_max[i];
        runtime_centre[i] = graph_centre[i];
    }
    // Z is widened to whole units for the gauge: -0.75 to 0.1 becomes -1 to 1.
    runtime_box_min[2] = std::floor(runtime_box_min[2]);
    runtime_box_max[2] = std::ceil(runtime_box_max[2]);
    runtime_scale = graph_scale;
    // 6.7
    graph_feed_colour = feed;
    graph_outline_colour = outline;
    graph_search_colour = searched;
    run_state = saved_run_state;
    // From here on runtime_graph reuses the image without comparing anything, until
    // runtime_graph_done is called with keep 0.
    runtime_graph_keep = 1;
}

}  // namespace

// Order matters here: the area is moved and measured first, because the preview is scaled to it
// and its image is saved at its corner. The active flag follows the preview, and the texts around
// the graph come last.
void runtime_graph(int quiet, int search, int view)
{
    // 1.
    dro_update(0);
    status_window_draw(0);
    op_message(0, "");
    kbjog_indicator(2);
    gr_set_viewport(&graph_panel_area);
    gr_clear_viewport();
    // 2. (The bottom edge moves up too, so that the info box stays above
    // the run softkeys.)
    graph_view = view;
    // Guards against a second call while the graph is up, which would save the moved edges as the
    // original ones and shift the left edge by another 30.
    if (!g_moved_area) {
        runtime_saved_x1 = graph_area.x1;
        runtime_saved_x2 = graph_area.x2;
        runtime_saved_y2 = graph_area.y2;
        graph_area.x1 += 30;
        graph_area.x2 = graph_panel_area.x2 - 5;
        graph_area.y2 = work_area.y2 - 50;
        g_moved_area = true;
    }
    graph_size_from_area();
    // 3.
    const bool changed = files_changed();
    // 4.-6.
    if (runtime_graph_keep && runtime_graph_image.pixels) {
        restore_image();
    } else if (runtime_graph_image.pixels && !changed && current_wcs() == runtime_wcs &&
               p_round(7) == runtime_display_type) {
        restore_image();
    } else {
        draw_preview(quiet, search);
    }
    // 7.
    runtime_graph_softkeys();
    // The backplot may have moved its centre since the image was made, so the preview's own centre
    // is put back.
    for (int i = 0; i < 5; ++i)
        graph_centre[i] = runtime_centre[i];
    // The picture under the marker is fresh, so the old XOR disc is gone; erasing it again would
    // paint it instead.
    runtime_marker_redraw = 1;
    runtime_graph_active = 1;
    const gr_drawing_state saved = gr_drawing_save();
    gr_set_viewport(&graph_panel_area);
    hxl_set_bg_color(normal_bg_colour);
    gr_fill_rect(0, 0, graph_panel_area.x2 - graph_panel_area.x1, graph_area.y1 - graph_panel_area.y1 - 1);
    text_scheme_select(0);
    text_set_colors(graph_text_colour, normal_bg_colour);
    // The title shows what follows the last backslash, or the whole path when there is none.
    const char* slash = std::strrchr(job_path(), '\\');
    char title[160];
    std::snprintf(title, sizeof title, "%s%s", tmsg("@JOB_NAME_LABEL"), slash ? slash + 1 : job_path());
    text_draw(title, status_line_area.x1 + 2 + (status_line_area.x2 - status_line_area.x1) * 66 / 100 -
                         graph_panel_area.x1, 2);
    gr_drawing_restore(saved);
    dro_update(31);
    program_lines_display(2);
}

// The area is put back even when the graph is not active, so this can be called at any end of a
// run. A nonzero keep leaves the image marked current for a quick return to the graph.
void runtime_graph_done(int keep)
{
    // 1.
    if (g_moved_area) {
        graph_area.x1 = runtime_saved_x1;
        graph_area.x2 = runtime_saved_x2;
        graph_area.y2 = runtime_saved_y2;
        g_moved_area = false;
        graph_size_from_area();
    }
    runtime_graph_keep = keep != 0;
    // 2.
    if (!runtime_graph_active)
        return;
    // 3.
    runtime_graph_active = 0;
    gr_set_viewport(&graph_panel_area);
    gr_clear_viewport();
    op_message(1, "");
    op_message(11, runtime_last_message.c_str());
    cycle_start_flags[0] = 0;
    dro_update(32);
    status_window_draw(1);
    status_display(2);
    // 4.
    if (!keep) {
        const gr_drawing_state saved = gr_drawing_save();
        gr_set_viewport(&status_rect);
        text_scheme_select(0);
        text_draw(tmsg("@PART_TIME_LABEL"), status_win.right_x, 71);
        elapsed_time_draw(status_win.part_time_x, 71, part_start_ms, 2);
        gr_drawing_restore(saved);
        gr_set_viewport(&graph_panel_area);
    }
}

// Both texts are drawn on every call, but their background is cleared just when the text differs
// from the last one. Null counts as empty.
void graph_info_box_draw(const char* message, const char* prompt)
{
    if (!message)
        message = "";
    if (!prompt)
        prompt = "";
    const gr_drawing_state saved = gr_drawing_save();
    gr_set_viewport(&graph_panel_area);
    const int y0 = graph_area.y2 - graph_panel_area.y1 + 5;
    const int right = graph_panel_area.x2 - graph_panel_area.x1;
    hxl_set_color(info_box_line_colour);
    gr_line(4, y0 + 21, 301, y0 + 21);
    text_scheme_select(0);
    text_set_colors(graph_text_colour, normal_bg_colour);
    text_set_justify(-1, -1);
    hxl_set_bg_color(normal_bg_colour);
    if (message[0] && runtime_last_message != message) {
        runtime_last_message = message;
        gr_fill_rect(5, y0, right, y0 + 20);
    }
    text_draw(runtime_last_message.c_str(), 5, y0);
    // Unlike the message, an empty prompt is taken over too and so wipes the old one.
    if (runtime_last_prompt != prompt) {
        runtime_last_prompt = prompt;
        gr_fill_rect(5, y0 + 30, 300, y0 + 45);
    }
    text_draw(runtime_last_prompt.c_str(), 5, y0 + 30);
    gr_drawing_restore(saved);
}

void runtime_block_line(const char* text, int n)
{
    if (!text)
        return;
    const gr_drawing_state saved = gr_drawing_save();
    gr_set_viewport(&graph_panel_area);
    text_scheme_select(0);
    text_set_colors(graph_text_colour, normal_bg_colour);
    text_set_justify(-1, -1);
    // With the panel at 0 and graph_area.x1 at 100, the field starts at 115, is 335 wide and ends
    // at pixel 449.
    const int x = graph_area.x1 - graph_panel_area.x1 + 15;
    const int width = 435 - graph_area.x1;
    const int top = graph_area.y1 - graph_panel_area.y1;
    hxl_set_bg_color(normal_bg_colour);
    // The lower limit of 1 keeps the rectangle from turning over when there is hardly any room
    // above the graph.
    gr_fill_rect(x, 1, x + width - 1, std::max(1, top - 3));
    char line[300];
    std::snprintf(line, sizeof line, "%d. %s", n, text);
    text_draw_clipped(line, x, 2, width);
    gr_drawing_restore(saved);
}

void runtime_graph_softkeys()
{
    fkey_draw_button(7, tmsg("Clear"), clr_text, clr_screen_bg, clr_text);
    fkey_draw_button(8, tmsg("G-Code"), clr_text, clr_screen_bg, clr_text);
    // The label names what the key will do, so it reads Off while the trail is on; redraw it after
    // each switch.
    fkey_draw_button(9, tmsg(runtime_graph_trail ? "\\Trail\\Off" : "\\Trail\\On"), clr_text, clr_screen_bg,
                     clr_text);
}

// A key handled here comes back as a negative code, which the caller can tell from a key still to
// be dealt with.
int runtime_graph_keys(int key)
{
    switch (key) {
    case KEY_ALT_D:
        dro_state.coordinates = dro_state.coordinates == 22 ? 21 : 22;
        runtime_positions(2);
        return -11;
    case KEY_F7:
        // Restoring the preview wipes the trail and the marker together, so the marker is told not
        // to erase its old disc.
        restore_image();
        runtime_marker_redraw = 1;
        return -7;
    case KEY_F8:
        runtime_graph_done(1);
        run_softkeys();
        return -8;
    case KEY_F9:
        // Switching the trail off removes the discs already left by restoring the preview.
        // Switching it on has nothing to remove; the trail starts from there.
        if (runtime_graph_trail) {
            restore_image();
            runtime_marker_redraw = 1;
        }
        runtime_graph_trail = !runtime_graph_trail;
        runtime_graph_softkeys();
        return -9;
    default: return key;
    }
}

// Finds the tool's pixel, takes away or repaints the previous disc and draws the new one, either
// solid to leave a trail or in XOR so that it can be lifted off again. It relies on the scale and
// centre of the last preview.
void runtime_tool_marker(int how)
{
    // 1.
    if (how == 2) {
        marker_last_x = marker_last_y = 9999;
        marker_last_diameter = 0;
        marker_xor = 0;
        return;
    }
    // 2.
    double work[5] = {};
    update_axis_positions(21, work);
    // The clamp keeps the index into the origins within 1 to 18; the origin is then added back to
    // the work position, since the preview's centre is not relative to the work system.
    const int wcs = std::clamp(current_wcs(), 1, 18);
    const card_param_block* b = card_block();
    const double mx = work[0] + (b ? b->origin(wcs, 0) : 0);
    const double my = work[1] + (b ? b->origin(wcs, 1) : 0);
    // With centre 2, scale 50 and width 400, a position of 3 falls on pixel 250. Y is negated
    // because screen rows count downwards.
    const int x = static_cast<int>(std::lround((mx - runtime_centre[0]) * runtime_scale + graph_width / 2));
    const int y = static_cast<int>(std::lround(-(my - runtime_centre[1]) * runtime_scale + graph_height / 2));
    // 3.
    const int32_t last_g = block_i32(CB_LAST_G, 255);
    // Canned drilling cycles: the tool rests over a hole while Z works, so XY alone does not tell
    // whether it is cutting.
    const bool drilling = last_g == 73 || last_g == 74 || last_g == 81 || last_g == 82 || last_g == 83 ||
                          last_g == 84 || last_g == 85 || last_g == 89;
    const bool moved = x != marker_last_x || y != marker_last_y;
    const bool standing = !moved && drilling;
    // 4.
    const int tool = p_round(160) == 2 ? (job_record ? job_record->tool_in_spindle : 0) : block_i32(CB_TOOL, 0);
    // Keeps the index within the offset table. Without a valid tool nothing is drawn and the last
    // disc stays recorded.
    if (tool < 1 || tool > 200 || !offset_lib)
        return;
    // An offset of 0.5 at scale 50 gives 25 pixels. The negated test also turns a NaN into the
    // smallest disc of 2.
    double diameter = offset_lib->diameter_offset[tool] * runtime_scale;
    if (!(diameter > 2))
        diameter = 2;
    // 5.
    if (!(moved || runtime_marker_redraw || drilling || diameter != marker_last_diameter))
        return;
    const gr_drawing_state saved = gr_drawing_save();
    const int32_t mode = hxl_get_write_mode();
    gr_set_viewport(&graph_area);
    auto disc = [](int cx, int cy, double d, int32_t colour, bool xor_mode) {
        const int r = static_cast<int>(d / 2 + 0.5);
        hxl_set_write_mode(xor_mode ? HXL_XOR : HXL_COPY);
        hxl_set_fill(colour, 1);
        hxl_set_color(colour);
        gr_circle(cx, cy, r, 1);
    };
    // Drawing an XOR disc a second time at the same place and size restores what was under it. A
    // solid one is repainted without its outline while the trail is on, so the outline marks the
    // current position.
    if (marker_last_x != 9999) {
        if (marker_xor && !runtime_marker_redraw)
            disc(marker_last_x, marker_last_y, marker_last_diameter, tool_marker_colour, true);
        else if (runtime_graph_trail && !marker_xor)
            disc(marker_last_x, marker_last_y, marker_last_diameter, tool_marker_colour, false);
    }
    const int32_t motion = block_i32(CB_MOTION, 0);
    // Solid discs are left just with the trail on, for cutting moves or when standing in a
    // drilling cycle. Travel between holes, motion 0 and a last G of 255 use XOR and leave no
    // trace.
    const bool xor_new = !runtime_graph_trail || (drilling && moved) || (motion == 0 && !standing) || last_g == 255;
    disc(x, y, diameter, tool_marker_colour, xor_new);
    if (!xor_new) {
        hxl_set_write_mode(HXL_COPY);
        hxl_set_color(tool_marker_outline_colour);
        gr_circle(x, y, static_cast<int>(diameter / 2 + 0.5), 0);
    }
    marker_xor = xor_new ? 1 : 0;
    runtime_marker_redraw = 0;
    // These must be exactly what was drawn, or the next XOR pass would not cancel this disc.
    marker_last_x = x;
    marker_last_y = y;
    marker_last_diameter = diameter;
    hxl_set_write_mode(mode);
    gr_drawing_restore(saved);
}

std::string runtime_position_text(double value, bool inches)
{
    const char* fmt = inches ? "%+9.4f" : "%+9.3f";
    // Dropping decimals keeps the text nine wide: 999.9999 inches gives +999.9999, 1234.5 gives
    // +1234.500 and 12345.67 gives +12345.67.
    if (std::fabs(value) > 9999.9999)
        fmt = "%+9.2f";
    else if (std::fabs(value) > 999.9999)
        fmt = "%+9.3f";
    char text[40];
    std::snprintf(text, sizeof text, fmt, value);
    return text;
}

std::string depth_gauge_label(double v)
{
    // The tolerance catches rounding left by the tick calculation, so the zero tick carries no
    // sign.
    if (std::fabs(v) <= 0.00001)
        return "         0";
    char label[40];
    std::snprintf(label, sizeof label, "%+11.2f", v);
    return label;
}

namespace {

// An empty part of the gauge's bar: white with a black outline and its
// diagonal stripes, shifted by the phase while the spindle turns.
void gauge_empty(int x1, int y1, int x2, int y2, int spindle)
{
    if (y2 < y1)
        return;
    hxl_set_fill(palette_colour[15], 1);
    hxl_set_bg_color(palette_colour[15]);
    gr_fill_rect(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
    hxl_set_color(palette_colour[0]);
    gr_rect(x1, y1, x2, y2, 0);
    // Spindle codes 3 and 4 move the stripes up and down; with another code they stand still.
    const int shift = spindle == 3 ? -depth_gauge_phase : spindle == 4 ? depth_gauge_phase : 0;
    const int top = std::max(y1 + 1, y2 - 80);
    for (int k = 0; k < 4; ++k) {
        for (int dbl = 0; dbl < 2; ++dbl) {
            // Four pairs of lines, 40 apart and 8 apart within a pair, climb one pixel per column.
            // The part outside the lowest 80 rows of the bar is cut off.
            const int base = y2 - 1 - k * 40 + dbl * 8 + shift % 40;
            for (int dx = 0; dx <= x2 - x1 - 2; ++dx) {
                const int yy = base - dx;
                if (yy >= top && yy <= y2 - 1)
                    gr_put_pixel(x1 + 1 + dx, yy, palette_colour[0]);
            }
        }
    }
}

}  // namespace

// The bar hangs from the top of the gauge and reaches down to the tool's depth, so it grows as Z
// falls. how 2 must have run first, since it sets the scale the refreshes use.
void runtime_depth_gauge(double z, int how)
{
    const gr_drawing_state saved = gr_drawing_save();
    gr_set_viewport(&graph_panel_area);
    const int y2 = graph_area.y2 - graph_panel_area.y1;
    text_scheme_select(0);
    const int t = text_height();
    const int spindle = block_i32(CB_SPINDLE_M, 5);
    // 1.
    if (how == 2) {
        hxl_set_bg_color(normal_bg_colour);
        gr_fill_rect(0, y2 - 200 - t - 7, graph_area.x1 - graph_panel_area.x1 - 1, y2 - 20 + t);
        text_set_colors(graph_text_colour, normal_bg_colour);
        text_set_justify(-1, -1);
        text_draw(tmsg("Z Depth"), 5, y2 - 200 - t - 7);
        // The preview's box is in machine coordinates; taking off the origin and the G52 shift
        // brings the scale into the work system. In the machine display no shift is needed.
        double l = 0;
        if (dro_state.coordinates != 22) {
            const card_param_block* b = card_block();
            const int wcs = std::clamp(current_wcs(), 1, 18);
            l = b ? -b->origin(wcs, 2) - b->g52(2) : 0;
        }
        const double f = unit_factor_to_display();
        depth_gauge_top = std::ceil((runtime_box_max[2] + l) * f);
        depth_gauge_bottom = std::floor((runtime_box_min[2] + l) * f);
        depth_gauge_range = depth_gauge_top - depth_gauge_bottom;
        // An empty range would divide by zero in the positions below.
        if (!(depth_gauge_range > 0))
            depth_gauge_range = 1;
        text_scheme_select(6);
        text_set_colors(graph_text_colour, normal_bg_colour);
        text_set_justify(-1, 0);
        hxl_set_color(graph_text_colour);
        // With top 1, bottom -1 and y2 400, the ticks 1, 0.5, 0, -0.5 and -1 fall on rows 210,
        // 252, 295, 337 and 380.
        for (int i = 0; i < 5; ++i) {
            const double v = depth_gauge_top - i * depth_gauge_range / 4;
            const int y = static_cast<int>(y2 - 190 + 170 * (depth_gauge_top - v) / depth_gauge_range);
            const std::string label = depth_gauge_label(v);
            gr_line(25, y, 30, y);
            text_draw(label.c_str(), 33, y);
        }
        gr_line(27, y2 - 190, 27, y2 - 20);
        gr_line(9, y2 - 201, 21, y2 - 201);
        text_scheme_select(0);
        depth_gauge_last = static_cast<int32_t>(z + 2);
    }
    // 2.
    const int32_t e = static_cast<int32_t>(z * 1000);
    if (e == depth_gauge_last && how != 2 && spindle != 3 && spindle != 4) {
        gr_drawing_restore(saved);
        return;
    }
    // 3.
    if (z < depth_gauge_bottom - 0.00001) {
        gauge_empty(10, y2 - 200, 20, y2 - 20, spindle);
    } else {
        // Above the scale the bar ends three pixels over the top tick instead of following Z out
        // of the gauge.
        const int level = z > depth_gauge_top + 0.00001
                              ? y2 - 190 - 3
                              : static_cast<int>(y2 - 190 + 170 * (depth_gauge_top - z) / depth_gauge_range);
        gauge_empty(10, y2 - 200, 20, level, spindle);
        // A rising tool shortens the bar, so the part it no longer covers is cleared; a falling
        // one simply paints over the background.
        if (e > depth_gauge_last) {
            hxl_set_bg_color(normal_bg_colour);
            gr_fill_rect(10, level + 1, 20, y2 - 20);
        }
    }
    // The stripes repeat every 40 pixels, so going from 39 to 2 looks the same as going on to 42.
    depth_gauge_phase = (depth_gauge_phase + 3) % 40;
    // 4.
    depth_gauge_last = e;
    gr_drawing_restore(saved);
}

// One refresh of everything that follows the machine. The column comes first; the marker and the
// gauge come last, after the drawing state is restored, because they save and set their own.
void runtime_positions(int how)
{
    if (!runtime_graph_active)
        return;
    const gr_drawing_state saved = gr_drawing_save();
    gr_set_viewport(&graph_panel_area);
    text_scheme_select(0);
    text_set_colors(graph_text_colour, normal_bg_colour);
    text_set_justify(-1, -1);
    hxl_set_bg_color(normal_bg_colour);
    const int t = text_height();
    const int top = graph_area.y1 - graph_panel_area.y1;
    const int label_y = top - t;
    const int value_x = text_width("X ") + 2;
    const int column_right = graph_area.x1 - graph_panel_area.x1 - 1;
    bool redrawn = false;
    // 1.
    if (how == 2) {
        g_last_row = -1;
        int prev_bottom = 0;
        // With a text height of 16, the first row runs from top + 8 to top + 29 and the next
        // starts at top + 39. Absent axes leave no gap.
        for (int i = 0; i < 5; ++i) {
            if (!axis_present(i) || axis_letter(i) == 'N') {
                g_row_y[i] = -1;
                continue;
            }
            g_row_y[i] = g_last_row < 0 ? top + t / 2 : prev_bottom + 10;
            g_row_bottom[i] = g_row_y[i] + t + 5;
            prev_bottom = g_row_bottom[i];
            g_last_row = i;
        }
        if (g_last_row >= 0)
            gr_fill_rect(2, top, column_right, g_row_bottom[g_last_row]);
        for (int i = 0; i <= g_last_row; ++i)
            if (g_row_y[i] >= 0) {
                const char letter[2] = {axis_letter(i), 0};
                text_draw(letter, 2, g_row_y[i]);
            }
        runtime_label_latch = -1;
        redrawn = true;
    }
    // 2.
    double pos[5] = {};
    if (dro_state.coordinates == 22) {
        update_axis_positions(22, pos);
        if (runtime_label_latch != 0) {
            runtime_label_latch = 0;
            gr_fill_rect(2, label_y, column_right + 1, top - 1);
            text_draw(tmsg("@MACHINE_LABEL"), 2, label_y);
        }
    } else {
        update_axis_positions(21, pos);
        const int wcs = current_wcs();
        if (runtime_label_latch != wcs) {
            runtime_label_latch = wcs;
            gr_fill_rect(2, label_y, column_right + 1, top - 1);
            char label[40] = {};
            dro_local_wcs_label(wcs, label, sizeof label);
            text_draw(label, 2, label_y);
        }
    }
    // 3.
    const double f = unit_factor_to_display();
    // Set before the rows, so the gauge gets Z even when that axis has no row.
    double z_shown = pos[2] * f;
    for (int i = 0; i <= g_last_row; ++i) {
        if (g_row_y[i] < 0)
            continue;
        const double value = pos[i] * f;
        // Compared in ten-thousandths of the display unit; a row is painted again just when this
        // number changes or after a new layout.
        const int32_t v = static_cast<int32_t>(value * 10000);
        if (i == 2)
            z_shown = value;
        if (!redrawn && v == runtime_last_values[i])
            continue;
        const std::string text = runtime_position_text(value, cfg_general.dro_units == 20);
        gr_fill_rect(value_x, g_row_y[i], column_right, g_row_bottom[i] - 1);
        text_draw(text.c_str(), value_x, g_row_y[i]);
        runtime_last_values[i] = v;
    }
    // 4.
    if (p_round(143) & 1)
        for (int i = 0; i <= g_last_row; ++i)
            if (g_row_y[i] >= 0 && axis_in_use(i))
                load_bar_draw(value_x, g_row_bottom[i] - 4, column_right - value_x, 3, (p_round(143) & 2) ? 2 : 1,
                              drive_load_percent(i), i);
    gr_drawing_restore(saved);
    // 5.
    runtime_tool_marker(redrawn ? 2 : 4);
    if (redrawn)
        runtime_tool_marker(4);
    runtime_depth_gauge(z_shown, redrawn ? 2 : 4);
}

// graph_area keeps its present edges; runtime_graph_done is what puts them back, so it has to run
// before this while the graph is up.
void varnbprt_reset()
{
    runtime_graph_keep = 0;
    std::memset(runtime_file_stamps, 0, sizeof runtime_file_stamps);
    runtime_job_path[0] = 0;
    runtime_display_type = -1;
    runtime_wcs = -1;
    hxl_region_free(&runtime_graph_image);
    runtime_saved_x1 = runtime_saved_x2 = runtime_saved_y2 = 0;
    g_moved_area = false;
    runtime_scale = 1;
    for (int i = 0; i < 5; ++i) {
        runtime_box_min[i] = runtime_box_max[i] = runtime_centre[i] = 0;
        runtime_last_values[i] = 0;
    }
    runtime_graph_trail = 1;
    runtime_marker_redraw = 0;
    marker_last_x = marker_last_y = 9999;
    marker_last_diameter = 0;
    marker_xor = 0;
    runtime_label_latch = -1;
    runtime_last_message.clear();
    runtime_last_prompt.clear();
    depth_gauge_top = depth_gauge_bottom = 0;
    depth_gauge_range = 1;
    depth_gauge_last = depth_gauge_phase = 0;
    runtime_preview_passes = 0;
    // Without a last row the loops over the column do nothing until the next layout, so the row
    // positions need no clearing.
    g_last_row = -1;
}
