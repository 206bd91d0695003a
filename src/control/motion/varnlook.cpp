// varnlook.cpp - the lookahead ring, the speed planner and the data capture.
#include "control/motion/varnlook.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "control/link/bgserv.h"
#include "control/link/card_msg.h"
#include "control/run/cardstat.h"
#include "control/link/cmdring.h"
#include "control/interp/core_state.h"
#include "control/link/dpram.h"
#include "control/run/runframe.h"
#include "control/link/setup_packets.h"
#include "control/interp/varnstat.h"
#include "shared/geo/geo_lib.h"
#include "shared/services.h"
#include "shared/str_util.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/varntime.h"

lookahead_entry lookahead_ring[LOOKAHEAD_SIZE];
lookahead_state lookahead;
uint8_t* capture_buffer = nullptr;
int32_t capture_stop_number = 0;
int32_t capture_complete = 0;
int32_t capture_fault = 0;
int32_t capture_fault_code = 0;
capture_hooks_rec capture_hooks;

namespace {

// The smallest factor of the backward pass (keeps a squared speed above 0).
constexpr double k_min_factor = 0.0002328448551;
constexpr int k_merge_window_ms = 50;

// Two axes at a time: the planner's per-axis terms in pairs of doubles
// (axes 0-1 and 2-3, axis 4 alone).  Every lane does what one axis alone
// does - a float widened to double, the same products, sums, compares and
// the std::min / std::max choices - so each result is the one-axis result.
#if defined(__SSE2__)
using pair_d = __m128d;

pair_d pair_of(const float* p)
{
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
pair_d pair_of(const double* p)
{
    return _mm_loadu_pd(p);
}
pair_d pair_both(double v)
{
    return _mm_set1_pd(v);
}
void pair_store(float* p, pair_d d)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(d)));
}
pair_d pair_add(pair_d a, pair_d b) { return _mm_add_pd(a, b); }
pair_d pair_mul(pair_d a, pair_d b) { return _mm_mul_pd(a, b); }
pair_d pair_div(pair_d a, pair_d b) { return _mm_div_pd(a, b); }
// std::max(a, b) is (a < b ? b : a), which maxpd gives with the operands swapped;
// std::min(a, b) is (b < a ? b : a), minpd with them swapped.
pair_d pair_max(pair_d a, pair_d b) { return _mm_max_pd(b, a); }
pair_d pair_min(pair_d a, pair_d b) { return _mm_min_pd(b, a); }
// The root of v, the instruction's bits without the library's errno path.
float root_of(float v) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(v))); }
double root_of(double v) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(v))); }
// Bit 0 for the first lane, bit 1 for the second: a < b and c > 0.
int pair_less_and_positive(pair_d a, pair_d b, pair_d c)
{
    return _mm_movemask_pd(_mm_and_pd(_mm_cmplt_pd(a, b), _mm_cmpgt_pd(c, _mm_setzero_pd())));
}
double pair_lane(pair_d d, int lane)
{
    return lane == 0 ? _mm_cvtsd_f64(d) : _mm_cvtsd_f64(_mm_unpackhi_pd(d, d));
}
pair_d pair_two(double a, double b) { return _mm_set_pd(b, a); }
void pair_store(double* p, pair_d d) { _mm_storeu_pd(p, d); }
pair_d pair_abs(pair_d a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
pair_d pair_sqrt(pair_d a) { return _mm_sqrt_pd(a); }
// a in the lanes where m is not 0, +0 where it is.
pair_d pair_where_nonzero(pair_d a, pair_d m) { return _mm_andnot_pd(_mm_cmpeq_pd(m, _mm_setzero_pd()), a); }
pair_d pair_sub(pair_d a, pair_d b) { return _mm_sub_pd(a, b); }
// Either lane not a number.
bool pair_any_nan(pair_d a) { return _mm_movemask_pd(_mm_cmpunord_pd(a, a)) != 0; }
// All bits of a lane where a > b, none where not (a mask for pair_select).
pair_d pair_greater(pair_d a, pair_d b) { return _mm_cmpgt_pd(a, b); }
// The mask of bits 0 and 1 of bits: lane 0 set where bit 0 is, lane 1 where bit 1 is.
pair_d pair_lanes(unsigned bits)
{
    alignas(16) static const uint64_t masks[4][2] = {{0, 0}, {~0ull, 0}, {0, ~0ull}, {~0ull, ~0ull}};
    return _mm_load_pd(reinterpret_cast<const double*>(masks[bits & 3u]));
}
// a in the lanes of the mask, b in the others.
pair_d pair_select(pair_d mask, pair_d a, pair_d b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
#else
struct pair_d {
    double v[2];
};

pair_d pair_of(const float* p) { return {{p[0], p[1]}}; }
pair_d pair_of(const double* p) { return {{p[0], p[1]}}; }
pair_d pair_of(int a, int b) { return {{static_cast<double>(a), static_cast<double>(b)}}; }
pair_d pair_both(double v) { return {{v, v}}; }
void pair_store(float* p, pair_d d)
{
    p[0] = static_cast<float>(d.v[0]);
    p[1] = static_cast<float>(d.v[1]);
}
pair_d pair_add(pair_d a, pair_d b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1]}}; }
pair_d pair_mul(pair_d a, pair_d b) { return {{a.v[0] * b.v[0], a.v[1] * b.v[1]}}; }
pair_d pair_div(pair_d a, pair_d b) { return {{a.v[0] / b.v[0], a.v[1] / b.v[1]}}; }
pair_d pair_max(pair_d a, pair_d b) { return {{std::max(a.v[0], b.v[0]), std::max(a.v[1], b.v[1])}}; }
pair_d pair_min(pair_d a, pair_d b) { return {{std::min(a.v[0], b.v[0]), std::min(a.v[1], b.v[1])}}; }
int pair_less_and_positive(pair_d a, pair_d b, pair_d c)
{
    return (a.v[0] < b.v[0] && c.v[0] > 0 ? 1 : 0) | (a.v[1] < b.v[1] && c.v[1] > 0 ? 2 : 0);
}
double pair_lane(pair_d d, int lane) { return d.v[lane]; }
pair_d pair_two(double a, double b) { return {{a, b}}; }
void pair_store(double* p, pair_d d)
{
    p[0] = d.v[0];
    p[1] = d.v[1];
}
pair_d pair_abs(pair_d a) { return {{std::fabs(a.v[0]), std::fabs(a.v[1])}}; }
pair_d pair_sqrt(pair_d a) { return {{std::sqrt(a.v[0]), std::sqrt(a.v[1])}}; }
float root_of(float v) { return std::sqrt(v); }
double root_of(double v) { return std::sqrt(v); }
pair_d pair_where_nonzero(pair_d a, pair_d m) { return {{m.v[0] != 0 ? a.v[0] : 0.0, m.v[1] != 0 ? a.v[1] : 0.0}}; }
pair_d pair_sub(pair_d a, pair_d b) { return {{a.v[0] - b.v[0], a.v[1] - b.v[1]}}; }
bool pair_any_nan(pair_d a) { return std::isnan(a.v[0]) || std::isnan(a.v[1]); }
// A lane is "set" where its value is 1 (the mask of pair_select).
pair_d pair_greater(pair_d a, pair_d b) { return {{a.v[0] > b.v[0] ? 1.0 : 0.0, a.v[1] > b.v[1] ? 1.0 : 0.0}}; }
pair_d pair_lanes(unsigned bits) { return {{(bits & 1u) ? 1.0 : 0.0, (bits & 2u) ? 1.0 : 0.0}}; }
pair_d pair_select(pair_d mask, pair_d a, pair_d b) { return {{mask.v[0] != 0 ? a.v[0] : b.v[0], mask.v[1] != 0 ? a.v[1] : b.v[1]}}; }
#endif

int wrap(int i)
{
    return i >= LOOKAHEAD_SIZE ? i - LOOKAHEAD_SIZE : (i < 0 ? i + LOOKAHEAD_SIZE : i);
}

// The entry after and before index i of the ring (i inside it).
int next_index(int i)
{
    return i == LOOKAHEAD_SIZE - 1 ? 0 : i + 1;
}
int previous_index(int i)
{
    return i == 0 ? LOOKAHEAD_SIZE - 1 : i - 1;
}

// The ring's write position, always inside the ring (wrap keeps it there):
// said to the optimiser, which cannot follow it through the global state
// and would otherwise warn of a write before the ring.  No code is added
// (the sanitizer build checks it).
int write_slot()
{
    const int w = lookahead.write;
    if (w < 0 || w >= LOOKAHEAD_SIZE)
        __builtin_unreachable();
    return w;
}

int16_t count_of(const card_cmd& c, int axis)
{
    return move_increment(c.b, axis);
}

uint16_t rate_of(const card_cmd& c)
{
    return move_rate_word(c.b);
}

int lead_of(const card_cmd& c)
{
    return move_lead(c.b);
}

bool is_move(const card_cmd& c)
{
    return record_is_move(c.b);
}

bool plannable(const card_cmd& c)
{
    return is_move(c) && move_marker(c.b) != MOVE_MARKER_THREAD;
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// A move's counts, read out of its record once (one load of its five
// increments gives their doubles and their signs).
struct move_view {
    pair_d c01, c23;    // the counts of axes 0-1 and 2-3 as doubles
    int c4;             // the count of axis 4
    int lead;           // the lead axis
    int c_lead;         // its count
    unsigned pos, neg;  // the axes whose count is above 0 / below 0, a bit each
};

// The axes with counts, a bit each.
unsigned moving_of(const card_cmd& cmd)
{
#if defined(__SSE2__)
    // The five increments (bytes 14-23) and what follows them in the record.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cmd.b + 14));
    const __m128i zero = _mm_cmpeq_epi16(v, _mm_setzero_si128());
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(zero, zero))) & 0x1F;
#else
    unsigned m = 0;
    for (int a = 0; a < 5; ++a)
        m |= (count_of(cmd, a) != 0 ? 1u : 0u) << a;
    return m;
#endif
}

// The groups of axes of the backward pass's rest test (lookahead_entry::at_rest).
constexpr uint8_t k_rest_23 = 1, k_rest_4 = 2;

move_view view_of(const card_cmd& cmd)
{
    move_view m;
    m.lead = lead_of(cmd);
    m.c_lead = count_of(cmd, m.lead);
    m.c4 = count_of(cmd, 4);
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cmd.b + 14));
    const __m128i zero = _mm_setzero_si128();
    // Bytes 0-7 of the pack the counts above 0, bytes 8-15 those below.
    const unsigned bits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpgt_epi16(v, zero), _mm_cmplt_epi16(v, zero))));
    m.pos = bits & 0x1F;
    m.neg = (bits >> 8) & 0x1F;
    const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);  // axes 0-3 as int32
    m.c01 = _mm_cvtepi32_pd(wide);
    m.c23 = _mm_cvtepi32_pd(_mm_shuffle_epi32(wide, 0xEE));
#else
    int c[5];
    m.pos = m.neg = 0;
    for (int a = 0; a < 5; ++a) {
        c[a] = count_of(cmd, a);
        m.pos |= (c[a] > 0 ? 1u : 0u) << a;
        m.neg |= (c[a] < 0 ? 1u : 0u) << a;
    }
    m.c01 = pair_of(c[0], c[1]);
    m.c23 = pair_of(c[2], c[3]);
#endif
    return m;
}

// The length in units: the root of the sum, in axis order, of each axis's
// squared length (an axis without counts per unit left out).  An axis
// without counts adds +0 (0 / counts per unit, squared), which leaves the
// sum as it is, unless its counts per unit are not a number: axes 2-4 are
// added only when they move or when that may be so.
double move_length(const move_view& m)
{
    double cpu[5];
    for (int a = 0; a < 5; ++a)
        cpu[a] = axis_table[a].counts_per_unit;
    const pair_d cpu01 = pair_of(cpu), cpu23 = pair_of(cpu + 2);
    const pair_d d01 = pair_div(m.c01, cpu01);
    // An axis left out adds +0, which leaves the sum (of squares, never -0) as it is.
    const pair_d q01 = pair_where_nonzero(pair_mul(d01, d01), cpu01);
    double sum = 0;
    sum += pair_lane(q01, 0);
    sum += pair_lane(q01, 1);
    const unsigned moving = m.pos | m.neg;
    if ((moving & 0xCu) || pair_any_nan(cpu23)) {
        const pair_d d23 = pair_div(m.c23, cpu23);
        const pair_d q23 = pair_where_nonzero(pair_mul(d23, d23), cpu23);
        sum += pair_lane(q23, 0);
        sum += pair_lane(q23, 1);
    }
    if (cpu[4] != 0 && ((moving & 0x10u) || std::isnan(cpu[4]))) {
        double d = m.c4 / cpu[4];
        sum += d * d;
    }
    return root_of(sum);
}

double accel_time()
{
    if (setup_accel_time > 0)
        return setup_accel_time;
    // Before the set-up packet was built: its rule over the moving axes.
    double t = 0;
    for (int a = 0; a < 5; ++a)
        if (axis_in_use(a))
            t = std::max(t, axis_table[a].accel_time_s);
    return std::clamp(t, 0.01, 1.0);
}

void shift_history(int index, double length)
{
    lookahead_state& s = lookahead;
    for (int k = 0; k < 2; ++k) {
        s.last_index[k] = s.last_index[k + 1];
        s.last_length[k] = s.last_length[k + 1];
    }
    s.last_index[2] = index;
    s.last_length[2] = length;
}

// The previous planning entry before e: stepping back towards the read
// entry (which still counts), skipping pass-through entries; nullptr none.
lookahead_entry* previous_planning_entry(lookahead_entry* e, const lookahead_entry* read)
{
    while (e != read) {
        e = e == lookahead_ring ? lookahead_ring + (LOOKAHEAD_SIZE - 1) : e - 1;
        if (!e->pass_through)
            return e;
    }
    return nullptr;
}

// Plans the entries before a down so that each can slow to what follows it.
__attribute__((always_inline)) inline void backward_pass(lookahead_entry* first, double x)
{
    const lookahead_state& s = lookahead;
    // Neither the read index nor the marked entry changes during the pass.
    const lookahead_entry* const read = lookahead_ring + s.read;
    const lookahead_entry* const marked = s.marked >= 0 ? lookahead_ring + s.marked : nullptr;
    const pair_d start01 = pair_of(s.start_sq);
    lookahead_entry* a = first;
    for (;;) {
        double b = std::max(x, k_min_factor);
        // (a is a planning entry: previous_planning passes over the
        // pass-through ones.)  An axis group at rest keeps its planned
        // speed: the rest limit is at most the start speed, so
        // max(limit * b, start) with b below 1 is the rest limit again.
        // planned = max(limit * b, start), each axis
        const pair_d bb = pair_both(b);
        pair_store(a->planned, pair_max(pair_mul(pair_of(a->limit), bb), start01));
        if (a->at_rest != (k_rest_23 | k_rest_4)) {
            if (!(a->at_rest & k_rest_23))
                pair_store(a->planned + 2, pair_max(pair_mul(pair_of(a->limit + 2), bb), pair_of(s.start_sq + 2)));
            if (!(a->at_rest & k_rest_4))
                a->planned[4] = static_cast<float>(std::max(a->limit[4] * b, s.start_sq[4]));
        }
        lookahead_entry* c;
        for (;;) {
            c = previous_planning_entry(a, read);
            if (!c || a == marked || c == marked)
                return;
            if (a->plannable)
                break;
            for (int i = 0; i < 5; ++i)
                c->planned[i] = a->planned[i];
            c->at_rest = 0;
            a = c;
        }
        const lookahead_entry& pa = *a;
        const lookahead_entry& pc = *c;
        // What a reaches from c's end: the axes whose planned speed at c
        // is above it (and whose limit is not 0) bring the factor down,
        // in axis order.  A group at rest in both (the same rest speed,
        // no gain) does not.
        const int both_rest = pa.at_rest & pc.at_rest;
        const pair_d e01 = pair_add(pair_of(pa.planned), pair_of(pa.gain));
        const pair_d l01 = pair_of(pc.limit);
        int m = pair_less_and_positive(e01, pair_of(pc.planned), l01);
        x = 1;
        if (!(both_rest & k_rest_23)) {
            const pair_d e23 = pair_add(pair_of(pa.planned + 2), pair_of(pa.gain + 2));
            const pair_d l23 = pair_of(pc.limit + 2);
            m |= pair_less_and_positive(e23, pair_of(pc.planned + 2), l23) << 2;
            if (m) {
                const pair_d r01 = pair_div(e01, l01), r23 = pair_div(e23, l23);
                for (int i = 0; i < 4; ++i)
                    if (m & (1 << i))
                        x = std::min(x, pair_lane(i < 2 ? r01 : r23, i & 1));
            }
        } else if (m) {
            const pair_d r01 = pair_div(e01, l01);
            if (m & 1)
                x = std::min(x, pair_lane(r01, 0));
            if (m & 2)
                x = std::min(x, pair_lane(r01, 1));
        }
        if (!(both_rest & k_rest_4)) {
            const double e4 = pa.planned[4] + pa.gain[4];
            if (e4 < pc.planned[4] && pc.limit[4] > 0)
                x = std::min(x, e4 / pc.limit[4]);
        }
        if (x >= 1)
            return;
        a = c;
    }
}

// The junction factor between the last planned move and a move of those
// limits; the axes' directions become the move's.
//
// The last planned speed of an axis is always above 0 once the set-up's
// terms were worked out (a limit is at least the start speed, which is at
// least 1), and both are 0 before: the rule's "the last planned speed, or
// the start speed when it is 0" is the last planned speed itself.
double junction_factor(const float* limit, const move_view& mv)
{
    lookahead_state& s = lookahead;
    const int lead = mv.lead;
    const double last_lead = s.last_planned[lead];
    // The lead axis runs the other way than before (both directions not 0).
    const bool reversed = (((mv.pos & s.dir_neg) | (mv.neg & s.dir_pos)) >> lead & 1u) != 0;
    const double r = (reversed ? s.start_sq[lead] : limit[lead]) / last_lead;
    const double m = std::min(r, 1.0);
    const double q = r > 0 ? std::min(1.0 / r, 1.0) : 1.0;
    double n = 1.0;
    // An axis at rest before and after gives a factor of 1: only the
    // axes that move now or did before, in axis order.  An axis whose
    // direction changed (from or to rest among them) starts again.
    const unsigned dir_pos = s.dir_pos, dir_neg = s.dir_neg;
    const unsigned changed = (mv.pos ^ dir_pos) | (mv.neg ^ dir_neg);
    unsigned axes = mv.pos | mv.neg | dir_pos | dir_neg;
    if ((axes & 3u) == 3u) {
        // Axes 0 and 1 side by side, each lane an axis's arithmetic.
        const pair_d one = pair_both(1.0), zero = pair_both(0.0), mm = pair_both(m);
        const pair_d lq = pair_mul(pair_of(limit), pair_both(q));
        const pair_d last = pair_of(s.last_planned);
        const pair_d jump = pair_abs(pair_sub(pair_sqrt(lq), pair_sqrt(pair_mul(last, mm))));
        const pair_d g = pair_select(pair_greater(jump, zero), pair_min(one, pair_div(pair_of(s.step), jump)), one);
        pair_d f = pair_mul(pair_mul(g, g), mm);
        if (changed & 3u) {
            const pair_d start = pair_of(s.start_sq);
            const pair_d again = pair_min(pair_div(start, last),
                                          pair_select(pair_greater(lq, zero), pair_div(pair_mul(mm, start), lq), one));
            f = pair_select(pair_lanes(changed), again, f);
        }
        n = std::min(n, pair_lane(f, 0));
        n = std::min(n, pair_lane(f, 1));
        axes &= ~3u;
    }
    for (; axes != 0; axes &= axes - 1) {
        const int i = __builtin_ctz(axes);
        const double last = s.last_planned[i];
        double f;
        if (!(changed >> i & 1u)) {
            const pair_d roots = pair_sqrt(pair_two(limit[i] * q, last * m));
            const double jump = std::fabs(pair_lane(roots, 0) - pair_lane(roots, 1));
            const double g = jump > 0 ? std::min(1.0, s.step[i] / jump) : 1.0;
            f = g * g * m;
        } else {
            const double lq = limit[i] * q;
            f = std::min(s.start_sq[i] / last, lq > 0 ? m * s.start_sq[i] / lq : 1.0);
        }
        n = std::min(n, f);
    }
    s.dir_pos = static_cast<uint8_t>(mv.pos);
    s.dir_neg = static_cast<uint8_t>(mv.neg);
    return std::min(n, 1.0);
}

void put_plannable(int w, bool merged)
{
    lookahead_state& s = lookahead;
    lookahead_entry& e = lookahead_ring[w];
    const move_view mv = view_of(e.cmd);
    const unsigned moving = mv.pos | mv.neg;
    const double length = move_length(mv);
    // b. The history of the last three moves.
    if (!merged)
        shift_history(w, length);
    else if (s.last_index[2] == w)
        s.last_length[2] = length;
    // c. Short moves pass unplanned while longer ones are near.
    const double shortest = cfg_general.machine_units == 21 ? 0.001905 : 0.000075;
    const bool pass = length < shortest && (s.last_length[0] >= shortest || s.last_length[1] >= shortest);
    // d. Speed limits.
    const int lead = mv.lead;
    const int n = std::abs(mv.c_lead);
    const double k = n > 0 ? rate_of(e.cmd) / static_cast<double>(n) : 0.0;
    // limit = max((c k)^2, start), gain = |c| accel, each axis; with no
    // counts (c k = +0, k being finite) the rest values.
    const bool moves_23 = (moving & 0xC) != 0, moves_4 = (moving & 0x10) != 0;
    const pair_d kk = pair_both(k);
    const pair_d v01 = pair_mul(mv.c01, kk);
    pair_store(e.limit, pair_max(pair_mul(v01, v01), pair_of(s.start_sq)));
    pair_store(e.gain, pair_mul(pair_abs(mv.c01), pair_of(s.accel)));
    if (moves_23) {
        const pair_d v23 = pair_mul(mv.c23, kk);
        pair_store(e.limit + 2, pair_max(pair_mul(v23, v23), pair_of(s.start_sq + 2)));
        pair_store(e.gain + 2, pair_mul(pair_abs(mv.c23), pair_of(s.accel + 2)));
    } else {
        std::copy(s.rest_limit + 2, s.rest_limit + 4, e.limit + 2);
        std::copy(s.rest_gain + 2, s.rest_gain + 4, e.gain + 2);
    }
    const double c4 = mv.c4;
    if (moves_4) {
        double v = mv.c4 * k;
        e.limit[4] = static_cast<float>(std::max(v * v, s.start_sq[4]));
        e.gain[4] = std::abs(mv.c4) * s.accel[4];
    } else {
        e.limit[4] = s.rest_limit[4];
        e.gain[4] = s.rest_gain[4];
    }
    // (The byte fields last: a byte store may alias anything.)
    move_set_planned_word(e.cmd.b, 0);
    e.moving = static_cast<uint8_t>(moving);
    // Its planned speed is its limit on every axis without counts (the
    // forward pass's min(limit, max(0, start)) and a pass-through alike).
    const unsigned busy = (moves_23 ? k_rest_23 : 0) | (moves_4 ? k_rest_4 : 0);
    e.at_rest = static_cast<uint8_t>(s.rest_groups & ~busy);
    // e.
    if (pass) {
        e.pass_through = 1;
        std::copy(std::begin(e.limit), std::end(e.limit), e.planned);
        return;
    }
    lookahead_entry* const p = previous_planning_entry(&e, lookahead_ring + s.read);
    // f. g. The junction, and the moves before it planned down to it.
    double nf = junction_factor(e.limit, mv);
    if (nf < 1 && p)
        backward_pass(p, nf);
    // h. Forward pass: what the move can reach from the end of the one before.
    double start = p ? p->planned[lead] : s.start_sq[lead];
    double v = n > 0 ? (n * s.accel[lead] + start) / (static_cast<double>(n) * n) : 0.0;
    // planned = min(limit, max(c * c * v, start)), each axis; the limit
    // itself with no counts (the min of the limit and NaN is the limit too)
    const pair_d vv = pair_both(v);
    const pair_d c01 = mv.c01, c23 = mv.c23;
    pair_store(e.planned, pair_min(pair_of(e.limit), pair_max(pair_mul(pair_mul(c01, c01), vv), pair_of(s.start_sq))));
    if (moves_23)
        pair_store(e.planned + 2,
                   pair_min(pair_of(e.limit + 2), pair_max(pair_mul(pair_mul(c23, c23), vv), pair_of(s.start_sq + 2))));
    else
        std::copy(e.limit + 2, e.limit + 4, e.planned + 2);
    if (moves_4)
        e.planned[4] = static_cast<float>(std::min<double>(e.limit[4], std::max(c4 * c4 * v, s.start_sq[4])));
    else
        e.planned[4] = e.limit[4];
    if (!merged)
        for (int i = 0; i < 5; ++i)
            s.last_planned[i] = e.limit[i];
}

void put_other(int w)
{
    lookahead_state& s = lookahead;
    lookahead_entry& e = lookahead_ring[w];
    lookahead_entry* const p = previous_planning_entry(&e, lookahead_ring + s.read);
    uint8_t cls = record_class(e.cmd.b);
    if (cls == 6 || cls == 14) {
        if (!p) {
            for (int i = 0; i < 5; ++i) {
                e.limit[i] = e.planned[i] = static_cast<float>(s.start_sq[i]);
                s.last_planned[i] = s.start_sq[i];
            }
        } else {
            std::copy(std::begin(p->limit), std::end(p->limit), e.limit);
            std::copy(std::begin(p->planned), std::end(p->planned), e.planned);
            if (p - lookahead_ring == s.marked)
                s.marked = w;
        }
        return;
    }
    // The move just before the command stops at its end.  (Marking the
    // oldest entry instead would stop the first move of a waiting chain.)
    if (w != s.read) {
        lookahead_entry& before = lookahead_ring[previous_index(w)];
        if (is_move(before.cmd))
            move_set_stop_at_end(before.cmd.b);
    }
    shift_history(-1, 0);
    for (int i = 0; i < 5; ++i) {
        e.limit[i] = e.planned[i] = static_cast<float>(s.start_sq[i]);
        s.last_planned[i] = s.start_sq[i];
    }
    if (p) {
        double nf = 1.0;
        for (int i = 0; i < 5; ++i)
            if (p->limit[i] > 0)
                nf = std::min(nf, std::min(s.start_sq[i] / p->limit[i], 1.0));
        if (nf < 1)
            backward_pass(p, nf);
    }
    s.marked = w;
}

// a. Tiny rapid moves of one axis merge while they come fast.
// (The tests without side effects in any order; the merge window's
// clock is read only when every one of them passed.)
bool try_merge(int w)
{
    lookahead_state& s = lookahead;
    const card_cmd& b = lookahead_ring[w].cmd;
    if (move_marker(b.b) != '^' || s.read == w)
        return false;
    const int lead = lead_of(b);
    const unsigned others = ~(1u << lead);  // the axes other than the lead
    if ((moving_of(b) & others) != 0)
        return false;
    // The most counts a merged move may have.  Two counts of one sign, the
    // first not 0, add up to more than the second: a move with that many
    // counts or more merges with nothing (tested before the move before it
    // is read).
    const int most = std::min(static_cast<int>(8.0 * rate_of(b) / 75.0), 32000);
    const int cb = count_of(b, lead);
    if (std::abs(cb) >= most)
        return false;
    int prev = previous_index(w);
    lookahead_entry& a = lookahead_ring[prev];
    if (!a.plannable || move_marker(a.cmd.b) != '^' || rate_of(a.cmd) != rate_of(b) ||
        lead_of(a.cmd) != lead || a.pass_through || (a.moving & others) != 0)
        return false;
    const int ca = count_of(a.cmd, lead);
    if (sign(ca) == 0 || sign(ca) != sign(cb))
        return false;
    const int sum = std::abs(ca + cb);
    if (sum > most)
        return false;
    int32_t now = time_ms();
    int32_t passed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(s.merge_stamp));
    if (passed >= k_merge_window_ms || passed < 0) {
        s.merge_stamp = now;
        return false;
    }
    move_set_increment(a.cmd.b, lead, ca + cb);
    move_set_lead_count(a.cmd.b, sum);
    a.block_id = lookahead_ring[w].block_id;
    s.write = w;
    return true;
}

}  // namespace

void axis_accel_limits()
{
    lookahead_state& s = lookahead;
    double t = accel_time();
    for (int a = 0; a < 5; ++a) {
        const axis_info& ax = axis_table[a];
        double cpu = std::fabs(ax.counts_per_unit);
        double start = std::max(1.0, cpu * ax.deadstart_rate / 480.0);
        s.start_sq[a] = start * start;
        s.accel[a] = cpu * ax.max_rate / (t * 1920.0);
        s.step[a] = cpu * ax.delta_vmax / 480.0;
        s.last_planned[a] = s.start_sq[a];
        // The limit and gain of a count of 0 (put_plannable's arithmetic).
        const double v = 0.0;
        s.rest_limit[a] = static_cast<float>(std::max(v * v, s.start_sq[a]));
        s.rest_gain[a] = 0 * s.accel[a];
    }
    s.dir_pos = s.dir_neg = 0;
    // A group stays at rest in the backward pass when each of its rest
    // limits is above 0 and at most the start speed and gains nothing.
    const auto stays = [&s](int a) {
        return s.rest_limit[a] > 0 && s.rest_limit[a] <= s.start_sq[a] && s.rest_gain[a] == 0;
    };
    s.rest_groups = static_cast<uint8_t>((stays(2) && stays(3) ? k_rest_23 : 0) | (stays(4) ? k_rest_4 : 0));
    s.read = s.write = 0;
    s.marked = -1;
    for (int k = 0; k < 3; ++k) {
        s.last_index[k] = -1;
        s.last_length[k] = 0;
    }
}

int lookahead_count()
{
    return wrap(lookahead.write - lookahead.read);
}

namespace {
int send_oldest_entry();
}  // namespace

int lookahead_put(const card_cmd& cmd, int block_id, int* status)
{
    lookahead_state& s = lookahead;
    // 1. Room first (the ring is full: the oldest entry is sent).
    if (next_index(s.write) == s.read) {
        int st = send_oldest_entry();
        if (st != 0)
            return status_set(st, status);
    }
    // 2. In.
    const int w = write_slot();
    lookahead_entry& e = lookahead_ring[w];
    e.cmd = cmd;
    e.block_id = block_id;
    e.pass_through = 0;
    e.plannable = plannable(cmd) ? 1 : 0;
    e.at_rest = 0;
    s.write = next_index(w);
    bool merged = false;
    if (e.plannable) {
        merged = try_merge(w);
        put_plannable(merged ? previous_index(w) : w, merged);
    } else {
        put_other(w);
    }
    // 6. Out up to the marked entry; a full command ring is no failure here.
    if (!merged) {
        int st = lookahead_flush_marked();
        if (st != 0 && st != LOOKAHEAD_BUSY)
            return status_set(st, status);
    }
    return status_set(0, status);
}

namespace {

// ---- the send side: an entry leaves for the card or the graph routine ----------------

// The planned word (left 0 by put_plannable) and the stop-at-end bit of a
// plannable entry about to leave: 500 times the root of limit / planned on
// the lead axis, 500 at full speed; it stops at its end at the top word,
// outside a run, or when its rate at that word is no more than the lead's
// start speed.
inline void finish_planned(lookahead_entry& e)
{
    const int lead = lead_of(e.cmd);
    const float limit = e.limit[lead], planned = e.planned[lead];
    // Full speed: planned == limit, above 0 and finite - for positive
    // floats the same bits, 1 to 0x7F7FFFFF (no root, no division).
    const uint32_t planned_bits = std::bit_cast<uint32_t>(planned);
    if (planned_bits == std::bit_cast<uint32_t>(limit) && planned_bits - 1u < 0x7F7FFFFFu) {
        move_set_planned_word(e.cmd.b, 500);
        if (run_state != 1 || rate_of(e.cmd) / 500.0 <= axis_table[lead].deadstart_rate)
            move_set_stop_at_end(e.cmd.b);
        return;
    }
    const double c = planned > 0 ? root_of(limit / planned) : 65.0;
    const double word = std::clamp(500.0 * c, 500.0, 32767.0);
    // Rounded half away from zero: for a word of 500 to 32767 (any but
    // NaN) the truncation and its fraction alone.
    int rounded;
    if (word >= 500.0) {
        const int t = static_cast<int>(word);
        rounded = word - t >= 0.5 ? t + 1 : t;
    } else {
        rounded = static_cast<int>(round_half_away(word));
    }
    move_set_planned_word(e.cmd.b, rounded);
    if (word >= 32766 || run_state != 1 || rate_of(e.cmd) / word <= axis_table[lead].deadstart_rate)
        move_set_stop_at_end(e.cmd.b);
}

// The routine that takes an entry (the graph routine in the graph context,
// else the command ring), which works to the fine tolerance: its status.
inline int entry_out(const lookahead_entry& e)
{
    int st = 0;
    const double saved_eps = geo_tolerance_eps;
    geo_tolerance_eps = 1e-8;
    if (interp_context == 1) {
        // (Never null: mcmd_set_graph_routine puts the stand-in in its place.)
        mcmd_graph_routine()(e.cmd, e.block_id, &st);
    } else {
        st = cmdq_put(e.cmd.b);
    }
    geo_tolerance_eps = saved_eps;
    return st;
}

// Entry r has left: it is no longer one of the last three moves.
inline void history_forget(int r)
{
    lookahead_state& s = lookahead;
    for (int k = 0; k < 3; ++k)
        if (s.last_index[k] == r) {
            s.last_index[k] = -1;
            s.last_length[k] = 0;
        }
}

// Sends the oldest entry (the ring holds one): 0, or the routine's status
// with the entry kept.
inline int send_oldest_entry()
{
    lookahead_state& s = lookahead;
    const int r = s.read;
    lookahead_entry& e = lookahead_ring[r];
    // (A plannable entry is a move, never class 14: tested first.)
    if (e.plannable || record_class(e.cmd.b) != 14) {
        if (e.plannable)
            finish_planned(e);
        if (const int st = entry_out(e); st != 0)
            return st;
    }
    if (s.marked == r)
        s.marked = -1;
    history_forget(r);
    s.read = next_index(r);
    ++s.sends;
    return 0;
}

}  // namespace

int lookahead_send_oldest(int* status)
{
    if (lookahead.read == lookahead.write)
        return status_set(0, status);
    return status_set(send_oldest_entry(), status);
}

int lookahead_flush_marked(int* status)
{
    // (Nearly every put: nothing marked.)
    if (lookahead.marked == -1)
        return status_set(0, status);
    while (lookahead.marked != -1 && lookahead.read != lookahead.write) {
        if (const int st = send_oldest_entry(); st != 0)
            return status_set(st, status);
    }
    lookahead.marked = -1;
    return status_set(0, status);
}

int lookahead_flush_all(int* status)
{
    while (lookahead.read != lookahead.write) {
        if (const int st = send_oldest_entry(); st != 0)
            return status_set(st, status);
    }
    lookahead.marked = -1;
    return status_set(0, status);
}

// ---- data capture ---------------------------------------------------------------------

void capture_end_check()
{
    wait_ms(10);
    int status = 0, state = 0, stop = 0;
    dp_motion_state(&status, &state, &stop);
    if (status == 0 && state == MSTATE_CAPTURE_END) {
        capture_complete = 1;
        capture_stop_number = stop;
    }
}

void capture_unwrap_counter(int n)
{
    if (!capture_buffer)
        return;
    n = std::clamp(n, 0, CAPTURE_RECORDS);
    int64_t offset = 0, first = 0, last_raw = 0, last = -1;
    for (int i = 0; i < n; ++i) {
        uint8_t* r = capture_buffer + i * CAPTURE_RECORD_SIZE;
        int64_t raw = r[10] | (r[11] << 8);
        if (i == 0)
            first = raw;
        else if (raw < last_raw)
            offset += 65536;  // the clock wrapped
        int64_t v = raw + offset - first;
        if (v <= last)  // a clock that does not rise goes on one above
            v = last + 1;
        last = v;
        last_raw = raw;
        r[10] = static_cast<uint8_t>(v);
        r[11] = static_cast<uint8_t>(v >> 8);
    }
}

namespace {

// The card stands in state 7 with a stop number other than 0: a servo
// fault (0 is the end of a capture).  Sets the fault flag and code.
bool capture_fault_seen()
{
    int status = 0, state = 0, stop = 0;
    dp_motion_state(&status, &state, &stop);
    if (status != 0 || state != MSTATE_CAPTURE_END || stop == 0)
        return false;
    capture_fault = 1;
    capture_fault_code = stop;
    return true;
}

}  // namespace

int card_data_receive(int quiet, int* count)
{
    int got = 0;
    capture_complete = 0;
    capture_fault = 0;
    capture_fault_code = 0;
    if (!capture_buffer) {
        capture_buffer = new (std::nothrow) uint8_t[CAPTURE_RECORDS * CAPTURE_RECORD_SIZE];
        if (!capture_buffer) {
            card_message("@OUT_OF_MEMORY", tmsg("@OUT_OF_MEMORY"), 2000);
            return status_set(0, count);
        }
        std::memset(capture_buffer, 0, CAPTURE_RECORDS * CAPTURE_RECORD_SIZE);
    }
    const capture_info& cs = job_file.capture;
    if (capture_hooks.show_settings)
        capture_hooks.show_settings(axis_letter(std::clamp<int>(cs.axis - 1, 0, 4)), cs.density, cs.type);
    // 2. End the program, run the ring dry, ask for the dump.
    send_card_cmd_7_1(65, 0);
    if (!quiet)
        card_message("@MSG_END_OF_PROGRAM", tmsg("@MSG_END_OF_PROGRAM"), 0);
    send_card_cmd_7_9();
    if (!quiet)
        card_message("@MSG_DUMP_DECEL", tmsg("@MSG_DUMP_DECEL"), 0);
    for (;;) {
        int st = lookahead_flush_all();
        if (st != LOOKAHEAD_BUSY)
            break;
        background_service(0);
        if (stop_requested() || capture_fault_seen())
            break;
    }
    if (!capture_fault)
        dp_send_command(CC_CAPTURE_DUMP);
    // 3. The card drains its moves and starts writing.
    while (!capture_fault && dp_motion_status() != 0) {
        if (stop_requested() || capture_fault_seen())
            break;
    }
    if (!quiet)
        card_message("@MSG_RECEIVE_DATA", tmsg("@MSG_RECEIVE_DATA"), 0);
    int empty_waits = 0, near_full = 0;
    bool swap = cs.type >= 1 && cs.type <= 4;
    while (!capture_fault && got < CAPTURE_RECORDS) {
        uint8_t rec[16];
        int st = cmdq_get(rec);
        if (st == CMDQ_EMPTY) {
            ++empty_waits;
            background_service(0);
            if (stop_requested() || capture_fault_seen())
                break;
            continue;
        }
        if (st == CMDQ_FULL)
            ++near_full;
        if (swap) {
            std::swap(rec[0], rec[4]);
            std::swap(rec[1], rec[5]);
        }
        std::memcpy(capture_buffer + got * CAPTURE_RECORD_SIZE, rec, 16);
        ++got;
    }
    if (got == CAPTURE_RECORDS)
        capture_end_check();
    // 4. Stop the card; what it still writes is read away while stops come.
    if (!quiet)
        card_message("@MSG_STOP_TEST", tmsg("@MSG_STOP_TEST"), 0);
    dp_send_command(CC_STOP);
    while (dp_motion_status() == 0) {
        if (!stop_requested())
            break;
        wait_ms(500);
        uint8_t rec[16];
        if (cmdq_get(rec) == CMDQ_EMPTY)
            break;
    }
    dp_send_command(CC_STOP);
    // 5.
    if (!quiet)
        card_message("@COUNT_REPORT_FMT", tmsg_fmt("@COUNT_REPORT_FMT", got, empty_waits, near_full), 2000);
    return status_set(got, count);
}

int card_stop_and_send(int quiet, int* status)
{
    if (capture_hooks.handwheels_stop)
        capture_hooks.handwheels_stop();
    run_state = 3;
    int st = 0;
    job_run_begin(1, 0, 0, &st);
    if (st != 0) {
        card_message("@STATUS_FMT", tmsg_fmt("@STATUS_FMT", st), 3000);
        return status_set(st, status);
    }
    single_block_latch = 0;
    int result = 0;
    st = dp_send_command(CC_STOP);
    if (st == 0) {
        while (dp_motion_status() == 0) {
            if (!quiet)
                card_message("@WAIT_STOP_FMT", tmsg_fmt("@WAIT_STOP_FMT", dp_motion_status()), 0);
            if (capture_hooks.esc_pressed && capture_hooks.esc_pressed())
                result = 3;
        }
        if (!quiet)
            card_message("@MSG_INS_SETUP_COMMAND", tmsg("@MSG_INS_SETUP_COMMAND"), 0);
        send_machine_setup(&st);
        if (!quiet)
            card_message("@MSG_INS_PID_COMMAND", tmsg("@MSG_INS_PID_COMMAND"), 0);
        setup_in in;
        setup_in_from_records(&in);
        int pst = 0;
        send_pid_setup(in, &pst);
        if (pst != 0) {
            card_message("@ERR_SEND_PID", tmsg("@ERR_SEND_PID"), 3000);
            st = pst;
        }
    }
    if (capture_hooks.handwheel_switch_read)
        capture_hooks.handwheel_switch_read();
    if (result == 0)
        result = st;
    return status_set(result, status);
}

void varnlook_reset()
{
    lookahead = lookahead_state{};
    for (lookahead_entry& e : lookahead_ring)
        e = lookahead_entry{};
    axis_accel_limits();
    delete[] capture_buffer;
    capture_buffer = nullptr;
    capture_stop_number = 0;
    capture_complete = 0;
    capture_fault = 0;
    capture_fault_code = 0;
    capture_hooks = capture_hooks_rec{};
}
