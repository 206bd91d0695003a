// tsl_walk_geo.cpp - the geometry walk of one operation: where it starts
// and ends, its Z-home markers and the modal rates it takes.
#include <cmath>

#include "shared/config/varnsetp.h"
#include "tesselon/tsl_arc.h"
#include "tesselon/tsl_holes.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsl_walk.h"
#include "tesselon/tsm_core.h"

namespace {

// Works out where an operation starts and ends from the one before it in the ring, and takes over
// the modal rates. op_geometry copies the predecessor's end, lets a helper for the type write the
// new end, and finishes with take_rates. Since an operation builds on its predecessor's end and on
// rates kept in shared variables, a list has to be walked in order from its first operation. The
// walk also rewrites fields of the record, such as Z-home markers, the coolant code and modal
// rates.
constexpr double DEG = 0.01745329252;

bool is_sentinel(const tsl_op_node* n) { return n->type == OP_SENTINEL; }

// A coordinate of the record, absolute (start + value when incremental).
double coord(const tsl_op_node* n, int value, int inc, double start)
{
    // With a start of 2 and a value of 0.5 the result is 2.5 when incremental, 0.5 when absolute.
    return op_rec_f64(n, value) + (op_rec_u8(n, inc) ? start : 0.0);
}

// The slot whose ring holds the node, -1 for none.
int slot_of(const tsl_op_node* node)
{
    // Goes back along the ring to its sentinel, then looks for the slot that owns this sentinel.
    const tsl_op_node* p = node;
    while (!is_sentinel(p)) {
        p = p->prev;
        // A ring without a sentinel leads back to the node; without this test the loop would not
        // end.
        if (p == node)
            return -1;
    }
    for (int i = 0; i < TSL_SLOTS; ++i)
        if (tsl_slot(i) == p)
            return i;
    return -1;
}

// Step 2: a z that cannot stand as entered becomes 0 incremental (stay at
// the height) or Z home absolute.
void resolve_z_home(tsl_op_node* n, int z_off, int inc_off, bool first_rule)
{
    const double z = op_rec_f64(n, z_off);
    const bool inc = op_rec_u8(n, inc_off) != 0;
    // In cleanout any entered z is replaced, even an incremental one. Outside it, only a z equal
    // to the marker is, and only when the start is not at Z home already.
    if (first_rule && (n->in_cleanout || (z == TSL_Z_HOME && n->start.z != TSL_Z_HOME))) {
        op_rec_set_f64(n, z_off, 0.0);
        op_rec_set_u8(n, inc_off, 1);
    } else if (n->start.z == TSL_Z_HOME && inc) {
        // TSL_Z_HOME is a marker found by comparing for equality. An offset added to it could give
        // a height that no longer compares equal, so the move becomes absolute to home.
        op_rec_set_f64(n, z_off, TSL_Z_HOME);
        op_rec_set_u8(n, inc_off, 0);
    }
}

// Needs a record in which x, y and z lie 8 bytes apart and their incremental flags 1 byte apart,
// in the same order.
void move_end(tsl_op_node* n, int x, int inc_x)
{
    n->end.x = coord(n, x, inc_x, n->start.x);
    n->end.y = coord(n, x + 8, inc_x + 1, n->start.y);
    n->end.z = coord(n, x + 16, inc_x + 2, n->start.z);
}

// The hole families: the last hole's position, the clearance's height.
void hole_end(tsl_op_node* n)
{
    // The end is built in steps: the entered position, then the correction for a bolt circle, an
    // array or a repeat, and last the height.
    const hole_fields& h = hole_fields_of(n->type);
    const int kind = hole_kind(n->type);  // 0 drill, 1 bore, 2 tap
    const int holes = op_rec_i16(n, h.holes);
    const bool bolt = n->type == OP_DRILL_BHC || n->type == OP_BORE_BHC || n->type == OP_TAP_BHC;
    double times;
    // The times an incremental x and y are applied. Four drilled holes with an x increment of 0.5
    // from a start of 1 end at 3. A bore applies it once, or not at all with 0 holes; a bolt
    // circle applies it once, as it only leads to the centre.
    if (kind == 1)
        times = (holes == 0 && !bolt) ? 0 : 1;
    else
        times = (bolt || holes == 0) ? 1 : holes;
    n->end.x = op_rec_u8(n, h.inc_x) ? n->start.x + op_rec_f64(n, h.x) * times : op_rec_f64(n, h.x);
    n->end.y = op_rec_u8(n, h.inc_y) ? n->start.y + op_rec_f64(n, h.y) * times : op_rec_f64(n, h.y);
    if (bolt && holes > 0) {
        // The last hole lies one step short of the full circle: 6 holes from 0 degrees end at 5 *
        // 360 / 6 = 300 degrees. The test for holes > 0 also keeps the division from a zero count.
        const double a = (op_rec_f64(n, h.start_angle) + (holes - 1) * 360.0 / holes) * DEG;
        const double r = op_rec_f64(n, h.bolt_radius);
        n->end.x += r * std::cos(a);
        n->end.y += r * std::sin(a);
    }
    if (n->type == OP_DRILL_ARRAY || n->type == OP_BORE_ARRAY || n->type == OP_TAP_ARRAY)
        n->end.y += (op_rec_i16(n, h.count_y) - 1) * op_rec_f64(n, h.array_inc_y);
    // A repeat ends where the last operation of its block range ends, so that operation must have
    // been walked before. When the slot or the block is not found, the position worked out above
    // stands.
    if (n->type == OP_DRILL_REPEAT || n->type == OP_BORE_REPEAT || n->type == OP_TAP_REPEAT) {
        const int slot = slot_of(n);
        if (slot >= 0) {
            const tsl_op_node* at = tsl_op_at_block(slot, op_rec_i16(n, h.end_block));
            if (!is_sentinel(at)) {
                n->end.x = at->end.x;
                n->end.y = at->end.y;
            }
        }
    }
    const double surface = op_rec_f64(n, h.surface);
    n->end.z = op_rec_f64(n, h.clearance) + (op_rec_u8(n, h.clearance_rel) ? surface : 0.0);
    if (kind == 2) {
        // Head type 1 is kept as entered; any other value follows P36, 0 for a zero parameter and
        // 2 otherwise.
        const int16_t head = op_rec_i16(n, TF_TAP_HEAD_TYPE);
        if (head != 1)
            op_rec_set_i16(n, TF_TAP_HEAD_TYPE, param_value(36) == 0 ? 0 : 2);
    }
}

void frame_end(tsl_op_node* n, double clearance)
{
    // The low two bits hold the cut direction and the next four the frame type, the layout that
    // inherit_pocket packs.
    const uint8_t bits = op_rec_u8(n, TF_FRAME_CUT_BITS);
    const int frame_type = (bits >> 2) & 0x0F;
    const double s = (frame_type == 1 || frame_type == 3) ? -1.0 : 1.0;
    const double d = (bits & 3) == 2 ? -s : s;
    // The signed tool radius comes from the modal values, not from the record, so they must
    // already hold the tool in force at this operation.
    const double r = s * tsl_modal_values.tool_diameter / 2;
    double length = op_rec_f64(n, TF_FRAME_LENGTH), width = op_rec_f64(n, TF_FRAME_WIDTH);
    const double corner = op_rec_f64(n, TF_FRAME_CORNER_RADIUS);
    if (frame_type == 2 || frame_type == 3)
        length = width = corner;
    const double cx = coord(n, TF_FRAME_X, TF_FRAME_INC_X, n->start.x);
    const double cy = coord(n, TF_FRAME_Y, TF_FRAME_INC_Y, n->start.y);
    // The longer side takes the corner radius, the shorter the signed tool radius. Type 1,
    // direction 1, 4 by 2 with corner 0.25 and a 0.5 tool around 0,0 has d = -1 and r = -0.25, and
    // ends at x 1.75, y 1.25.
    n->end.x = cx - (length / 2 - (width <= length ? corner : r)) * d;
    n->end.y = cy + (width / 2 - (length < width ? corner : r));
    n->end.z = op_rec_f64(n, TF_FRAME_SURFACE) + clearance;
}

// The copy index of a repeat's last copy.
int last_copy(const tsl_op_node* n)
{
    // The index counts from 0, so 5 copies give 4. A mirror has a single copy and takes the
    // default.
    switch (n->type) {
    case OP_REPEAT: return op_rec_i16(n, TF_REPEAT_COPIES) - 1;
    case OP_ROTATE: return op_rec_i16(n, TF_ROTATE_COPIES) - 1;
    case OP_DEPTH_REPEAT: {
        const double total = op_rec_f64(n, TF_DEPTH_REPEAT_TOTAL_DEPTH);
        const double inc = op_rec_f64(n, TF_DEPTH_REPEAT_INCREMENT);
        // 0.9999 rounds a part step up to a whole one without adding a step to an exact division.
        // A total of 1.0 by 0.25 gives 3.9999 and index 2; 1.1 by 0.25 gives 4.3999 and index 3. A
        // zero total or increment counts as one pass, which also avoids dividing by 0.
        double passes = (total == 0 || inc == 0) ? 1 : 0.9999 + (total - inc) / inc;
        if (passes == 0)
            passes = 1;
        return static_cast<int>(passes - 1);
    }
    default: return 0;
    }
}

void repeat_end(tsl_op_node* n)
{
    int clr = -1, clr_rel = -1;
    switch (n->type) {
    case OP_DEPTH_REPEAT: clr = TF_DEPTH_REPEAT_CLEARANCE, clr_rel = TF_DEPTH_REPEAT_CLEARANCE_REL; break;
    case OP_REPEAT: clr = TF_REPEAT_CLEARANCE, clr_rel = TF_REPEAT_CLEARANCE_REL; break;
    case OP_MIRROR: clr = TF_MIRROR_CLEARANCE, clr_rel = TF_MIRROR_CLEARANCE_REL; break;
    default: clr = TF_ROTATE_CLEARANCE, clr_rel = TF_ROTATE_CLEARANCE_REL; break;
    }
    // On both early returns below the end stays equal to the start, as op_geometry set it.
    const int slot = slot_of(n);
    if (slot < 0)
        return;
    const tsl_block_pair r = op_block_refs_get(n);
    // A clearance relative to blocks that reach Z home cannot be added to the marker, so it is
    // stored as absolute Z home.
    if (op_rec_u8(n, clr_rel) && block_range_top_z(slot, r.start, r.end) == TSL_Z_HOME) {
        op_rec_set_f64(n, clr, TSL_Z_HOME);
        op_rec_set_u8(n, clr_rel, 0);
    }
    const tsl_op_node* last = tsl_op_at_block(slot, r.end);
    if (is_sentinel(last))
        return;
    tsl_point p = last->end;
    // The last copy's transform is put on the repeat stack just long enough to move the end point.
    // The pop belongs to a successful push only; when the push fails the point stays
    // untransformed.
    if (repeat_stack_push_op(n, last_copy(n)) == 0) {
        p = repeat_stack_apply(p.x, p.y, p.z);
        repeat_stack_pop();
    }
    n->end = p;
}

void thread_end(tsl_op_node* n)
{
    n->end.x = coord(n, TF_THREAD_MILL_X, TF_THREAD_MILL_INC_X, n->start.x);
    n->end.y = coord(n, TF_THREAD_MILL_Y, TF_THREAD_MILL_INC_Y, n->start.y);
    if (op_rec_u8(n, TF_THREAD_MILL_APPROACH) == 1) {
        // The distance from the hole's centre at which the tool ends: a diameter of 1, a 0.5 tool
        // and a clearance amount of 0.1 give 0.5 + 0.5 + 0.1 = 1.1. The full tool diameter is
        // added, not its radius.
        const double out = op_rec_f64(n, TF_THREAD_MILL_DIAMETER) / 2 + tsl_modal_values.tool_diameter +
                           op_rec_f64(n, TF_THREAD_MILL_CLEARANCE_AMOUNT);
        double angle = op_rec_f64(n, TF_THREAD_MILL_CLEARANCE_ANGLE) * DEG;
        const double tpu = op_rec_f64(n, TF_THREAD_MILL_THREADS);
        // No fraction of a turn without a pitch (the checks refuse it).
        if (op_rec_u8(n, TF_THREAD_MILL_TOOL_TYPE) != 1 && tpu > 0) {
            const double pitch = 1.0 / tpu;
            // The depth left over after whole turns moves the end angle on. At 20 threads per unit
            // the pitch is 0.05; a depth of 0.51 leaves 0.01, a fifth of a turn or 72 degrees.
            const double rest = std::fmod(op_rec_f64(n, TF_THREAD_MILL_THREAD_DEPTH), pitch);
            if (rest != 0) {
                double turn = 2 * M_PI * rest / pitch;
                const bool right = op_rec_u8(n, TF_THREAD_MILL_HAND) == 0;
                const bool down = op_rec_u8(n, TF_THREAD_MILL_DIRECTION) == 0;
                // Hand and direction decide the sense together: when both flags are 0 or both are
                // not, the angle goes down, otherwise up.
                if ((down && right) || (!down && !right))
                    turn = -turn;
                angle += turn;
            }
        }
        n->end.x += out * std::cos(angle);
        n->end.y += out * std::sin(angle);
    }
    const double clearance = op_rec_f64(n, TF_THREAD_MILL_CLEARANCE);
    n->end.z = clearance + (op_rec_u8(n, TF_THREAD_MILL_CLEARANCE_REL) ? op_rec_f64(n, TF_THREAD_MILL_SURFACE) : 0.0);
}

// Step 4: the modal rates.
void take_rates(tsl_op_node* n)
{
    // The array has room for three places, the most that tsl_op_rates may fill for a type.
    tsl_rate_place places[3];
    const int count = tsl_op_rates(n->type, places);
    for (int kind : {RATE_KIND_PLUNGE, RATE_KIND_FEED, RATE_KIND_ROUGH}) {
        for (int i = 0; i < count; ++i) {
            const tsl_rate_place& r = places[i];
            if (r.kind != kind)
                continue;
            double* last = tsl_last_rate(kind);
            double* prev = tsl_prev_rate(kind);
            const double v = op_rec_f64(n, r.value);
            // The first rate of a kind becomes the modal one whatever its mode. A rectangular
            // pocket also does this with a differing rate: with 10 as the last feed, a pocket
            // holding 8 makes 8 the last and 10 the previous.
            if (*last == 0 || (n->type == OP_RECT_POCKET && v != *last)) {
                *prev = *last;
                *last = v;
                op_rec_set_i16(n, r.mode, RATE_SET);
            } else if (op_rec_i16(n, r.mode) == RATE_MODAL) {
                // A modal rate follows the last one, so an earlier change reaches later operations
                // as they are walked. A rate marked RATE_SET is left as entered.
                op_rec_set_f64(n, r.value, *last);
            }
        }
    }
}

}  // namespace

void op_geometry(tsl_op_node* n)
{
    // 1.
    const tsl_op_node* before = n->prev;
    // An operation alone in its ring or right after the sentinel has no predecessor. It starts
    // from a default point and keeps its own cleanout flag.
    const bool first = before == n || is_sentinel(before);
    n->start = first ? tsl_point{} : before->end;
    // Types that do not move, such as a coolant change, keep this end, so position passes through
    // them unchanged.
    n->end = n->start;
    if (!first)
        n->in_cleanout = before->in_cleanout;
    std::fill(std::begin(n->reserved_a), std::end(n->reserved_a), 0);
    std::fill(std::begin(n->reserved_b), std::end(n->reserved_b), 0);
    std::fill(std::begin(n->reserved_c), std::end(n->reserved_c), 0);
    std::fill(std::begin(n->reserved_d), std::end(n->reserved_d), 0);
    // P101 is the height above the surface at which faces, pockets and frames end.
    const double clearance = param_value(101);
    // 2, 3.
    switch (n->type) {
    case OP_RAPID:
        // Only the second rule applies to a rapid, because a rapid may go from a height to Z home.
        resolve_z_home(n, TF_RAPID_END_Z, TF_RAPID_INC_Z, false);
        move_end(n, TF_RAPID_END_X, TF_RAPID_INC_X);
        if (n->in_cleanout) {
            op_rec_set_f64(n, TF_RAPID_END_Z, 0.0);
            op_rec_set_u8(n, TF_RAPID_INC_Z, 1);
        }
        break;
    case OP_LINEAR:
        resolve_z_home(n, TF_LINEAR_END_Z, TF_LINEAR_INC_Z, true);
        move_end(n, TF_LINEAR_END_X, TF_LINEAR_INC_X);
        break;
    case OP_ARC:
        resolve_z_home(n, TF_ARC_END_Z, TF_ARC_END_INC_Z, true);
        resolve_z_home(n, TF_ARC_MID_Z, TF_ARC_MID_INC_Z, true);
        // The low five bits hold the plane. In plane 17, the XY plane, the centre lies at the
        // start's height: 0 when incremental, else the start's z. It is set before arc_complete
        // works on the record.
        if ((op_rec_u8(n, TF_ARC_PLANE_DIR) & 0x1F) == 17)
            op_rec_set_f64(n, TF_ARC_CENTER_Z, op_rec_u8(n, TF_ARC_CENTER_INC_Z) ? 0.0 : n->start.z);
        arc_complete(n);
        n->end.x = coord(n, TF_ARC_END_X, TF_ARC_END_INC_X, n->start.x);
        n->end.y = coord(n, TF_ARC_END_Y, TF_ARC_END_INC_Y, n->start.y);
        n->end.z = coord(n, TF_ARC_END_Z, TF_ARC_END_INC_Z, n->start.z);
        break;
    case OP_DRILL: case OP_DRILL_BHC: case OP_DRILL_ARRAY: case OP_DRILL_REPEAT:
    case OP_BORE: case OP_BORE_BHC: case OP_BORE_ARRAY: case OP_BORE_REPEAT:
    case OP_TAP: case OP_TAP_BHC: case OP_TAP_ARRAY: case OP_TAP_REPEAT:
        hole_end(n);
        break;
    case OP_FACE:
        n->end.x = coord(n, TF_FACE_X, TF_FACE_INC_X, n->start.x);
        // The end lies a face width above the entered y: y 1 and width 3 give 4.
        n->end.y = coord(n, TF_FACE_Y, TF_FACE_INC_Y, n->start.y) + op_rec_f64(n, TF_FACE_WIDTH);
        n->end.z = op_rec_f64(n, TF_FACE_SURFACE) + clearance;
        break;
    case OP_RECT_POCKET:
        n->end.x = coord(n, TF_RPOCKET_X, TF_RPOCKET_INC_X, n->start.x);
        n->end.y = coord(n, TF_RPOCKET_Y, TF_RPOCKET_INC_Y, n->start.y);
        n->end.z = op_rec_f64(n, TF_RPOCKET_SURFACE) + clearance;
        break;
    case OP_CIRC_POCKET:
        // The z is read 16 bytes after TF_CPOCKET_X, and the clearance is then added to it.
        move_end(n, TF_CPOCKET_X, TF_CPOCKET_INC_X);
        n->end.z += clearance;
        break;
    case OP_FRAME: frame_end(n, clearance); break;
    case OP_TOOL_CHANGE:
        n->end.x = coord(n, TF_TOOL_CHANGE_X, TF_TOOL_CHANGE_INC_X, n->start.x);
        n->end.y = coord(n, TF_TOOL_CHANGE_Y, TF_TOOL_CHANGE_INC_Y, n->start.y);
        n->end.z = TSL_Z_HOME;
        break;
    case OP_COOLANT: {
        const int32_t code = op_rec_i32(n, TF_COOLANT_CODE);
        // The module's code replaces the operation's, so 7 becomes 8 on a flood machine. Code 9,
        // coolant off, is kept, and with 1000 each operation keeps its own.
        if (tsl_coolant_code != 1000 && code != 9)
            op_rec_set_i32(n, TF_COOLANT_CODE, tsl_coolant_code);
        break;
    }
    case OP_HEADER: {
        n->end.z = TSL_Z_HOME;
        n->in_cleanout = 0;
        char name[9];
        // The name is taken from the part path on each walk, so it follows the file and anything
        // else stored there is replaced.
        tsl_header_name_of(tsl_part_path, name);
        op_rec_set_text(n, TF_HEADER_NAME, name);
        break;
    }
    case OP_END_PROGRAM:
        n->in_cleanout = 0;
        n->end.z = TSL_Z_HOME;
        break;
    case OP_Z_HOME: n->end.z = TSL_Z_HOME; break;
    case OP_DEPTH_REPEAT: case OP_REPEAT: case OP_MIRROR: case OP_ROTATE: repeat_end(n); break;
    case OP_THREAD_MILL: thread_end(n); break;
    case OP_CLEANOUT: {
        // The flag set here passes from predecessor to successor until an end of cleanout, a
        // header or an end of program clears it.
        n->in_cleanout = 1;
        const tsl_op_node* next = n->next;
        // x and y come from the operation that follows. At the end of the list they stay at the
        // start's.
        if (!is_sentinel(next) && next != n) {
            n->end.x = next->end.x;
            n->end.y = next->end.y;
        }
        n->end.z = op_rec_f64(n, TF_CLEANOUT_CLEARANCE) +
                   (op_rec_i32(n, TF_CLEANOUT_CLEARANCE_REL) ? op_rec_f64(n, TF_CLEANOUT_SURFACE) : 0.0);
        break;
    }
    case OP_END_CLEANOUT: n->in_cleanout = 0; break;
    default: break;
    }
    // 4.
    take_rates(n);
}
