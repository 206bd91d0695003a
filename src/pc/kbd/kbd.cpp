// kbd.cpp - keyboard controller, IRQ1 delivery at the poll point, the BIOS
// keyboard handler with its scan-code tables, the key buffer and services.
#include "pc/kbd/kbd.h"

#include <deque>

#include "pc/intc/intc.h"
#include "pc/pump.h"

bios_kbd_area bios_kbd;

namespace {

struct kbd_controller {
    std::deque<uint8_t> waiting;  // codes from the keyboard, not yet delivered
    uint8_t port60 = 0;
    bool full = false;            // port 64h bit 0
    int pump_id = 0;
    int e1_skip = 0;              // codes left of a pause sequence
    int dos_pending_scan = -1;    // second byte of an extended key for DOS
    kbd_reader_fn reader = nullptr;
    int blocking = 0;             // inside the blocking read
    uint8_t port61 = 0;           // system control port B (bit 7: keyboard acknowledge)
    int acks = 0;                 // acknowledge pulses on port 61h
};

kbd_controller g_kbd;

// Flag bits of BDA_KBD_FLAGS2 and BDA_KBD_FLAGS3.
constexpr uint8_t F2_LCTRL = 0x01, F2_LALT = 0x02, F2_SCROLL_DOWN = 0x10, F2_NUM_DOWN = 0x20,
                  F2_CAPS_DOWN = 0x40, F2_INSERT_DOWN = 0x80;
constexpr uint8_t F3_E1 = 0x01, F3_E0 = 0x02, F3_RCTRL = 0x04, F3_RALT = 0x08, F3_ENHANCED = 0x10;

// Key words of one scan code: plain, with Shift, with Ctrl, with Alt (0: none).
struct key_words {
    uint16_t plain, shift, ctrl, alt;
};

constexpr int k_table_size = 0x59;

struct scan_table {
    key_words w[k_table_size] = {};
    bool letter[k_table_size] = {};  // Caps Lock swaps plain and shift
    bool keypad[k_table_size] = {};  // Num Lock swaps plain and shift

    void set(int sc, uint16_t plain, uint16_t shift, uint16_t ctrl, uint16_t alt)
    {
        w[sc] = {plain, shift, ctrl, alt};
    }
    static uint16_t kw(int sc, int ascii) { return static_cast<uint16_t>(sc << 8 | ascii); }

    scan_table()
    {
        set(0x01, 0x011B, 0x011B, 0x011B, 0x0100);
        // Top row: 1 .. 0, minus, equals.
        const char* digits = "1234567890";
        const char* shifted = "!@#$%^&*()";
        for (int i = 0; i < 10; ++i) {
            int sc = 0x02 + i;
            set(sc, kw(sc, digits[i]), kw(sc, shifted[i]), 0, static_cast<uint16_t>((0x78 + i) << 8));
        }
        w[0x03].ctrl = 0x0300;  // Ctrl-2: NUL
        w[0x07].ctrl = 0x071E;  // Ctrl-6: RS
        set(0x0C, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200);
        set(0x0D, 0x0D3D, 0x0D2B, 0, 0x8300);
        set(0x0E, 0x0E08, 0x0E08, 0x0E7F, 0x0E00);
        set(0x0F, 0x0F09, 0x0F00, 0x9400, 0xA500);
        const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
        const int starts[] = {0x10, 0x1E, 0x2C};
        for (int r = 0; r < 3; ++r)
            for (int i = 0; rows[r][i]; ++i) {
                int sc = starts[r] + i, ch = rows[r][i];
                set(sc, kw(sc, ch), kw(sc, ch - 32), kw(sc, ch - 'a' + 1), kw(sc, 0));
                letter[sc] = true;
            }
        set(0x1A, 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00);
        set(0x1B, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00);
        set(0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00);
        set(0x27, 0x273B, 0x273A, 0, 0x2700);
        set(0x28, 0x2827, 0x2822, 0, 0x2800);
        set(0x29, 0x2960, 0x297E, 0, 0x2900);
        set(0x2B, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00);
        set(0x33, 0x332C, 0x333C, 0, 0x3300);
        set(0x34, 0x342E, 0x343E, 0, 0x3400);
        set(0x35, 0x352F, 0x353F, 0, 0x3500);
        set(0x37, 0x372A, 0x372A, 0x9600, 0x3700);
        set(0x39, 0x3920, 0x3920, 0x3920, 0x3920);
        for (int i = 0; i < 10; ++i)  // F1 .. F10
            set(0x3B + i, static_cast<uint16_t>((0x3B + i) << 8), static_cast<uint16_t>((0x54 + i) << 8),
                static_cast<uint16_t>((0x5E + i) << 8), static_cast<uint16_t>((0x68 + i) << 8));
        // Keypad: navigation without Num Lock, digits with it.
        const int pad[] = {0x47, 0x48, 0x49, 0x4B, 0x4C, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53};
        const char pad_ch[] = "7894561230.";
        const uint16_t pad_ctrl[] = {0x7700, 0x8D00, 0x8400, 0x7300, 0x8F00, 0x7400,
                                     0x7500, 0x9100, 0x7600, 0x9200, 0x9300};
        for (int i = 0; i < 11; ++i) {
            set(pad[i], kw(pad[i], 0), kw(pad[i], pad_ch[i]), pad_ctrl[i], 0);
            keypad[pad[i]] = true;
        }
        set(0x4A, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00);
        set(0x4E, 0x4E2B, 0x4E2B, 0x9000, 0x4E00);
        set(0x56, 0x565C, 0x567C, 0, 0);
        set(0x57, 0x8500, 0x8700, 0x8900, 0x8B00);  // F11
        set(0x58, 0x8600, 0x8800, 0x8A00, 0x8C00);  // F12
    }
};

const scan_table k_scan;

void update_shift_bits()
{
    uint8_t& f = bios_kbd.flags;
    f = static_cast<uint8_t>(f & ~(KBD_CTRL | KBD_ALT));
    if ((bios_kbd.flags2 & F2_LCTRL) || (bios_kbd.flags3 & F3_RCTRL))
        f |= KBD_CTRL;
    if ((bios_kbd.flags2 & F2_LALT) || (bios_kbd.flags3 & F3_RALT))
        f |= KBD_ALT;
}

uint16_t next_slot(uint16_t p)
{
    p = static_cast<uint16_t>(p + 2);
    return p >= BDA_KBD_BUFFER_END ? BDA_KBD_BUFFER : p;
}

int slot_index(uint16_t p) { return (p - BDA_KBD_BUFFER) / 2; }

// A lock key: toggles its flag on the first make code of a press.
void lock_key(bool make, uint8_t flag, uint8_t down_bit)
{
    if (make) {
        if (!(bios_kbd.flags2 & down_bit))
            bios_kbd.flags ^= flag;
        bios_kbd.flags2 |= down_bit;
    } else {
        bios_kbd.flags2 = static_cast<uint8_t>(bios_kbd.flags2 & ~down_bit);
    }
}

void set_bit(uint8_t& byte, uint8_t bit, bool on)
{
    byte = static_cast<uint8_t>(on ? (byte | bit) : (byte & ~bit));
}

// The key word of a grey (E0-prefixed) key, 0 for none.
uint16_t grey_key_word(int sc)
{
    const uint8_t f = bios_kbd.flags;
    if (sc == 0x1C)
        return (f & KBD_ALT) ? 0xA600 : (f & KBD_CTRL) ? 0xE00A : 0xE00D;
    if (sc == 0x35)
        return (f & KBD_ALT) ? 0xA400 : (f & KBD_CTRL) ? 0x9500 : 0xE02F;
    if (sc >= k_table_size || !k_scan.keypad[sc] || sc == 0x4C)
        return 0;  // LWin, RWin, Menu and the like have no key word
    if (f & KBD_ALT)
        return static_cast<uint16_t>((sc + 0x50) << 8);
    if (f & KBD_CTRL)
        return static_cast<uint16_t>((k_scan.w[sc].ctrl & 0xFF00) | 0xE0);
    return static_cast<uint16_t>(sc << 8 | 0xE0);
}

uint16_t plain_key_word(int sc)
{
    if (sc >= k_table_size)
        return 0;
    const key_words& w = k_scan.w[sc];
    const uint8_t f = bios_kbd.flags;
    if (f & KBD_ALT)
        return k_scan.keypad[sc] ? 0 : w.alt;  // Alt + keypad digits: not kept
    if (f & KBD_CTRL)
        return w.ctrl;
    bool shifted = (f & (KBD_LSHIFT | KBD_RSHIFT)) != 0;
    if (k_scan.letter[sc] && (f & KBD_CAPS))
        shifted = !shifted;
    if (k_scan.keypad[sc] && (f & KBD_NUM))
        shifted = !shifted;
    return shifted ? w.shift : w.plain;
}

// The BIOS's handling of one scan code.
void bios_scan(uint8_t code)
{
    if (g_kbd.e1_skip > 0) {
        --g_kbd.e1_skip;
        return;
    }
    if (code == 0xE0) {
        bios_kbd.flags3 |= F3_E0;
        return;
    }
    if (code == 0xE1) {
        g_kbd.e1_skip = 2;  // pause: E1 1D 45 (E1 9D C5)
        return;
    }
    const bool ext = (bios_kbd.flags3 & F3_E0) != 0;
    bios_kbd.flags3 = static_cast<uint8_t>(bios_kbd.flags3 & ~(F3_E0 | F3_E1));
    const bool make = !(code & 0x80);
    const int sc = code & 0x7F;
    switch (sc) {
    case 0x2A:
        if (!ext)
            set_bit(bios_kbd.flags, KBD_LSHIFT, make);
        return;  // E0 2A: the keyboard's fake shift
    case 0x36:
        if (!ext)
            set_bit(bios_kbd.flags, KBD_RSHIFT, make);
        return;
    case 0x1D:
        if (ext)
            set_bit(bios_kbd.flags3, F3_RCTRL, make);
        else
            set_bit(bios_kbd.flags2, F2_LCTRL, make);
        update_shift_bits();
        return;
    case 0x38:
        if (ext)
            set_bit(bios_kbd.flags3, F3_RALT, make);
        else
            set_bit(bios_kbd.flags2, F2_LALT, make);
        update_shift_bits();
        return;
    case 0x3A: lock_key(make, KBD_CAPS, F2_CAPS_DOWN); return;
    case 0x45: if (!ext) lock_key(make, KBD_NUM, F2_NUM_DOWN); return;
    case 0x46: if (!ext) lock_key(make, KBD_SCROLL, F2_SCROLL_DOWN); return;
    default: break;
    }
    if (!make) {
        if (sc == 0x52)
            bios_kbd.flags2 = static_cast<uint8_t>(bios_kbd.flags2 & ~F2_INSERT_DOWN);
        return;
    }
    uint16_t word = ext ? grey_key_word(sc) : plain_key_word(sc);
    if (word == 0)
        return;
    // Insert toggles its mode where it acts as Insert, not as keypad 0.
    if (sc == 0x52 && (word & 0xFF) != '0' && !(bios_kbd.flags & (KBD_CTRL | KBD_ALT))) {
        if (!(bios_kbd.flags2 & F2_INSERT_DOWN))
            bios_kbd.flags ^= KBD_INSERT;
        bios_kbd.flags2 |= F2_INSERT_DOWN;
    }
    bios_kbd_store(word);  // a full buffer drops the key, as the BIOS does
}

void pump_handler(void*) { kbd_deliver(); }

// The keyboard is there from the first use on, its codes delivered at the
// poll point.
bool g_ready = false;

void ready()
{
    if (!g_ready)
        kbd_reset();
}

bool take(uint16_t* key, bool remove)
{
    if (bios_kbd.head == bios_kbd.tail)
        return false;
    *key = bios_kbd.buffer[slot_index(bios_kbd.head)];
    if (remove)
        bios_kbd.head = next_slot(bios_kbd.head);
    return true;
}

uint16_t to_std(uint16_t w)
{
    uint8_t lo = w & 0xFF, hi = static_cast<uint8_t>(w >> 8);
    if (hi == 0xE0)  // keypad Enter and slash
        return static_cast<uint16_t>(((lo == '/') ? 0x35 : 0x1C) << 8 | lo);
    if (lo == 0xE0 && hi != 0)
        return static_cast<uint16_t>(hi << 8);
    return w;
}

}  // namespace

void kbd_reset()
{
    pc_pump_remove(g_kbd.pump_id);
    g_kbd = kbd_controller{};
    // The BIOS's handler on IRQ1, nothing of it in service.
    intc_set_vector(0x09, {kbd_bios_irq1, nullptr});
    intc_irq_clear(1);
    bios_kbd = bios_kbd_area{};
    bios_kbd.head = bios_kbd.tail = BDA_KBD_BUFFER;
    bios_kbd.flags3 = F3_ENHANCED;
    g_kbd.pump_id = pc_pump_add(pump_handler, nullptr);
    g_ready = true;
}

void kbd_feed_scan(uint8_t code)
{
    ready();
    g_kbd.waiting.push_back(code);
}

int kbd_waiting() { return static_cast<int>(g_kbd.waiting.size()); }

void kbd_deliver()
{
    ready();
    while (!g_kbd.waiting.empty() && intc_irq_ready(1)) {
        g_kbd.port60 = g_kbd.waiting.front();
        g_kbd.waiting.pop_front();
        g_kbd.full = true;
        intc_raise(1);
    }
}

uint8_t kbd_port_in(uint16_t port)
{
    if (port == 0x60) {
        g_kbd.full = false;
        return g_kbd.port60;
    }
    if (port == 0x64)
        return g_kbd.full ? 0x01 : 0x00;
    if (port == 0x61)
        return g_kbd.port61;
    return 0xFF;
}

void kbd_port_out(uint16_t port, uint8_t value)
{
    if (port == 0x20)
        intc_port_out(port, value);
    if (port == 0x61) {
        if ((g_kbd.port61 & 0x80) && !(value & 0x80)) {
            ++g_kbd.acks;
            g_kbd.full = false;
        }
        g_kbd.port61 = value;
    }
}

int kbd_acknowledge_count() { return g_kbd.acks; }

kbd_irq_vector kbd_get_irq1()
{
    ready();
    const intc_vector v = intc_get_vector(0x09);
    return {v.fn, v.ctx};
}

void kbd_set_irq1(kbd_irq_vector v)
{
    ready();
    intc_set_vector(0x09, {v.fn, v.ctx});
}

void kbd_bios_irq1(void*)
{
    bios_scan(kbd_port_in(0x60));
    kbd_port_out(0x20, 0x20);
}

uint16_t bios_kbd_read()
{
    uint16_t key;
    ++g_kbd.blocking;
    while (!bios_kbd_peek(&key))
        ;
    --g_kbd.blocking;
    take(&key, true);
    return key;
}

void kbd_set_reader(kbd_reader_fn fn)
{
    ready();
    g_kbd.reader = fn;
}

kbd_reader_state kbd_reader()
{
    kbd_reader_state r{KBD_READ_UPKEEP, 0};
    if (g_kbd.reader)
        r = g_kbd.reader();
    else if (g_kbd.blocking == 0)
        r.kind = KBD_READ_OPERATOR;
    // A blocking read of its own waits for a key alone; one inside a
    // screen's poll (its key queue peeking) waits as that poll does.
    r.idle = r.kind == KBD_READ_GET_KEY || (g_kbd.blocking > 0 && r.kind == KBD_READ_UPKEEP);
    if (g_kbd.blocking > 0 && r.kind == KBD_READ_UPKEEP)
        r.kind = KBD_READ_OPERATOR;
    return r;
}

int bios_kbd_peek(uint16_t* key)
{
    ready();
    // A program that asks whether a key is there waits for the operator
    // (a script's key comes only while the buffer is empty anyway).
    ++g_kbd.blocking;
    pc_pump();
    --g_kbd.blocking;
    return take(key, false) ? 1 : 0;
}

uint16_t bios_kbd_read_std() { return to_std(bios_kbd_read()); }

int bios_kbd_peek_std(uint16_t* key)
{
    if (!bios_kbd_peek(key))
        return 0;
    *key = to_std(*key);
    return 1;
}

uint8_t bios_kbd_shift_flags() { return bios_kbd.flags; }

uint16_t bios_kbd_ext_shift_flags()
{
    uint8_t hi = 0;
    if (bios_kbd.flags2 & F2_LCTRL) hi |= 0x01;
    if (bios_kbd.flags2 & F2_LALT) hi |= 0x02;
    if (bios_kbd.flags3 & F3_RCTRL) hi |= 0x04;
    if (bios_kbd.flags3 & F3_RALT) hi |= 0x08;
    if (bios_kbd.flags2 & F2_SCROLL_DOWN) hi |= 0x10;
    if (bios_kbd.flags2 & F2_NUM_DOWN) hi |= 0x20;
    if (bios_kbd.flags2 & F2_CAPS_DOWN) hi |= 0x40;
    return static_cast<uint16_t>(hi << 8 | bios_kbd.flags);
}

int bios_kbd_store(uint16_t key)
{
    ready();
    uint16_t next = next_slot(bios_kbd.tail);
    if (next == bios_kbd.head)
        return 1;
    bios_kbd.buffer[slot_index(bios_kbd.tail)] = key;
    bios_kbd.tail = next;
    return 0;
}

int bios_kbd_count()
{
    ready();
    int n = (bios_kbd.tail - bios_kbd.head) / 2;
    return n < 0 ? n + 16 : n;
}

uint8_t dos_direct_input()
{
    if (g_kbd.dos_pending_scan >= 0) {
        uint8_t sc = static_cast<uint8_t>(g_kbd.dos_pending_scan);
        g_kbd.dos_pending_scan = -1;
        return sc;
    }
    uint16_t w = to_std(bios_kbd_read());
    uint8_t ascii = w & 0xFF;
    if (ascii == 0)
        g_kbd.dos_pending_scan = w >> 8;
    return ascii;
}

uint8_t dos_input_status()
{
    uint16_t key;
    if (g_kbd.dos_pending_scan >= 0 || bios_kbd_peek(&key))
        return 0xFF;
    return 0x00;
}
