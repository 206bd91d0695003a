// varnauxf.h - the console's auxiliary keys and up to four PLC bits, with
// the functions the machine builder gives them by parameter: part zero of
// one axis or of X, Y and Z, the one-shot canned programs of the
// conversational module, a macro program, the power feed menu and the jog
// keys.
//
// The table: P188 + i the code of panel key i (i below aux_key_count),
// P124 - P127 those of the PLC-bit inputs (code / 100 their bit, 1 - 239);
// code % 100 the function (0 - 43; a remainder of 44 or more is function 0,
// no function), code / 100 the macro number of function 11.  Entries take
// key codes 561 + index.
#pragma once

#include <cstdint>

constexpr int AUX_FUNCTIONS = 44;
constexpr int AUX_ENTRIES = 16;
constexpr int AUX_PLC_INPUTS = 4;
constexpr int AUX_KEY_CODE_BASE = 561;

// A handler takes the entry index.
using aux_handler = void (*)(int entry);
struct aux_function {
    aux_handler on = nullptr;
    aux_handler off = nullptr;
    int32_t exclusive = 1;  // not while another exclusive handler runs
    int32_t direct = 0;     // the poll calls the handlers on every change (else a press queues the key code)
};
// The handler that does nothing (an entry's "empty" on or off).
void aux_handler_empty(int entry);

extern const aux_function aux_function_table[AUX_FUNCTIONS];
extern aux_function aux_key_table[AUX_ENTRIES];
extern int32_t aux_key_count;                        // panel keys, by the console's panel code
extern const int32_t aux_panel_bits[12];             // PLC inputs of panel keys 1 - 12
extern int32_t aux_plc_bits[AUX_PLC_INPUTS];         // bit of each PLC-bit input (0: none)
extern int32_t aux_key_state[AUX_ENTRIES];           // last state read of each entry's input
extern int32_t aux_function_key_code[AUX_FUNCTIONS];  // 561 + the entry carrying the function, or 0
extern int32_t aux_macro_number[AUX_ENTRIES];
extern int32_t aux_key_busy;    // an exclusive handler runs
extern int32_t aux_keys_ready;  // the table is built
// The one-shot program the conversational module is to build (6 drill, 7
// circular pocket, 8 rectangular pocket, 9 frame, 10 face, 17 bolt circle,
// 18 drill array; 0 none).
extern int32_t oneshot_kind;

// Panel keys by the console's panel code: 1 gives 10, 2 gives 4, 3 and 4
// none, 5 gives 5, any other 12.
int aux_key_count_of(int panel_code);
// The function of a parameter code (0 for a remainder of 44 or more).
int aux_function_of(int32_t code);

// Builds the table from the machine parameters; every key code recorded
// before (and aux_key_edit_codes) is cleared first.  The states carry over.
void aux_keys_init();
// One poll (from the handwheel poll): the first panel key whose input
// changed and that may act queues its code on a press (or, direct, gets
// the change) and ends the poll; a key that may not act only has its state
// taken.  Without such a key the PLC-bit inputs give every change to their
// handlers, restricted or not.
void aux_keys_poll();
// The entry's on (state 1) or off (0) handler; an exclusive entry not while
// another runs.
void aux_key_call(int entry, int state);
// Key codes 561 - 576: aux_key_call with that entry's present state.
void aux_key_hotkey(int code);
// A panel key's press from the keyboard (Ctrl-F1 - Ctrl-F12 in the main
// menu): the on handler of a panel entry that may act, is not direct and
// has no off handler.
void aux_key_trigger(int entry);
// 1 when aux_keys_restricted is clear or the entry carries function 4 or 5.
int aux_key_allowed(int entry);

// The handlers: nothing while the card's status byte is not 0.
// Part zero of one axis (0 - 2): "_ Position:" entry ended by the key of
// function 4 (the axis reads the value) or 5 (its reading grows by it).
void part_zero_axis(int axis);
// X, Y and Z read 0 where they stand.
void xyz_position_set();
// The one-shot program of the kind in the conversational module; the job's
// program path is put back unless the program was posted.
void oneshot_start(int kind);
// C:\...\VARN.Mn of the entry's macro number run as a job.
void aux_macro_run(int entry);
void aux_power_feed();

void varnauxf_reset();
