// kb_jog.cpp - the jog panel's key events to the card, the key map of
// keyboard jog, the override keys and the readers of the panel's jog state.
#include "control/varn/kb_jog.h"

#include <cstring>

#include "control/link/dpram.h"
#include "control/varn/varnchck.h"
#include "control/varn/varnrun.h"
#include "shared/services.h"
#include "shared/ui/pictures/blank.h"
#include "shared/varntime.h"

// Turns raw keyboard events into jog panel events for the card, override steps and requests to end
// keyboard jog. jog_keymap_build fills a table of handlers by scan code and modifier state;
// jog_key_event updates the held-key state, runs the handler it finds there and passes unbound Alt
// and function keys on. The jog keys' handlers meet in panel_key_send, which remembers a Shift or
// Ctrl wrap from press to release. The map must be built before events arrive, since with an empty
// table only the Alt and function keys have an effect.
int32_t jog_panel_shown = 0;
int32_t jog_fast_state = 0;
int32_t jog_continuous_state = 0;
int32_t jog_scale_exponent = 0;

// By scan code, 1 while the key is down. It gives both the modifier state and the previous state
// that tells a typematic repeat from a new press.
uint8_t panel_key_state[256] = {};
// The second index is the modifier state with the pressed bit lowest, so odd entries are presses
// and even ones releases. A null entry means the key is not bound in that state.
jog_key_handler panel_key_handlers[256][16] = {};
uint16_t panel_key_repeat[256] = {};
int32_t jog_held_alt = 0;
int32_t jog_end_request = 0;
key_code jog_pending_key = 0;

namespace {

// How long a sender gives the card to take an event, and a wrap's restore
// the card to stand.
constexpr uint32_t k_event_wait_ms = 100;
constexpr uint32_t k_wrap_restore_ms = 1000;

// The panel's wrap keys and the increment keys' codes (press codes).
constexpr int k_ctrl_wrap_code = 64 + 9;    // 'I'
constexpr int k_shift_wrap_code = 64 + 10;  // 'J'
constexpr int k_increment_next = 64 + 5;    // 'E'
constexpr int k_continuous = 64 + 6;        // 'F'
constexpr int k_increment_prev = 64 + 7;    // 'G'

// A jog key was pressed with Shift (Ctrl) held: its release undoes the wrap.
int32_t shift_wrap = 0;
// Kept apart from the live modifier state because Ctrl may be let go before the jog key; the
// release must undo what the press sent, not what is held by then.
int32_t ctrl_wrap = 0;

// Scan codes (extended keys + 128).
constexpr int SC_ESC = 1, SC_MINUS = 12, SC_EQUALS = 13, SC_LBRACKET = 26, SC_RBRACKET = 27, SC_CTRL = 29,
              SC_S = 31, SC_J = 36, SC_BACKQUOTE = 41, SC_LSHIFT = 42, SC_BACKSLASH = 43, SC_COMMA = 51,
              SC_PERIOD = 52, SC_RSHIFT = 54, SC_ALT = 56, SC_SPACE = 57, SC_RCTRL = 128 + 29, SC_RALT = 128 + 56,
              SC_HOME = 128 + 71, SC_UP = 128 + 72, SC_PGUP = 128 + 73, SC_LEFT = 128 + 75, SC_RIGHT = 128 + 77,
              SC_END = 128 + 79, SC_DOWN = 128 + 80, SC_PGDN = 128 + 81, SC_INSERT = 128 + 82, SC_DELETE = 128 + 83;

bool shift_down() { return panel_key_state[SC_LSHIFT] || panel_key_state[SC_RSHIFT]; }
bool ctrl_down() { return panel_key_state[SC_CTRL] || panel_key_state[SC_RCTRL]; }
bool alt_down() { return panel_key_state[SC_ALT] || panel_key_state[SC_RALT] || jog_held_alt; }

// The present feed override, read through the low-override check, moved by
// the step; the check runs again on the new value, so that a step below
// the minimum holds the feed at once.
void feed_override_step(int step)
{
    feed_override_set(feed_override_poll() + step);
    feed_override_poll();
}

void spindle_override_step(int step)
{
    // The sum is not limited here: from 40 a step of -100 asks for -60, and the clamp to 0..200 is
    // left to the card.
    spindle_override_set(spindle_override_get() + step);
}

// The card's status byte (1012) under the status lock; -1 when the lock
// could not be had.
int card_status_locked()
{
    if (dp_lock2() != 0)
        return -1;
    // Preset to -1 and unlocked again before returning, so that the polling loop in wrap_restore
    // holds the lock only for the moment of each read.
    int status = -1;
    dp_motion_state(&status, nullptr, nullptr);
    dp_unlock2();
    return status;
}

// A wrap's restore: once the card stands (at most 1000 ms), its code again.
void wrap_restore(void (*send)())
{
    const int32_t start = time_ms();
    // A failed lock gives -1, which counts as still moving, so the loop just tries again. After
    // the time limit the code is sent all the same. The caller is blocked meanwhile.
    while (card_status_locked() != 0 && time_since_ms(start) < k_wrap_restore_ms) {
    }
    send();
}

// Handlers take no arguments, so the key number and the action are fixed as template parameters,
// one instance for each table entry.
template <int Key, int Action>
void panel_key_form()
{
    panel_key_send(Key, 0, Action);
}

template <int Shift, int Ctrl>
void override_handlers(int scan, jog_key_handler plain, jog_key_handler shifted, jog_key_handler ctrl)
{
    // The order matters: the plain handler fills all eight pressed states, then Shift alone (3)
    // and Ctrl alone (5) overwrite theirs. Shift and Ctrl together (7), or any state with Alt,
    // keep the plain step.
    jog_key_bind(scan, JOG_ALL_PRESSED, plain);
    jog_key_bind(scan, Shift, shifted);
    jog_key_bind(scan, Ctrl, ctrl);
    panel_key_repeat[scan] = 1;
}

}  // namespace

// ---- the key-event byte --------------------------------------------------------------

bool panel_event_write(int code)
{
    if (dp_get_byte966() != 0)
        return false;
    dp_set_byte966(code);
    return true;
}

bool panel_event_wait()
{
    const int32_t start = time_ms();
    while (dp_get_byte966() != 0)
        if (time_since_ms(start) >= k_event_wait_ms)
            return false;
    return true;
}

void panel_shift_wrap_send()
{
    // The wait leaves the byte free for the jog key's code that follows at once. If the card has
    // not taken the wrap in time, that next write finds the byte taken and is dropped.
    panel_event_write(k_shift_wrap_code);
    panel_event_wait();
}

void panel_ctrl_wrap_send()
{
    panel_event_write(k_ctrl_wrap_code);
    panel_event_wait();
}

void panel_shift_wrap_restore() { wrap_restore(panel_shift_wrap_send); }
void panel_ctrl_wrap_restore() { wrap_restore(panel_ctrl_wrap_send); }

// Example for key 12 with Shift held: the press sends 74, waits, then sends 76; the release sends
// 12 and, once the card stands, 74 again. With both modifiers held, 74 goes before 73 on both
// occasions.
void panel_key_send(int base, int offset, int action)
{
    const int key = base + offset;
    if (action == 64) {
        if (shift_down()) {
            shift_wrap = 1;
            panel_shift_wrap_send();
        }
        if (ctrl_down()) {
            ctrl_wrap = 1;
            panel_ctrl_wrap_send();
        }
        panel_event_write(key + 64);
    } else if (action == 0) {
        // The release goes out before any restore, because the restore waits for the card to
        // stand.
        panel_event_write(key);
        if (shift_wrap) {
            shift_wrap = 0;
            panel_shift_wrap_restore();
        }
        if (ctrl_wrap) {
            ctrl_wrap = 0;
            panel_ctrl_wrap_restore();
        }
    }
}

// The number gives axis and direction: even is plus, odd is minus, and the axis is (key - 12) / 2,
// so 16 is axis 2 toward plus and 17 the same axis toward minus.
void panel_key12_press() { panel_key_form<12, 64>(); }
void panel_key12_release() { panel_key_form<12, 0>(); }
void panel_key13_press() { panel_key_form<13, 64>(); }
void panel_key13_release() { panel_key_form<13, 0>(); }
void panel_key14_press() { panel_key_form<14, 64>(); }
void panel_key14_release() { panel_key_form<14, 0>(); }
void panel_key15_press() { panel_key_form<15, 64>(); }
void panel_key15_release() { panel_key_form<15, 0>(); }
void panel_key16_press() { panel_key_form<16, 64>(); }
void panel_key16_release() { panel_key_form<16, 0>(); }
void panel_key17_press() { panel_key_form<17, 64>(); }
void panel_key17_release() { panel_key_form<17, 0>(); }
void panel_key18_press() { panel_key_form<18, 64>(); }
void panel_key18_release() { panel_key_form<18, 0>(); }
void panel_key19_press() { panel_key_form<19, 64>(); }
void panel_key19_release() { panel_key_form<19, 0>(); }
void panel_key20_press() { panel_key_form<20, 64>(); }
void panel_key20_release() { panel_key_form<20, 0>(); }
void panel_key21_press() { panel_key_form<21, 64>(); }
void panel_key21_release() { panel_key_form<21, 0>(); }

void jog_increment_key_prev()
{
    // Called for its side effect: it refreshes jog_scale_exponent, on which the next line decides.
    // The returned factor is not needed.
    jog_scale_read();
    panel_event_write(jog_scale_exponent == 0 ? k_continuous : k_increment_prev);
}

void jog_increment_key_next()
{
    jog_scale_read();
    panel_event_write(jog_scale_exponent == 2 ? k_continuous : k_increment_next);
}

void jog_mode_end_request()
{
    jog_end_request = 1;
}

void jog_mode_cycle_start()
{
    // The key is stored before the request is raised, so that whoever sees the request finds the
    // key already there.
    jog_pending_key = KEY_ALT_S;
    jog_end_request = 1;
}

// ---- the scan-code translations -----------------------------------------------------

key_code fkey_scan_to_code(int scan)
{
    if (scan >= 59 && scan <= 68)
        return KEY_F1 + (scan - 59);
    // F11 and F12 do not follow F10 in scan codes or in key codes, so they cannot share the offset
    // above.
    if (scan == 87)
        return KEY_F11;
    if (scan == 88)
        return KEY_F12;
    return 0;
}

key_code ctrl_fkey_scan_to_code(int scan)
{
    if (scan >= 59 && scan <= 68)
        return KEY_CTRL_F1 + (scan - 59);
    if (scan == 87)
        return KEY_CTRL_F11;
    if (scan == 88)
        return KEY_CTRL_F12;
    return 0;
}

key_code alt_scan_to_code(int scan)
{
    if (scan >= 2 && scan <= 13)
        return 376 + (scan - 2);
    // The three letter rows are tested apart because the scan codes between them (26-29 and 39-43)
    // are not letters and must give 0. Example: J, scan 36, gives 292.
    if ((scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) || (scan >= 44 && scan <= 50))
        return 256 + scan;
    return 0;
}

// ---- the key map ------------------------------------------------------------------------

void jog_key_bind(int scan, int state, jog_key_handler fn)
{
    // A scan code outside the table is ignored rather than written past its end.
    if (scan < 0 || scan > 255)
        return;
    if (state == JOG_ALL_PRESSED || state == JOG_ALL_RELEASED) {
        // Steps of 2 keep the pressed bit fixed while the modifiers run through all eight
        // combinations: 1, 3 .. 15 for presses, 0, 2 .. 14 for releases.
        for (int m = state == JOG_ALL_PRESSED ? 1 : 0; m < 16; m += 2)
            panel_key_handlers[scan][m] = fn;
    } else if (state >= 0 && state < 16) {
        panel_key_handlers[scan][state] = fn;
    }
}

void jog_key_unbind_all()
{
    std::memset(panel_key_handlers, 0, sizeof panel_key_handlers);
    std::memset(panel_key_repeat, 0, sizeof panel_key_repeat);
}

void jog_keymap_build()
{
    // Starting from an empty table lets the map be built again without leftovers of an earlier
    // one.
    jog_key_unbind_all();
    // State 9 is pressed with Alt alone; with Shift or Ctrl also down this binding does not apply.
    jog_key_bind(SC_J, 9, jog_mode_end_request);
    jog_key_bind(SC_ESC, JOG_ALL_PRESSED, jog_mode_end_request);
    jog_key_bind(SC_S, 9, jog_mode_cycle_start);
    struct jog_pair {
        int plus_scan, minus_scan;
        jog_key_handler plus_press, plus_release, minus_press, minus_release;
    };
    static const jog_pair k_pairs[] = {
        {SC_RIGHT, SC_LEFT, panel_key12_press, panel_key12_release, panel_key13_press, panel_key13_release},
        {SC_UP, SC_DOWN, panel_key14_press, panel_key14_release, panel_key15_press, panel_key15_release},
        {SC_PGUP, SC_PGDN, panel_key16_press, panel_key16_release, panel_key17_press, panel_key17_release},
        {SC_HOME, SC_END, panel_key18_press, panel_key18_release, panel_key19_press, panel_key19_release},
        {SC_INSERT, SC_DELETE, panel_key20_press, panel_key20_release, panel_key21_press, panel_key21_release},
    };
    // Both directions are bound in every modifier state, so a release still reaches its handler
    // when Shift, Ctrl or Alt changed while the key was down. Repeats stay off, so a held key
    // sends one press only.
    for (const jog_pair& p : k_pairs) {
        jog_key_bind(p.plus_scan, JOG_ALL_PRESSED, p.plus_press);
        jog_key_bind(p.plus_scan, JOG_ALL_RELEASED, p.plus_release);
        jog_key_bind(p.minus_scan, JOG_ALL_PRESSED, p.minus_press);
        jog_key_bind(p.minus_scan, JOG_ALL_RELEASED, p.minus_release);
    }
    jog_key_bind(SC_BACKQUOTE, JOG_ALL_PRESSED, panel_shift_wrap_send);
    jog_key_bind(SC_BACKSLASH, JOG_ALL_PRESSED, panel_ctrl_wrap_send);
    // Any press steps by 1; Shift + press by 10, Ctrl + press by 100.
    override_handlers<3, 5>(SC_MINUS, feed_override_dec1, feed_override_dec10, feed_override_dec100);
    override_handlers<3, 5>(SC_EQUALS, feed_override_inc1, feed_override_inc10, feed_override_inc100);
    override_handlers<3, 5>(SC_LBRACKET, spindle_override_dec1, spindle_override_dec10, spindle_override_dec100);
    override_handlers<3, 5>(SC_RBRACKET, spindle_override_inc1, spindle_override_inc10, spindle_override_inc100);
    jog_key_bind(SC_COMMA, JOG_ALL_PRESSED, jog_increment_key_prev);
    jog_key_bind(SC_PERIOD, JOG_ALL_PRESSED, jog_increment_key_next);
    panel_key_repeat[SC_COMMA] = panel_key_repeat[SC_PERIOD] = 1;
    // No repeat flag here: a held Space would otherwise toggle the feed hold over and over.
    jog_key_bind(SC_SPACE, JOG_ALL_PRESSED, feed_hold_toggle);
}

void jog_key_event(int scan, int pressed)
{
    scan &= 0xFF;
    pressed = pressed ? 1 : 0;
    // 1.
    const int before = panel_key_state[scan];
    if (pressed)
        screen_saver(2);
    // The first real Alt event ends the assumed Alt; from then on the key table alone tells
    // whether it is down.
    if (scan == SC_ALT || scan == SC_RALT)
        jog_held_alt = 0;
    // Stored before the modifier state is formed, so a modifier's own event already counts itself.
    panel_key_state[scan] = static_cast<uint8_t>(pressed);
    // 2.
    const int m = (alt_down() ? 8 : 0) | (ctrl_down() ? 4 : 0) | (shift_down() ? 2 : 0) | pressed;
    // 3. A typematic repeat passes only where repeats are allowed.
    if (!panel_key_repeat[scan] && before == pressed)
        return;
    // 4.
    if (jog_key_handler fn = panel_key_handlers[scan][m]) {
        // A bound key is used up here. Alt-J and Alt-S therefore never reach the hot keys below,
        // and Alt with minus or equals steps the feed override.
        fn();
        return;
    }
    // 5.
    if (m == 9) {
        int32_t key = alt_scan_to_code(scan);
        if (key != 0)
            hot_key(&key, 29);
    } else if (m == 5 || m == 1) {
        const key_code code = m == 5 ? ctrl_fkey_scan_to_code(scan) : fkey_scan_to_code(scan);
        if (code != 0) {
            // The function key ends keyboard jog and is kept as the pending key, so it is not lost
            // with the mode.
            jog_pending_key = code;
            jog_end_request = 1;
        }
    }
}

// ---- the overrides and the readers ---------------------------------------------------

void feed_override_dec1() { feed_override_step(-1); }
void feed_override_inc1() { feed_override_step(1); }
void feed_override_dec10() { feed_override_step(-10); }
void feed_override_inc10() { feed_override_step(10); }
void feed_override_dec100() { feed_override_step(-100); }
void feed_override_inc100() { feed_override_step(100); }
void spindle_override_dec1() { spindle_override_step(-1); }
void spindle_override_inc1() { spindle_override_step(1); }
void spindle_override_dec10() { spindle_override_step(-10); }
void spindle_override_inc10() { spindle_override_step(10); }
void spindle_override_dec100() { spindle_override_step(-100); }
void spindle_override_inc100() { spindle_override_step(100); }

int jog_fast_read()
{
    jog_fast_state = (dp_get_byte1021() >> 6) & 1;
    return jog_fast_state;
}

int jog_continuous_read()
{
    jog_continuous_state = (dp_get_byte1021() >> 5) & 1;
    return jog_continuous_state;
}

double jog_scale_read()
{
    jog_scale_exponent = dp_get_byte1021() & 3;
    // Four entries cover every value of the two-bit mask, so the index cannot leave the table.
    // Example: a status byte of 0x45 has exponent 1 and gives 10, with fast set and continuous
    // clear.
    static const double k_scale[4] = {1, 10, 100, 1000};
    return k_scale[jog_scale_exponent];
}

void kb_jog_reset()
{
    kb_jog_mode_reset();
    kb_jog_hw_reset();
    std::memset(panel_key_state, 0, sizeof panel_key_state);
    jog_key_unbind_all();
    jog_held_alt = jog_end_request = 0;
    jog_pending_key = 0;
    // Only the memory of the wraps is dropped; these lines send no restoring code.
    shift_wrap = ctrl_wrap = 0;
    jog_fast_state = jog_continuous_state = jog_scale_exponent = 0;
}

int aux_panel_key_number(key_code key)
{
    if (key >= KEY_CTRL_F1 && key <= KEY_CTRL_F10)
        return key - KEY_CTRL_F1 + 1;
    // The key codes jump from 359 at Ctrl-F10 to 393 at Ctrl-F11, hence a second range: 394 - 393
    // + 11 gives 12.
    if (key == KEY_CTRL_F11 || key == KEY_CTRL_F12)
        return key - KEY_CTRL_F11 + 11;
    return 0;
}
