// varnline.cpp - linear, thread and positioning moves, G92 and G93.
#include "control/motion/varnline.h"

#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <cstdlib>

#include "control/link/cardcmd.h"
#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "control/motion/varnlead.h"
#include "control/motion/varnmodl.h"
#include "control/motion/varnqueu.h"
#include "control/interp/varnstat.h"
#include "control/motion/varnxfrm.h"
#include "shared/services.h"
#include "shared/str_util.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"

namespace {

constexpr int k_segment_counts = 32600;
constexpr int k_thread_segment_counts = 16000;

int param_int(int n) { return static_cast<int>(param_value(n)); }

// The label part of axis_in_use (the spindle slot is asked once a move).
bool axis_label_in_use(int axis)
{
    const char c = axis_table[axis].label;
    return c != 'M' && c != 'N' && c != '@' && c != 'S';
}

// The rate word of a lead axis at a rate in units per minute.
int rate_word(int lead, double rate)
{
    return rate_word_of((std::fabs(axis_counts_per_unit(lead)) * rate + 240.0) / 480.0);
}

// One class 10 / sub 14 segment (inline: most lines are one segment).
[[gnu::always_inline]] inline int send_segment(const int32_t inc[5], int lead, int flags, int word, int marker)
{
    move_fields m;
    m.rate_word = static_cast<uint16_t>(word);
    m.flags = static_cast<uint8_t>(flags);
    m.lead_count = static_cast<uint16_t>(std::abs(inc[lead]));
    for (int a = 0; a < 5; ++a)
        m.increment[a] = static_cast<int16_t>(inc[a]);
    m.marker = static_cast<uint8_t>(marker);
    card_cmd c = card_cmd_of(m);
    int st = 0;
    mcmd_send_move(&c, &st);
    return st;
}

// The segments of send_segments below when there are more than one or the
// thread's spindle has a share.
[[gnu::noinline]] int send_segments_split(const int64_t delta[5], int64_t n, int lead, int flags, int word,
                                          int marker, int spindle_slot, int64_t spindle_total)
{
    motion_state_rec& ms = motion_state;
    int64_t start[5], spin_done = 0;
    for (int a = 0; a < 5; ++a)
        start[a] = ms.counts[a];
    const double dn = static_cast<double>(n);
    for (int64_t k = 1; k <= n; ++k) {
        int32_t inc[5], out[5];
        const double dk = static_cast<double>(k);
        for (int a = 0; a < 5; ++a) {
            int64_t to = k == n ? start[a] + delta[a] : start[a] + std::llround(dk * delta[a] / dn);
            inc[a] = static_cast<int32_t>(to - ms.counts[a]);
            out[a] = inc[a];
        }
        if (spindle_slot >= 0 && spindle_slot <= 4) {
            int64_t to = k == n ? spindle_total : std::llround(dk * spindle_total / dn);
            out[spindle_slot] = static_cast<int32_t>(to - spin_done);
            spin_done = to;
        }
        int st = send_segment(out, lead, flags, word, marker);
        if (st != 0)
            return st;
        for (int a = 0; a < 5; ++a)
            ms.counts[a] += inc[a];
    }
    return 0;
}

// Sends a move of total count deltas in n segments; the commanded counts
// follow.  spindle_slot / spindle_total: the thread's spindle share.
inline int send_segments(const int64_t delta[5], int64_t n, int lead, int flags, int word, int marker,
                         int spindle_slot = -1, int64_t spindle_total = 0)
{
    if (n != 1 || spindle_slot >= 0)
        return send_segments_split(delta, n, lead, flags, word, marker, spindle_slot, spindle_total);
    // One segment: the increments are the deltas (as the split makes them).
    motion_state_rec& ms = motion_state;
    int32_t inc[5];
    for (int a = 0; a < 5; ++a)
        inc[a] = static_cast<int32_t>(delta[a]);
    int st = send_segment(inc, lead, flags, word, marker);
    if (st != 0)
        return st;
    for (int a = 0; a < 5; ++a)
        ms.counts[a] += inc[a];
    return 0;
}

// Steps 2 to 4 of the linear builders: direction words, counts, soft
// limits and the line's geometry.  all_axes: counts for every axis (graph
// context of move_linear).  Counts and their changes are 64 bits wide: a
// target the card's counts cannot hold refuses the block before anything of
// it is sent.  Every axis gets its count change in delta (0 for one that
// keeps its counts); du holds the distance in units of each moving axis
// only.  The moving axes are listed in their order with the lead axis (the
// largest count change: among equal ones the first, or the last when
// last_wins) and the sum of their squared distances, taken in the same
// loop that makes the counts.
struct line_axes_result {
    int status = 0;
    int count = 0;        // how many axes' counts change, listed in list
    int lead = 0;
    double len2 = 0;
    int list[5];  // (only the first count are written and read)
};

// The last plain conversion of each axis (lead_plain: no table, no pair)
// that the card's counts hold: its target and counts per unit as stored,
// and the counts it gave.  An axis that stays where it is asks for the same
// target again and again; the counts are a function of the two, so a hit is
// the conversion itself.
struct plain_conversion {
    double target = std::numeric_limits<double>::quiet_NaN();  // (matches nothing)
    double counts_per_unit = 0;
    int64_t counts = 0;
};
plain_conversion g_plain[5];
// The general way only (move_linear_general).
bool g_general = false;

// general: every axis converted by pos_to_counts_wide, none skipped at rest
// and no kept conversion used (the way the short cuts must match).
template <bool all_axes, bool last_wins, bool general = false>
[[gnu::always_inline]] inline void line_axes(const double target[5], int64_t delta[5], double du[5],
                                             line_axes_result& r)
{
    motion_state_rec& ms = motion_state;
    // Asked once for the five axes: nothing in the loop changes the set-up.
    const bool pairs_off = lead_pairs_off();
    const double dtol = direction_tolerance();
    const bool limits = !ms.suppress_output;
    int spindle = -1;
    if (!all_axes)
        spindle = spindle_axis_slot();
    // The axes at rest first: a target of the position's very bits, a
    // direction word and counts that are those of the axis's last plain
    // conversion (or no counts at all).  Such an axis changes nothing, so
    // the loop below, which keeps the axes' order for the reports, skips it.
    unsigned rest = 0;
    for (int a = 0; a < 5; ++a)
        delta[a] = 0;
    // (With pairs every count of the graph context is converted again.)
    for (int a = 0; a < 5 && (!all_axes || pairs_off); ++a) {
        const uint64_t t = std::bit_cast<uint64_t>(target[a]);
        if (general || t != std::bit_cast<uint64_t>(ms.position[a]) || ms.direction[a] == 0)
            continue;
        // The stored counts per unit compared by their bits: the same bits
        // convert to the same counts (a hit missed for a 0 of the other sign
        // only converts again).
        const plain_conversion& pc = g_plain[a];
        if (!(all_axes || (axis_label_in_use(a) && a != spindle)) ||
            (t == std::bit_cast<uint64_t>(pc.target) && ms.counts[a] == pc.counts &&
             std::bit_cast<uint64_t>(axis_table[a].counts_per_unit) == std::bit_cast<uint64_t>(pc.counts_per_unit) &&
             lead_plain(a, pairs_off)))
            rest |= 1u << a;
    }
    int64_t best = 0;
    for (unsigned m = ~rest & 31u; m != 0; m &= m - 1) {
        const int a = std::countr_zero(m);
        const double t = target[a], p = ms.position[a];
        int16_t dir = ms.direction[a];
        if (std::fabs(t - p) >= dtol)
            dir = t > p ? 1 : -1;
        else if (dir == 0)
            dir = 1;
        ms.direction[a] = dir;
        // all_axes first: the use test reads the set-up and has no effect,
        // so the graph context need not ask it.
        if (!(all_axes || (axis_label_in_use(a) && a != spindle))) {
            ms.position[a] = t;
            continue;
        }
        const double cpu = axis_table[a].counts_per_unit;
        const double cpu_used = cpu == 0.0 ? 1.0 : cpu;
        plain_conversion& pc = g_plain[a];
        int64_t c;
        if (general) {
            c = pos_to_counts_wide(t, a, dir, pairs_off);
            if (!counts_fit(c)) {
                r.status = count_range_report(a);
                return;
            }
        } else if (lead_plain(a, pairs_off)) {
            // pos_to_counts_wide's plain conversion, kept for the rest test
            // (a moving axis's kept one is of another target: it is not asked).
            c = round_to_counts(t * cpu_used);
            if (!counts_fit(c)) {
                r.status = count_range_report(a);
                return;
            }
            pc = {t, cpu, c};
        } else {
            c = pos_to_counts_compensated(t, a, dir);
            if (!counts_fit(c)) {
                r.status = count_range_report(a);
                return;
            }
        }
        ms.position[a] = t;
        const int64_t dl = c - ms.counts[a];
        if (dl == 0)
            continue;
        delta[a] = dl;
        const double d = static_cast<double>(dl) / cpu_used;
        du[a] = d;
        r.list[r.count++] = a;
        const int64_t ad = dl < 0 ? -dl : dl;
        if (ad > best || (last_wins && ad == best)) {
            r.lead = a;
            best = ad;
        }
        r.len2 += d * d;
        if (limits && soft_limit_outside(a, t)) {
            int st = soft_limit_report(a);
            if (st != 0) {
                r.status = st;
                return;
            }
        }
    }
}

}  // namespace

int count_range_report(int axis)
{
    std::string text = tmsg_fmt("@COUNT_RANGE_FMT", axis_table[axis].label);
    error_report(ERROR_OF_MOTION, text.c_str());
    return CS_SOFT_LIMIT;
}

int soft_limit_report(int axis)
{
    std::string text = tmsg_fmt("@SOFT_LIMIT_FMT", axis_table[axis].label);
    error_report(ERROR_OF_MOTION, text.c_str());
    if (interp_context == 0)
        return CS_SOFT_LIMIT;
    if (producer_hooks.graph_status_update)
        producer_hooks.graph_status_update();
    return 0;
}

namespace {

// Steps 1 to 9 of a linear move (move_linear, and the plain line of
// queue_move in one step with it): its status.
[[gnu::always_inline]] inline int line_build(int feed, const double target[5])
{
    motion_state_rec& ms = motion_state;
    // 1. The target into the queue state.
    if (int st = 0; queue_position(target, &st), st != 0)
        return st;
    // 2. 3. 4. The count deltas, the distances of the moving axes and the lead axis.
    int64_t delta[5];
    double du[5];
    line_axes_result ax;
    if (g_general) [[unlikely]] {
        if (interp_context == 1)
            line_axes<true, false, true>(target, delta, du, ax);
        else
            line_axes<false, false, true>(target, delta, du, ax);
    } else if (interp_context == 1) {
        line_axes<true, false>(target, delta, du, ax);
    } else {
        line_axes<false, false>(target, delta, du, ax);
    }
    if (ax.status != 0)
        return ax.status;
    // The axis words.
    if (int st = 0; queue_axis_words(&st), st != 0)
        return st;
    const int moving = ax.count;
    if (moving == 0)
        return 0;
    const int lead = ax.lead;
    const double len = std::sqrt(ax.len2), lead_du = std::fabs(du[lead]);
    // 5. The rate along the lead axis.
    double f = cur.run_block->f64(CB_FEED);
    double rate = feed ? f * lead_du / len : axis_table[lead].max_rate;
    // 6. The rotary feed rule.
    if (param_int(2) & 8) {
        double r = 0, rot2 = 0;
        bool linear_moves = false;
        for (int i = 0; i < moving; ++i) {
            const int a = ax.list[i];
            if (axis_param_bit0(a)) {
                r += (du[a] / len) * (du[a] / len);
                rot2 += (f * du[a] / len) * (f * du[a] / len);
            } else {
                linear_moves = true;
            }
        }
        if (linear_moves && r > 1e-8 && r < 0.99999999) {
            if (feed)
                ms.rotary_rate = std::sqrt(rot2) / std::sqrt(1.0 - r);
            rate /= std::sqrt(1.0 - r);
        } else if (!linear_moves && feed && ms.rotary_rate > 1e-8) {
            rate = ms.rotary_rate * lead_du / len;
        }
    }
    // 7. Every axis within its maximum rate.
    for (int i = 0; i < moving; ++i) {
        const int a = ax.list[i];
        double limit = axis_table[a].max_rate * lead_du / std::fabs(du[a]);
        if (rate > limit)
            rate = limit;
    }
    // 8. The path within P38.
    double p38 = param_value(38);
    if (p38 > 0 && moving > 1 && rate * len / lead_du > p38)
        rate = p38 * lead_du / len;
    // 9. The segments.
    int64_t largest = std::abs(delta[lead]);
    // (One segment below k_segment_counts - 1 counts, without the division.)
    int64_t n = largest < k_segment_counts - 1 ? 1 : (largest + 1) / k_segment_counts + 1;
    int flags = lead | (feed ? 0x80 : 0);
    int marker = feed ? static_cast<uint8_t>(cur.run_block->i32(CB_FEED_MODE)) : '^';
    return send_segments(delta, n, lead, flags, rate_word(lead, rate), marker);
}

}  // namespace

void move_linear(int feed, const double target[5], int* status)
{
    status_set(line_build(feed, target), status);
}

void queue_line_direct(int type, const double end[5], int* status)
{
    modal_state& m = *cur.modal;
    queue_direct_block(m, motion_state);
    const int st = line_build(1, end);
    queue_direct_end(m, end, type);
    status_set(st, status);
}

void move_thread(const double target[5], int* status)
{
    int st = 0;
    queue_position(target, &st);
    if (st != 0) {
        status_set(st, status);
        return;
    }
    int64_t delta[5];
    double du[5];
    // Of axes with equal count changes the last leads a thread.
    line_axes_result ax;
    if (g_general) [[unlikely]]
        line_axes<false, true, true>(target, delta, du, ax);
    else
        line_axes<false, true>(target, delta, du, ax);
    if (ax.status != 0) {
        status_set(ax.status, status);
        return;
    }
    queue_axis_words(&st);
    if (st != 0) {
        status_set(st, status);
        return;
    }
    if (ax.count == 0) {
        status_set(0, status);
        return;
    }
    const int lead = ax.lead;
    const double len = std::sqrt(ax.len2), lead_du = std::fabs(du[lead]);
    const card_param_block& run = *cur.run_block;
    double pitch = run.f64(CB_LEAD);
    double speed = run.f64(CB_SPINDLE);
    double axis_rate = speed * pitch;
    for (int i = 0; i < ax.count; ++i)
        if (const int a = ax.list[i]; axis_table[a].max_rate * lead_du / std::fabs(du[a]) < axis_rate) {
            std::string text = tmsg_fmt("@THREAD_MAX_RATE_FMT", axis_table[a].label);
            error_report(ERROR_OF_MOTION, text.c_str());
            status_set(CS_THREAD_TOO_FAST, status);
            return;
        }
    double p38 = param_value(38);
    if (p38 > 0 && axis_rate * len / lead_du > p38) {
        error_report(ERROR_OF_MOTION, tmsg("@THREAD_VECTOR_MAX_RATE_MSG"));
        status_set(CS_THREAD_TOO_FAST, status);
        return;
    }
    int64_t spindle = 0;
    if (pitch != 0.0)
        spindle = round_to_counts(std::trunc(lead_du / std::fabs(pitch) * param_value(34)));
    if (run.i32(CB_SPINDLE_M) == 4)
        spindle = -spindle;
    int64_t largest = std::max(std::abs(delta[lead]), std::abs(spindle));
    int64_t n = (largest + k_thread_segment_counts - 1) / k_thread_segment_counts;
    if (n < 1)
        n = 1;
    int slot = param_int(35) & 7;
    st = send_segments(delta, n, lead, slot | 0x80, 0, ' ', slot, spindle);
    status_set(st, status);
}

void block_move_split(const double target[5], int z_only, int* status)
{
    const double* p = cur.modal->position;
    const double* t = target;
    int st = 0;
    auto step = [&](const double* to) {
        if (st == 0)
            queue_move(0, nullptr, to, z_only, &st);
    };
    // A point of a leg: base with the listed axes taken from other.
    auto via = [&](const double* base, const double* other, std::initializer_list<int> axes) {
        double q[5];
        for (int i = 0; i < 5; ++i)
            q[i] = base[i];
        for (int i : axes)
            q[i] = other[i];
        step(q);
    };
    if (!(static_cast<int>(param_value(94)) & 0x40)) {
        bool rest_same = t[0] == p[0] && t[1] == p[1] && t[3] == p[3] && t[4] == p[4];
        if (t[2] == p[2] || rest_same) {
            // one leg
        } else if (t[2] > p[2]) {
            via(p, t, {2});  // up in Z first
        } else {
            via(t, p, {2});  // over at the old Z, then down
        }
        step(t);
        status_set(st, status);
        return;
    }
    // Z and A as a pair.
    bool z_same = t[2] == p[2], a_same = t[3] == p[3];
    bool z_up = t[2] > p[2], a_up = t[3] > p[3];
    bool z_down = t[2] < p[2], a_down = t[3] < p[3];
    if (z_same && a_same) {
        // one leg
    } else if (!z_down && !a_down) {
        via(p, t, {2, 3});
    } else if (!z_up && !a_up) {
        via(t, p, {2, 3});
    } else if (z_up && a_down) {
        via(p, t, {2});
        via(t, p, {3});
    } else {
        via(p, t, {3});
        via(t, p, {2});
    }
    step(t);
    status_set(st, status);
}

void g92_set_position()
{
    parsed_block& blk = *cur.block;
    if ((blk.word_mask & 0x1F) == 0) {
        std::string text = tmsg_fmt("@NO_COORD_FMT", 92);
        error_report(ERROR_OF_BLOCK, text.c_str());
        return;
    }
    card_param_block& b = *cur.card_block;
    const card_param_block& level = *cur.level_block;
    double word[5];
    for (int a = 0; a < 5; ++a)
        word[a] = blk.axis_values[a];
    // 1. The rotated system: the XY pair turned into the machine's directions.
    if (b.i32(CB_ROT_ACTIVE) && (blk.word_mask & 3)) {
        double part[5];
        machine_to_part(cur.modal->position, part, 5, b);
        if (!(blk.word_mask & 1))
            word[0] = part[0];
        if (!(blk.word_mask & 2))
            word[1] = part[1];
        double s = b.f64(CB_ROT_SIN), c = b.f64(CB_ROT_COS);
        double x = word[0], y = word[1];
        word[0] = x * c - y * s;
        word[1] = y * c + x * s;
        blk.word_mask |= 3;
    }
    // 2.
    int32_t search = level.i32(CB_SEARCH);
    bool searching = search >= 1 && search <= 3;
    int32_t system = b.wcs();
    bool changed = false;
    for (int a = 0; a < 5; ++a) {
        if (!(blk.word_mask & (1 << a)))
            continue;
        blk.word_mask &= ~(1 << a);
        if (searching || system < 1 || system > WCS_SYSTEMS)
            continue;
        double origin = cur.modal->position[a] - word[a] - level.g52(a) - level.tool_length(a);
        b.set_origin(system, a, origin);
        origin_table[system - 1][a] = origin;
        changed = true;
    }
    if (changed) {
        wcs_dirty = true;
        modal_update_rotation();
        dro_update(30);
    }
}

void g93_axis_direct(int* status)
{
    parsed_block& blk = *cur.block;
    if ((blk.word_mask & 0x1F) == 0) {
        std::string text = tmsg_fmt("@NO_COORD_FMT", 93);
        error_report(ERROR_OF_BLOCK, text.c_str());
        return;
    }
    int st = 0;
    if (producer_hooks.process_motion_queue) {
        producer_hooks.process_motion_queue(&st);
        if (st != 0) {
            status_set(st, status);
            return;
        }
    }
    motion_state_rec& ms = motion_state;
    target_fields t;
    for (int a = 0; a < 5; ++a) {
        if (!(blk.word_mask & (1 << a)))
            continue;
        blk.word_mask &= ~(1 << a);
        double w = blk.axis_values[a];
        if (w == ms.position[a])
            continue;
        t.mode[a] = TARGET_MODE_COUNTS;
        ms.position[a] = w;
        int64_t wide = pos_to_counts_wide(w, a, ms.direction[a]);
        if (!counts_fit(wide)) {
            status_set(count_range_report(a), status);
            return;
        }
        int32_t target = static_cast<int32_t>(wide);
        if (soft_limit_outside(a, w)) {
            std::string text = tmsg_fmt("@SOFT_LIMIT_FMT", axis_table[a].label);
            error_report(ERROR_OF_MOTION, text.c_str());
            status_set(CS_SOFT_LIMIT, status);
            return;
        }
        ms.counts[a] = target;
        t.target[a] = target;
    }
    card_cmd c = card_cmd_of(t);
    send_card_command(&c, &st);
    status_set(st, status);
}

void move_linear_general(bool on)
{
    g_general = on;
}

void linear_term_clear()
{
    motion_state.rotary_rate = 0.0;
}
