// varnproc.cpp - process_block and block_execute in their numbered steps.
#include "control/run/varnproc.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "control/link/cardcmd.h"
#include "control/run/cardstat.h"
#include "control/interp/core_state.h"
#include "control/motion/varnblkx.h"
#include "control/motion/varnline.h"
#include "control/motion/varnqueu.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "control/run/varncan.h"
#include "control/run/varng10.h"
#include "control/machine/varnplc.h"
#include "control/motion/varnmodl.h"
#include "control/run/varnnidx.h"
#include "control/interp/varnpars.h"
#include "control/machine/varnspin.h"
#include "control/run/varnqcon.h"
#include "control/run/varnref.h"
#include "control/run/varnextr.h"
#include "control/run/varnmfun.h"
#include "control/run/varnsubr.h"
#include "control/interp/varnstat.h"
#include "control/interp/varnvars.h"
#include "control/run/runframe.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/reporter.h"
#include "shared/services.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnunit.h"

namespace {

void card_stop_point(int value, int* status)
{
    send_card_cmd_7_16_wait(value, status);
}

int run_single_block_latch()
{
    return single_block_latch;
}

void dwell(int argument, int* status)
{
    dwell_command(argument, status);
}

proc_hooks default_hooks()
{
    proc_hooks h;
    h.modal_update = modal_update;
    h.scale_check_g51 = scale_check_g51;
    h.scale_check_block = scale_check_block;
    h.block_scale = block_scale;
    h.block_rotate = block_rotate;
    h.block_to_machine = block_to_machine;
    h.arc_centre_resolve = arc_centre_resolve;
    h.axis_target_positions = axis_target_positions;
    h.aux_positions_absolute = aux_positions_absolute;
    h.g92_set_position = g92_set_position;
    h.g93_axis_direct = g93_axis_direct;
    h.block_move_split = block_move_split;
    h.queue_move = queue_move;
    h.queue_level_marker = queue_level_marker;
    h.queue_marker9 = queue_marker9;
    h.queue_cmd_7_3 = queue_cmd_7_3;
    h.queue_resume = queue_resume;
    h.dwell_command = dwell;
    h.search_target_reached = search_target_reached;
    h.wait_stop_point = card_stop_point;
    h.single_block_latch = run_single_block_latch;
    return h;
}

}  // namespace

proc_hooks block_hooks = default_hooks();
proc_path_switch proc_paths;

namespace {

constexpr int AXIS_BITS = 0x1F;

bool given(int32_t g)
{
    return g != PB_NONE;
}

int refuse(const char* text, int code, int* status)
{
    error_report(ERROR_OF_BLOCK, text);
    *status = code;
    return code;
}

// The geometry tolerance of one block, put back however the block ends.
struct block_tolerance {
    double kept = geo_tolerance_eps;
    block_tolerance() { geo_tolerance_eps = 1e-8; }
    ~block_tolerance() { geo_tolerance_eps = kept; }
};

// ---- what the control cannot do yet -----------------------------------------

// G codes the parser accepts that have no behaviour here and would change
// the path or the feed if they were ignored.
bool g_code_without_behaviour(const parsed_block& b)
{
    switch (b.g_groups[GG_NON_MODAL]) {
    case 31: case 39: case 45: case 46: case 47: case 48:
        return true;
    default:
        break;
    }
    // G66, the modal macro call, would leave out its calls.
    return b.g_groups[GG_MOTION] == 33 || b.g_groups[GG_POLAR] == 16 || b.g_groups[GG_FEED_MODE] == 95 ||
           b.g_groups[GG_SPINDLE_MODE] == 96 || b.g_groups[GG_MACRO_CALL] == 66;
}

// Step 0: refuses, before anything of the block runs, what later parts of
// the control bring.
void refuse_unavailable(int* status)
{
    const parsed_block& b = *cur.block;
    if (given(b.var_number) && !b.assign_flag && b.assign_value == 255.0) {
        refuse(tmsg("@INPUT_NOT_AVAILABLE_MESSAGE"), CS_BLOCK_REFUSED, status);
        return;
    }
    if (g_code_without_behaviour(b))
        refuse(tmsg("@INV_G_CODE_MESSAGE"), CS_BLOCK_REFUSED, status);
}

// ---- block_execute steps -----------------------------------------------------------

// 2. Input and assignment.
void step_assign(int* status)
{
    const parsed_block& b = *cur.block;
    if (!given(b.var_number))
        return;
    int st = 0;
    sys_var_set(b.var_number, b.assign_value, &st);
    if (st != 0)
        *status = CS_INPUT_LEFT;
}

// 16. Tool.
void step_tool(int* status)
{
    const parsed_block& b = *cur.block;
    if (!given(b.t_number))
        return;
    bool changer = param_value(160) != 0;
    bool searching = cur.level_block->i32(CB_SEARCH) != 0;
    if (changer) {
        int t = b.t_number;
        if (t < 1 || t > 200 || !mill_tools || (*mill_tools)[t].atc_bin < 0) {
            refuse(tmsg_fmt("Tool library invalid for T%d", t).c_str(), CS_BLOCK_REFUSED, status);
            return;
        }
    }
    if (searching && changer && b.m_code != 6)
        return;
    cur.card_block->set_i32(CB_TOOL, b.t_number);
}

// 17. Diameter number.
void step_d()
{
    parsed_block& b = *cur.block;
    modal_state& m = *cur.modal;
    if (m.restore_d) {
        if (!given(b.d_number))
            b.d_number = m.d_number;
        m.restore_d = 0;
    }
    if (given(b.d_number)) {
        int d = b.d_number;
        m.d_number = d;
        m.comp_radius = (d >= 1 && d <= 200 && offset_lib) ? offset_lib->diameter_offset[d] / 2.0 : 0.0;
    }
}

// 22. The move of the block.
[[gnu::always_inline]] inline void step_move(const double target[5], int* status)
{
    parsed_block& b = *cur.block;
    modal_state& m = *cur.modal;
    const bool comp = m.comp_mode != 40;
    switch (b.g_groups[GG_NON_MODAL]) {
    case 28:
    case 30:
        if (comp) {
            refuse(tmsg("@COMP_REF_PT_MESSAGE"), CS_COMP_CONFLICT, status);
            return;
        }
        ref_check(target, status);
        break;
    case 29:
        if (comp) {
            refuse(tmsg("@COMP_REF_PT_MESSAGE"), CS_COMP_CONFLICT, status);
            return;
        }
        g29_check(target, status);
        break;
    case 53:
        if (comp) {
            refuse(tmsg("@COMP_G53_MESSAGE"), CS_COMP_CONFLICT, status);
            return;
        }
        if (m.distance_mode == 90 && (b.word_mask & AXIS_BITS)) {
            if (block_hooks.block_move_split)
                block_hooks.block_move_split(target, 0, status);
            b.word_mask &= ~AXIS_BITS;
        }
        break;
    case 93:
        if (comp) {
            refuse(tmsg("@COMP_G93_MESSAGE"), CS_COMP_CONFLICT, status);
            return;
        }
        if (block_hooks.g93_axis_direct)
            block_hooks.g93_axis_direct(status);
        break;
    default:
        break;
    }
    if (*status != CS_OK)
        return;
    // Every block: the move, or the canned cycle in force.
    if (m.cycle_code != 80) {
        cycle_execute(status);
        return;
    }
    // A mirror in X or Y turns the side of the compensation.
    if (m.plane == 17 && m.scale_factor[0] * m.scale_factor[1] < 0 &&
        ((b.g_groups[GG_SCALING] == 51 && (m.comp_mode == 41 || m.comp_mode == 42)) ||
         ((b.g_groups[GG_CUTTER_COMP] == 41 || b.g_groups[GG_CUTTER_COMP] == 42) && m.scaling_mode == 51)))
        m.comp_mode = m.comp_mode == 41 ? 42 : 41;
    const int axes = b.word_mask & AXIS_BITS;
    const int z_only = axes == 4 ? 1 : 0;
    switch (m.motion_mode) {
    case 0:
        if (axes && block_hooks.block_move_split)
            block_hooks.block_move_split(target, z_only, status);
        break;
    case 1:
        if (axes && block_hooks.queue_move)
            block_hooks.queue_move(1, nullptr, target, z_only, status);
        break;
    case 2:
    case 3:
        if (!axes && !b.ijk_mask)
            break;
        if (m.comp_ends) {
            refuse(tmsg("@COMP_END_ARC_MESSAGE"), CS_COMP_CONFLICT, status);
            return;
        }
        if (!block_hooks.queue_move)
            break;
        if (b.ijk_mask) {
            bool absolute_centre = m.distance_mode != 91 && (static_cast<int64_t>(param_value(2)) & 1);
            double centre[5];
            for (int i = 0; i < 5; ++i)
                centre[i] = m.position[i];
            for (int i = 0; i < 3; ++i)
                if (b.ijk_mask & (1 << i))
                    centre[i] = absolute_centre ? b.ijk_values[i] : m.position[i] + b.ijk_values[i];
            block_hooks.queue_move(m.motion_mode, centre, target, 0, status);
        } else {
            block_hooks.queue_move(1, nullptr, target, 0, status);
        }
        break;
    default:
        break;
    }
}

// 7. Backplot range (graph context, depth 0).
void step_graph_range()
{
    backplot_range_rec& r = backplot_range;
    const modal_state& m = *cur.modal;
    if (r.mode == 0 || interp_context != 1 || m.depth != 0 || r.done)
        return;
    int32_t pos = r.mode == 1 ? m.line[0] : m.last_n[0];
    // The rules follow each other in one block, so that a block that starts
    // the range may also be its end.
    if (!r.started && pos >= r.start) {
        // The first block at or past the start: a start that no block
        // carries (between two N numbers, a line never reached) still
        // begins the range at the next block after it.
        cur.card_block->set_i32(CB_DRAW_HOLD, 0);
        r.started = 1;
        int st = 0;
        if (block_hooks.queue_marker9)
            block_hooks.queue_marker9(1, &st);
    }
    if (r.started && !r.end_seen && pos >= r.end) {
        r.end_seen = 1;
    } else if (r.started && r.end_seen && pos != r.end) {
        cur.card_block->set_i32(CB_DRAW_HOLD, 1);
        r.done = 1;
    }
}

// 8. Restart search: 1 when the search ends after the block, 2 at once, 0 not.
int step_search_end()
{
    if (cur.level_block->i32(CB_SEARCH) == 0 || !block_hooks.search_target_reached ||
        !block_hooks.search_target_reached())
        return 0;
    const parsed_block& b = *cur.block;
    const modal_state& m = *cur.modal;
    int32_t nm = b.g_groups[GG_NON_MODAL];
    bool cycle = (given(b.g_groups[GG_CANNED_CYCLE]) && b.g_groups[GG_CANNED_CYCLE] != 80) || m.cycle_code != 80;
    bool positioning = (b.m_code == 25 || b.g_groups[GG_MOTION] == 0 || (!given(b.g_groups[GG_MOTION]) && m.motion_mode == 0)) &&
                       (!given(nm) || nm == 10 || nm == 28 || nm == 29 || nm == 30);
    if ((positioning && !cycle) || b.m_code == 6)
        return 1;
    if (cycle)
        return 0;
    return 2;
}

void search_resume(int* status)
{
    if (block_hooks.queue_resume)
        block_hooks.queue_resume(cur.block->m_code == 6 ? 1 : 0, status);
}

}  // namespace

void comp_m01_suspend()
{
    parsed_block& b = *cur.block;
    modal_state& m = *cur.modal;
    const bool own_code = given(b.g_groups[GG_CUTTER_COMP]);
    if (m.m01_suspended) {
        if (!own_code)
            m.comp_mode = m.m01_saved_comp;
        m.m01_suspended = 0;
    }
    if (b.m_code == 0 || b.m_code == 1) {
        m.m01_saved_comp = m.comp_mode;
        b.g_groups[GG_CUTTER_COMP] = 40;
        m.m01_suspended = 1;
    }
}

bool line_has_block_skip(const char* text)
{
    if (!text)
        return false;
    while (*text == ' ' || *text == '\t')
        ++text;
    return *text == '/';
}

namespace {

// Steps 0 to 9 of block_execute; ends_comp is step 8's finding.
void execute_front(int* status, int* ends_comp)
{
    parsed_block& b = *cur.block;
    modal_state& m = *cur.modal;
    card_param_block& cb = *cur.card_block;
    // 0.
    refuse_unavailable(status);
    if (*status != CS_OK)
        return;
    // 1.
    if (b.g_groups[GG_DISTANCE] == 90 || b.g_groups[GG_DISTANCE] == 91)
        cb.set_i32(CB_DISTANCE, b.g_groups[GG_DISTANCE]);
    // 2.
    step_assign(status);
    if (*status != CS_OK)
        return;
    // 3. The resident PLC executor takes the parameters again after a G10.
    if (b.g_groups[GG_NON_MODAL] == 10) {
        g10_set_data(status);
        if (*status != CS_OK)
            return;
        plcrun_send_params();
    }
    // 4.
    if (m.restore_h) {
        if (!given(b.h_number))
            b.h_number = cur.level_block->h_number(2);
        m.restore_h = 0;
    }
    // 5.
    if (b.g_groups[GG_SCALING] == 51 && block_hooks.scale_check_g51) {
        block_hooks.scale_check_g51(status);
        if (*status != CS_OK)
            return;
    }
    if (m.scaling_mode == 51 && b.g_groups[GG_SCALING] != 50) {
        if (block_hooks.scale_check_block) {
            block_hooks.scale_check_block(status);
            if (*status != CS_OK)
                return;
        }
        if (block_hooks.block_scale)
            block_hooks.block_scale();
    }
    // 6.
    if (b.g_groups[GG_ROTATION] == 68 && !(b.word_mask & PB_R_GIVEN)) {
        refuse(tmsg("@NO_ROTATE_ANGLE_MESSAGE"), CS_BLOCK_REFUSED, status);
        return;
    }
    if (m.rotation_mode == 68 && b.g_groups[GG_ROTATION] != 69) {
        int32_t nm = b.g_groups[GG_NON_MODAL];
        if (nm == 28 || nm == 29 || nm == 30 || nm == 92) {
            refuse(tmsg("@NO_G_CODE_WHILE_ROTATE_MESSAGE"), CS_BLOCK_REFUSED, status);
            return;
        }
        if (((b.word_mask & 7) || b.ijk_mask) && b.rotation_angle == m.rotation_angle && block_hooks.block_rotate)
            block_hooks.block_rotate();
    }
    // 7.
    comp_m01_suspend();
    // 8.
    *ends_comp = (m.comp_mode != 40 && b.g_groups[GG_CUTTER_COMP] == 40) ? 1 : 0;
    // 9.
    if (block_hooks.modal_update)
        block_hooks.modal_update(status);
}

// Step 23's dwell: the default step dwells only after a G4 or G9 block or
// in G61; another hook sees every block.
void step_dwell(int* status)
{
    const auto hook = block_hooks.dwell_command;
    if (!hook)
        return;
    if (hook == dwell) {
        const int32_t nm = cur.block->g_groups[GG_NON_MODAL];
        if (nm != 4 && nm != 9 && cur.modal->path_mode != 61)
            return;
    }
    hook(255, status);
}

// Steps 14 and 15: the F word into the card block with its level marker,
// then the rotation and the transforms; false when the marker failed.
[[gnu::always_inline]] inline bool feed_and_transforms(const parsed_block& b, card_param_block& cb, int* status)
{
    if (b.word_flags & PB_F_GIVEN) {
        cb.set_f64(CB_FEED, b.f_value);
        if (block_hooks.queue_level_marker) {
            block_hooks.queue_level_marker(1, queue_mode(), 1, status);
            if (*status != CS_OK)
                return false;
        }
    }
    modal_update_rotation();
    if (block_hooks.block_to_machine)
        block_hooks.block_to_machine();
    return true;
}

// Steps 10 to 23 of block_execute.
[[gnu::always_inline]] inline void execute_back(int ends_comp, int* status)
{
    parsed_block& b = *cur.block;
    modal_state& m = *cur.modal;
    card_param_block& cb = *cur.card_block;
    // 10.
    if (m.comp_mode != 40) {
        if (m.plane != 17) {
            refuse(tmsg("@COMP_WRONG_PLANE_MESSAGE"), CS_COMP_CONFLICT, status);
            return;
        }
        if (run_state == 2) {
            reporter_get().area("@COMP_MDI_MESSAGE", {});
            m.comp_mode = 40;
        }
    }
    // 11.
    if (b.word_flags & PB_S_GIVEN) {
        spindle_speed_block(status);
        if (*status != CS_OK)
            return;
    }
    // 12.
    if (b.g_groups[GG_NON_MODAL] == 4 && (b.word_mask & 1) && !(b.word_mask & PB_P_GIVEN)) {
        b.p_value = b.axis_values[0] * unit_factor(cfg_general.machine_units, m.units);
        b.word_mask = (b.word_mask & ~1) | PB_P_GIVEN;
    }
    // 13.
    if (b.g_groups[GG_NON_MODAL] == 92 && block_hooks.g92_set_position)
        block_hooks.g92_set_position();
    // 14. and 15.
    if (!feed_and_transforms(b, cb, status))
        return;
    // 16.
    step_tool(status);
    if (*status != CS_OK)
        return;
    // 17.
    step_d();
    // 18.  (Only M2, M25 and M6 can ask for it.)
    if ((b.m_code == 2 || b.m_code == 25 || b.m_code == 6) && end_retract_wanted(b.m_code)) {
        end_retract(status);
        if (*status != CS_OK)
            return;
    }
    // 19.
    if (m.cycle_code != 80 && m.comp_mode != 40) {
        refuse(tmsg("@COMP_CAN_CYCLE_MESSAGE"), CS_COMP_CONFLICT, status);
        return;
    }
    // 20.
    if (b.g_groups[GG_RETURN_LEVEL] == 98 || b.g_groups[GG_RETURN_LEVEL] == 99)
        m.return_mode = b.g_groups[GG_RETURN_LEVEL] == 98 ? 1 : 0;
    // 21.
    if (block_hooks.arc_centre_resolve)
        block_hooks.arc_centre_resolve();
    double target[5];
    for (int i = 0; i < 5; ++i)
        target[i] = m.position[i];
    if (block_hooks.axis_target_positions)
        block_hooks.axis_target_positions(target);
    if (block_hooks.aux_positions_absolute)
        block_hooks.aux_positions_absolute();
    // 22.
    step_move(target, status);
    if (*status != CS_OK)
        return;
    m.comp_ends = ends_comp;
    // 23.
    for (int i = 0; i < 5; ++i)
        m.origin[i] = cur.level_block->eff_origin(i);
    if (cur.block->m_code != PB_NONE) {  // (mfun_execute only sets 0 without an M code)
        mfun_execute(status);
        if (*status != CS_OK)
            return;
    }
    step_dwell(status);
}

// A plain block: the parser found axis words, an F and an N word and a G0
// or G1 at most in it (block_asks: nothing of input, G10, another G code,
// S, T, H, D, M, P, R or arc centres), in a modal state without scaling,
// rotation, compensation, an H to restore or an M01 suspension.  Steps 0
// to 8 find nothing to do in it, and step 9 leaves it as plain as it came
// unless the modal state (a canned cycle, compensation, an arc mode, a D to
// restore) says otherwise, which plain_back_holds tests.
[[gnu::always_inline]] inline bool block_is_plain(const parsed_block& b, const modal_state& m)
{
    // Compensation and the block's mask first: most blocks of a compensated
    // or an arc program leave at them.
    if (m.comp_mode != 40 || (block_asks(b) & ~uint32_t{PB_ASK_PLAIN}))
        return false;
    return (m.restore_h | m.m01_suspended | (m.scaling_mode ^ 50) | (m.rotation_mode ^ 69)) == 0;
}

// After step 9: the modal state of a plain block that keeps steps 10 to 23
// to the move (a G0 or G1, no canned cycle, no compensation, no D to
// restore, no G61, which dwells after every block).
[[gnu::always_inline]] inline bool plain_back_holds(const modal_state& m)
{
    return ((m.comp_mode ^ 40) | (m.cycle_code ^ 80) | m.restore_d | (m.path_mode ^ 64)) == 0 &&
           (m.motion_mode == 0 || m.motion_mode == 1);
}

// Steps 10 to 23 of a plain block: the feed, the transforms, the targets,
// the move, the origins and the dwell; every other step would find nothing
// to do.
void execute_plain_back(int* status)
{
    parsed_block& b = *cur.block;
    modal_state& m = *cur.modal;
    // 14. and 15.
    if (!feed_and_transforms(b, *cur.card_block, status))
        return;
    // 21.  (The default centre step has nothing to do outside G2 and G3,
    // the default absolute M-axis step nothing without M axis words.)
    if (block_hooks.arc_centre_resolve && block_hooks.arc_centre_resolve != arc_centre_resolve)
        block_hooks.arc_centre_resolve();
    double target[5];
    for (int i = 0; i < 5; ++i)
        target[i] = m.position[i];
    if (block_hooks.axis_target_positions)
        block_hooks.axis_target_positions(target);
    if (block_hooks.aux_positions_absolute &&
        (block_hooks.aux_positions_absolute != aux_positions_absolute || b.m_axis_value_mask))
        block_hooks.aux_positions_absolute();
    // 22.
    const int axes = b.word_mask & AXIS_BITS;
    if (axes) {
        const int z_only = axes == 4 ? 1 : 0;
        if (m.motion_mode == 0) {
            if (block_hooks.block_move_split)
                block_hooks.block_move_split(target, z_only, status);
        } else if (block_hooks.queue_move) {
            block_hooks.queue_move(1, nullptr, target, z_only, status);
        }
        if (*status != CS_OK)
            return;
    }
    m.comp_ends = 0;
    // 23.
    for (int i = 0; i < 5; ++i)
        m.origin[i] = cur.level_block->eff_origin(i);
    if (cur.block->m_code != PB_NONE) {
        mfun_execute(status);
        if (*status != CS_OK)
            return;
    }
    // (The default dwell step has nothing to do here.)
    if (block_hooks.dwell_command && block_hooks.dwell_command != dwell)
        block_hooks.dwell_command(255, status);
}

// Steps 10 to 23 for a plain block whose modal state asks for more after
// step 9 (apart, so that the straight way keeps its frame small).
[[gnu::noinline]] void execute_back_after_plain(int* status)
{
    execute_back(0, status);
}

// The hooks of the steps a plain block runs, each its module's own but the
// feed's marker and the two moves (tested where they are called): the
// straight way below then calls them directly.
[[gnu::always_inline]] inline bool plain_steps_default(const proc_hooks& h)
{
    return ((reinterpret_cast<uintptr_t>(h.modal_update) ^ reinterpret_cast<uintptr_t>(&modal_update)) |
            (reinterpret_cast<uintptr_t>(h.block_to_machine) ^ reinterpret_cast<uintptr_t>(&block_to_machine)) |
            (reinterpret_cast<uintptr_t>(h.axis_target_positions) ^
             reinterpret_cast<uintptr_t>(&axis_target_positions)) |
            (reinterpret_cast<uintptr_t>(h.arc_centre_resolve) ^ reinterpret_cast<uintptr_t>(&arc_centre_resolve)) |
            (reinterpret_cast<uintptr_t>(h.aux_positions_absolute) ^
             reinterpret_cast<uintptr_t>(&aux_positions_absolute)) |
            (reinterpret_cast<uintptr_t>(h.dwell_command) ^ reinterpret_cast<uintptr_t>(&dwell))) == 0;
}

// A plain block with its steps' hooks at their defaults, in one pass: the
// modal update of its motion word, the feed, the rotation, the machine
// targets, the move and the origins, with what each step reads taken once.
// A modal state that plain_back_holds refuses goes on by the general steps
// 10 to 23 after the update, as the general way does.
[[gnu::always_inline]] inline void execute_plain_straight(int* status)
{
    parsed_block& b = *cur.block;
    modal_state& m = *cur.modal;
    card_param_block& cb = *cur.card_block;
    // 9.  (The block gives no G word but perhaps a G0 or G1, no H and no
    // D, and no scaling is in force: modal_update's short way.)
    modal_motion_word(b, m);
    // (Asked before the card block's stores, which touch no modal word.)
    const bool holds = plain_back_holds(m);
    modal_last_words(b, cb);
    if (!holds) {
        execute_back_after_plain(status);
        return;
    }
    ++proc_paths.plain_blocks;
    ++proc_paths.direct_blocks;
    // 14.
    if (b.word_flags & PB_F_GIVEN) {
        cb.set_f64(CB_FEED, b.f_value);
        const auto marker = block_hooks.queue_level_marker;
        if (marker) {
            if (marker == queue_level_marker)
                queue_level_marker(1, queue_mode(), 1, status);
            else
                marker(1, queue_mode(), 1, status);
            if (*status != CS_OK)
                return;
        }
    }
    // 15.  (21: no centre step outside G2 and G3.)
    modal_update_rotation();
    double target[5];
    block_machine_targets(target);
    if (b.m_axis_value_mask)
        aux_positions_absolute();
    // 22.
    const int axes = b.word_mask & AXIS_BITS;
    if (axes) {
        const int z_only = axes == 4 ? 1 : 0;
        if (m.motion_mode == 0) {
            const auto split = block_hooks.block_move_split;
            if (split == block_move_split)
                block_move_split(target, z_only, status);
            else if (split)
                split(target, z_only, status);
        } else {
            const auto move = block_hooks.queue_move;
            if (move == queue_move)
                queue_move(1, nullptr, target, z_only, status);
            else if (move)
                move(1, nullptr, target, z_only, status);
        }
        if (*status != CS_OK)
            return;
    }
    m.comp_ends = 0;
    // 23.  (No M code; the default dwell has nothing to do here.)
    const card_param_block& level = *cur.level_block;
    for (int i = 0; i < 5; ++i)
        m.origin[i] = level.eff_origin(i);
}

// A plain block whose steps' hooks are not all the defaults.
[[gnu::noinline]] void execute_plain_hooked(int* status)
{
    // 9.
    if (block_hooks.modal_update) {
        block_hooks.modal_update(status);
        if (*status != CS_OK)
            return;
    }
    if (plain_back_holds(*cur.modal)) {
        ++proc_paths.plain_blocks;
        execute_plain_back(status);
    } else {
        execute_back(0, status);
    }
}

// Every block but the plain one.
[[gnu::noinline]] void execute_general(int* status)
{
    int ends_comp = 0;
    execute_front(status, &ends_comp);
    if (*status != CS_OK)
        return;
    execute_back(ends_comp, status);
}

// block_execute, the plain block with its steps' hooks at their defaults
// taken inline (process_block's way of every block); true for that block
// (which has no M code, call or GOTO).
[[gnu::always_inline]] inline bool execute_block(int* status)
{
    *status = CS_OK;
    block_tolerance tolerance;
    if (proc_paths.plain_path && block_is_plain(*cur.block, *cur.modal)) {
        if (plain_steps_default(block_hooks)) {
            execute_plain_straight(status);
            return true;
        }
        execute_plain_hooked(status);
        return false;
    }
    execute_general(status);
    return false;
}

}  // namespace

void block_execute(int* status)
{
    execute_block(status);
}

namespace {

// Step 9 of process_block: the single-block latch of the run control (read
// here when the hook is the default) with a program stop to queue it by.
bool single_block_stop()
{
    const auto latch = block_hooks.single_block_latch;
    if (!latch)
        return false;
    if (latch == run_single_block_latch ? single_block_latch == 0 : latch() == 0)
        return false;
    return block_hooks.queue_cmd_7_3 != nullptr;
}

}  // namespace

void process_block(int* status)
{
    parse_state& ps = *cur.parse;
    // 1.
    ps.no_wait = 0;
    do {
        // 2.
        *status = CS_OK;
        modal_state& m = *cur.modal;
        if (line_has_block_skip(ps.line_text)) {
            if (!m.skip_latch && m.skip_count == 0 && block_hooks.wait_stop_point) {
                block_hooks.wait_stop_point(0, status);
                if (*status != CS_OK)
                    return;
            }
            m.skip_latch = 1;
        } else {
            m.skip_latch = 0;
        }
        // 3.
        if (m.skip_latch && job_record && job_record->block_skip) {
            block_reset();
            return;
        }
        int pst = 0;
        parse_block(m.skip_count > 0 ? 0 : 1, &pst);
        int fit = 0;
        ctx_fit_parsed_slots(&fit);
        if (fit != 0) {
            *status = fit;
            return;
        }
        if (m.skip_count > 0)
            pst = PARSE_OK;
        if (pst == PARSE_NEED_STOP) {
            if (block_hooks.wait_stop_point) {
                block_hooks.wait_stop_point(0, status);
                if (*status != CS_OK)
                    return;
            }
            block_reset();
            continue;
        }
        if (pst != PARSE_OK) {
            parser_error_report(pst);
            *status = CS_PARSE_ERROR;
            return;
        }
        parsed_block& b = *cur.block;
        const int d = m.depth;
        if (b.kind == 1) {
            // 4.
            if ((run_state != 2 || d > 0) && is_inline_definition(b) && b.o_number != m.program[d]) {
                block_extract(status);
                return;
            }
        }
        // 5.
        if (b.word_flags & PB_N_GIVEN) {
            m.last_n[d] = b.n_number;
            *status = n_index_add();
            if (*status != CS_OK)
                return;
        }
        // 6.
        if (m.skip_count > 0)
            return;
        // 7.
        step_graph_range();
        // 8.
        const int search_end = step_search_end();
        if (search_end == 2) {
            search_resume(status);
            if (*status != CS_OK)
                return;
        }
        // 9.
        if (single_block_stop()) {
            block_hooks.queue_cmd_7_3(254, status);
            if (*status != CS_OK)
                return;
        }
        // 10.
        if (b.kind != 1) {
            if (interp_context == 1 && (b.graph_min_mask || b.graph_max_mask) && block_hooks.graph_block_positions) {
                block_hooks.graph_block_positions(status);
                if (*status != CS_OK)
                    return;
            }
            if (search_end == 1)
                search_resume(status);
            if (*status != CS_OK || !cur.parse->reparse)
                return;
            continue;
        }
        // 11.  (A GOTO scan parses other lines into the block: its M code is kept first.)
        const int32_t m_code = b.m_code;
        const bool plain = execute_block(status);
        if (*status == CS_OK && search_end == 1)
            search_resume(status);
        // (Both steps only set 0 for a block without a call or a GOTO.)
        if (!plain) {
            if (*status == CS_OK && block_calls_subprogram(*cur.block))
                subprogram_step(status);
            if (*status == CS_OK && (cur.block->word_flags & PB_GOTO))
                block_goto(status);
        }
        if (*status == CS_OK) {
            if (interp_context == 0)
                keys_while_moving(cur.level_block->i32(CB_SEARCH) != 0 ? 0 : 2, status);
            else if (block_hooks.graph_tick)
                block_hooks.graph_tick(status);
        }
        if (*status != CS_OK)
            return;
        // 12.
        if (!plain && m_code == 99) {
            *status = CS_M99;
            return;
        }
        if (!plain && (m_code == 2 || m_code == 102)) {
            *status = CS_PROGRAM_END;
            return;
        }
        // 13.
        process_motion_queue(status);
        if (*status != CS_OK)
            return;
        if (cur.modal->comp_mode == 40)
            cur.modal->saved_comp_mode = 40;
    } while (cur.parse->reparse);
}

void proc_reset()
{
    block_hooks = default_hooks();
    proc_paths = proc_path_switch{};
}
