// kbd.h - the PC keyboard: controller port 60h, IRQ1, the BIOS keyboard
// handler and buffer, the keyboard service and DOS direct console input.
//
// Scan codes (set 1) reach the controller from the front end with
// kbd_feed_scan.  At the poll point each waiting code is put at port 60h
// and IRQ1 goes through the interrupt controller (pc/intc) to the handler at
// vector 09h; no further code is delivered until the handler has sent
// end-of-interrupt (20h to port 20h) or while IRQ1 is masked at port 21h.
// The default handler is the BIOS's: it keeps the shift
// flags in the BIOS data area and stores key words (scan code << 8 | ASCII)
// in the BIOS key buffer.
#pragma once

#include <cstdint>

// BIOS data area offsets (segment 40h) of the keyboard's words and bytes.
constexpr uint16_t BDA_KBD_FLAGS = 0x17;       // shift flags
constexpr uint16_t BDA_KBD_FLAGS2 = 0x18;      // keys held
constexpr uint16_t BDA_KBD_HEAD = 0x1A;        // next word to read
constexpr uint16_t BDA_KBD_TAIL = 0x1C;        // next free word
constexpr uint16_t BDA_KBD_BUFFER = 0x1E;      // 16 words up to 3Dh
constexpr uint16_t BDA_KBD_BUFFER_END = 0x3E;
constexpr uint16_t BDA_KBD_FLAGS3 = 0x96;      // E0/E1 seen, right Ctrl/Alt

// Shift-flag bits of BDA_KBD_FLAGS.
constexpr uint8_t KBD_RSHIFT = 0x01, KBD_LSHIFT = 0x02, KBD_CTRL = 0x04, KBD_ALT = 0x08,
                  KBD_SCROLL = 0x10, KBD_NUM = 0x20, KBD_CAPS = 0x40, KBD_INSERT = 0x80;

// The keyboard's part of the BIOS data area.
struct bios_kbd_area {
    uint8_t flags;
    uint8_t flags2;
    uint16_t head;
    uint16_t tail;
    uint16_t buffer[16];
    uint8_t flags3;
};

extern bios_kbd_area bios_kbd;

// Back to the power-on state: empty buffer, no codes waiting, the BIOS
// handler on IRQ1, the poll-point handler registered.
void kbd_reset();

// A scan code from the keyboard (front end).
void kbd_feed_scan(uint8_t code);
// Codes waiting in the controller, not yet delivered.
int kbd_waiting();
// Delivers waiting codes through IRQ1 (the poll-point handler).
void kbd_deliver();

// Ports: 60h gives the last code; 64h the status (bit 0: a code waiting).
// 20h goes to the interrupt controller (end of interrupt); 61h is system control port B, on which a
// pulse of bit 7 (set, then cleared) acknowledges the keyboard's code.
uint8_t kbd_port_in(uint16_t port);
void kbd_port_out(uint16_t port, uint8_t value);
// Acknowledge pulses seen on port 61h since the reset (tests).
int kbd_acknowledge_count();

// The IRQ1 vector (09h of the interrupt controller).
using kbd_irq_fn = void (*)(void* ctx);
struct kbd_irq_vector {
    kbd_irq_fn fn;
    void* ctx;
};
kbd_irq_vector kbd_get_irq1();
void kbd_set_irq1(kbd_irq_vector v);
// The BIOS's IRQ1 handler (INT 9): reads port 60h, acts, sends EOI.
void kbd_bios_irq1(void* ctx);

// Keyboard service (INT 16h) ------------------------------------------------
// AH=10h: waits for a key (polling) and takes it.
uint16_t bios_kbd_read();
// AH=11h: 1 and the next key word without taking it, or 0 (polls once).
int bios_kbd_peek(uint16_t* key);
// AH=00h / 01h: as 10h / 11h for the 84-key keyboard: E0 marks become 0.
uint16_t bios_kbd_read_std();
int bios_kbd_peek_std(uint16_t* key);
// AH=02h and 12h: the shift flags.
uint8_t bios_kbd_shift_flags();
uint16_t bios_kbd_ext_shift_flags();
// AH=05h: puts a key word into the buffer; 0, or 1 when it is full.
int bios_kbd_store(uint16_t key);
// Number of key words in the buffer.
int bios_kbd_count();

// Who reads -----------------------------------------------------------------
// A program with a key queue above the BIOS tells the keyboard, through a
// hook, whether the poll now running reads the operator (and whether it is
// the blocking key wait of get_key) and how many keys the queue still holds.
// The front end gives scripted keys only at an operator read while nothing
// is held anywhere.  Without the hook every poll is an operator read, and
// the blocking read and the peek (AH=11h) below always are.
//
// A read is idle when the program waits there for nothing but a key: the
// key wait of get_key, the blocking read and the peek.  A poll of an
// operator read that waits for something else too (the keys while moving,
// a timed message) is not: its own wait moves the clock on.
enum kbd_read_kind {
    KBD_READ_UPKEEP = 0,    // the queue's own upkeep: no operator waits
    KBD_READ_OPERATOR = 1,  // a screen reads the operator
    KBD_READ_GET_KEY = 2,   // the key wait of get_key
};
struct kbd_reader_state {
    kbd_read_kind kind;
    int held;           // keys the program's queue still holds
    bool idle = false;  // only a key ends this wait (set by kbd_reader)
};
using kbd_reader_fn = kbd_reader_state (*)();
// Installs (or with null removes) the hook; kbd_reset removes it.
void kbd_set_reader(kbd_reader_fn fn);
// What the poll now running is.
kbd_reader_state kbd_reader();

// DOS INT 21h AH=07h: direct console input without echo.  Waits for a key;
// an extended key gives 0, and its scan code at the next call.
uint8_t dos_direct_input();
// DOS INT 21h AH=0Bh: 0FFh when a character is ready, else 0 (polls once).
uint8_t dos_input_status();
