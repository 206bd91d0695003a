// varnauxf.cpp - the auxiliary keys' table, its poll and the functions the
// keys run.
#include "control/varn/varnauxf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "control/interp/varnctx.h"
#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
#include "control/motion/varnmodl.h"
#include "control/run/cardstat.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varn.h"
#include "control/varn/varnrun.h"
#include "control/varn/varnscrn.h"
#include "shared/bcshim.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/str_util.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keyqueue.h"
#include "tesselon/tsl_state.h"

// Gives each auxiliary key and PLC-bit input a function chosen by parameter, and runs that
// function when the input changes. aux_keys_init fills aux_key_table from the parameters and sets
// aux_keys_ready, without which aux_keys_poll does nothing. The poll compares the PLC bits with
// aux_key_state and either calls the handler at once or queues a key code, which aux_key_hotkey
// turns back into an entry. Both ways, and the keyboard's aux_key_trigger, meet in aux_key_call,
// where aux_key_busy keeps a second exclusive handler from starting inside the first. The handlers
// themselves set part zero, build one-shot programs, run macros or open the power feed menu.
void aux_handler_empty(int) {}

namespace {

constexpr aux_handler E = aux_handler_empty;
constexpr int k_absolute_fn = 4, k_incremental_fn = 5, k_macro_fn = 11;
constexpr int k_first_panel_param = 188, k_first_plc_param = 124;

// For a panel key this kind puts its press into the key queue, so the handler does not run inside
// the poll. Leaving off at E matters: aux_key_trigger compares it with aux_handler_empty to decide
// whether the keyboard may fire the entry.
constexpr aux_function key(aux_handler on, aux_handler off = E) { return {on, off, 1, 0}; }
constexpr aux_function shared_key() { return {E, E, 0, 0}; }
constexpr aux_function direct() { return {E, E, 0, 1}; }

template <int Axis>
void zero_axis(int)
{
    part_zero_axis(Axis);
}
template <int Kind>
void oneshot(int)
{
    oneshot_start(Kind);
}
void xyz(int) { xyz_position_set(); }
void power_feed(int) { aux_power_feed(); }

}  // namespace

// The index is the function number taken from the parameter code, so an entry inserted or moved
// changes what existing parameters mean. In the last four entries the on handler releases and the
// off handler presses: the input going to 0 is the press.
const aux_function aux_function_table[AUX_FUNCTIONS] = {
    key(E),  // 0: no function
    key(zero_axis<0>), key(zero_axis<1>), key(zero_axis<2>),
    key(E),  // 4: the absolute entry key
    key(E),  // 5: the incremental entry key
    key(oneshot<6>), key(oneshot<7>), key(oneshot<8>), key(oneshot<9>), key(oneshot<10>),
    key(aux_macro_run),  // 11
    key(E), key(E),      // 12, 13
    shared_key(),        // 14
    key(power_feed),     // 15
    key(xyz),            // 16
    key(oneshot<17>), key(oneshot<18>),
    key(E), key(E),  // 19, 20
    direct(), direct(), direct(), direct(), direct(), direct(), direct(), direct(),  // 21 - 28
    key(E), key(E),                                                                  // 29, 30
    direct(), direct(), direct(), direct(), direct(), direct(), direct(), direct(),  // 31 - 38
    key(E),                                                                          // 39
    key([](int) { panel_key12_release(); }, [](int) { panel_key12_press(); }),
    key([](int) { panel_key13_release(); }, [](int) { panel_key13_press(); }),
    key([](int) { panel_key14_release(); }, [](int) { panel_key14_press(); }),
    key([](int) { panel_key15_release(); }, [](int) { panel_key15_press(); }),
};

aux_function aux_key_table[AUX_ENTRIES];
int32_t aux_key_count = 0;
const int32_t aux_panel_bits[12] = {49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 70, 71};
int32_t aux_plc_bits[AUX_PLC_INPUTS] = {};
int32_t aux_key_state[AUX_ENTRIES] = {};
int32_t aux_function_key_code[AUX_FUNCTIONS] = {};
int32_t aux_macro_number[AUX_ENTRIES] = {};
int32_t aux_key_busy = 0;
int32_t aux_keys_ready = 0;
int32_t oneshot_kind = 0;

int aux_key_count_of(int panel_code)
{
    switch (panel_code) {
    case 1: return 10;
    case 2: return 4;
    case 3:
    case 4: return 0;
    case 5: return 5;
    default: return 12;
    }
}

int aux_function_of(int32_t code)
{
    // 1211 gives function 11 and 1250 gives 50, which is out of the table and so becomes 0. A
    // negative code leaves a negative or zero remainder and ends as function 0 too.
    const int f = code % 100;
    return f >= 0 && f < AUX_FUNCTIONS ? f : 0;
}

void aux_keys_init()
{
    std::fill(std::begin(aux_key_table), std::end(aux_key_table), aux_function_table[0]);
    std::fill(std::begin(aux_function_key_code), std::end(aux_function_key_code), 0);
    std::fill(std::begin(aux_macro_number), std::end(aux_macro_number), 0);
    std::fill(std::begin(aux_plc_bits), std::end(aux_plc_bits), 0);
    aux_key_count = aux_key_count_of(console_current().panel_code);
    // Panel keys come first and the PLC-bit inputs follow directly after them. With 10 panel keys,
    // i = 9 reads P197 and i = 10 reads P124; with the largest count, 12, the four inputs just
    // fill the 16 entries.
    for (int i = 0; i < aux_key_count + AUX_PLC_INPUTS; ++i) {
        const bool panel = i < aux_key_count;
        const int32_t code = round_to_int(param_value(panel ? k_first_panel_param + i : k_first_plc_param + i - aux_key_count));
        if (!panel) {
            const int32_t bit = code / 100;
            aux_plc_bits[i - aux_key_count] = bit >= 1 && bit <= 239 ? bit : 0;
        }
        const int f = aux_function_of(code);
        // For a PLC-bit input the same hundreds are also the bit, so 4511 there means bit 45 and
        // macro number 45.
        if (f == k_macro_fn)
            aux_macro_number[i] = code / 100;
        aux_key_table[i] = aux_function_table[f];
        // When two entries carry the same function, the later one overwrites the code, so the
        // function answers to the last key that has it.
        aux_function_key_code[f] = AUX_KEY_CODE_BASE + i;
    }
    aux_key_edit_codes[0] = aux_function_key_code[k_absolute_fn];
    aux_key_edit_codes[1] = aux_function_key_code[k_incremental_fn];
    aux_keys_ready = 1;
}

int aux_key_allowed(int entry)
{
    if (!aux_keys_restricted)
        return 1;
    // An absolute or incremental function that no entry carries has code 0, which cannot equal 561
    // or more, so it permits nothing.
    const int32_t code = AUX_KEY_CODE_BASE + entry;
    return code == aux_function_key_code[k_absolute_fn] || code == aux_function_key_code[k_incremental_fn] ? 1 : 0;
}

void aux_key_call(int entry, int state)
{
    if (entry < 0 || entry >= AUX_ENTRIES)
        return;
    const aux_function& f = aux_key_table[entry];
    // A call that finds another exclusive handler at work is dropped, not kept for later. The flag
    // stays set for the handler's whole run, including the time part_zero_axis waits in its input
    // box.
    if (f.exclusive && aux_key_busy)
        return;
    if (f.exclusive)
        aux_key_busy = 1;
    const aux_handler h = state ? f.on : f.off;
    // The null test covers the table as varnauxf_reset leaves it, with no handlers at all.
    if (h)
        h(entry);
    if (f.exclusive)
        aux_key_busy = 0;
}

void aux_keys_poll()
{
    if (!aux_keys_ready)
        return;
    for (int i = 0; i < aux_key_count; ++i) {
        const int s = plc_bit(aux_panel_bits[i]);
        if (s == aux_key_state[i])
            continue;
        // The state is taken before the permission check. A key pressed while the keys are
        // restricted therefore does not act late when the restriction ends.
        aux_key_state[i] = s;
        if (!aux_key_allowed(i))
            continue;
        if (aux_key_table[i].direct)
            aux_key_call(i, s);
        else if (s == 1)
            key_push(static_cast<key_code>(AUX_KEY_CODE_BASE + i));
        // The keys after this one keep their old state, so a change on them is still seen at the
        // next poll. A release ends the poll as well, although it queues nothing for a key that is
        // not direct.
        return;
    }
    for (int j = 0; j < AUX_PLC_INPUTS; ++j) {
        if (aux_plc_bits[j] == 0)
            continue;
        const int entry = aux_key_count + j;
        const int s = plc_bit(aux_plc_bits[j]);
        if (s == aux_key_state[entry])
            continue;
        // Stored before the call, so a poll made from within the handler does not see the same
        // change again. Unlike the panel keys, these inputs run their handler here even when the
        // entry is not direct.
        aux_key_state[entry] = s;
        aux_key_call(entry, s);
    }
}

void aux_key_hotkey(int code)
{
    const int entry = code - AUX_KEY_CODE_BASE;
    if (entry < 0 || entry >= AUX_ENTRIES)
        return;
    // The state is the one last polled when the code is handled, not the one at the time it was
    // queued.
    aux_key_call(entry, aux_key_state[entry]);
}

void aux_key_trigger(int entry)
{
    if (entry < 0 || entry >= aux_key_count || !aux_key_allowed(entry))
        return;
    const aux_function& f = aux_key_table[entry];
    // The keyboard gives a press without a release, so an entry whose off handler does something
    // is refused: its off step would not follow.
    if (f.direct == 0 && f.off == aux_handler_empty)
        aux_key_call(entry, 1);
}

// ==== the handlers =====================================================================

namespace {

bool card_idle() { return dp_status_byte() == 0; }

// The new origins are in the card block; the globals and VARN.WCS follow.
void offsets_taken()
{
    modal_update_rotation();
    ctx_offsets_get();
    save_wcs_file(home_dir);
}

}  // namespace

void part_zero_axis(int axis)
{
    if (axis < 0 || axis > 2 || !card_idle() || !cur.context_block)
        return;
    char label[64];
    std::snprintf(label, sizeof label, "%s", tmsg("_ Position:"));
    // The message must begin with a one-character placeholder, which the axis label replaces: "_
    // Position:" becomes "X Position:" for an axis labelled X.
    label[0] = axis_table[static_cast<size_t>(axis)].label;
    // Every way past this point must reach handwheel_switch_read at the end, also after Esc or an
    // entry that is no number.
    handwheels_stop();
    const char* lines[] = {label};
    char text[16] = "0";
    const int32_t absolute = aux_function_key_code[k_absolute_fn];
    const int32_t incremental = aux_function_key_code[k_incremental_fn];
    int32_t k = 0;
    // Any key other than Esc (27) or the two entry keys opens the box again with the text typed so
    // far. The test for 0 is needed because an unassigned function has code 0, which a returned 0
    // would otherwise match.
    do
        k = msg_box_input(lines, 1, "#########", text);
    while (k != 27 && !(k != 0 && (k == absolute || k == incremental)));
    double v = 0;
    if (k != 27 && str_to_number(text, &v)) {
        double machine[5] = {}, part[5] = {};
        update_axis_positions(22, machine);
        double target = v;
        // With the axis reading 2.5 and 1 entered, the absolute key makes it read 1 and the
        // incremental key 3.5.
        if (k != absolute) {
            update_axis_positions(21, part);
            target += part[axis];
        }
        part_axis_set(*cur.context_block, axis, target, machine);
        offsets_taken();
        msg_box_timed(tmsg("@MSG_PART_ZERO_ACCEPT"), 1000);
    }
    handwheel_switch_read();
}

void xyz_position_set()
{
    if (!card_idle() || !cur.context_block)
        return;
    handwheels_stop();
    // Each axis is finished, up to the saved offsets, before the machine position is read again
    // for the next one.
    for (int a = 0; a < 3; ++a) {
        double machine[5] = {};
        update_axis_positions(22, machine);
        part_axis_set(*cur.context_block, a, 0.0, machine);
        offsets_taken();
    }
    msg_box_timed(tmsg("XYZ Position Set"), 1000);
    handwheel_switch_read();
}

namespace {

// The kinds are the function numbers the table passes to oneshot. An unlisted kind gives null, and
// oneshot_start then leaves without changing anything.
const char* oneshot_path(int kind)
{
    switch (kind) {
    case 6: return "c:\\varn\\ncfiles\\$$osdr$$.cnc";
    case 7: return "c:\\varn\\ncfiles\\$$oscp$$.cnc";
    case 8: return "c:\\varn\\ncfiles\\$$osrp$$.cnc";
    case 9: return "c:\\varn\\ncfiles\\$$osfr$$.cnc";
    case 10: return "c:\\varn\\ncfiles\\$$osfa$$.cnc";
    case 17: return "c:\\varn\\ncfiles\\$$osdb$$.cnc";
    case 18: return "c:\\varn\\ncfiles\\$$osda$$.cnc";
    default: return nullptr;
    }
}

int oneshot_kind_now() { return oneshot_kind; }
// Called when the program is posted; the zero it leaves is how oneshot_start learns of that after
// tesselon_run returns.
void oneshot_posted() { oneshot_kind = 0; }

}  // namespace

void oneshot_start(int kind)
{
    const char* path = oneshot_path(kind);
    if (!path || !card_idle())
        return;
    tsl_oneshot_kind_connect(oneshot_kind_now);
    tsl_oneshot_clear_connect(oneshot_posted);
    // The kind and the program path must both be set before tesselon_run, which asks for the kind
    // through the connected function.
    oneshot_kind = kind;
    char saved[sizeof job_file.program_path];
    std::memcpy(saved, job_file.program_path, sizeof saved);
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", path);
    tesselon_run();
    // A kind still set means nothing was posted, so the job gets its former path back. After a
    // post the path stays on the one-shot file.
    if (oneshot_kind != 0)
        std::memcpy(job_file.program_path, saved, sizeof saved);
    oneshot_kind = 0;
    redraw_pending = 1;
}

void aux_macro_run(int entry)
{
    if (entry < 0 || entry >= AUX_ENTRIES)
        return;
    char name[32];
    std::snprintf(name, sizeof name, "varn.m%d", static_cast<int>(aux_macro_number[entry]));
    char path[260];
    // Macro number 12 looks for varn.m12. If no full path can be formed no job is run, but the
    // screen is still redrawn.
    if (full_path(path, name, sizeof path))
        run_job(1, 0, path);
    redraw_pending = 1;
}

void aux_power_feed()
{
    if (!card_idle())
        return;
    power_feed_menu();
    redraw_pending = 1;
}

void varnauxf_reset()
{
    std::fill(std::begin(aux_key_table), std::end(aux_key_table), aux_function{});
    std::fill(std::begin(aux_plc_bits), std::end(aux_plc_bits), 0);
    std::fill(std::begin(aux_key_state), std::end(aux_key_state), 0);
    std::fill(std::begin(aux_function_key_code), std::end(aux_function_key_code), 0);
    std::fill(std::begin(aux_macro_number), std::end(aux_macro_number), 0);
    aux_key_count = 0;
    // Clearing aux_keys_ready stops the poll until aux_keys_init has built the table again.
    aux_key_busy = aux_keys_ready = 0;
    oneshot_kind = 0;
}
