// varnmodl.cpp - tool lengths, coordinate-system rotation, effective origin.
#include "control/motion/varnmodl.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "control/motion/varnblkx.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "control/motion/varnqueu.h"
#include "control/interp/varnstat.h"
#include "control/interp/varnvars.h"
#include "pc/dos/dos.h"
#include "shared/geo/geo_lib.h"
#include "shared/str_util.h"
#include "shared/msg/tmsg.h"
#include "shared/config/varnsetf.h"
#include "shared/services.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnunit.h"
#include "shared/config/varnsetw.h"

namespace {

// The length offset of H number h (0 outside 1-200 or without a library).
double length_offset_of(int32_t h)
{
    return (h >= 1 && h <= 200) ? (offset_lib ? offset_lib->length_offset[h] : 0.0f) : 0.0;
}

// What modal_update_rotation reads and writes, as it stood when its last
// full pass ended.  The pass is a function of these inputs alone and leaves
// its outputs at a fixed point (storing the same values again changes no
// byte and no dirty range), so while they are as recorded a new pass would
// change nothing and is skipped.  The card block's bytes 12 to 915 are known
// by their stamp (card_block_writes): whichever block and however its bytes
// got there, the same stamp is the same bytes and gives the same pass.  The
// tables outside the block (rotation angles, length offsets, the axis
// labels, P35) are compared by content.
struct rotation_record {
    int32_t context = 0;
    // (none before a first pass: no block's stamp comes that far)
    uint64_t stamp = UINT64_MAX;
    // What axis_present reads: the labels and the spindle slot's parameter
    // (P35, without a parameter block slot 4), compared in place of the
    // bits, which cost a rounding for every block.
    uint64_t labels = 0;  // (labels_word)
    bool machine = false;
    uint64_t p35 = 0;
    // The selected system's angle (none outside 1-18) and its bits.
    const double* angle_at = nullptr;
    uint64_t angle = 0;
    // The length offsets of the H numbers inside 1-200: the library they
    // were read in, where (each place once) and their bits.
    const offset_library* library = nullptr;
    int offsets = 0;
    const float* offset_at[5] = {};
    uint32_t offset_bits[5] = {};
};
rotation_record rotation_last;

constexpr int RECORDED_AXES = SETUP_AXES < 5 ? SETUP_AXES : 5;

uint64_t p35_bits()
{
    return machine_info ? std::bit_cast<uint64_t>(param_value(35)) : 0;
}

// The labels of the recorded axes, one byte each.
uint64_t labels_word()
{
    uint64_t w = 0;
    for (int a = 0; a < RECORDED_AXES; ++a)
        w |= uint64_t{static_cast<uint8_t>(axis_table[a].label)} << (8 * a);
    return w;
}

// The inputs of axis_present are the recorded ones.
bool present_axes_unchanged(const rotation_record& r)
{
    return r.machine == (machine_info != nullptr) && r.p35 == p35_bits() && r.labels == labels_word();
}

inline bool rotation_unchanged(const card_param_block& b)
{
    const rotation_record& r = rotation_last;
    if (r.stamp != b.stamp || r.context != interp_context)
        return false;
    // The block's bytes are the recorded ones: the same system and H numbers.
    if (r.angle_at && std::bit_cast<uint64_t>(*r.angle_at) != r.angle)
        return false;
    if (r.offsets) {
        if (r.library != offset_lib.get())
            return false;
        for (int k = 0; k < r.offsets; ++k)
            if (std::bit_cast<uint32_t>(*r.offset_at[k]) != r.offset_bits[k])
                return false;
    }
    return present_axes_unchanged(r);
}

void rotation_record_take(const card_param_block& b)
{
    rotation_record& r = rotation_last;
    int32_t system = b.wcs();
    r.context = interp_context;
    r.stamp = b.stamp;
    r.machine = machine_info != nullptr;
    r.p35 = p35_bits();
    r.labels = labels_word();
    r.angle_at = (system >= 1 && system <= 18) ? &rotation_table[system - 1] : nullptr;
    r.angle = r.angle_at ? std::bit_cast<uint64_t>(*r.angle_at) : 0;
    // (Without a library or outside 1-200 the offset is 0, whatever changes.)
    r.library = offset_lib.get();
    r.offsets = 0;
    for (int a = 0; a < 5 && r.library; ++a) {
        int32_t h = b.h_number(a);
        if (h < 1 || h > 200)
            continue;
        const float* at = &r.library->length_offset[h];
        if (std::find(r.offset_at, r.offset_at + r.offsets, at) != r.offset_at + r.offsets)
            continue;  // (an H number of two axes compared once)
        r.offset_at[r.offsets] = at;
        r.offset_bits[r.offsets] = std::bit_cast<uint32_t>(r.library->length_offset[h]);
        ++r.offsets;
    }
}

// The whole pass (steps 1 to 4), its record taken at the end.
[[gnu::noinline]] void rotation_pass(card_param_block& b)
{
    // 1.
    tool_lengths_update();
    // 2.
    double shift[5];
    for (int a = 0; a < 5; ++a)
        shift[a] = b.g52(a);
    // 3.
    int32_t system = b.wcs();
    bool valid = system >= 1 && system <= 18;
    double angle = valid ? rotation_table[system - 1] : 0.0;
    if (angle != 0.0 && interp_context == 0) {
        double s = std::sin(angle), c = std::cos(angle);
        double x = shift[0], y = shift[1];
        shift[0] = x * c - y * s;
        shift[1] = y * c + x * s;
        b.set_i32(CB_ROT_ACTIVE, 1);
        b.set_f64(CB_ROT_SIN, s);
        b.set_f64(CB_ROT_COS, c);
    } else if (b.i32(CB_ROT_ACTIVE) == 1) {
        b.set_i32(CB_ROT_ACTIVE, 0);
    }
    // 4.
    for (int a = 0; a < 5; ++a) {
        double v = 0.0;
        if (axis_present(a))
            v = (valid ? b.origin(system, a) : 0.0) + shift[a] + b.tool_length(a);
        b.set_f64(CB_EFF_ORIGIN + a * 8, v);
    }
    rotation_record_take(b);
}

}  // namespace

void tool_lengths_update()
{
    card_param_block& b = *cur.card_block;
    for (int a = 0; a < 5; ++a) {
        int32_t h = b.h_number(a);
        int32_t sign = b.length_sign(a);
        double offset = length_offset_of(h);
        double length = (sign == 1 || sign == -1) ? offset * sign : 0.0;
        b.set_f64(CB_TOOL_LEN + a * 8, length);
    }
}

void modal_update_rotation()
{
    card_param_block& b = *cur.card_block;
    if (!rotation_unchanged(b))
        rotation_pass(b);
}

// ---- modal_update ------------------------------------------------------------------

int32_t pending_tool = 0;

namespace {

bool given(int32_t v) { return v != PB_NONE; }

void block_error(const char* key)
{
    error_report(ERROR_OF_BLOCK, tmsg(key));
}

// The position read-out is to be drawn again.
void dro_refresh()
{
    dro_update(30);
}

// Centre of X, Y, Z for G51 and G68: the axis word, else the current work
// position with P2 bit 4, else 0 (warned for scaling).
void take_centre(double centre[5], bool warn)
{
    parsed_block& b = *cur.block;
    const modal_state& m = *cur.modal;
    for (int a = 0; a < 3; ++a) {
        if (b.word_mask & (1 << a)) {
            centre[a] = b.axis_values[a];
            b.word_mask &= ~(1 << a);
        } else if (static_cast<int>(param_value(2)) & 16) {
            centre[a] = m.position[a] - cur.level_block->eff_origin(a);
        } else {
            centre[a] = 0.0;
            if (warn) {
                block_error("@WARN_DEFAULT_SCALE_CENTER_MESSAGE");
                if (interp_context == 1 && producer_hooks.graph_status_show_once)
                    producer_hooks.graph_status_show_once();
            }
        }
    }
}

double plane_product(const modal_state& m)
{
    int f = 0, s = 1, n = 2;
    plane_axes_of(m.plane, &f, &s, &n);
    return m.scale_factor[f] * m.scale_factor[s];
}

}  // namespace

namespace {

// Whether the block gives no G word but perhaps one of the motion group, and
// neither an H nor a D number: steps 1 to 8 and 10 to 13 of modal_update
// then change nothing.  (Every group is compared, four at a time.)
bool motion_group_alone(const parsed_block& b)
{
    static_assert(G_GROUP_COUNT == 17 && GG_MOTION == 1);
    const int32_t* g = b.g_groups;
    if ((b.h_number ^ PB_NONE) | (b.d_number ^ PB_NONE) | (g[16] ^ PB_NONE))
        return false;
#if defined(__SSE2__)
    const __m128i none = _mm_set1_epi32(PB_NONE);
    auto same = [&](int k) { return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g + k)), none); };
    const __m128i rest = _mm_and_si128(_mm_and_si128(same(4), same(8)), same(12));
    // (bytes 4 to 7 of the first four: the motion group, whatever it holds)
    return ((_mm_movemask_epi8(same(0)) | 0x00F0) & _mm_movemask_epi8(rest)) == 0xFFFF;
#else
    uint32_t others = 0;
    for (int k = 0; k < 16; ++k)
        others |= k == GG_MOTION ? 0u : static_cast<uint32_t>(g[k] ^ PB_NONE);
    return others == 0;
#endif
}

// Steps 1 to 13; false when the block is refused (*status set).
[[gnu::noinline]] bool modal_groups_update(int* status)
{
    parsed_block& b = *cur.block;
    modal_state& m = *cur.modal;
    card_param_block& cb = *cur.card_block;
    const int32_t* g = b.g_groups;
    // 1.
    if (given(g[GG_DISTANCE]))
        m.distance_mode = g[GG_DISTANCE];
    if (given(g[GG_CUTTER_COMP]))
        m.comp_mode = g[GG_CUTTER_COMP];
    if (given(b.d_number))
        m.d_number = b.d_number;
    bool lengths = false;
    // 2.
    if (given(b.h_number) && b.h_number != cb.h_number(2)) {
        cb.set_i32(CB_H + 2 * 4, b.h_number);
        lengths = true;
    }
    // 3.
    int lc = g[GG_LENGTH_COMP];
    if (lc == 43 || lc == 44 || lc == 49) {
        cb.set_i32(CB_LEN_SIGN + 2 * 4, lc == 43 ? 1 : (lc == 44 ? -1 : 0));
        lengths = true;
    }
    // 4.
    if (g[GG_SCALING] == 51) {
        m.scaling_mode = 51;
        take_centre(m.scale_centre, true);
        for (int a = 0; a < 3; ++a) {
            if (b.word_mask & PB_P_GIVEN) {
                m.scale_factor[a] = b.p_value;
            } else if (b.ijk_mask & (1 << a)) {
                m.scale_factor[a] = b.ijk_values[a];
                b.ijk_mask &= ~(1 << a);
            } else {
                m.scale_factor[a] = 1.0;
            }
        }
    }
    // 5.  (The mirror check comes before the swap, so that a refused G50
    // leaves the arc direction as it was.)
    if (g[GG_SCALING] == 50 && m.scaling_mode == 51) {
        if (m.plane == 17 && m.scale_factor[0] * m.scale_factor[1] < 0 &&
            (m.comp_mode == 41 || m.comp_mode == 42)) {
            block_error("@COMP_OFF_WHEN_CANCEL_1_AXIS_MIRROR");
            *status = CS_BLOCK_REFUSED;
            return false;
        }
        if ((m.motion_mode == 2 || m.motion_mode == 3) && plane_product(m) < 0) {
            m.motion_mode = m.motion_mode == 2 ? 3 : 2;
            if (g[GG_MOTION] == 2 || g[GG_MOTION] == 3)
                b.g_groups[GG_MOTION] = m.motion_mode;
        }
        m.scaling_mode = 50;
    }
    // 6.
    if (g[GG_ROTATION] == 68) {
        m.rotation_mode = 68;
        m.rotation_angle = b.rotation_angle;
        m.rotation_plane = m.plane;
        take_centre(m.rotation_centre, false);
    } else if (g[GG_ROTATION] == 69 && m.rotation_mode == 68) {
        m.rotation_mode = 69;
    }
    // 7.
    if (lengths)
        tool_lengths_update();
    // 8.
    if (g[GG_NON_MODAL] == 52) {
        for (int a = 0; a < 5; ++a)
            if (b.word_mask & (1 << a))
                cb.set_f64(CB_G52 + a * 8, b.axis_values[a]);
        dro_refresh();
        b.word_mask &= ~0x1F;
    }
    // 9.
    if (given(g[GG_MOTION])) {
        m.cycle_code = 80;
        m.cycle_state = 0;
        m.motion_mode = g[GG_MOTION];
    }
    // 10.
    if (given(g[GG_PLANE])) {
        int v = g[GG_PLANE];
        if (v > 99) {
            m.plane = v - 100;
            m.plane_p = 0;
            m.plane_q = 0;
            if (b.word_mask & PB_P_GIVEN) {
                m.plane_p = b.p_value;
                b.word_mask &= ~PB_P_GIVEN;
            }
            if (b.word_mask & PB_Q_GIVEN) {
                m.plane_q = b.q_value * unit_factor(cfg_general.machine_units, m.units);
                b.word_mask &= ~PB_Q_GIVEN;
            }
        } else {
            m.plane = v;
            m.plane_p = m.plane_q = 0;
        }
        double tol = geo_tolerance_eps;
        m.plane_orthogonal = std::fabs(m.plane_p) <= tol && std::fabs(m.plane_q) <= tol;
    }
    // 11.
    if (given(g[GG_WORK_COORD])) {
        int v = g[GG_WORK_COORD];
        int system;
        if (v < 64) {
            if (v == 54 && (b.word_mask & PB_P_GIVEN)) {
                int p = round_to_int(b.p_value);
                if (p < 1 || p > 12) {
                    block_error("@ERR_INVALID_VALUE");
                    *status = CS_BLOCK_REFUSED;
                    return false;
                }
                system = p + 6;
                b.word_mask &= ~PB_P_GIVEN;
            } else {
                system = v - 53;
            }
        } else {
            system = v - 64;
        }
        cb.set_i32(CB_WCS, system);
        dro_refresh();
    }
    // 12.
    if (given(g[GG_PATH_MODE]))
        m.path_mode = g[GG_PATH_MODE];
    // 13.
    if (given(g[GG_CANNED_CYCLE])) {
        m.cycle_state = 0;
        m.cycle_code = g[GG_CANNED_CYCLE];
    }
    return true;
}

// Step 14 and the last G and motion words, the end of every block's update.
inline void modal_update_end(int* status)
{
    const parsed_block& b = *cur.block;
    const modal_state& m = *cur.modal;
    card_param_block& cb = *cur.card_block;
    // 14.
    if (m.scaling_mode == 51 && !m.plane_orthogonal) {
        block_error("@NO_SCALING_NON_ORTH_PLANE_MSG");
        *status = CS_BLOCK_REFUSED;
        return;
    }
    modal_last_words(b, cb);
}

// Every step, for the block with more than a motion word.
[[gnu::noinline]] void modal_update_whole(int* status)
{
    if (modal_groups_update(status))
        modal_update_end(status);
}

}  // namespace

void modal_update(int* status)
{
    *status = 0;
    const parsed_block& b = *cur.block;
    if (!motion_group_alone(b))
        return modal_update_whole(status);
    // 9. (the one step of 1 to 13 such a block can ask for)
    modal_motion_word(b, *cur.modal);
    modal_update_end(status);
}

// ---- restart search and resume ------------------------------------------------------

bool search_target_reached()
{
    const card_param_block& lb = *cur.level_block;
    const modal_state& m = *cur.modal;
    const parsed_block& b = *cur.block;
    int d = m.depth;
    switch (lb.i32(CB_SEARCH)) {
    case 1:
        return m.program[d] == PROG_MDI && m.line[d] == search_value;
    case 2:
        return m.program[d] == PROG_MDI && (b.word_flags & PB_N_GIVEN) && b.n_number == search_value;
    case 3: {
        int32_t macro = lb.i32(CB_MACRO_DEPTH);
        if (macro > 0 && d >= macro)
            return false;
        if (param_value(160) == 0)
            return b.t_number != PB_NONE && b.t_number == search_value;
        if (b.m_code == 6) {
            if ((b.t_number != PB_NONE && b.t_number == search_value) || pending_tool == search_value) {
                pending_tool = -2;
                return true;
            }
            return false;
        }
        if (b.m_code == 107 && b.t_number != PB_NONE && b.t_number > 0)
            pending_tool = b.t_number;
        return false;
    }
    case 4: {
        const job_progress_info& s = job_file.progress;
        if (s.level != d || s.level < 0 || s.level >= JOB_LEVELS)
            return false;
        for (int k = 0; k <= s.level; ++k)
            if (s.repeat[k] != lb.repeat(k) || s.program[k] != m.program[k] || s.line[k] != m.line[k])
                return false;
        return s.cycle_repeat == lb.i32(CB_CYCLE_REPEAT) && s.cycle_progress == lb.i32(CB_CYCLE_COUNTER);
    }
    default:
        return false;
    }
}

void resume_snapshot_clear()
{
    job_file.progress.level = -1;
}

void resume_snapshot_save()
{
    job_progress_info& s = job_file.progress;
    const exec_status& ex = *cur.exec;
    const card_param_block& cb = *cur.context_block;
    int levels = ex.levels;
    s.level = levels;
    bool ok = levels >= 0 && levels < JOB_LEVELS && levels < INTERP_DEPTHS;
    for (int k = 0; ok && k <= levels; ++k) {
        std::string name;
        prog_file_name(ex.program[k], &name);
        dos_find f;
        if (name.empty() || dos_findfirst(name.c_str(), 0, &f) != 0) {
            ok = false;
            break;
        }
        std::snprintf(s.paths[k], sizeof s.paths[k], "%s", name.c_str());
        s.stamp_date[k] = f.wr_date;
        s.stamp_time[k] = f.wr_time;
        s.repeat[k] = cb.repeat(k);
        s.program[k] = ex.program[k];
        s.line[k] = ex.line[k];
    }
    if (ok) {
        s.cycle_repeat = cb.i32(CB_CYCLE_REPEAT);
        s.cycle_progress = cb.i32(CB_CYCLE_COUNTER);
    } else {
        resume_snapshot_clear();
    }
    dro_refresh();
}

void varnmodl_reset()
{
    pending_tool = 0;
    rotation_last = rotation_record{};
}
