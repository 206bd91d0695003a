// tsm_clean_post.cpp - posting a pocket cleanout: the outline captured from
// the operations between its Pocket Cleanout and its End Pocket Cleanout,
// the levels with their raster and boundary cut, and the finish pass.
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/run/varnmfun.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/geo/alloc_track.h"
#include "shared/geo/geo_lib.h"
#include "shared/geo/geom_contour.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsm_clean.h"
#include "tesselon/tsm_core.h"
#include "tesselon/tsm_gen.h"
#include "tesselon/tsm_out.h"
#include "tesselon/tsm_post.h"

namespace {

constexpr double kNoPoint = 99999.9999;

// The cleanout between its two operations.
struct cleanout_state {
    clean_ring outline;                  // the captured outline, in path order
    clean_pt previous{kNoPoint, kNoPoint};  // the previous captured point
    double capture_z = 0;                // the surface height
    int x_extent = 0, y_extent = 0;      // the outline moved in X, in Y
    int segments = 0;                    // the segment counter
    int side = 40;                       // the pocket's offset side: 40 until decided, 41 or 42
    int32_t saved_level = -1;            // the interpreter's modal level ahead of level 3, -1 none
    tsl_op_node* record = nullptr;       // the Pocket Cleanout
    gen_state_rec before;                // the generation state when the capture began
};

cleanout_state g_clean;

mill_tool_entry tool_entry(int tool)
{
    if (mill_tools && tool >= 0 && tool < static_cast<int>(MILL_TOOL_ROWS))
        return (*mill_tools)[static_cast<size_t>(tool)];
    return mill_tool_entry{};
}

// The diameter offset value of a tool's D number.
double tool_diameter(int tool)
{
    const int d = tool_entry(tool).d_number;
    return offset_lib && d >= 0 && d < static_cast<int>(OFFSET_ROWS) ? offset_lib->diameter_offset[d] : 0.0;
}

bool interp_ready() { return interp && cur_ctx; }

// Modal level 3 selected, its cutter compensation off; the level left is
// kept for the evaluation and the end.
void select_level_3()
{
    if (!interp_ready())
        return;
    g_clean.saved_level = ctx_swap_level(3);
    if (cur.modal)
        cur.modal->comp_mode = 40;
}

// The cutter compensation field of the modal level selected (level 3 while
// the cleanout works): the offsets carry their compensation code in it.
int32_t* level_comp_field() { return interp_ready() && cur.modal ? &cur.modal->comp_mode : nullptr; }

// Modal level 3 for the duration of a capture, the level before it back at
// the end.
struct level_3_scope {
    level_3_scope() : left(interp_ready() ? ctx_swap_level(3) : -1) {}
    ~level_3_scope()
    {
        if (left >= 0 && interp_ready())
            ctx_swap_level(left);
    }
    level_3_scope(const level_3_scope&) = delete;
    level_3_scope& operator=(const level_3_scope&) = delete;
    int32_t left;
};

void restore_level()
{
    if (g_clean.saved_level >= 0 && interp_ready())
        ctx_swap_level(g_clean.saved_level);
    g_clean.saved_level = -1;
}

// The record's heights, the levels' feeds and tools.
struct cleanout_job {
    tsl_op_node* node;
    double surface, clearance, rapid, final_z, step, stepover, finish;
    double rough_feed, finish_feed, plunge;
    int rough_dir, finish_pass, rough_tool, finish_tool;
    bool finishing() const { return finish != 0 && finish_pass != 0; }
};

cleanout_job job_of(tsl_op_node* n)
{
    cleanout_job j{};
    j.node = n;
    j.surface = g_clean.capture_z;
    j.clearance = op_rec_f64(n, TF_CLEANOUT_CLEARANCE) + (op_rec_i32(n, TF_CLEANOUT_CLEARANCE_REL) ? j.surface : 0);
    j.rapid = op_rec_f64(n, TF_CLEANOUT_RAPID_HEIGHT) + (op_rec_i32(n, TF_CLEANOUT_RAPID_REL) ? j.surface : 0);
    j.final_z = j.surface - op_rec_f64(n, TF_CLEANOUT_DEPTH);
    j.step = op_rec_f64(n, TF_CLEANOUT_DEPTH_PER_PASS);
    j.stepover = op_rec_f64(n, TF_CLEANOUT_STEPOVER);
    j.finish = op_rec_f64(n, TF_CLEANOUT_FINISH_AMOUNT);
    j.rough_feed = op_rec_f64(n, TF_CLEANOUT_ROUGH_FEED);
    j.finish_feed = op_rec_f64(n, TF_CLEANOUT_FINISH_FEED);
    j.plunge = op_rec_f64(n, TF_CLEANOUT_PLUNGE);
    j.rough_dir = op_rec_i32(n, TF_CLEANOUT_ROUGH_CUTS);
    j.finish_pass = op_rec_i32(n, TF_CLEANOUT_FINISH_PASS);
    j.rough_tool = op_rec_i32(n, TF_CLEANOUT_TOOL);
    j.finish_tool = op_rec_i32(n, TF_CLEANOUT_FINISH_TOOL);
    return j;
}

double tolerance() { return tsl_units_index == 1 ? 0.00254 : 0.0001; }

tsl_point here() { return repeat_stack_unapply(gen_state.position.x, gen_state.position.y, gen_state.position.z); }

bool differs(const clean_pt& p)
{
    const tsl_point h = here();
    return std::fabs(p.x - h.x) > tolerance() || std::fabs(p.y - h.y) > tolerance();
}

// A contour cut from its first point at z, where the tool is.
int write_contour(const clean_ring& ring, double z)
{
    for (const clean_seg& g : ring) {
        if (!differs(g.e))
            continue;
        const int r = g.type == 1 ? gen_feed_move(g.e.x, g.e.y, z)
                                  : gen_arc_move(g.c.x, g.c.y, z, g.e.x, g.e.y, z, 0, g.type, 17);
        if (r != 0)
            return r;
    }
    return 0;
}

// The posted text so far goes out with the saved level current and the
// tracker off; level 3 and tracking come back after it.
int cleanout_eval_block()
{
    const int32_t level3 = g_clean.saved_level >= 0 && interp_ready() ? ctx_swap_level(g_clean.saved_level) : -1;
    const bool tracking = alloc_track_enabled();
    alloc_track_set(false);
    const int r = post_flush();
    if (level3 >= 0)
        g_clean.saved_level = ctx_swap_level(level3);
    alloc_track_set(tracking);
    return r != 0 ? TSL_ERR_OUTPUT : 0;
}

// Up to the clearance height where the tool is, over p, down to p at z.
int move_over(const cleanout_job& j, const clean_pt& p, double z, bool rapid_up)
{
    const tsl_point h = here();
    int r = rapid_up ? gen_z_move(h.x, h.y, j.clearance) : gen_feed_move(h.x, h.y, j.clearance);
    if (r == 0)
        r = gen_z_move(p.x, p.y, j.clearance);
    gen_feed(j.plunge);
    if (r == 0)
        r = gen_feed_move(p.x, p.y, z);
    gen_feed(j.rough_feed);
    return r;
}

// One move of the raster at z, written as it is made: rows at the rough
// feed, the links along the boundary at P103 percent of it.
int write_raster_move(const cleanout_job& j, const clean_move& m, double z)
{
    const tsl_point h = here();
    switch (m.kind) {
    case CLEAN_ROW:
        return gen_feed_move(m.to.x, m.to.y, z);
    case CLEAN_LINK: {
        gen_feed(j.rough_feed * param_value(103) / 100.0);
        const int r = m.type == 1 ? gen_feed_move(m.to.x, m.to.y, z)
                                  : gen_arc_move(m.c.x, m.c.y, z, m.to.x, m.to.y, z, 0, m.type, 17);
        gen_feed(j.rough_feed);
        return r;
    }
    case CLEAN_UP_FEED:
        return gen_feed_move(h.x, h.y, j.clearance);
    case CLEAN_UP_RAPID:
        return gen_z_move(h.x, h.y, j.clearance);
    case CLEAN_OVER:
        return gen_z_move(m.to.x, m.to.y, j.clearance);
    case CLEAN_DOWN: {
        gen_feed(j.plunge);
        const int r = gen_feed_move(m.to.x, m.to.y, z);
        gen_feed(j.rough_feed);
        return r;
    }
    default:
        return cleanout_eval_block();
    }
}

// The intersection routine in its scan mode for the roughing.
struct scan_mode {
    scan_mode() : kept(cleanout_cross_mode) { cleanout_cross_mode = 1; }
    ~scan_mode() { cleanout_cross_mode = kept; }
    scan_mode(const scan_mode&) = delete;
    scan_mode& operator=(const scan_mode&) = delete;
    int32_t kept;
};

int cut_levels(const cleanout_job& j, const clean_ring& boundary, std::string* key)
{
    gen_state_rec& g = gen_state;
    const clean_pt first = boundary.front().s;
    const int spindle = tool_entry(j.rough_tool).spindle_dir;
    const clean_ring contour =
        cleanout_reverse_wanted(spindle, g_clean.side, j.rough_dir) ? clean_reverse(boundary) : boundary;
    const int walk = g_clean.side == 41 ? -1 : 1;
    const double eps = 1e-9;
    const bool one_level = j.surface - j.final_z <= j.step + eps;
    double z = one_level ? j.final_z : j.surface - j.step;
    {
        const scan_mode mode;
        for (bool first_level = true;; first_level = false) {
            if (first_level) {
                if (g.position.z != TSL_Z_HOME)
                    g.position.z = j.clearance + 0.001;  // the Z word is written
                g.xy_stated = 0;
                if (int r = gen_z_move(first.x, first.y, j.clearance))
                    return r;
            }
            gen_feed(j.plunge);
            if (int r = gen_feed_move(first.x, first.y, z))
                return r;
            gen_feed(j.rough_feed);
            const clean_sink sink = [&](const clean_move& m) { return write_raster_move(j, m, z); };
            if (int r = cleanout_passes(boundary, j.stepover, walk, sink, key))
                return r;
            if (differs(first))  // every area ends over its start: not expected
                if (int r = move_over(j, first, z, false))
                    return r;
            if (int r = write_contour(contour, z))
                return r;
            if (int r = cleanout_eval_block())
                return r;
            if (z <= j.final_z + eps)
                break;
            z -= j.step;
            if (z <= j.final_z + eps)
                z = j.final_z;
        }
    }
    return gen_z_move(first.x, first.y, j.clearance);
}

// The finish contour of the kept outline with the finish tool: its own
// tool change when it is another tool, down at the plunge feed, round at
// the finish feed, up to the clearance height.
int finish_pass(const cleanout_job& j, const tsl_op_node* end, const clean_ring& outline, std::string* key)
{
    gen_state_rec& g = gen_state;
    // The contour first: a tool too large for it posts nothing of it.
    clean_ring contour;
    if (int r = clean_boundary(outline, tool_diameter(j.finish_tool) / 2, j.stepover, &contour, key,
                               level_comp_field()))
        return r;
    contour = clean_open_lowest(clean_split_quadrants(contour));
    if (cleanout_reverse_wanted(tool_entry(j.finish_tool).spindle_dir, g_clean.side, j.finish_pass))
        contour = clean_reverse(contour);
    g.xy_stated = 0;
    if (j.finish_tool != j.rough_tool) {
        const tsl_point h = here();
        if (int r = gen_tool_change_to(j.finish_tool, {h.x, h.y, TSL_Z_HOME}, 'Y', false))
            return r;
        if (param_value(160) == 2 && tool_changer_flag())
            gen_tool_prefetch(end);
        g.xy_stated = 0;
    }
    const clean_pt first = contour.front().s;
    if (int r = gen_z_move(first.x, first.y, j.rapid))
        return r;
    if (int r = cleanout_eval_block())
        return r;
    gen_feed(j.plunge);
    if (int r = gen_feed_move(first.x, first.y, j.final_z))
        return r;
    gen_feed(j.finish_feed);
    if (int r = gen_feed_move(first.x, first.y, j.final_z))
        return r;
    if (int r = write_contour(contour, j.final_z))
        return r;
    return gen_z_move(first.x, first.y, j.clearance);
}

int start_cleanout(tsl_op_node* node)
{
    g_clean = cleanout_state{};
    g_clean.record = node;
    op_rec_set_i32(node, TF_CLEANOUT_TOOL, gen_state.current_tool);
    g_clean.capture_z = op_rec_f64(node, TF_CLEANOUT_SURFACE);
    if (op_rec_i32(node, TF_CLEANOUT_INC_SURFACE) && node->start.z != TSL_Z_HOME)
        g_clean.capture_z += node->start.z;
    gen_capture_active = 1;
    post_out("\n");
    // The captured operations' feeds and positions are none of the tool's.
    g_clean.before = gen_state;
    alloc_track_set(true);
    return 0;
}

// Steps 2 to 9 of the End Pocket Cleanout; the caller runs the end steps.
int end_cleanout(tsl_op_node* node, std::string* key)
{
    const cleanout_job j = job_of(g_clean.record);
    gen_state = g_clean.before;
    select_level_3();
    clean_ring& outline = g_clean.outline;
    if (!outline.empty()) {
        const clean_pt a = outline.front().s, b = outline.back().e;
        if (std::fabs(a.x - b.x) > 1e-9 || std::fabs(a.y - b.y) > 1e-9)
            outline.push_back({1, b, a});
    }
    const clean_ring kept = outline;
    g_clean.side = cleanout_region_prepare(outline, level_comp_field());
    double amount = tool_diameter(j.rough_tool) / 2;
    if (j.finishing())
        amount += j.finish;
    clean_ring boundary;
    if (int r = clean_boundary(outline, amount, j.stepover, &boundary, key, level_comp_field()))
        return r;
    boundary = clean_open_lowest(clean_split_quadrants(boundary));
    if (int r = cut_levels(j, boundary, key))
        return r;
    return j.finishing() ? finish_pass(j, node, kept, key) : 0;
}

}  // namespace

int cleanout_capture_move(int kind, const tsl_point& end, const tsl_point* centre)
{
    cleanout_state& c = g_clean;
    const level_3_scope level;
    const clean_pt e{end.x, end.y};
    if (c.previous.x == kNoPoint && c.previous.y == kNoPoint)
        c.previous = e;
    const bool arc = kind == 2 || kind == 3;
    if (e.x != c.previous.x || arc)
        c.x_extent = 1;
    if (e.y != c.previous.y || arc)
        c.y_extent = 1;
    gen_state.position = {end.x, end.y, c.capture_z};
    // A move that goes nowhere adds no segment.
    if (arc || e.x != c.previous.x || e.y != c.previous.y) {
        clean_seg g{arc ? kind : 1, c.previous, e};
        if (arc)
            g.c = {centre->x, centre->y};
        try {
            c.outline.push_back(g);
        } catch (const std::bad_alloc&) {
            return gen_error(TSL_ERR_MEMORY, "@OUT_OF_MEMORY");
        }
        ++c.segments;
    }
    c.previous = e;
    return 0;
}

int gen_cleanout(tsl_op_node* node)
{
    if (node->type == OP_CLEANOUT) {
        cleanout_end_steps();  // one cleanout at a time
        return start_cleanout(node);
    }
    gen_capture_active = 0;
    int r = 0;
    std::string key;
    if (!g_clean.record || !g_clean.x_extent || !g_clean.y_extent) {
        key = CLEAN_NO_AREA;
        r = TSL_ERR_GENERATION;
    } else {
        try {
            r = end_cleanout(node, &key);
        } catch (const std::bad_alloc&) {
            r = TSL_ERR_MEMORY;
        }
    }
    cleanout_end_steps();
    if (r == CLEAN_REFUSED && !key.empty())
        return gen_error(TSL_ERR_GENERATION, key.c_str());
    if (r == TSL_ERR_MEMORY)
        return gen_error(TSL_ERR_MEMORY, "@OUT_OF_MEMORY");
    return r;
}

void cleanout_end_steps()
{
    const bool open = g_clean.record != nullptr;
    gen_capture_active = 0;
    restore_level();
    if (open)
        alloc_track_free_all();
    g_clean = cleanout_state{};
}

void tsm_clean_reset() { cleanout_end_steps(); }
