// varnmfun.cpp - mfun_execute, the built-in M functions and the input-stop moves.
#include "control/run/varnmfun.h"

#include <algorithm>
#include <cmath>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "control/interp/varnpars.h"
#include "control/interp/varnstat.h"
#include "control/link/bgserv.h"
#include "control/link/cardcmd.h"
#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
#include "control/motion/varnline.h"
#include "control/motion/varnlook.h"
#include "control/motion/varnqueu.h"
#include "control/run/cardstat.h"
#include "control/run/runframe.h"
#include "control/run/varndtmf.h"
#include "control/run/varnlbuf.h"
#include "control/run/varnproc.h"
#include "control/run/varnqcon.h"
#include "control/run/varnsubr.h"
#include "control/varn/varnhome.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "shared/msg/reporter.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/keys/keycodes.h"

// The last M code met outside an M macro. While a macro runs it keeps the code that called the
// macro, because mfun_of_block updates it only when no macro depth is set.
int32_t mfun_remembered_m = PB_NONE;

// P6 not 0: the machine changes its tools itself.
bool tool_changer_flag() { return param_value(6) != 0; }

namespace {

constexpr int HOT_KEY_CONTEXT_M_WAIT = 0x1d;

bool searching()
{
    return cur.level_block->i32(CB_SEARCH) != 0;
}

// True only for context 0 with output not suppressed. Only then does program_stop wait for the
// operator.
bool machine_output()
{
    return interp_context == 0 && !motion_state.suppress_output;
}

bool comp_on()
{
    return cur.modal->comp_mode != 40;
}

// Cuts the fraction off, so that the callers can test single bits of a parameter.
int p_int(int n)
{
    return static_cast<int>(param_value(n));
}

// Returns the code it stored, so a caller can report and answer in one expression.
int fail(const char* text, int code, int* status)
{
    error_report(ERROR_OF_BLOCK, text);
    *status = code;
    return code;
}

// The tool byte (14) of the M function commands.
uint8_t tool_byte()
{
    // With P160 at 0 the byte is the tool number itself, otherwise the atc_bin of that tool. Tool
    // 12 with atc_bin 5 gives 12 in the first case and 5 in the second. A number outside 1 to 200,
    // or no tool table, gives 255.
    const int t = cur.card_block->i32(CB_TOOL);
    if (param_value(160) == 0)
        return static_cast<uint8_t>(t);
    if (t < 1 || t > 200 || !mill_tools)
        return 255;
    return static_cast<uint8_t>((*mill_tools)[t].atc_bin);
}

// One class-7 command of the M function, sent with send_card_command.
struct m_command {
    // Goes into the code byte of the commands. It may differ from the block's own M code inside a
    // macro.
    int32_t m15;
    control_fields f;
    // Clears all fields first, so an axis or a rate of the caller's own must be set after this
    // call. The tool byte goes into the axis field, which commands for one axis overwrite.
    void prepare(int sub, int byte12 = 0, int byte13 = 0)
    {
        f = control_fields{};
        f.sub = static_cast<uint8_t>(sub);
        f.bit = static_cast<uint8_t>(byte12);
        f.state = static_cast<uint8_t>(byte13);
        f.axis = tool_byte();
        f.code = static_cast<uint8_t>(m15);
    }
    // True only for CS_OK, so that commands can be chained with && and the chain ends at the first
    // failure with its status kept.
    bool send(int* status)
    {
        card_cmd c = card_cmd_of(f);
        send_card_command(&c, status);
        return *status == CS_OK;
    }
    bool send(int sub, int byte12, int byte13, int* status)
    {
        prepare(sub, byte12, byte13);
        return send(status);
    }
    bool bit(int n, bool on, int* status) { return send(1, n, on ? 1 : 0, status); }
    bool wait(int n, bool on, int* status) { return send(2, n, on ? 1 : 0, status); }
    // Splits the value into two bytes, low byte first: 300 goes out as 44 and 1.
    bool value(int sub, int v, int* status) { return send(sub, v & 0xFF, (v >> 8) & 0xFF, status); }
};

// The stop point is queued behind the motion already there and the queue is then processed.
// Callers use it before work that must not overtake earlier moves, and give up when it returns
// false.
bool stop_point_processed(int value, int* status)
{
    queue_stop_point(value, status);
    if (*status == CS_OK)
        process_motion_queue(status);
    return *status == CS_OK;
}

// The level's position takes the commanded position of the queue state.
void level_position_from_queue()
{
    // Needed after motion that did not come from the block's programmed end point, such as jogging
    // or homing. Without it the level would go on from a position the axes have left.
    for (int a = 0; a < 5; ++a)
        cur.modal->position[a] = motion_state.position[a];
}

// The first axis in use of the block's axis argument, or -1.
int first_axis_of_argument()
{
    // Bit 0 is the first axis. With mask 6 and both axes in use the answer is 1, and with axis 1
    // not in use it is 2. On -1 the callers return without a message and with the status still
    // CS_OK.
    const int32_t mask = cur.block->m_args_int();
    for (int a = 0; a < 5; ++a)
        if ((mask & (1 << a)) && axis_in_use(a))
            return a;
    return -1;
}

// The codes that move or zero axes: refused with compensation on (its
// message, 30) and during a restart search (101).
bool refused_moving(const char* comp_key, int* status)
{
    // The code passed to fail is not CS_OK, so both comparisons give true, meaning refused. With
    // compensation on and a search running, the compensation message is the one shown.
    if (comp_on())
        return fail(tmsg(comp_key), CS_COMP_CONFLICT, status) != CS_OK;
    if (searching())
        return fail(tmsg("@SEARCH_INVALID_M_FUNC_MESSAGE"), CS_M_NOT_IN_SEARCH, status) != CS_OK;
    return false;
}

// The operator's answer at a program stop: Esc 3, the panel's abort key
// 1, a key the hot-key handler took (or its cycle start) 0.
int operator_answer()
{
    // hot_key may change the key, so the tests come after it. Any other key goes round the loop
    // again.
    for (;;) {
        int32_t key = get_key();
        hot_key(&key, HOT_KEY_CONTEXT_M_WAIT);
        if (key == KEY_ESC)
            return CS_ABORT;
        if (key == KEY_PANEL_STOP)
            return CS_PANEL_ABORT_STOPPED;
        if (key == 0 || cycle_start_flags[0]) {
            // The flag is used up here, otherwise the next program stop would take the same cycle
            // start as its answer.
            cycle_start_flags[0] = 0;
            return CS_OK;
        }
    }
}

// M0 (and M1 with the stops option): the program stops, the operator may
// jog, a cycle start goes on.
void program_stop(m_command& cmd, int* status)
{
    if (machine_output()) {
        if (!stop_point_processed(1, status))
            return;
        int st = 0;
        run_finish_wait(&st);
        // Here 1 is the value that leads on to the operator. Any other value ends the stop and
        // becomes the status.
        if (st != 1) {
            *status = st;
            return;
        }
        *status = operator_answer();
        if (*status != CS_OK)
            return;
        card_take(status);
        if (*status != CS_OK)
            return;
        // The operator may have jogged the axes, so the level takes its position again before the
        // next block is worked on.
        level_position_from_queue();
    } else {
        // Nobody is asked here: the pending motion is committed and the stop is only queued with
        // its M code.
        queue_commit_pending(status);
        if (*status == CS_OK)
            queue_cmd_7_3(cur.block->m_code, status);
        if (*status != CS_OK)
            return;
    }
    cmd.send(1, 0, 0, status);
}

// M2 (and M100/75, M6 with P6 = 0): the program stop of a program end,
// with output mirror bit 9 clear while the card stands there.
void program_end_stop(m_command& cmd, int* status)
{
    // Tested before the output mirror is touched, so a refused stop leaves bit 9 as it was.
    if (searching()) {
        fail(tmsg("@SEARCH_INVALID_M_FUNC_MESSAGE"), CS_M_NOT_IN_SEARCH, status);
        return;
    }
    set_card_outputs(0x200, 0, status);
    if (*status == CS_OK)
        cmd.send(3, 0, 0, status);
    if (*status == CS_OK)
        set_card_outputs(0x200, 1, status);
}

// M6: the tool change answered by the machine's PLC program.
void tool_change(m_command& cmd, int* status)
{
    card_param_block& cb = *cur.card_block;
    // The change leaves spindle and coolant off. The card block records this as M5 and M9, and the
    // loop below clears the four bits that M3, M4, M7 and M8 switch on.
    cb.set_i32(CB_SPINDLE_M, 5);
    cb.set_i32(CB_COOLANT_M, 9);
    for (int b : {33, 34, 35, 37})
        if (!cmd.bit(b, false, status))
            return;
    if (!tool_changer_flag()) {
        program_end_stop(cmd, status);
        return;
    }
    // Only a real run with P160 set puts the change between markers 11 and 12. A stop point
    // precedes each marker, and the comma expressions read the marker's status only after the stop
    // point succeeded.
    const bool framed = param_value(160) != 0 && interp_context == 0 && !searching();
    if (framed && (!stop_point_processed(1, status) || (queue_marker11(status), *status != CS_OK)))
        return;
    // A handshake: bit 48 is cleared first so that setting it is a fresh request, 32 coming on is
    // the answer, and 48 is then dropped.
    if (!cmd.bit(48, false, status) || !cmd.send(11, 48, 0, status) || !cmd.bit(48, true, status) ||
        !cmd.wait(32, true, status) || !cmd.bit(48, false, status))
        return;
    if (framed && (!stop_point_processed(1, status) || (queue_marker12(status), *status != CS_OK) ||
                   !stop_point_processed(1, status)))
        return;
    if (bg_hooks.plc_lao)
        bg_hooks.plc_lao();
    // The change ends only when 32 has gone off again, so a following M6 cannot take the old
    // answer for its own.
    cmd.wait(32, false, status);
}

// M25: Z moved by hand to its home ('@' axis); elsewhere the retract does it.
void z_by_hand(m_command& cmd, int* status)
{
    const parsed_block& b = *cur.block;
    // The low five bits of word_mask are the axis words, and 4 is Z alone. A block with X and Z
    // gives 5 and does nothing here.
    if (interp_context != 0 || (b.word_mask & 0x1F) != 4 || axis_table[2].label != '@')
        return;
    if (!stop_point_processed(1, status))
        return;
    status_display(4);
    reporter_get().box("@MOVE_AXIS_MSG", {tmsg("Move Z axis to home"), press_start_text}, 0);
    *status = operator_answer();
    // The box goes before the answer is judged, so an abort does not leave it on the screen.
    reporter_get().box_remove();
    if (*status == CS_OK)
        cmd.send(1, 0, 0, status);
}

// M26: machine zero where the axes of the argument stand (none: Z).
void machine_zero(int* status)
{
    if (refused_moving("@COMP_M26_MESSAGE", status))
        return;
    int32_t mask = cur.block->m_args_int();
    if (mask == 0)
        mask = 1 << 2;
    for (int a = 0; a < 5; ++a) {
        if (!(mask & (1 << a)))
            continue;
        // Motion still queued is processed before an axis is zeroed, since zeroing changes what
        // its positions refer to.
        process_motion_queue(status);
        if (*status == CS_OK)
            axis_set_zero(a, status);
        // Z also zeroes the fourth or fifth slot (the '@' axes) by P130.
        if (*status == CS_OK && a == 2 && axis_table[2].label == 'Z') {
            // The hundreds of P130 are read as bits: 250 gives 2 and slot 3, 400 gives 4 and slot
            // 4. With both bits set, as in 600, slot 3 is taken.
            const int aux = (static_cast<int>(param_value(130) / 100) & 2) ? 3
                            : (static_cast<int>(param_value(130) / 100) & 4) ? 4 : -1;
            if (aux >= 0)
                axis_set_zero(aux, status);
        }
        if (*status != CS_OK || !stop_point_processed(0, status))
            return;
        // Marked only after zeroing and the stop point succeeded. If a later axis fails, the ones
        // done before it stay marked.
        job_file.home_state[a] = 1;
        home_changed_in_run = 1;
    }
    all_axes_homed();
}

// M91, M92: home the first axis of the argument toward minus or plus.
void home_axis(m_command& cmd, bool minus, int* status)
{
    const int a = first_axis_of_argument();
    if (a < 0)
        return;
    if (refused_moving("@COMP_M91_MESSAGE", status))
        return;
    const axis_info& ax = axis_table[a];
    const int input = minus ? ax.home_minus_input : ax.home_plus_input;
    // With home inputs the axis makes up to three steps: sub 5 toward the input, sub 6 the other
    // way, then sub 7 with the index byte. Without them only sub 7 is sent.
    const bool with_inputs = cfg_general.home_type == 1 || input != 0;
    int dir = minus ? 1 : 0;
    auto step = [&](int sub, int byte12) {
        // homing_record replaces the whole record, so the code byte has to be put in again each
        // time.
        cmd.f = homing_record(a, sub, byte12, dir);
        cmd.f.code = static_cast<uint8_t>(cmd.m15);
        return cmd.send(status);
    };
    if (with_inputs) {
        if (!step(5, input))
            return;
        // M91 starts with 1 and goes on with 0, M92 the reverse. Sub 7 then uses the turned
        // direction too.
        dir ^= 1;
        if (!step(6, input))
            return;
    }
    // L1 leaves out sub 7, but only where the inputs were used. Without them sub 7 is the whole
    // homing, so L1 has no effect.
    const bool l1 = (cur.block->word_flags & PB_L_GIVEN) && cur.block->l_count == 1;
    if ((!with_inputs || !l1) && !step(7, homing_index_byte(a)))
        return;
    if (!stop_point_processed(1, status))
        return;
    // With inputs the last steps run against the starting direction, so M92 leaves -1 and M91
    // leaves 1.
    cur.exec->directions[a] = static_cast<int16_t>(!minus && with_inputs ? -1 : 1);
    level_position_from_queue();
}

// M105, M106: move the first axis of the argument until an input changes.
void seek_input(m_command& cmd, bool minus, int* status)
{
    const int a = first_axis_of_argument();
    if (a < 0)
        return;
    if (refused_moving("@COMP_M105_MESSAGE", status))
        return;
    parsed_block& b = *cur.block;
    // Bit 0 is the direction, bit 1 comes from the 4 in P10. M105 with P10 at 4 gives 3, M106
    // gives 2.
    const int state = (minus ? 1 : 0) + ((p_int(10) & 4) ? 2 : 0);
    motion_state.direction[a] = static_cast<int16_t>(minus ? -1 : 1);
    if (!(b.word_mask & PB_P_GIVEN))
        return;
    const int input = static_cast<int>(std::lround(b.p_value));
    b.word_mask &= ~PB_P_GIVEN;
    cmd.prepare(5, input, state);
    // prepare has put the tool byte here. This command needs the axis instead, counted from 1.
    cmd.f.axis = static_cast<uint8_t>(a + 1);
    // Must follow prepare, which would clear the rate again.
    control_set_rate(&cmd.f, static_cast<float>(cur.level_block->f64(CB_FEED)));
    if (!cmd.send(status))
        return;
    queue_axis_words(status);
    if (*status == CS_OK && stop_point_processed(1, status))
        level_position_from_queue();
}

// M94, M95: PLC outputs from the number list (1-16 are 33-48, 17-20 139-142).
void outputs_from_list(m_command& cmd, bool on, int* status)
{
    parsed_block& b = *cur.block;
    for (int bit = 0; bit < 24; ++bit) {
        uint8_t& byte = reinterpret_cast<uint8_t&>(b.m_args[bit / 8]);
        if (!(byte & (1 << (bit % 8))))
            continue;
        // Bit 0 is number 1 and gives 33, bit 15 gives 48. Bit 16 would give 49 and becomes 139,
        // bit 19 becomes 142. A set bit beyond that ends the list without an error.
        int n = bit + 33;
        if (n > 48)
            n = bit + 123;
        if (n > 142)
            return;
        if (!cmd.bit(n, on, status))
            return;
        // A number leaves the block's list only once its output was sent, so after a failure the
        // list still holds the ones not done.
        byte = static_cast<uint8_t>(byte & ~(1 << (bit % 8)));
    }
}

// M108, M109: the output mirror bits of the number list (number k, bit k-1).
void mirror_from_list(bool on, int* status)
{
    // The bits are gathered first and go out in one call. Numbers 1 and 3 give 5. Number 32 falls
    // on the sign bit, hence the unsigned shift.
    int32_t bits = 0;
    for (int k = 1; k <= 32; ++k)
        if (cur.block->m_list_has(k))
            bits |= static_cast<int32_t>(1u << (k - 1));
    set_card_outputs(bits, on ? 1 : 0, status);
}

// M115, M116, M125, M126.
void input_stop_code(int* status)
{
    if (interp_context != 0)
        return;
    if (refused_moving("@COMP_M105_MESSAGE", status))
        return;
    if (!stop_point_processed(1, status))
        return;
    // P is the input number and its sign the wanted state, so there is no default to fall back on.
    if (!(cur.block->word_mask & PB_P_GIVEN)) {
        fail(tmsg("Missing P value"), CS_PARSE_ERROR, status);
        return;
    }
    input_stop_move(status);
}

// The stop check and the keys while moving, until the latter reports
// something else than `goes_on`: 0, 3 after a stop, or a failing status.
int checks_while(bool (*goes_on)(int), int* last)
{
    for (;;) {
        // The stop request is looked at before the keys on each round. After a stop *last keeps
        // its earlier value, so callers must test the return value first.
        if (stop_requested()) {
            dp_send_command(CC_STOP);
            return CS_ABORT;
        }
        int s = 0;
        keys_while_moving(0, &s);
        *last = s;
        if (!goes_on(s))
            return CS_OK;
    }
}

}  // namespace

// The block's M code chooses the work, while m15 only labels the commands. An M3 inside the macro
// of M6 therefore switches the spindle bits with 6 in the code byte.
void mfun_builtin(int32_t m15, int* status)
{
    *status = CS_OK;
    parsed_block& b = *cur.block;
    card_param_block& cb = *cur.card_block;
    m_command cmd{m15, {}};
    switch (b.m_code) {
    case 0:
        program_stop(cmd, status);
        break;
    case 1:
        // A hook that is not set counts as the option being off. M1 then sends just the command
        // that ends program_stop.
        if (cardstat_hooks.stops_option && cardstat_hooks.stops_option())
            program_stop(cmd, status);
        else
            cmd.send(1, 0, 0, status);
        break;
    case 2:
        program_end_stop(cmd, status);
        break;
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 9: {
        // Spindle and coolant: the card block's word, then two PLC bits.
        struct pair_row {
            int word, first, second;
            bool second_on;
        };
        // Indexed by M code less 3, with an empty row for M6, which has its own case. M3 clears 34
        // and then sets 33, and M4 does the reverse. The opposite bit goes off first, so the two
        // directions are not on together.
        static const pair_row rows[] = {{CB_SPINDLE_M, 34, 33, true}, {CB_SPINDLE_M, 33, 34, true},
                                        {CB_SPINDLE_M, 33, 34, false}, {}, {CB_COOLANT_M, 35, 37, true},
                                        {CB_COOLANT_M, 37, 35, true}, {CB_COOLANT_M, 35, 37, false}};
        const pair_row& r = rows[b.m_code - 3];
        cb.set_i32(r.word, b.m_code);
        if (cmd.bit(r.first, false, status))
            cmd.bit(r.second, r.second_on, status);
        break;
    }
    case 6:
        tool_change(cmd, status);
        break;
    case 10:
    case 11:
        cb.set_i32(CB_M10, b.m_code);
        cmd.bit(36, b.m_code == 10, status);
        break;
    case 25:
        z_by_hand(cmd, status);
        break;
    case 26:
        machine_zero(status);
        break;
    // Accepted with nothing to do here, so that they do not end as undefined codes.
    case 30:
    case 98:
    case 99:
        break;
    case 39:
        // The value 200 is what M103 sends for 2.0, and the last command is that of M104. Each
        // step waits for the one before it to succeed.
        if (cmd.bit(47, true, status) && cmd.value(13, 200, status) && cmd.wait(15, true, status) &&
            cmd.bit(47, false, status))
            cmd.send(14, 0, 0, status);
        break;
    case 91:
    case 92:
        home_axis(cmd, b.m_code == 91, status);
        break;
    case 93: {
        int32_t mask = b.m_args_int();
        // Without an axis argument all five slots are sent, one command each, with the axis
        // counted from 1.
        if (mask == 0)
            mask = 0x1F;
        for (int a = 0; a < 5 && *status == CS_OK; ++a) {
            if (!(mask & (1 << a)))
                continue;
            cmd.prepare(8);
            cmd.f.axis = static_cast<uint8_t>(a + 1);
            cmd.send(status);
        }
        break;
    }
    case 94:
    case 95:
        outputs_from_list(cmd, b.m_code == 94, status);
        break;
    case 100:
    case 101: {
        const int n = b.m_args_int();
        // Only M100 treats 75 as a program stop. M101 with 75 is an ordinary wait for it to go
        // off.
        if (b.m_code == 100 && n == 75)
            program_end_stop(cmd, status);
        else
            cmd.wait(n, b.m_code == 100, status);
        break;
    }
    case 102:
        if (searching())
            fail(tmsg("@SEARCH_INVALID_M_FUNC_MESSAGE"), CS_M_NOT_IN_SEARCH, status);
        break;
    case 103: {
        // Hundredths, rounded and held within 1 to 32767, which fits the two bytes: 2.5 gives 250,
        // 0 gives 1 and 500 gives 32767.
        const double v = std::clamp(std::round(b.m_args_double() * 100.0), 1.0, 32767.0);
        cmd.value(13, static_cast<int>(v), status);
        break;
    }
    case 104:
        cmd.send(14, 0, 0, status);
        break;
    case 105:
    case 106:
        seek_input(cmd, b.m_code == 105, status);
        break;
    case 107:
        // Left out only when a search runs with P160 set. In a search with P160 at 0 the command
        // is still sent.
        if (!(searching() && param_value(160) != 0))
            cmd.send(11, 0, 0, status);
        break;
    case 108:
    case 109:
        mirror_from_list(b.m_code == 108, status);
        break;
    case 115:
    case 116:
    case 125:
    case 126:
        input_stop_code(status);
        break;
    case 120:
    case 121:
        data_file_open(b.m_code == 120 ? "wt" : "at", status);
        break;
    case 122:
    case 124:
        data_file_positions(b.m_code == 122 ? 21 : 22, status);
        break;
    case 123:
        data_file_value(status);
        break;
    // No message here: step 8 of mfun_of_block shows it, and a macro that met its own code turns
    // the status into CS_M_MACRO_SELF.
    default:
        *status = CS_M_UNDEFINED;
        break;
    }
}

namespace {

// Steps 2 to 8, for a block with an M code (apart, so that the blocks
// without one, most of a program, pay only for the test).
__attribute__((noinline)) void mfun_of_block(parsed_block& b, int* status)
{
    card_param_block& cb = *cur.card_block;
    // A negative depth means no M macro is running. Only the outermost macro sets the depth and
    // clears it again, so M macros called inside it leave both the depth and the remembered code
    // alone.
    const bool macro_free = cb.i32(CB_MACRO_DEPTH) < 0;
    if (macro_free)
        mfun_remembered_m = b.m_code;
    // 2.
    int32_t program = 0, repeat = 1;
    int kind = CALL_NONE;
    call_decide(&program, &repeat, &kind);
    if (kind == CALL_M_MACRO) {
        // The same conditions as the frame in tool_change: an M6 macro gets markers 11 and 12
        // around it as the built-in change does.
        const bool tool_macro = b.m_code == 6 && interp_context == 0 && !searching() && param_value(160) != 0;
        if (tool_macro && (!stop_point_processed(1, status) || (queue_marker11(status), *status != CS_OK)))
            return;
        if (macro_free)
            cb.set_i32(CB_MACRO_DEPTH, cur.modal->depth + 1);
        // 3.
        if (b.m_code >= 3 && b.m_code <= 5)
            cb.set_i32(CB_SPINDLE_M, b.m_code);
        else if (b.m_code >= 7 && b.m_code <= 9)
            cb.set_i32(CB_COOLANT_M, b.m_code);
        else if (b.m_code == 10 || b.m_code == 11)
            cb.set_i32(CB_M10, b.m_code);
        // Kept for step 5, which runs after the macro's own blocks have been worked through.
        const int32_t m = b.m_code;
        call_push(program, 1, status);
        if (*status == CS_M_MACRO_SELF) {
            // 6. The macro's own M code inside it: the built-in function.
            mfun_builtin(mfun_remembered_m, status);
            if (*status == CS_M_UNDEFINED)
                *status = CS_M_MACRO_SELF;
        } else if (*status == CS_OK) {
            // 4.
            call_run_pass(status);
            // 5.
            if (*status == CS_OK && m == 6 && interp_context == 0 && !searching()) {
                if (param_value(160) != 0 && stop_point_processed(1, status)) {
                    queue_marker12(status);
                    if (*status == CS_OK)
                        stop_point_processed(1, status);
                }
                // Called after an M6 macro whether P160 is set or not. Only the marker and its
                // stop points depend on P160.
                if (*status == CS_OK && bg_hooks.plc_lao)
                    bg_hooks.plc_lao();
            }
            // 6.
            if (*status == CS_OK)
                call_pop(status);
        }
        // 7.
        if (macro_free)
            cur.card_block->set_i32(CB_MACRO_DEPTH, -1);
        return;
    }
    // 8.
    mfun_builtin(mfun_remembered_m, status);
    if (*status == CS_M_UNDEFINED)
        error_report(ERROR_OF_BLOCK, tmsg("@INV_M_FUN_MESSAGE"));
}

}  // namespace

void mfun_execute(int* status)
{
    *status = CS_OK;
    parsed_block& b = *cur.block;
    // 1.
    if (b.m_code != PB_NONE)
        mfun_of_block(b, status);
}

// Mode 0 disarms, 1 and 2 arm the input with state 0 and 1. The 16 in P10 adds 2 to the state, so
// mode 2 then sends 3. When arming, status 12 is handed back as it is, and only a disarm goes on
// past a pending stop.
void input_stop_setup(int mode, int bit, int* status)
{
    control_fields f;
    f.sub = CTL_INPUT_STOP;
    if (mode != 0) {
        f.bit = static_cast<uint8_t>(bit);
        f.state = mode == 2 ? 1 : 0;
    }
    if (p_int(10) & 16)
        f.state = static_cast<uint8_t>(f.state + 2);
    card_cmd c = card_cmd_of(f);
    mcmd_send(&c, status);
    if (mode != 0 || *status != 12)
        return;
    // A stop is pending: on past it.
    axis_accel_limits();
    *status = dp_send_command(CC_CONTINUE);
    if (*status != CS_OK)
        return;
    // Starting at 12 makes the loop ask at least once, and it ends when the service reports
    // something else.
    int s = 12;
    while (s == 12)
        background_service(0, &s);
    *status = s == 12 ? 0 : s;
}

// Moves one axis with the input stop armed. If the input trips, M125 and M126 end with
// CS_INPUT_TRIPPED in a real run, while M115 and M116 release the stop, read where the machine
// stood and go back to that point on the path. If it does not trip, the stop is disarmed, and M115
// and M116 report this unless the block has an L.
int input_stop_move(int* status)
{
    *status = CS_OK;
    parsed_block& b = *cur.block;
    modal_state& m = *cur.modal;
    const int32_t code = b.m_code;
    const bool toward_minus = code == 115 || code == 125;
    const bool stop_code = code == 125 || code == 126;
    // 1.
    double start[5], end[5];
    for (int a = 0; a < 5; ++a)
        start[a] = end[a] = motion_state.position[a];
    const int a = first_axis_of_argument();
    if (a < 0)
        return *status;
    // A given value counts from the level's origin: 10 with an origin of 100 ends at 110. Without
    // a value the move runs toward the end of travel in the code's direction.
    if (b.m_axis_value_mask & (1 << a))
        end[a] = b.m_axis_values[a] + m.origin[a];
    else
        end[a] = probe_travel_end(&start[a], a, toward_minus ? -1 : 1);
    // 2.
    const long p = std::lround(b.p_value);
    if (p == 0 || p > 240 || p < -240) {
        fail(tmsg("Invalid P value"), CS_PARSE_ERROR, status);
        return *status;
    }
    // P5 arms input 5 with mode 2, P-5 the same input with mode 1.
    const int mode = p < 0 ? 1 : 2;
    const int bit = static_cast<int>(p < 0 ? -p : p);
    // 3.
    int st = 0;
    input_stop_setup(mode, bit, &st);
    if (st == CS_OK) {
        for (int i = 0; i < 5; ++i)
            m.position[i] = end[i];
        move_linear(1, end, &st);
        if (st == CS_OK)
            send_card_cmd_7_16_wait(0, &st);
    }
    // 12 means the input tripped and is a result, not an error, so it must pass this test.
    if (st != CS_OK && st != 12) {
        *status = st;
        return st;
    }
    const bool tripped = st == 12;
    const bool machine = interp_context == 0;
    // 4.
    if (!tripped) {
        // An input stop left armed would stop a later move: cleared always.
        input_stop_setup(0, 0, &st);
        if (st != CS_OK) {
            *status = st;
            return st;
        }
        if (machine && !stop_code)
            *status = (b.word_flags & PB_L_GIVEN) ? CS_OK : CS_INPUT_NOT_TRIPPED;
        return *status;
    }
    // 5.
    if (machine && stop_code) {
        *status = CS_INPUT_TRIPPED;
        return *status;
    }
    st = dp_send_command(CC_LEAVE_WAIT);
    int last = 0;
    if (st == CS_OK)
        st = checks_while([](int s) { return s == 11; }, &last);
    // Leaving the wait may end in 0 or in 12, the pending stop that CC_CONTINUE below releases.
    // Other values are failures.
    if (st == CS_OK && last != 0 && last != 12)
        st = last;
    if (st != CS_OK) {
        *status = st;
        return st;
    }
    double stood[5];
    update_axis_positions(22, stood);
    for (int i = 0; i < 5; ++i) {
        // The move was cut short, so the queue state still holds its planned end. It takes the
        // real position and counts before anything more is planned from it.
        motion_state.position[i] = machine_position[i];
        motion_state.counts[i] = machine_counts[i];
    }
    axis_accel_limits();
    st = dp_send_command(CC_CONTINUE);
    if (st == CS_OK)
        st = checks_while([](int s) { return s == 12; }, &last);
    if (st == CS_OK && last != 0)
        st = last;
    if (st != CS_OK) {
        *status = st;
        return st;
    }
    double back[5];
    // The return point is put on the programmed line, so a small deviation in the other axes is
    // not carried on. The level's position is set to the same point.
    project_point_on_segment(start, end, machine_position, back);
    for (int i = 0; i < 5; ++i)
        m.position[i] = back[i];
    move_linear(0, back, status);
    return *status;
}

void carousel_bin_update()
{
    if (param_value(160) == 0 || !job_record)
        return;
    const int bin = plc_image_row_byte(1, 5);
    // The job is saved only when the bin has changed, so repeated calls do not write it again.
    if (bin == job_record->tool_bin)
        return;
    job_record->tool_bin = static_cast<int16_t>(bin);
    save_job();
}

void mfun_reset()
{
    mfun_remembered_m = PB_NONE;
}
