// keyqueue.cpp - the key queue, the panel buttons, get_key.
#include "shared/ui/keys/keyqueue.h"

#include "pc/kbd/kbd.h"
#include "pc/pump.h"
#include "pc/speaker/speaker.h"
#include "shared/config/varncons.h"
#include "shared/services.h"
#include "shared/ui/hxl/vga.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/pictures/blank.h"
#include "shared/varntime.h"

int32_t wait_service_status = 0;

namespace {

// The card's values whose change counts as activity.
struct card_watch {
    card_activity_rec values;
    bool seen = false;  // read once: the first poll only takes the values
};

struct key_queue_state {
    key_code slot[KEY_QUEUE_SLOTS] = {};
    key_code saved[KEY_QUEUE_SLOTS] = {};
    bool started = false;      // cleared at the first poll
    int panel_last[3] = {};    // bits 1, 2, 3 of the panel flags at the last read
    card_watch card;
    key_read_kind reading = KEY_READ_NONE;
};

key_queue_state g_keys;

int32_t blanked_flag()
{
    return screen_blanked;
}

// The screen blanker of every program, unless a test puts its own.
key_blanker default_blanker()
{
    key_blanker b;
    b.screen_saver = screen_saver;
    b.screen_blanked = blanked_flag;
    return b;
}

key_blanker g_blanker = default_blanker();

constexpr int KEY_CLICK_HZ = 4000;
constexpr uint32_t KEY_CLICK_MS = 50;
constexpr double PIT_HZ = 1193180.0;

bool card_window()
{
    return card_window_mapped();
}

int count()
{
    int n = 0;
    while (n < KEY_QUEUE_SLOTS && g_keys.slot[n] != 0)
        ++n;
    return n;
}

void queue_add(key_code k)
{
    int n = count();
    if (n == KEY_QUEUE_SLOTS) {
        for (int i = 1; i < KEY_QUEUE_SLOTS; ++i)
            g_keys.slot[i - 1] = g_keys.slot[i];
        n = KEY_QUEUE_SLOTS - 1;
    }
    g_keys.slot[n] = k;
}

key_code queue_take()
{
    key_code k = g_keys.slot[0];
    for (int i = 1; i < KEY_QUEUE_SLOTS; ++i)
        g_keys.slot[i - 1] = g_keys.slot[i];
    g_keys.slot[KEY_QUEUE_SLOTS - 1] = 0;
    return k;
}

kbd_reader_state reader()
{
    kbd_read_kind kind = KBD_READ_UPKEEP;
    if (g_keys.reading == KEY_READ_OPERATOR)
        kind = KBD_READ_OPERATOR;
    else if (g_keys.reading == KEY_READ_GET_KEY)
        kind = KBD_READ_GET_KEY;
    return {kind, count()};
}

// A key is ready in the keyboard, or (on a card_keys console with the
// keypad driver) in the card's panel key byte, which the driver hands over
// to the keyboard at the poll point.
bool key_ready()
{
    uint16_t word;
    if (bios_kbd_count() > 0 && bios_kbd_peek(&word))
        return true;
    if (console_current().card_keys && keypad_driver_present && card_window() &&
        card_panel_key() != 0) {
        pc_pump();
        return bios_kbd_count() > 0;
    }
    return false;
}

void key_click()
{
    int32_t t = time_ms();
    while (time_ms() == t) {
    }
    const uint16_t divisor = static_cast<uint16_t>(PIT_HZ / KEY_CLICK_HZ);
    speaker_port_out(0x43, 0xB6);  // channel 2, low then high byte, square wave
    speaker_port_out(0x42, static_cast<uint8_t>(divisor & 0xFF));
    speaker_port_out(0x42, static_cast<uint8_t>(divisor >> 8));
    speaker_port_out(0x61, static_cast<uint8_t>(speaker_port_in(0x61) | 3));
    wait_ms(KEY_CLICK_MS);
    speaker_port_out(0x61, static_cast<uint8_t>(speaker_port_in(0x61) & ~3));
}

// Step 3 of key_poll_panel: a rising panel bit, at most one key a poll.
key_code panel_button()
{
    const int flags = card_panel_flags();
    const bool card_keys = console_current().card_keys != 0;
    static constexpr key_code k_codes[3] = {KEY_PANEL_STOP, KEY_PANEL_START, KEY_PANEL_THIRD};
    key_code k = 0;
    for (int i = 0; i < 3; ++i) {
        int now = (flags >> (i + 1)) & 1;
        if (k == 0 && now && !g_keys.panel_last[i] && !(i == 0 && card_keys))
            k = k_codes[i];
        g_keys.panel_last[i] = now;
    }
    return k;
}

// Step 4: whether the card's reported state changed since the last poll.
bool card_activity()
{
    const card_activity_rec now = card_activity_read();
    card_watch& last = g_keys.card;
    const card_activity_rec& was = last.values;
    bool changed = last.seen && (now.status != was.status || now.motion != was.motion ||
                                 now.exec != was.exec || now.input77 != was.input77);
    last.values = now;
    last.seen = true;
    return changed;
}

}  // namespace

key_read_scope::key_read_scope(key_read_kind kind) : old_(g_keys.reading)
{
    kbd_set_reader(reader);
    if (kind == KEY_READ_UPKEEP || g_keys.reading == KEY_READ_NONE)
        g_keys.reading = kind;
}

key_read_scope::~key_read_scope()
{
    g_keys.reading = old_;
}

void key_poll()
{
    kbd_set_reader(reader);
    if (!g_keys.started) {
        g_keys.started = true;
        for (key_code& k : g_keys.slot)
            k = 0;
    }
    pc_pump();
    bool any = false;
    while (key_ready()) {
        key_code k = dos_direct_input();
        if (k == 0)
            k = KEY_EXTENDED + dos_direct_input();
        queue_add(k);
        any = true;
    }
    if (any && console_current().key_click)
        key_click();
}

void key_flush()
{
    key_read_scope upkeep(KEY_READ_UPKEEP);
    key_poll();
    while (g_keys.slot[0] != 0)
        key_take();
}

key_code key_take()
{
    key_read_scope read(KEY_READ_OPERATOR);
    key_poll();
    return queue_take();
}

void key_queue_clear()
{
    key_read_scope upkeep(KEY_READ_UPKEEP);
    while (key_take() != 0) {
    }
}

void key_poll_panel(key_code* key)
{
    key_read_scope read(KEY_READ_OPERATOR);
    // 1.-2. The screen's pending drawing, a queued key.
    vga_flush();
    key_code k = key_take();
    if (!utility_menu_mode) {
        // 3. Panel buttons.
        if (k == 0 && card_window())
            k = panel_button();
        // 4. Activity wakes the screen; a key that wakes it is only that.
        bool activity = card_window() && card_activity();
        if (k != 0 || activity) {
            if (g_blanker.screen_blanked && g_blanker.screen_blanked())
                k = 0;
            if (g_blanker.screen_saver)
                g_blanker.screen_saver(2);
        } else if (g_blanker.screen_saver) {
            g_blanker.screen_saver(0);
        }
    }
    if (key)
        *key = k;
}

int32_t get_key(int32_t* key)
{
    key_code k = 0;
    for (;;) {
        // 1. The background service; a motion error in a job run or MDI is Esc.
        if (run_state == 1 || run_state == 2) {
            int st = 0;
            wait_service(0, &st);
            wait_service_status = st;
            if (st != 0 && st != 1) {
                k = KEY_ESC;
                break;
            }
        } else {
            wait_service(0);
            wait_service_status = 0;
        }
        // 2. A posted redraw.
        if (redraw_request) {
            redraw_request = 0;
            k = KEY_REDRAW;
            break;
        }
        // 3. A key or a panel button.
        key_read_scope read(KEY_READ_GET_KEY);
        key_poll_panel(&k);
        if (k != 0)
            break;
    }
    if (key)
        *key = k;
    return k;
}

void key_push(key_code code)
{
    key_read_scope upkeep(KEY_READ_UPKEEP);
    key_poll();
    if (code == 0)
        return;
    for (int i = KEY_QUEUE_SLOTS - 1; i > 0; --i)
        g_keys.slot[i] = g_keys.slot[i - 1];
    g_keys.slot[0] = code;
}

int key_in_queue(key_code code)
{
    key_read_scope upkeep(KEY_READ_UPKEEP);
    key_poll();
    for (key_code k : g_keys.slot)
        if (k != 0 && k == code)
            return 1;
    return 0;
}

void key_queue_save()
{
    key_read_scope upkeep(KEY_READ_UPKEEP);
    key_poll();
    for (int i = 0; i < KEY_QUEUE_SLOTS; ++i) {
        g_keys.saved[i] = g_keys.slot[i];
        g_keys.slot[i] = 0;
    }
}

void key_queue_restore()
{
    key_read_scope upkeep(KEY_READ_UPKEEP);
    g_keys.started = true;
    for (int i = 0; i < KEY_QUEUE_SLOTS; ++i)
        g_keys.slot[i] = g_keys.saved[i];
    key_poll();
}

void key_set_blanker(const key_blanker& blanker)
{
    g_blanker = blanker;
}

int key_queue_count()
{
    return count();
}

key_code key_queue_slot(int i)
{
    return i >= 0 && i < KEY_QUEUE_SLOTS ? g_keys.slot[i] : 0;
}

void keyqueue_reset()
{
    g_keys = key_queue_state{};
    g_blanker = default_blanker();
    wait_service_status = 0;
    kbd_set_reader(nullptr);
}
