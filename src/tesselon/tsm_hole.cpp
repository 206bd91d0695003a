// tsm_hole.cpp - the hole cycles: the first hole of each kind, the common
// opening, the advance to the next hole, the words of G81, G82, G83, G73,
// G85, G89, G84 and G74, and the prompts of a machine whose Z moves by
// hand.
#include "tesselon/tsm_hole.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "tesselon/tsl_holes.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsm_core.h"
#include "tesselon/tsm_gen.h"
#include "tesselon/tsm_out.h"
#include "tesselon/tsm_post.h"

namespace {

// Posts drilling, boring and tapping cycles for single holes, stepped rows, bolt circles, arrays
// and repeats of earlier blocks. A hole_walk yields the hole positions of one operation before any
// repeat transform; gen_holes moves to the first, then passes each position through the repeat
// stack to the writer of the family, flushing the buffer after each hole. Drill and bore writers
// state the full cycle at the first hole written and just X and Y after that, while the tap writer
// repeats its words. first() has to succeed before advance() is used, because it sets the position
// and step that advance() builds on. On a machine whose Z moves by hand, operator prompts take the
// place of the cycle words.
enum hole_family { DRILLS = 0, BORES = 1, TAPS = 2 };

// The cast depends on the enum values being the numbers that hole_kind returns; skip_offset
// compares against them in the same way.
hole_family family_of(int type) { return static_cast<hole_family>(hole_kind(type)); }

const hole_fields& fields_of(int type) { return hole_fields_of(type); }

// The skip list of the family's record.
int skip_offset(int type)
{
    const int kind = hole_kind(type);
    return kind == BORES ? TF_BORE_SKIP : kind == TAPS ? TF_TAP_SKIP : TF_DRILL_SKIP;
}

// The types a repeat range may contain. A stepped row has one of these types too, so such an
// operation can still stand for several holes.
bool single_hole_type(int type) { return type == OP_DRILL || type == OP_BORE || type == OP_TAP; }

enum hole_layout { SINGLE, STEPPED, BOLT_CIRCLE, ARRAY, REPEAT };

hole_layout kind_of(const tsl_op_node* n, const hole_fields& f)
{
    switch (n->type) {
    case OP_DRILL_BHC: case OP_BORE_BHC: case OP_TAP_BHC: return BOLT_CIRCLE;
    case OP_DRILL_ARRAY: case OP_BORE_ARRAY: case OP_TAP_ARRAY: return ARRAY;
    case OP_DRILL_REPEAT: case OP_BORE_REPEAT: case OP_TAP_REPEAT: return REPEAT;
    // A plain hole operation becomes a row as soon as X or Y is incremental. With both absolute it
    // is one hole, whatever its hole count says.
    default: return op_rec_u8(n, f.inc_x) || op_rec_u8(n, f.inc_y) ? STEPPED : SINGLE;
    }
}

constexpr double DEG = 3.14159265358979323846 / 180.0;

tsl_op_node* block_node(int block) { return tsl_op_at_block(1, block); }

// The holes of one operation, from the first to the last, untransformed.
struct hole_walk {
    tsl_op_node* node;
    // Held by reference, so the field table must outlive the walk.
    const hole_fields& f;
    hole_layout kind;
    tsl_point pos{};
    tsl_point centre{};
    double step = 0;        // bolt circle, radians
    // direction is 1 or -1 and flips at the end of each row.
    int column = 0, direction = 1;  // array
    // The operation of the repeated range whose holes are being walked.
    const tsl_op_node* current = nullptr;  // repeat
    // Holes left in the current operation, counting the one pos stands on.
    int remaining = 0;

    hole_walk(tsl_op_node* n, const hole_fields& fields) : node(n), f(fields), kind(kind_of(n, fields)) {}

    double rec(int at) const { return op_rec_f64(node, at); }

    // The first hole; 0 or TSL_ERR_GENERATION for a repeat of a range that
    // holds other operations.
    int first()
    {
        pos = node->end;
        switch (kind) {
        case SINGLE: break;
        // On a flagged axis the first hole lies one increment away from the start: start X 1 with
        // an increment of 0.5 gives 1.5 and then 2.0. An unflagged axis keeps the node's end
        // coordinate.
        case STEPPED:
            if (op_rec_u8(node, f.inc_x))
                pos.x = rec(f.x) + node->start.x;
            if (op_rec_u8(node, f.inc_y))
                pos.y = rec(f.y) + node->start.y;
            break;
        case BOLT_CIRCLE: {
            centre = {rec(f.x), rec(f.y), 0};
            if (op_rec_u8(node, f.inc_x))
                centre.x += node->start.x;
            if (op_rec_u8(node, f.inc_y))
                centre.y += node->start.y;
            const double a = rec(f.start_angle) * DEG, r = rec(f.bolt_radius);
            pos.x = centre.x + r * std::cos(a);
            pos.y = centre.y + r * std::sin(a);
            const int holes = op_rec_i16(node, f.holes);
            // Six holes give a step of 60 degrees. The test keeps a count of 0 from dividing by
            // zero.
            step = holes > 0 ? 360.0 / holes * DEG : 0;
            break;
        }
        case ARRAY:
            pos.x = rec(f.x);
            pos.y = rec(f.y);
            break;
        case REPEAT: {
            // This changes the repeat's own record, not a copy. The positions come from the
            // operations in the range instead.
            op_rec_set_u8(node, f.inc_x, 0);
            op_rec_set_u8(node, f.inc_y, 0);
            const tsl_op_node* s = tsl_slot(1);
            const tsl_op_node* from = block_node(op_rec_i16(node, f.start_block));
            const tsl_op_node* to = block_node(op_rec_i16(node, f.end_block));
            // Checks the whole range before anything is posted. Besides the end block, the walk
            // stops at the list's slot node or at the repeat itself, so a range that misses its
            // end block cannot run on past them.
            for (const tsl_op_node* p = from;; p = p->next) {
                if (p == s || p == node)
                    break;
                // Plain operations of all three families pass this test; the repeat's own family
                // merely selects the message.
                if (!single_hole_type(p->type)) {
                    const hole_family fam = family_of(node->type);
                    return gen_error(TSL_ERR_GENERATION, fam == BORES  ? "Invalid operation in bore repeat"
                                                         : fam == TAPS ? "Invalid operation in tap repeat"
                                                                       : "Invalid operation in drill repeat");
                }
                if (p == to)
                    break;
            }
            // An incremental first operation steps on from where the range left the tool. If the
            // operation after the range starts at X 5 and the first increment is 1, the first
            // repeated hole is at X 6. Absolute coordinates overwrite this base.
            pos = to->next->start;
            current = from;
            remaining = cycle_op_count(from);
            cycle_op_position(from, &pos);
            break;
        }
        }
        return 0;
    }

    int count() const
    {
        switch (kind) {
        case ARRAY: return op_rec_i16(node, f.count_x) * op_rec_i16(node, f.count_y);
        case BOLT_CIRCLE:
        case STEPPED: return op_rec_i16(node, f.holes);
        case REPEAT: return cycle_repeat_count(node);
        default: return 1;
        }
    }

    void advance()
    {
        switch (kind) {
        case SINGLE: break;
        case BOLT_CIRCLE: {
            // Turns the current offset about the centre by one step, counterclockwise for a
            // positive step. With the centre at (0,0) and four holes, (2,0) moves to (0,2).
            const double dx = pos.x - centre.x, dy = pos.y - centre.y;
            pos.x = dx * std::cos(step) - dy * std::sin(step) + centre.x;
            pos.y = dx * std::sin(step) + dy * std::cos(step) + centre.y;
            break;
        }
        case STEPPED:
            if (op_rec_u8(node, f.inc_x))
                pos.x += rec(f.x);
            if (op_rec_u8(node, f.inc_y))
                pos.y += rec(f.y);
            break;
        case ARRAY: {
            const int columns = op_rec_i16(node, f.count_x);
            // Rows are walked back and forth. With three columns the order is 0, 1, 2, then one
            // row on at column 2 and back through 1 to 0, so a row change moves Y alone.
            const int next = column + direction;
            if (next >= 0 && next < columns) {
                column = next;
                pos.x += direction * rec(f.array_inc_x);
            } else {
                pos.y += rec(f.array_inc_y);
                direction = -direction;
            }
            break;
        }
        case REPEAT: {
            const tsl_op_node* s = tsl_slot(1);
            // The operation's last hole has been given, so the walk moves to the next operation in
            // the list. At the end of the list, or at the repeat itself, pos stays on the last
            // hole.
            if (remaining < 2) {
                current = current->next;
                if (current == s || current == node)
                    return;
                remaining = cycle_op_count(current);
            } else {
                --remaining;
            }
            cycle_op_position(current, &pos);
            break;
        }
        }
    }
};

std::string dwell_word(double seconds)
{
    // Bit 2 of parameter 2 selects milliseconds: a dwell of 1.5 seconds is written as "P1500 "
    // with it and "P1.50 " without.
    const bool ms = static_cast<long>(param_value(2)) & 4;
    char t[64];
    std::snprintf(t, sizeof t, "P%.*f ", ms ? 0 : 2, ms ? seconds * 1000.0 : seconds);
    return t;
}

std::string axis_word(int axis, double v) { return std::string(1, post_axis_letter(axis)) + post_number(v); }

// The surface of the holes: Drill and Bore relative to the node's start Z
// where flagged, Tap as stored.
double hole_surface(const tsl_op_node* n, const hole_fields& f)
{
    double s = op_rec_f64(n, f.surface);
    if (family_of(n->type) != TAPS && op_rec_u8(n, f.inc_surface))
        s += n->start.z;
    return s;
}

double hole_r(const tsl_op_node* n, const hole_fields& f, double surface)
{
    // With the relative flag set, a surface at 0.5 and a rapid value of 0.1 give an R level of
    // 0.6; otherwise the value is itself the level.
    const double r = op_rec_f64(n, f.rapid);
    return op_rec_u8(n, f.rapid_rel) ? surface + r : r;
}

// The words of the hole at the given position; first is the first hole
// written.  The position is transformed by the repeat stack.
using hole_writer = void (*)(const tsl_op_node* n, const tsl_point& at, bool first);

// Where the machine stands after a cycle's hole: its X and Y.
void stand_at(const tsl_point& t)
{
    // Z stays as the opening move left it, because under G98 a cycle returns to its initial level.
    gen_state.position.x = t.x;
    gen_state.position.y = t.y;
}

std::string xy_words(const tsl_point& t) { return " " + axis_word(0, t.x) + " " + axis_word(1, t.y) + " "; }

void drill_hole(const tsl_op_node* n, const tsl_point& t, bool first)
{
    // The plain Drill's fields are used for bolt circles, arrays and repeats too, so those layouts
    // must agree on where surface, depth, rapid and dwell are kept. Bore and tap depend on the
    // same agreement.
    const hole_fields& f = hole_fields_of(OP_DRILL);
    int cycle = op_rec_u8(n, TF_DRILL_CYCLE);
    const double dwell = op_rec_f64(n, f.dwell);
    // A dwell turns G81 into G82, and 87 in the record is posted as G73.
    if (cycle == 81 && dwell > 0)
        cycle = 82;
    if (cycle == 87)
        cycle = 73;
    const double surface = hole_surface(n, f);
    if (first) {
        // gen_holes may have left a G10 line pending; it has to stand on its own line ahead of the
        // cycle that uses its retract amount.
        if (cycle == 83 || cycle == 73) {
            post_out(gen_state.pending_line);
            gen_state.pending_line.clear();
        }
        post_out("G" + std::to_string(cycle));
    }
    post_out(xy_words(t));
    // The cycle is modal, so Z, R, P, Q and F are stated once and later holes need just X and Y.
    if (first) {
        post_out(axis_word(2, surface - op_rec_f64(n, f.depth)) + " ");
        post_out("R" + post_number(hole_r(n, f, surface)) + " ");
        if (cycle == 82)
            post_out(dwell_word(dwell));
        if (cycle == 83 || cycle == 73)
            post_out("Q" + post_number(op_rec_f64(n, TF_DRILL_INCREMENT)) + " ");
        const double plunge = op_rec_f64(n, TF_DRILL_PLUNGE);
        post_out("F" + post_number(plunge));
        // The F word changes the controller's feed, so it is recorded for later feed moves to
        // compare against.
        gen_state.last_feed = plunge;
    }
    // The cycle's Z word does not pass through the core's moves, so a suffix waiting for a Z word
    // has to be written separately.
    gen_suffix_flush();
    post_out("\n");
}

void bore_hole(const tsl_op_node* n, const tsl_point& t, bool first)
{
    const hole_fields& f = hole_fields_of(OP_BORE);
    const double dwell = op_rec_f64(n, f.dwell);
    const double surface = hole_surface(n, f);
    // A dwell at the bottom selects G89 and its P word; without one the cycle is G85.
    if (first)
        post_out(dwell > 0 ? "G89" : "G85");
    post_out(xy_words(t));
    if (first) {
        post_out(axis_word(2, surface - op_rec_f64(n, f.depth)) + " ");
        post_out("R" + post_number(hole_r(n, f, surface)) + " ");
        if (dwell > 0)
            post_out(dwell_word(dwell));
        const double plunge = op_rec_f64(n, TF_BORE_PLUNGE);
        post_out("F" + post_number(plunge));
        gen_state.last_feed = plunge;
    }
    gen_suffix_flush();
    post_out("\n");
}

constexpr int TAP_FLOATING = 0, TAP_REVERSING = 1, TAP_RIGID = 2;

void tap_hole(const tsl_op_node* n, const tsl_point& t, bool first)
{
    const hole_fields& f = hole_fields_of(OP_TAP);
    const int head = op_rec_i16(n, TF_TAP_HEAD_TYPE);
    const double threads = op_rec_f64(n, TF_TAP_THREADS);
    // Feed per minute is speed over threads per unit: 500 rpm at 20 threads gives 25. gen_tap has
    // already refused 0 threads.
    const double feed = gen_state.spindle_speed / threads;
    const double surface = hole_surface(n, f);
    const double depth = op_rec_f64(n, f.depth);
    const double bottom = surface - depth;
    const double increment = op_rec_f64(n, TF_TAP_INCREMENT);
    const double dwell = op_rec_f64(n, f.dwell);
    // Pecking needs a rigid head and an increment smaller than the depth; otherwise the hole is
    // tapped in one pass.
    const bool pecking = head == TAP_RIGID && increment > 0 && increment < depth;
    if (head == TAP_REVERSING) {
        // The knobs are disabled once, ahead of the operation's first hole.
        if (first)
            post_out(std::string("M109/1/2  ; ") + tmsg("spindle and feedrate knobs disabled") + "\n");
        // G85 feeds in and back out, leaving the reversal to the head.
        post_out("G85");
    } else {
        // A spindle running under M4 selects the left-hand cycle G74.
        post_out(gen_state.spindle_state == 4 ? "G74" : "G84");
    }
    const std::string xy = xy_words(t);
    post_out(xy);
    // The first peck goes one increment deep, and G99 keeps the tool at the R level between pecks
    // instead of returning to the initial point.
    if (pecking)
        post_out(axis_word(2, surface - increment) + " G99 ");
    // A rigid tap states its pitch, 0.05 at 20 threads per unit, while the other heads state a
    // feed.
    if (head == TAP_RIGID)
        post_out("Q" + post_number(1.0 / threads) + " ");
    else
        post_out("F" + post_number(feed) + " ");
    if (!pecking)
        post_out(axis_word(2, bottom) + " ");
    post_out("R" + post_number(hole_r(n, f, surface)) + " ");
    if (head == TAP_FLOATING || (head == TAP_RIGID && dwell != 0))
        post_out(dwell_word(dwell));
    gen_state.last_feed = feed;
    gen_suffix_flush();
    post_out("\n");
    if (!pecking)
        return;
    // With the surface at 0, depth 1 and increment 0.4, the cycle line goes to -0.4 and the loop
    // adds -0.8 and -1. Limiting z to bottom makes the last value exactly equal to it, which ends
    // the loop and puts G98 on that line so the tool returns to the initial level.
    double z = surface - increment;
    while (z > bottom) {
        z = std::max(z - increment, bottom);
        post_out(xy + axis_word(2, z) + (z == bottom ? " G98" : "") + "\n");
    }
}

// The opening, the holes and the closing of every hole operation.
int gen_holes(tsl_op_node* node, hole_writer write)
{
    hole_walk walk(node, fields_of(node->type));
    // Runs ahead of any output or state change, so an invalid repeat range leaves gen_state alone.
    int r = walk.first();
    if (r != 0)
        return r;
    gen_state_rec& g = gen_state;
    const bool text = gen_output_mode() == 0;
    if (g.cutter_comp_state != 40 && text)
        g.pending_line = "G40\n";
    // Compensation counts as cancelled in both output modes, though the G40 text is pending in
    // mode 0 alone.
    g.cutter_comp_state = 40;
    g.xy_stated = 1;
    const bool by_hand = tsl_axis_count == 2;
    // By hand, the current Z is kept: the stack is undone here because gen_z_move applies it
    // again.
    const double z = by_hand ? repeat_stack_unapply(g.position.x, g.position.y, g.position.z).z : node->end.z;
    r = gen_z_move(walk.pos.x, walk.pos.y, z);
    if (r != 0)
        return r;
    // The G10 retract of the peck cycles, once per amount.
    if (family_of(node->type) == DRILLS && !by_hand) {
        const int cycle = op_rec_u8(node, TF_DRILL_CYCLE);
        const double clearance = op_rec_f64(node, TF_DRILL_PECK_CLEARANCE);
        // G83 and G73 each have their own remembered amount, and 87 shares the one for 73. The
        // line is set pending after the opening move, so it is still there for drill_hole to write
        // with the first hole.
        double* kept = cycle == 83 ? &gen_g10_p83 : cycle == 73 || cycle == 87 ? &gen_g10_p73 : nullptr;
        if (kept && clearance != *kept) {
            g.pending_line = "G10 P" + std::to_string(cycle == 83 ? 83 : 73) + " R" + post_number(clearance) + "\n";
            *kept = clearance;
        }
    }
    const int count = walk.count();
    bool first = true;
    for (int i = 0; i < count; ++i) {
        // A skipped hole, like any hole in output mode 1, writes no words, but the walk below
        // still advances past it.
        if (!cycle_skip_test(node, i) && text) {
            if (by_hand) {
                const double bottom = hole_surface(node, walk.f) - op_rec_f64(node, walk.f.depth);
                post_out(tmsg_fmt("@TWO_AXIS_DRILL_FMT", post_number(bottom).c_str()) + "\n");
            } else {
                const tsl_point t = repeat_stack_apply(walk.pos.x, walk.pos.y, 0);
                write(node, t, first);
                stand_at(t);
            }
            // Cleared once a hole has been output, not by index, so when hole 1 is skipped hole 2
            // still carries the full cycle.
            first = false;
        }
        // No step follows the last hole, which for a repeat would run beyond its range.
        if (i < count - 1) {
            walk.advance();
            // By hand the operator drills where the machine stands: every
            // hole is reached by a rapid move.
            if (by_hand) {
                g.xy_stated = 1;
                r = gen_z_move(walk.pos.x, walk.pos.y, z);
                if (r != 0)
                    return r;
            }
        }
        r = post_flush();
        if (r != 0)
            return r;
    }
    // Drops a G10 line that no hole has used, for instance when all holes are skipped.
    g.pending_line.clear();
    if (text) {
        if (node->type == OP_TAP || node->type == OP_TAP_BHC || node->type == OP_TAP_ARRAY ||
            node->type == OP_TAP_REPEAT) {
            // Counterpart of the M109 line that tap_hole writes at the first hole for a reversing
            // head.
            if (op_rec_i16(node, TF_TAP_HEAD_TYPE) == TAP_REVERSING)
                post_out(std::string("M108/1/2 ; ") + tmsg("spindle and feedrate knobs enabled") + "\n");
        }
        post_out("G80\n");
        r = post_flush();
    }
    return r;
}

}  // namespace

int cycle_op_count(const tsl_op_node* node)
{
    // 0 for other operation types, so they add no extra holes in cycle_repeat_count.
    return single_hole_type(node->type) ? op_rec_i16(node, fields_of(node->type).holes) : 0;
}

void cycle_op_position(const tsl_op_node* node, tsl_point* pos)
{
    // pos is both input and output: an incremental axis adds to the value passed in, an absolute
    // one replaces it, so the caller must carry pos from hole to hole.
    const hole_fields& f = fields_of(node->type);
    pos->x = op_rec_u8(node, f.inc_x) ? pos->x + op_rec_f64(node, f.x) : op_rec_f64(node, f.x);
    pos->y = op_rec_u8(node, f.inc_y) ? pos->y + op_rec_f64(node, f.y) : op_rec_f64(node, f.y);
}

bool cycle_skip_test(const tsl_op_node* node, int index)
{
    const int at = skip_offset(node->type);
    // The list numbers holes from 1 while index counts from 0, so an entry of 0 matches nothing.
    for (int i = 0; i < TSL_SKIP_COUNT; ++i)
        if (op_rec_i32(node, at + 4 * i) == index + 1)
            return true;
    return false;
}

int cycle_repeat_count(const tsl_op_node* repeat)
{
    const hole_fields& f = fields_of(repeat->type);
    const int start = op_rec_i16(repeat, f.start_block), end = op_rec_i16(repeat, f.end_block);
    const tsl_op_node* s = tsl_slot(1);
    const tsl_op_node* to = block_node(end);
    int extra = 0;
    for (const tsl_op_node* p = block_node(start); p != s && p != repeat; p = p->next) {
        const int n = cycle_op_count(p);
        // An operation's first hole is already covered by the block count below, so just the
        // further ones are added.
        if (n > 1)
            extra += n - 1;
        if (p == to)
            break;
    }
    // Blocks are numbered in tens: 20 to 40 is (40 - 20) / 10 + 1 = 3 operations. If one of them
    // has four holes, extra is 3 and the total is 6.
    return extra + (end - start) / 10 + 1;
}

int gen_drill(tsl_op_node* node)
{
    const int cycle = op_rec_u8(node, TF_DRILL_CYCLE);
    // A peck increment of 0 would make no progress towards the depth.
    if ((cycle == 83 || cycle == 73 || cycle == 87) && op_rec_f64(node, TF_DRILL_INCREMENT) == 0)
        return gen_error(TSL_ERR_GENERATION, "Depth increment must be more than 0 and cannot exceed total depth");
    return gen_holes(node, drill_hole);
}

int gen_bore(tsl_op_node* node) { return gen_holes(node, bore_hole); }

int gen_tap(tsl_op_node* node)
{
    const double threads = op_rec_f64(node, TF_TAP_THREADS);
    // Tested first because the next check divides by it.
    if (threads == 0)
        return gen_error(TSL_ERR_GENERATION, "Threads per unit must be greater than 0");
    // Tapping feed comes from the spindle speed of the last tool change, so a speed of 0 would
    // give a feed of 0.
    if (gen_state.spindle_speed / threads == 0)
        return gen_error(TSL_ERR_GENERATION, "Spindle speed must be greater than 0");
    return gen_holes(node, tap_hole);
}
