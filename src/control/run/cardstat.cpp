// cardstat.cpp - card status, the executing block, positions, stop points and helpers.
#include "control/run/cardstat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "control/link/bgserv.h"
#include "control/link/cardcmd.h"
#include "control/interp/core_state.h"
#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
#include "control/machine/varnspin.h"
#include "control/run/runframe.h"
#include "control/interp/varnctx.h"
#include "control/motion/varnlead.h"
#include "control/motion/varnlook.h"
#include "control/motion/varnqueu.h"
#include "control/motion/varnxfrm.h"
#include "control/interp/varnstat.h"
#include "shared/geo/geo_lib.h"
#include "shared/list/list_node.h"
#include "shared/services.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"

// Reads the motion card's status into the current exec record, follows the queue up to the block
// being executed, and turns axis counts into positions. read_card_status must run before the list
// is followed, because the counter it stores decides which nodes are finished. Finished nodes
// leave their line, program, directions, positions and card-block bytes behind, and the position
// conversion later depends on those directions. The stop functions hold the caller until the card
// stands at a point, so that positions can be taken there. The last few functions are plain
// geometry and time calculations without card access.
double machine_position[5] = {};
int32_t machine_counts[5] = {};
// Smallest (index 0) and largest (index 1) word 4 per axis, widened at each status read since the
// last reset.
int32_t drive_word4_range[5][2] = {};
// Tested by send_card_cmd_7_3 for v 254, and sampled again only after a stop has been sent, so the
// value that decides a call was set before it.
int single_block_latch = 0;
cardstat_hooks_rec cardstat_hooks;

namespace {

// The block that the card's executed modal changes land in: the context's
// own block (the one current between runs).
card_param_block* status_card_block()
{
    // Null while there is no interpreter, so callers must test the result.
    return interp ? &ctx_current().context_block : nullptr;
}

}  // namespace

void save_job()
{
    if (cardstat_hooks.save_job)
        cardstat_hooks.save_job();
    else
        save_job_file(home_dir);
}

namespace {

void save_tools()
{
    if (cardstat_hooks.save_tools)
        cardstat_hooks.save_tools();
    else
        tool_file_save(home_dir);
}

// A tool change has completed on the machine (a type-12 marker executed).
void tool_change_complete()
{
    if (!job_record)
        return;
    job_record_info& job = *job_record;
    card_param_block* sb = status_card_block();
    // The incoming tool is the one in the card block, which executed byte nodes keep up to date;
    // without a block the tool already in the spindle is taken.
    int c = sb ? sb->i32(CB_TOOL) : job.tool_in_spindle;
    int d = job.tool_in_spindle;
    int b = job.tool_bin;
    int p160 = static_cast<int>(param_value(160));
    bool library = mill_tools != nullptr;
    // The outgoing tool gets its bin first. With tool 3 out, tool 5 in and tool_bin 12, P160 = 2
    // puts tool 3 in bin 12; P160 = 1 returns tool 3 to its own putback and gives tool 5 the
    // putback 12. Other values of P160 leave atc_bin of the outgoing tool alone.
    if (library && d >= 1 && d <= 200) {
        mill_tool_entry& out = (*mill_tools)[d];
        if (p160 == 1)
            out.atc_bin = out.putback;
        else if (p160 == 2)
            out.atc_bin = static_cast<int16_t>(b);
        out.putback = 0;
    }
    // The incoming tool's rows change only for a real tool number.
    bool real = c >= 1 && c <= 200;
    if (library && real && p160 == 1)
        (*mill_tools)[c].putback = static_cast<int16_t>(b);
    job.tool_in_spindle = static_cast<int16_t>(c);
    // Bin 0 marks the tool as out of the magazine. This comes after the outgoing tool's update, so
    // when both are the same tool it still ends with bin 0.
    if (library && real)
        (*mill_tools)[c].atc_bin = 0;
    // A type-11 node set this to 1 and saved the job, so a change that never reaches its type-12
    // marker leaves the 1 in the saved job.
    job.atc_error = 0;
    save_tools();
    save_job();
}

// What a matched node other than a position node records (the position
// node, most of the list, is taken in follow_executed_list itself).
[[gnu::noinline]] void apply_node(list_node* n, exec_status& e)
{
    switch (n->type) {
    case 6:
        std::copy(n->payload.shorts, n->payload.shorts + 5, e.directions);
        break;
    case LIST_NODE_CARD_BYTES: {
        card_param_block* sb = status_card_block();
        // The node's bytes must lie wholly inside the block; the sum is formed in 64 bits so that
        // a large offset cannot wrap past the test.
        if (!sb || n->data_offset < 0 || n->data_offset + static_cast<int64_t>(n->data_len) > CARD_BLOCK_SIZE)
            break;
        node_data_copy(n, sb->bytes.data() + n->data_offset);
        break;
    }
    case 9:
        if (interp_context == 1) {
            // The marker's value is a double (queue_marker9).
            if (n->payload.values[0] == 0 && cardstat_hooks.graph_set_counts)
                cardstat_hooks.graph_set_counts();
            else if (n->payload.values[0] == 1 && cardstat_hooks.graph_status_line)
                cardstat_hooks.graph_status_line(2);
        }
        break;
    case 11:
        if (job_record) {
            job_record->atc_error = 1;
            save_job();
        }
        break;
    case 12:
        tool_change_complete();
        break;
    default:
        break;
    }
}

// Slot 2 labelled '@' follows axis 3 or 4 (bits 1 and 2 of P130 / 100),
// scaled by the ratio of the two axes' counts per unit.
int32_t slot2_follower(int32_t own)
{
    if (axis_table[2].label != '@')
        return own;
    // The division is cut to a whole number: P130 = 200 gives 2 and selects axis 3, 400 gives 4
    // and selects axis 4. With 600 both bits are set and axis 3 wins.
    int sel = static_cast<int>(param_value(130) / 100);
    int src = (sel & 2) ? 3 : (sel & 4) ? 4 : -1;
    if (src < 0)
        return own;
    double from = axis_table[src].counts_per_unit;
    if (from == 0)
        return own;
    // With 1000 counts per unit on the source and 500 on slot 2, a source count of 2000 becomes
    // 1000.
    return static_cast<int32_t>(dp_axis_count(src) * (axis_table[2].counts_per_unit / from));
}

}  // namespace

void drive_word4_range_reset()
{
    for (auto& r : drive_word4_range) {
        // The limits start inverted, so the first reading replaces both.
        r[0] = INT32_MAX;
        r[1] = INT32_MIN;
    }
}

namespace {

// The spindle's fields: its PLC bits, the range inputs and the override.
void spindle_status_read(exec_status& e)
{
    e.spindle_on = plc_bit(238);
    e.spindle_reverse = plc_bit(239);
    e.spindle_range = spindle_range();
    e.spindle_programmed = plc_bit(146);
    // Console 6 takes the number of the enable bit from P79, rounded because parameters are
    // doubles.
    const int enable_bit = cfg_general.console == 6 ? static_cast<int>(std::lround(param_value(79))) : 150;
    e.drive_enable = plc_bit(enable_bit);
    e.spindle_override = spindle_override_get();
}

}  // namespace

void read_card_status()
{
    if (!interp)
        return;
    exec_status& e = *cur.exec;
    int status = 0, state = 0, stop = 0;
    dp_motion_state(&status, &state, &stop);
    e.card_status = status;
    e.motion_state = state;
    e.stop_number = stop;
    bool locked = dp_lock2() == 0;
    e.exec_counter = dp_get_word1018();
    // Only the low 24 bits of the sequence word are the line number.
    e.exec_line = static_cast<int32_t>(dp_exec_sequence() & 0xFFFFFF);
    e.exec_depth = dp_get_byte1020();
    for (int a = 0; a < 6; ++a)
        e.counts[a] = dp_axis_count(a);
    // Done after the loop because slot 2's own count is the fallback, and before anyone converts
    // counts to positions.
    e.counts[2] = slot2_follower(e.counts[2]);
    for (int a = 0; a < 5; ++a) {
        e.drive_byte10[a] = dp_drive_byte10(a);
        int32_t w = dp_axis_word4(a);
        drive_word4_range[a][0] = std::min(drive_word4_range[a][0], w);
        drive_word4_range[a][1] = std::max(drive_word4_range[a][1], w);
    }
    e.byte1006 = dp_get_byte1006();
    e.byte1015 = dp_get_byte1015();
    e.byte999 = dp_get_byte999();
    e.byte899 = dp_get_byte899();
    e.word964 = dp_get_word964();
    if (serial_spindle_configured())
        spindle_status_read(e);
    // Released only if this call obtained the lock.
    if (locked)
        dp_unlock2();
}

void follow_executed_list(exec_status& e)
{
    // 3. Everything up to the executing block has been done by the card.
    // (The queue's own lists, which the start-up connects, by their inline look-up.)
    const auto lists = cardstat_hooks.executed_list;
    const int ctx = interp_context == 1 ? 1 : 0;
    list_node* anchor = lists == executed_list ? executed_list(ctx) : lists ? lists(ctx) : nullptr;
    if (!anchor) {
        // 4.
        if (e.exec_depth == e.levels && e.exec_line > 0)
            e.line[e.levels] = e.exec_line;
        return;
    }
    // The counter runs from 1 to 32000 and then starts again at 1, so the successor of 32000 is 1.
    const int32_t next = e.exec_counter >= 32000 ? 1 : e.exec_counter + 1;
    // The oldest node is at anchor->prev. With the counter at 41 the walk applies and frees the
    // nodes up to 41 and stops at 42, which stays queued. If no node carries the next number, the
    // whole list is consumed.
    list_node* n = anchor->prev;
    for (; n->type != LIST_ANCHOR && n->sequence != next; n = anchor->prev) {
        // The depth indexes the per-level arrays, so it is kept within them.
        const int d = std::clamp(n->depth, 0, INTERP_DEPTHS - 1);
        e.levels = d;
        e.program[d] = n->program;
        e.line[d] = n->line;
        e.n_number[d] = n->n_number;
        if (n->type == QUEUE_NODE_POSITION) {
            // (memcpy of the fixed size is inlined; std::copy's memmove is a call.)
            static_assert(sizeof e.positions == sizeof n->payload.values);
            std::memcpy(e.positions, n->payload.values, sizeof e.positions);
            // The last node of the ring: the anchor follows it.
            list_node* before = n->prev;
            before->next = anchor;
            anchor->prev = before;
            node_free_plain(n);  // (a position node owns nothing)
        } else {
            // The node is applied before it is unlinked and freed, since its payload is read
            // there. The loop then fetches anchor->prev afresh, never a pointer out of the freed
            // node.
            apply_node(n, e);
            list_unlink(n);
            node_free(n);
        }
    }
    // 4.
    if (e.exec_depth == e.levels && e.exec_line > 0)
        e.line[e.levels] = e.exec_line;
    // 5.
    if (n->type != LIST_ANCHOR) {
        // Recorded only when the successor was found in the list; an emptied list leaves the
        // earlier values.
        e.last_counter = e.exec_counter;
        e.last_line = e.exec_line;
    }
}

void card_status_service()
{
    read_card_status();
    match_executing_block();
}

void read_axis_counts(int32_t* dst)
{
    // While the background service is busy the card is not read here, and the counts already in
    // cur.exec are returned.
    if (!background_service_busy)
        card_status_service();
    for (int a = 0; a < 5; ++a)
        dst[a] = axis_present(a) && cur.exec ? cur.exec->counts[a] : 0;
}

void update_axis_positions(int mode, double* out)
{
    int32_t counts[5];
    read_axis_counts(counts);
    const exec_status* e = cur.exec;
    for (int a = 0; a < 5; ++a) {
        machine_counts[a] = counts[a];
        if (!axis_present(a)) {
            machine_position[a] = 0;
            continue;
        }
        // The direction comes from executed type-6 nodes and picks the side for which the count is
        // converted.
        int dir = e ? e->directions[a] : 0;
        if (dir > 0)
            machine_position[a] = counts_to_pos(counts[a], a, 1);
        else if (dir < 0)
            machine_position[a] = counts_to_pos(counts[a], a, -1);
        // a word of 0: the last converted position stays
    }
    double result[5];
    // Only mode 21 gives part coordinates, and only in the result; machine_position always stays
    // in machine coordinates.
    if (mode == 21 && status_card_block())
        machine_to_part(machine_position, result, 5, *status_card_block());
    else
        std::copy(machine_position, machine_position + 5, result);
    if (cur.exec)
        std::copy(result, result + 5, cur.exec->axis_positions);
    if (out)
        std::copy(result, result + 5, out);
}

int axis_position(double* value, int axis, int* status)
{
    int st = dp_command_sync(CC_LEAVE_WAIT);
    update_axis_positions(22);
    if (value && axis >= 0 && axis < 5)
        *value = machine_position[axis];
    // The card is told to continue only if the first command succeeded; otherwise that command's
    // status is returned.
    if (st == 0)
        st = dp_send_command(CC_CONTINUE);
    return status_set(st, status);
}

void part_to_machine_rot(const double* in, double* out, int n)
{
    // The arrays must not overlap, because in[0] is still needed after out[0] is written. Rotation
    // needs both axes 0 and 1: at 90 degrees (10, 0) becomes (0, 10).
    const card_param_block& b = *cur.card_block;
    for (int i = 0; i < n && i < 5; ++i)
        out[i] = in[i];
    if (b.i32(CB_ROT_ACTIVE) != 0 && n >= 2 && axis_present(0) && axis_present(1)) {
        double s = b.f64(CB_ROT_SIN), c = b.f64(CB_ROT_COS);
        out[0] = in[0] * c - in[1] * s;
        out[1] = in[1] * c + in[0] * s;
    }
}

void part_axis_set(card_param_block& b, int axis, double value, const double* machine)
{
    if (axis < 0 || axis > 4)
        return;
    // Moves the work origin so that the given machine position reads as value on this axis.
    // Without rotation, machine 120 and value 20 give the origin 100, with the axis's G52 shift
    // cleared.
    const int w = b.wcs();
    b.set_f64(CB_G52 + axis * 8, 0.0);
    if (b.i32(CB_ROT_ACTIVE) == 0 || axis > 1) {
        b.set_origin(w, axis, machine[axis] - value);
        return;
    }
    // Under rotation one part axis affects both machine axes, so both origins are set. The other
    // axis's part value is taken before its G52 shift is cleared, and the new origin then carries
    // it. At 90 degrees, with machine (100, 50), value 0 for axis 0 and a part value of 5 on axis
    // 1, the rotated point is (-5, 0) and the origin becomes (105, 50).
    double part[5] = {};
    machine_to_part(machine, part, 5, b);
    b.set_f64(CB_G52 + (1 - axis) * 8, 0.0);
    part[axis] = value;
    double rotated[5] = {};
    part_to_machine_rot(part, rotated, 2);
    b.set_origin(w, 0, machine[0] - rotated[0]);
    b.set_origin(w, 1, machine[1] - rotated[1]);
}

int send_card_cmd_7_16_wait(int update, int* status)
{
    // 1. Nothing to the card without output or in the graph.
    if (motion_state.suppress_output || interp_context == 1)
        return status_set(0, status);
    // 2. The stop point.
    control_fields f;
    f.sub = CTL_STOP_POINT;
    f.axis = 255;
    f.code = 255;
    card_cmd c = card_cmd_of(f);
    int st = 0;
    mcmd_send(&c, &st);
    if (st != 0)
        return status_set(st, status);
    // 3. Until the card stands at the point.
    int reached = 0;
    // Status 11 or 12 ends the wait; any other non-zero status is returned at once, without
    // sending the continue command.
    do {
        lookahead_flush_marked();
        keys_while_moving(0, &reached);
        if (reached != 0 && reached != 11 && reached != 12)
            return status_set(reached, status);
    } while (reached != 11 && reached != 12);
    // 4. The positions from the card.
    if (update) {
        // Taken before the continue command, while the card still stands at the point.
        update_axis_positions(22);
        for (int a = 0; a < 5; ++a) {
            motion_state.position[a] = machine_position[a];
            motion_state.counts[a] = machine_counts[a];
        }
    }
    // 5. On again, and wait until it has left the point.
    st = dp_send_command(CC_CONTINUE);
    if (st != 0)
        return status_set(st, status);
    // Status 11 means the card is still at the point. Without this wait, a following stop could
    // take the old 11 for its own.
    int s = 0;
    do
        keys_while_moving(0, &s);
    while (s == 11);
    if (s != 0 && s != 12)
        return status_set(s, status);
    return status_set(reached == 12 ? 12 : 0, status);
}

int send_card_cmd_7_3(int v, int* status)
{
    if (motion_state.suppress_output || interp_context == 1)
        return status_set(0, status);
    if (v == 1 && !(cardstat_hooks.stops_option && cardstat_hooks.stops_option()))
        return status_set(0, status);
    // A 254 stop is sent only with the latch set, and then only outside macros (depth below 0) or
    // with bit 1 of P10 set, as in P10 = 2 or 3. A skipped stop leaves the latch as it was.
    if (v == 254) {
        bool macro_free = interp && ctx_current().context_block.i32(CB_MACRO_DEPTH) < 0;
        bool p10_bit1 = (static_cast<int>(param_value(10)) & 2) != 0;
        if (!single_block_latch || !(macro_free || p10_bit1))
            return status_set(0, status);
    }
    control_fields f;
    f.sub = CTL_PROGRAM_STOP;
    f.axis = 255;
    f.code = static_cast<uint8_t>(v);
    card_cmd c = card_cmd_of(f);
    int st = 0;
    mcmd_send(&c, &st);
    if (st == 0)
        send_card_cmd_7_16_wait(0, &st);
    // Sampled after the wait, so a switch changed during the stop counts for the next one.
    bool single = cardstat_hooks.single_block_option && cardstat_hooks.single_block_option();
    single_block_latch = single || plc_bit(158) ? 1 : 0;
    return status_set(st, status);
}

double probe_travel_end(const double* position, int axis, int dir)
{
    if (axis < 0 || axis > 4)
        return 0;
    // An enabled travel limit takes precedence over P16. Otherwise, from 10 with P16 = 50 and dir
    // -1, the end is -40. The position argument points to this one axis's value, not to an array
    // of axes.
    if (travel_limits_on[axis])
        return travel_limit_table[dir < 0 ? 0 : 1][axis];
    double from = position ? *position : motion_state.position[axis];
    return from + dir * param_value(16);
}

int move_duration_units(double d, double r, double r2, double t)
{
    double D = std::fabs(d);
    if (r <= 0 || r2 == 0)
        return 20;
    // A move shorter than r * g / 60 uses the square-root form, a longer one the linear form, and
    // both give 4000 at the boundary. With r = 600 and g = 0.5 the boundary is 5; a distance of 20
    // gives 4000 * (0.5 + 2) = 10000, which is 5 units. Results stay within 1 to 20, and unusable
    // rates give 20.
    double g = r * t / r2;
    double per_s = r / 60.0;
    double time = D < r * g / 60.0 ? 4000.0 * std::sqrt(4.0 * D * g / per_s) : 4000.0 * (g + D / per_s);
    return std::clamp(static_cast<int>(std::ceil(time / 2000.0)), 1, 20);
}

void lines_intersect_2d(const double* a1, const double* a2, const double* b1, const double* b2, double* point,
                        int* found)
{
    // Both values are the same length, since 0.0001 inch is 0.00254 mm.
    geo_tolerance_guard tolerance(cfg_general.machine_units == 21 ? 0.00254 : 0.0001);
    double dax = a2[0] - a1[0], day = a2[1] - a1[1];
    double dbx = b2[0] - b1[0], dby = b2[1] - b1[1];
    double det = dax * dby - day * dbx;
    if (std::fabs(det) <= geo_tolerance_eps) {
        // Parallel lines still yield a point, midway between the end of the first and the start of
        // the second, with found 0.
        point[0] = (a2[0] + b1[0]) / 2;
        point[1] = (a2[1] + b1[1]) / 2;
        *found = 0;
        return;
    }
    // t is not limited to 0..1, so the lines extend beyond their ends: (0,0)-(2,0) and
    // (4,-1)-(4,1) give t = 2 and the point (4, 0).
    double t = ((b1[0] - a1[0]) * dby - (b1[1] - a1[1]) * dbx) / det;
    point[0] = a1[0] + t * dax;
    point[1] = a1[1] + t * day;
    *found = 1;
}

void project_point_on_segment(const double* start, const double* end, const double* p, double* q)
{
    double len2 = 0, dot = 0;
    for (int i = 0; i < 5; ++i) {
        double d = end[i] - start[i];
        len2 += d * d;
        dot += (p[i] - start[i]) * d;
    }
    // t is the fraction along the segment, 0.3 for a point at 3 on a length of 10. Points beyond
    // an end take that end, and a segment of length zero gives its start.
    double t = len2 > 0 ? dot / len2 : 0.0;
    if (t <= 0 || len2 == 0) {
        std::copy(start, start + 5, q);
        return;
    }
    if (t >= 1) {
        std::copy(end, end + 5, q);
        return;
    }
    for (int i = 0; i < 5; ++i)
        q[i] = start[i] + t * (end[i] - start[i]);
}

void cardstat_reset()
{
    std::fill(std::begin(machine_position), std::end(machine_position), 0.0);
    std::fill(std::begin(machine_counts), std::end(machine_counts), 0);
    drive_word4_range_reset();
    single_block_latch = 0;
    // The hooks are cleared too, so they must be connected again afterwards; until then saving
    // goes straight to the files and no executed list is followed.
    cardstat_hooks = cardstat_hooks_rec{};
}
