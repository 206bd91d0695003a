// card.cpp - the MPX5 card's firmware, loader and boot code, simulated.
//
// One step does, in order:
//   1. publish what an earlier step could not (status lock busy);
//   2. boot / loader work, or the firmware's work: panel event, mailbox
//      (all but 255), dwell and wait timers, the command ring, the capture dump;
//   3. publish the status block (multi-byte values under the status lock,
//      single bytes when they changed);
//   4. take a pending 255, but only when everything before it is done and
//      published and no set-up packet waits at the ring head.
// The command ring (0-895, indices 1004/1005 in 16-byte units):
//
//     read (1004)                write (1005)
//        v                          v
//   [....|record|record|record|.....|..........]   wraps at 896
//        '---- taken by the card ---'  free = read - write (+896), 896 empty
//
// The card advances 1004 only after a whole record was executed; the host
// advances 1005 only after a whole record was written.  During a capture
// dump the roles turn round: the card writes 1005 and the host reads.
#include "mpx5/card.h"
#include "mpx5/capture.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <mutex>
#include <thread>

#include "proto/dpram_proto.h"
#include "mpx5/fwimage.h"
#include "mpx5/motion.h"
#include "mpx5/rules_text.h"
#include "mpx5/servo/servo.h"
#include "mpx5/stock.h"
#include "pc/bios/clock.h"
#include "pc/dpmi/dpmi.h"
#include "proto/card_records.h"

namespace {

constexpr int k_max_records_per_step = 64;
constexpr int k_capture_records = 2000;
constexpr int k_capture_per_step = 8;
// How long the auto cycle start lets a program stop stand first.
constexpr uint64_t k_auto_cycle_start_us = 20000;
constexpr int k_free_spin = 2000;
// After a tap stop (36) the axes stand this many servo periods before the
// card shows state 12, so that a host's stall test (two readings of a
// standing axis 2) comes first.
constexpr int k_tap_settle_periods = 50;

// A homing or seek step (class 7 sub 5, 6, 7) moves one axis this far at
// most; a step that has not seen its input change by then is a fault.
constexpr int32_t k_home_travel_counts = 100000;
// The rate of a step whose record gives none: counts per second without a
// class-0 packet.
constexpr double k_home_default_cps = 1000.0;

// The PLC model, standing in for the machine's PLC program: "when bit
// when_bit becomes when_on, set set_bit to set_on after after_ms" ...
struct plc_rule {
    int when_bit;
    bool when_on;
    int set_bit;
    bool set_on;
    uint32_t after_ms;
    bool last;              // the watched bit at the last step
    uint64_t due_us;        // 0: nothing pending
};

// ... and "bit is on while axis stands at or beyond position" (home and
// limit switches; position in the axis's units).
struct plc_switch {
    int bit;
    int axis;
    bool at_or_above;  // >= position, else <= position
    double position;
};

// ... and "panel event N sets bit B on, off or toggles it" (the spindle keys).
struct plc_panel_rule {
    int code;
    int bit;
    int action;  // 0 off, 1 on, 2 toggle
};

// The homing or seek step whose record stands at the ring head.
struct home_step {
    bool active = false;
    int sub = 0;            // 5 seek, 6 leave, 7 index
    int axis = 0;
    int bit = 0;            // the input that ends 5 and 6
    bool bit_start = false; // its state when the step began
};

// A jog of the panel keys (key 12 + 2a: axis a toward plus, 13 + 2a toward
// minus): continuous until the release of its key brakes it, or one
// increment.
struct jog_run {
    bool active = false;
    int key = 0;
    bool continuous = false;
};

// CAP_DONE: the dump is written; the card reads the ring again once the host
// has emptied it (or after a 2).

enum capture_phase { CAP_NONE, CAP_DRAIN, CAP_SHOW_END, CAP_WRITE, CAP_DONE };

// Rigid tapping: a tap stop brakes the stroke, then the axes settle.
enum tap_phase { TAP_NONE, TAP_BRAKING, TAP_SETTLING };

struct card_state {
    uint8_t* dp = nullptr;
    mpx5_power power = MPX5_POWER_LOADER;
    // Bits 0-4 of byte 899: the axes the host has not freed (class 10 sub 11).
    uint8_t axes_enabled = 0x1F;
    // Test hook: each slot's standing load, added to its servo output.
    int standing_load[5] = {};
    // The servo card: since when a standing record waits for the axes to be
    // held at their commands (0: none waits).
    uint64_t hold_wait_since_us = 0;
    mpx5_mode mode = MPX5_MODE_OFF;
    uint64_t now_us = 0;

    // firmware
    uint8_t motion_state = 0;
    uint8_t stop_number = 0;
    uint8_t status_1015 = 255;
    uint8_t ldt_byte = 0;  // 1011: the PLC executor's LDT source (test hook)
    bool run_mode = false;
    bool feed_held = false;
    bool id_mode = false;
    int16_t exec_counter = 0;
    uint32_t exec_tag = 0;
    uint8_t depth = 0;
    int32_t counts[6] = {};
    uint64_t dwell_end_us = 0;
    int wait_bit = 0;        // state 8 waiting for a PLC bit (0: program stop)
    bool wait_bit_state = false;
    bool cycle_start_last = false;
    bool probe_contact = false;
    int input_stop_bit = 0;  // armed input stop (class 7 sub 17), 0 none
    bool input_stop_on = false;     // trips when the bit reaches this state
    bool input_stop_tripped = false;  // the next stop point shows 12
    bool input_stop_braking = false;  // a feed move brakes for the trip
    bool input_stop_dropping = false; // records up to the next stop point are dropped
    home_step home;
    // The workpiece and its probes (mpx5/stock.h): the stylus's and the
    // setter's contact as the axes' command gives it, the stylus's level
    // changes still on their way (its latency), a latched probe stop.
    workpiece wp;
    bool wp_on = false;
    bool probe_touching = false;
    bool setter_touching = false;
    std::deque<std::pair<uint64_t, bool>> probe_reports;  // due time, touching
    bool probe_latched = false;  // the running move ends at the latched point
    // The counts at which the contacts were last found: a move ends with
    // its contacts found at its unrounded end, which the counts round.
    int32_t wp_counts[3] = {};
    bool wp_counts_known = false;
    std::vector<std::array<double, 3>> unarmed_contacts;
    uint16_t spindle_analog = 0;
    uint8_t plc[DP_PLC_IMAGE_SIZE] = {};
    uint8_t panel_flags = 0;  // stop, cycle start, feed hold from the test hooks
    // 1021: bits 0-1 the increment's exponent, 5 continuous, 6 fast, 7 the
    // handwheel switch (0 = on).  Continuous, slow, exponent 0, switch off.
    uint8_t panel_bits = 0xA0;
    uint8_t handwheel_hold = 0;  // 1007 (test hook)
    jog_run jog;
    // Test hook: an operator who presses cycle start at every program stop.
    bool auto_cycle_start = false;
    uint64_t program_stop_since_us = 0;  // 0 while not at a program stop
    bool auto_pulse = false;             // the raised input goes down next step
    uint32_t ident = MPX5_DEFAULT_IDENT;
    bool sync_pending = false;  // a 255 seen but not yet taken

    // rigid tapping
    double spindle_cps = MPX5_SPINDLE_DEFAULT_CPS;  // the simulated spindle speed
    bool stall = false;            // test hook: axis 2 no longer follows the spindle
    int32_t stall_lag = 0;         // counts of axis 2 the running stroke ran without the axis
    tap_phase tap = TAP_NONE;
    uint64_t tap_settled_us = 0;   // end of the settle time
    bool tap_off_pending = false;  // a 37 waits for the axes to stand

    // capture (the sampling itself is capture.cpp's)
    capture_phase capture = CAP_NONE;
    int capture_written = 0;

    // what was last written into the single status bytes (-1 never)
    int pub_bytes[DPRAM_SIZE];
    bool publish_pending = false;

    // hooks
    uint64_t mailbox_hold_until_us = 0;
    uint32_t mailbox_hold_ms = 0;
    bool refuse_sync = false;
    std::deque<int> loader_script;
    bool hold_status_lock = false;
    bool hold_lock1 = false;
    std::deque<uint8_t> console_keys;  // presented one at a time in 998

    // loader
    std::map<uint32_t, uint8_t> loaded;
    uint32_t loader_base = 0;
    bool loader_finishing = false;

    std::vector<plc_rule> plc_rules;
    std::vector<plc_switch> plc_switches;
    std::vector<plc_panel_rule> plc_panel_rules;

    std::vector<uint8_t> setup[16];
    unsigned move_ring_len = 0;  // ring length of the move being run (its record stays at 1004)
    std::vector<uint8_t> plc_program;
    std::vector<mpx5_traffic> traffic;
};

card_state g;
std::recursive_mutex g_mutex;
int g_clock_hook = 0;
std::thread g_thread;
std::atomic<bool> g_thread_stop{false};

using lock_t = std::lock_guard<std::recursive_mutex>;

void record(mpx5_traffic_kind kind, int code, std::vector<uint8_t> bytes)
{
    mpx5_traffic t;
    t.time_us = g.now_us;
    t.kind = kind;
    t.code = code;
    t.bytes = std::move(bytes);
    g.traffic.push_back(std::move(t));
}

// ---- publishing ----------------------------------------------------------------

// The card side of the status lock: flag up, turn to the host, wait while the
// host holds it and the turn is still the host's.  Co-simulated it tries once.
bool status_lock_take(bool cosim)
{
    uint8_t* dp = g.dp;
    dpr_lock_put(dp, DP_LOCK2_CARD, 1);
    dpr_lock_put(dp, DP_LOCK2_TURN, 0);
    int spins = cosim ? 1 : k_free_spin;
    for (int i = 0; i < spins; ++i) {
        if (!(dpr_lock_get(dp, DP_LOCK2_HOST) == 1 && dpr_lock_get(dp, DP_LOCK2_TURN) == 0))
            return true;
        if (!cosim)
            std::this_thread::yield();
    }
    dpr_lock_put(dp, DP_LOCK2_CARD, 0);
    return false;
}

void status_lock_give()
{
    if (!g.hold_status_lock)
        dpr_lock_put(g.dp, DP_LOCK2_CARD, 0);
}

// Writes a single byte only when it differs from what the card wrote last,
// so that a value the host put there (254 after a time-out) stays until the
// card's own value changes.
void put_changed(unsigned off, uint8_t v)
{
    if (g.pub_bytes[off] != v) {
        dpr_put(g.dp, off, v);
        g.pub_bytes[off] = v;
    }
}

void put_changed_n(unsigned off, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        put_changed(off + static_cast<unsigned>(i), static_cast<uint8_t>(v >> (8 * i)));
}

uint8_t card_status_byte()
{
    if (g.motion_state != MSTATE_IDLE)
        return CARD_STATUS_STOPPED;
    if (g.feed_held)
        return CARD_STATUS_PAUSED;
    return motion_busy() ? CARD_STATUS_MOVING : CARD_STATUS_STOPPED;
}

uint8_t panel_flags_byte()
{
    uint8_t f = static_cast<uint8_t>(g.panel_flags & ~0x10);
    if (!g.feed_held)
        f |= 0x10;
    return f;
}

float counts_per_unit(int axis);

// The servo loops learn what the card took: the set-up packets and 899's axis bits.
void servo_configure_now()
{
    servo_setup s;
    s.axes = g.setup[RC_SETUP_AXES];
    s.limits = g.setup[RC_SETUP_LIMITS];
    s.pid = g.setup[RC_SETUP_PID];
    s.drives = g.setup[RC_SETUP_DRIVES];
    s.enabled = g.axes_enabled;
    servo_configure(s);
}

// The speed term of an axis's servo output: 40 times its present speed over
// its maximum rate of the class-0 packet, with the sign of its direction,
// truncated (0 while it stands or while nothing is known of its rate).
int speed_term(int axis)
{
    const std::vector<uint8_t>& s = g.setup[RC_SETUP_AXES];
    if (!motion_busy() || s.size() < 96)
        return 0;
    const mpx5_move& mv = motion_current();
    if (mv.length <= 0 || mv.delta[axis] == 0)
        return 0;
    double max_cps = std::fabs(counts_per_unit(axis)) * setup_axes_axis(s.data(), axis).max_rate / 60.0;
    if (max_cps <= 0)
        return 0;
    double v = motion_speed() * mv.delta[axis] / mv.length;
    return static_cast<int>(std::clamp(40.0 * v / max_cps, -1000.0, 1000.0));
}

// Byte 10 of an axis's drive block: its servo output + 128, that is 128 plus
// its standing load plus its speed term, within 1 to 255; a freed axis
// (its bit of 899 clear) reads 128.
uint8_t drive_byte10(int axis)
{
    if (!(g.axes_enabled & (1u << axis)))
        return 128;
    // A looping axis of the servo card shows its loop's output instead.
    const int out = servo_looping(axis) ? servo_axis_words(axis).u : speed_term(axis);
    return static_cast<uint8_t>(std::clamp(128 + g.standing_load[axis] + out, 1, 255));
}

bool publish(bool cosim)
{
    uint8_t* dp = g.dp;
    // Held by a test: the card sits inside its lock and publishes nothing.
    if (g.hold_status_lock || !status_lock_take(cosim)) {
        g.publish_pending = true;
        return false;
    }
    for (int a = 0; a < 6; ++a) {
        const unsigned block = DP_DRIVE_BLOCK + DP_DRIVE_BLOCK_SIZE * static_cast<unsigned>(a);
        put_changed_n(block, static_cast<uint32_t>(a < 5 ? servo_count(a, g.counts[a]) : g.counts[a]), 4);
        if (a == 5)
            continue;
        // The loop's words (0 on the ideal card and for an axis whose loop does not run).
        const servo_words w = servo_axis_words(a);
        put_changed_n(block + 4, static_cast<uint16_t>(w.e), 2);
        put_changed_n(block + 6, static_cast<uint16_t>(w.sum), 2);
        put_changed_n(block + 8, static_cast<uint16_t>(w.delta), 2);
    }
    dpr_put16(dp, DP_TIMER_WORD, static_cast<uint16_t>(g.now_us / 250));
    put_changed_n(DP_EXEC_TAG, g.exec_tag & 0xFFFFFF, 3);
    put_changed_n(DP_EXEC_COUNTER, static_cast<uint16_t>(g.exec_counter), 2);
    if (g.id_mode) {
        dpr_put32(dp, DP_CARD_ID, g.ident);
        for (unsigned o = DP_CARD_ID; o < DP_CARD_ID + 4; ++o)
            g.pub_bytes[o] = -1;
    } else {
        put_changed(DP_DEPTH, g.depth);
        put_changed(DP_PANEL_BITS, g.panel_bits);
    }
    status_lock_give();
    g.publish_pending = false;

    put_changed(DP_DRIVE_STATUS, static_cast<uint8_t>(0x80 | g.axes_enabled));
    for (int a = 0; a < 5; ++a) {
        put_changed(DP_DRIVE_BLOCK + DP_DRIVE_BLOCK_SIZE * a + 10, drive_byte10(a));
        put_changed(DP_DRIVE_BLOCK + DP_DRIVE_BLOCK_SIZE * a + 11, servo_axis_words(a).commutation);
    }
    put_changed(DP_AXIS_BITS, servo_axis_bits());
    put_changed(DP_STATUS_999, 63);
    put_changed(DP_STATUS_1006, 0);
    put_changed(DP_HANDWHEEL, g.handwheel_hold);
    g.plc[DP_PANEL_FLAGS - DP_PLC_IMAGE] = panel_flags_byte();
    for (unsigned i = 0; i < DP_PLC_IMAGE_SIZE; ++i)
        put_changed(DP_PLC_IMAGE + i, g.plc[i]);
    put_changed(DP_STATUS_1015, g.status_1015);
    put_changed(DP_LDT_SOURCE, g.ldt_byte);
    put_changed(DP_STOP_NUMBER, g.stop_number);
    put_changed(DP_MOTION_STATE, g.motion_state);
    put_changed(DP_CARD_STATUS, card_status_byte());
    return true;
}

// ---- PLC image -------------------------------------------------------------------

bool plc_bit(int n)
{
    if (n < 1 || n > 240)
        return false;
    return (g.plc[(n - 1) / 8] & plc_bit_mask(n)) != 0;
}

void plc_set(int n, bool on)
{
    if (n < 1 || n > 240)
        return;
    uint8_t& b = g.plc[(n - 1) / 8];
    b = on ? static_cast<uint8_t>(b | plc_bit_mask(n)) : static_cast<uint8_t>(b & ~plc_bit_mask(n));
}

// ---- firmware start -----------------------------------------------------------------

void firmware_start()
{
    uint8_t* dp = g.dp;
    g.mode = MPX5_MODE_FIRMWARE;
    g.motion_state = 0;
    g.stop_number = 0;
    g.exec_counter = 0;
    g.exec_tag = 0;
    g.run_mode = false;
    g.feed_held = false;
    g.id_mode = false;
    g.capture = CAP_NONE;
    g.sync_pending = false;
    g.tap = TAP_NONE;
    g.tap_off_pending = false;
    g.home = home_step{};
    g.input_stop_braking = false;
    g.input_stop_dropping = false;
    g.axes_enabled = 0x1F;
    g.hold_wait_since_us = 0;
    servo_firmware_start();
    servo_configure_now();
    motion_reset();
    g.move_ring_len = 0;
    // The overrides start at 100 %.
    dpr_put(dp, DP_FEED_OVERRIDE, 100);
    dpr_put(dp, DP_SPINDLE_OVERRIDE, 100);
    for (int& b : g.pub_bytes)
        b = -1;
    dpr_put(dp, DP_CARD_STATUS, 0);
    dpr_put(dp, DP_MOTION_STATE, 0);
    dpr_put(dp, DP_STOP_NUMBER, 0);
    dpr_put16(dp, DP_EXEC_COUNTER, 0);
    if (!g.hold_status_lock)
        dpr_lock_put(dp, DP_LOCK2_CARD, 0);
    if (!g.hold_lock1)
        dpr_lock_put(dp, DP_LOCK1_CARD, 0);
    dpr_give(dp, DP_RING_READ, 0);
    dpr_give(dp, DP_RING_WRITE, 0);
    dpr_give(dp, DP_MAILBOX, 0);
}

// ---- loader --------------------------------------------------------------------------

int hex_nibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Our loader's verdict on one line: 1 taken, 2 checksum error, 7 a record it
// cannot read.  Type 1 ends the download; other non-data types end sections.
int loader_take_line(const std::string& line)
{
    if (line.empty() || line[0] == ';')
        return 1;
    if (line[0] != ':' || line.size() < 11 || (line.size() - 1) % 2 != 0)
        return 7;
    std::vector<uint8_t> bytes;
    for (size_t i = 1; i + 1 < line.size(); i += 2) {
        int h = hex_nibble(line[i]);
        int l = hex_nibble(line[i + 1]);
        if (h < 0 || l < 0)
            return 7;
        bytes.push_back(static_cast<uint8_t>(h * 16 + l));
    }
    unsigned count = bytes[0];
    if (bytes.size() != count + 5)
        return 7;
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    if (sum != 0)
        return 2;
    uint32_t addr = (static_cast<uint32_t>(bytes[1]) << 8) | bytes[2];
    uint8_t type = bytes[3];
    if (type == 0) {
        for (unsigned i = 0; i < count; ++i)
            g.loaded[g.loader_base + addr + i] = bytes[4 + i];
    } else if (type == 4 && count == 2) {
        g.loader_base = ((static_cast<uint32_t>(bytes[4]) << 8) | bytes[5]) << 16;
    } else if (type == 1) {
        std::vector<uint8_t> head(FWIMAGE_HEADER_SIZE);
        for (size_t i = 0; i < head.size(); ++i) {
            auto it = g.loaded.find(FWIMAGE_HEADER_ADDRESS + static_cast<uint32_t>(i));
            head[i] = it == g.loaded.end() ? 0 : it->second;
        }
        if (!fwimage_header_valid(head.data(), head.size()))
            return 7;  // nothing to start: acknowledge error
        g.loader_finishing = true;
    }
    return 1;
}

void loader_step()
{
    uint8_t* dp = g.dp;
    if (g.loader_finishing) {
        // The download ended: start the firmware (which clears 1018-1019).
        g.loader_finishing = false;
        firmware_start();
        return;
    }
    uint8_t first = dpr_take(dp, DP_HEX_LINE_LAST);
    if (g.mode == MPX5_MODE_LOADER_HELLO) {
        if (first == ';' && dpr_get(dp, DP_HEX_LINE_LAST - 1) == 0) {
            g.mode = MPX5_MODE_LOADER_LINES;
            record(MPX5_TRAFFIC_LOADER, 1, {';'});
            dpr_give(dp, DP_HEX_LINE_LAST, 1);
        }
        return;
    }
    if (first != ':' && first != ';')
        return;
    std::string line;
    std::vector<uint8_t> raw;
    for (int i = 0; i < DP_HEX_LINE_CHARS; ++i) {
        uint8_t c = i == 0 ? first : dpr_get(dp, DP_HEX_LINE_LAST - i);
        if (c == 0)
            break;
        line.push_back(static_cast<char>(c));
        raw.push_back(c);
    }
    int reply = loader_take_line(line);
    if (!g.loader_script.empty()) {
        reply = g.loader_script.front();
        g.loader_script.pop_front();
        if (reply > 1)
            g.loader_finishing = false;
    }
    record(MPX5_TRAFFIC_LOADER, reply, std::move(raw));
    dpr_give(dp, DP_HEX_LINE_LAST, static_cast<uint8_t>(reply));
}

// A bare card starts the section the host poked into its memory when the host
// writes 1 into 1023; our boot section is a loader that takes lines at once.
void bare_step()
{
    uint8_t* dp = g.dp;
    if (dpr_take(dp, DP_HEX_START) != 1)
        return;
    std::vector<uint8_t> image(DP_RING_SIZE);
    for (unsigned i = 0; i < DP_RING_SIZE; ++i)
        image[i] = dpr_get(dp, i);
    if (!fwimage_boot_valid(image.data(), image.size()))
        return;  // nothing we can run: 1023 stays set
    g.mode = MPX5_MODE_LOADER_LINES;
    dpr_give(dp, DP_HEX_LINE_LAST, 0);
    dpr_give(dp, DP_HEX_START, 0);
}

// ---- the firmware: mailbox --------------------------------------------------------------

void drop_ring()
{
    dpr_give(g.dp, DP_RING_READ, dpr_take(g.dp, DP_RING_WRITE));
}

// Command 36.  A stroke into the work (axis 2 falling) brakes with the
// spindle to a stand, then settles into state 12; a stroke out of the work
// runs to its end; with no stroke the card stands in 12 at once.
void tap_stop()
{
    if (motion_busy() && motion_current().thread) {
        if (motion_current().delta[2] < 0 && g.tap == TAP_NONE) {
            motion_brake();
            g.tap = TAP_BRAKING;
        }
        return;
    }
    if (g.tap == TAP_NONE)
        g.motion_state = MSTATE_STOP_CONTACT;
}

// Command 2 and a fault: the motion ends where the axes stand (a looping
// axis's command becomes its count), the ring is dropped.
void stop_where_standing()
{
    servo_stop_here(g.counts);
    g.exec_counter = 0;
    g.exec_tag = 0;
    g.wait_bit = 0;
    g.dwell_end_us = 0;
    motion_abort();
    g.move_ring_len = 0;
    drop_ring();  // also what a capture dump left unread
    g.capture = CAP_NONE;
    g.tap = TAP_NONE;
    g.tap_off_pending = false;
    g.home.active = false;
    g.jog.active = false;
    g.input_stop_braking = false;
    g.input_stop_dropping = false;
    g.probe_latched = false;
    g.hold_wait_since_us = 0;
}

// The servo card's stall detection faulted: state 7 with stop number
// kind x 8 + the axis (a capture's end is 7 with stop number 0).
void servo_fault_step()
{
    const servo_fault f = servo_take_fault();
    if (f.kind == 0)
        return;
    stop_where_standing();
    g.motion_state = MSTATE_CAPTURE_END;
    g.stop_number = static_cast<uint8_t>(f.kind * 8 + f.axis);
}

void firmware_command(uint8_t code)
{
    switch (code) {
    case CC_CONTINUE:
        switch (g.motion_state) {
        case MSTATE_WAIT:
        case 9:
        case MSTATE_STOP_POINT:
        case MSTATE_STOP_CONTACT:
        case MSTATE_TAP_OFF:
            g.motion_state = MSTATE_IDLE;
            g.stop_number = 0;
            g.wait_bit = 0;
            break;
        default:
            break;
        }
        break;
    case CC_STOP:
        stop_where_standing();
        g.motion_state = MSTATE_STOPPED;
        g.stop_number = 0;
        break;
    case CC_CAPTURE_DUMP:
        if (capture_armed())
            g.capture = CAP_DRAIN;
        break;
    case CC_FEED_HOLD:
        g.feed_held = true;
        break;
    case CC_FEED_RELEASE:
        g.feed_held = false;
        break;
    case CC_LEAVE_WAIT:
        if ((g.motion_state >= 1 && g.motion_state <= 4) || g.motion_state == 15 ||
            g.motion_state == 16) {
            g.motion_state = MSTATE_IDLE;
            g.stop_number = 0;
        }
        break;
    case CC_RUN_OFF:
        g.run_mode = false;
        g.exec_counter = 0;
        g.exec_tag = 0;
        break;
    case CC_RUN_ON:
        g.run_mode = true;
        break;
    case CC_ID_OFF:
        if (g.id_mode) {
            g.id_mode = false;
            dpr_put16(g.dp, DP_ARG_WORD, 0);
            for (unsigned o = DP_CARD_ID; o < DP_CARD_ID + 4; ++o)
                g.pub_bytes[o] = -1;
        }
        break;
    case CC_ID_ON:
        g.id_mode = true;
        break;
    case CC_SPINDLE_ANALOG:
        g.spindle_analog = dpr_get16(g.dp, DP_ARG_WORD);
        break;
    case CC_TAP_ON:
        tap_stop();
        break;
    case CC_TAP_OFF:
        // Taken in the states in which the axes stand; it acts once they do.
        if (g.motion_state == MSTATE_IDLE || g.motion_state == MSTATE_STOP_POINT ||
            g.motion_state == MSTATE_STOP_CONTACT || g.motion_state == MSTATE_TAP_OFF)
            g.tap_off_pending = true;
        break;
    case CC_STALL_ON:
    case CC_STALL_OFF:
        servo_stall_detection(code == CC_STALL_ON);
        break;
    case CC_MODE159_ON:
        plc_set(159, true);
        break;
    case CC_MODE159_OFF:
        plc_set(159, false);
        break;
    default:
        break;  // accepted: panel types, PLC type ...
    }
}

// ---- the firmware: ring records -------------------------------------------------------

bool holding()
{
    // A servo fault (state 7 with a stop number) holds the ring until a 2.
    if (g.motion_state == MSTATE_CAPTURE_END && g.stop_number != 0)
        return true;
    switch (g.motion_state) {
    case MSTATE_IDLE:
    case MSTATE_STOPPED:
    case MSTATE_SETUP_ONLY:
    case MSTATE_CAPTURE_END:
        return false;
    default:
        return true;
    }
}

void publish_block(const std::vector<uint8_t>& r)
{
    g.exec_counter = record_counter(r.data());
    g.exec_tag = record_tag(r.data());
}

float counts_per_unit(int axis)
{
    const std::vector<uint8_t>& s = g.setup[RC_SETUP_AXES];
    if (s.size() < 96)
        return 1.0f;
    float f = setup_axes_axis(s.data(), axis).counts_per_unit;
    return f == 0.0f ? 1.0f : f;
}

// ---- motion (mpx5/motion.h) -----------------------------------------------------------

// The class-5 travel limits of an axis in units; (0, 0) means none.
bool outside_travel(int axis, int32_t counts)
{
    const std::vector<uint8_t>& s = g.setup[RC_SETUP_LIMITS];
    if (s.size() < 96)
        return false;
    float lo = 0, hi = 0;
    setup_limits_travel(s.data(), axis, &lo, &hi);
    if (lo == 0.0f && hi == 0.0f)
        return false;
    double cpu = counts_per_unit(axis);
    double pos = counts / cpu, half = 0.5 / std::fabs(cpu);
    return pos < std::min(lo, hi) - half || pos > std::max(lo, hi) + half;
}

// A class 10 / sub 14 record: refused at a travel limit (state 15, stop
// number = the axis, the ring dropped), else run by the servo loop (at once
// while no class-0 packet has come).
void move_start(const std::vector<uint8_t>& r)
{
    int32_t start[5];
    for (int a = 0; a < 5; ++a)
        start[a] = g.counts[a];
    motion_set_spindle_speed(g.spindle_cps);
    mpx5_move mv = motion_move_of(r, g.setup[RC_SETUP_AXES], start);
    g.stall_lag = 0;
    for (int a = 0; a < 5; ++a)
        if (mv.delta[a] != 0 && outside_travel(a, start[a] + mv.delta[a])) {
            g.motion_state = MSTATE_TRAVEL_LIMIT;
            g.stop_number = static_cast<uint8_t>(a);
            drop_ring();
            return;
        }
    if (g.setup[RC_SETUP_AXES].size() < 96) {
        // Nothing known of the axes yet: the increments are taken at once.
        for (int a = 0; a < 5; ++a)
            g.counts[a] += mv.delta[a];
        return;
    }
    if (mv.length > 0)
        motion_begin(mv, g.now_us);
}

// The record after the running move, when it has arrived and is a move.
bool peek_next_move(mpx5_move* out)
{
    uint8_t* dp = g.dp;
    unsigned rd = dpr_take(dp, DP_RING_READ) * RING_UNIT;
    unsigned wr = dpr_take(dp, DP_RING_WRITE) * RING_UNIT;
    unsigned at = (rd + g.move_ring_len) % DP_RING_SIZE;
    unsigned held = (wr + DP_RING_SIZE - rd) % DP_RING_SIZE;
    if (held < g.move_ring_len + MOVE_RECORD_SIZE)
        return false;
    std::vector<uint8_t> r(MOVE_RECORD_SIZE);
    for (unsigned i = 0; i < MOVE_RECORD_SIZE; ++i)
        r[i] = dpr_get(dp, (at + i) % DP_RING_SIZE);
    if (!record_is_move(r.data()))
        return false;
    const mpx5_move& cur = motion_current();
    int32_t start[5];
    for (int a = 0; a < 5; ++a)
        start[a] = cur.start[a] + cur.delta[a];
    motion_set_spindle_speed(g.spindle_cps);
    *out = motion_move_of(r, g.setup[RC_SETUP_AXES], start);
    return true;
}

// The record at ring offset at, when it is a whole thread stroke record.
bool thread_record_at(unsigned at, unsigned wr)
{
    unsigned held = (wr + DP_RING_SIZE - at) % DP_RING_SIZE;
    if (held < 32)
        return false;
    uint8_t r[32];
    for (unsigned i = 0; i < 32; ++i)
        r[i] = dpr_get(g.dp, (at + i) % DP_RING_SIZE);
    return move_record_is_thread(r);
}

// A braked stroke: its record and the stroke records behind it leave the
// ring untaken; what follows the stroke waits.
void drop_stroke_rest()
{
    uint8_t* dp = g.dp;
    unsigned rd = (dpr_take(dp, DP_RING_READ) * RING_UNIT + g.move_ring_len) % DP_RING_SIZE;
    unsigned wr = dpr_take(dp, DP_RING_WRITE) * RING_UNIT;
    g.move_ring_len = 0;
    while (rd != wr && thread_record_at(rd, wr))
        rd = (rd + 32) % DP_RING_SIZE;
    dpr_give(dp, DP_RING_READ, static_cast<uint8_t>(rd / RING_UNIT));
}

// The record of the move that ran (it stood at the ring head) leaves the ring.
void ring_advance_past_move()
{
    unsigned rd = dpr_take(g.dp, DP_RING_READ) * RING_UNIT;
    dpr_give(g.dp, DP_RING_READ, static_cast<uint8_t>(((rd + g.move_ring_len) % DP_RING_SIZE) / RING_UNIT));
    g.move_ring_len = 0;
}

// ---- the PLC model ---------------------------------------------------------------------

// The panel rules: the panel event the card took sets, clears or toggles its bit.
void plc_panel_rules(uint8_t code)
{
    for (const plc_panel_rule& r : g.plc_panel_rules)
        if (r.code == code)
            plc_set(r.bit, r.action == 2 ? !plc_bit(r.bit) : r.action == 1);
}

// The switch rules follow the axes.
void plc_switches_step()
{
    for (const plc_switch& w : g.plc_switches) {
        if (w.axis < 0 || w.axis > 4)
            continue;
        double pos = g.counts[w.axis] / static_cast<double>(counts_per_unit(w.axis));
        plc_set(w.bit, w.at_or_above ? pos >= w.position : pos <= w.position);
    }
}

// The timed rules: a bit that became its state starts the rule's time.
void plc_rules_step()
{
    for (plc_rule& r : g.plc_rules) {
        bool on = plc_bit(r.when_bit);
        if (on != r.last && on == r.when_on)
            r.due_us = g.now_us + static_cast<uint64_t>(r.after_ms) * 1000 + 1;
        r.last = on;
        if (r.due_us && g.now_us + 1 >= r.due_us) {
            plc_set(r.set_bit, r.set_on);
            r.due_us = 0;
        }
    }
}

// A tool request (7/11): the bin of byte 14 into PLC outputs 41-48 (983) as
// two BCD digits, as a machine's PLC program reports the changer bin.
void plc_report_bin(uint8_t bin)
{
    int v = bin % 100;
    g.plc[(121 - 1) / 8] = static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

// ---- homing and seek steps (class 7 sub 5, 6, 7) ----------------------------------------

// The speed of a step: the float rate of bytes 4-7 in units per minute,
// else the axis's maximum rate of the class-0 packet.
double home_speed_cps(const control_fields& c, int axis)
{
    double cpu = std::fabs(counts_per_unit(axis));
    double rate = control_rate(c);
    if (rate > 0)
        return rate * cpu / 60.0;
    const std::vector<uint8_t>& s = g.setup[RC_SETUP_AXES];
    if (s.size() >= 96) {
        double max_rate = setup_axes_axis(s.data(), axis).max_rate;
        if (max_rate > 0)
            return max_rate * cpu / 60.0;
    }
    return k_home_default_cps;
}

// Starts the step of the record: 5 and 6 run toward the end of our travel
// until their input changes, 7 runs to the next index mark (a multiple of
// byte 12 x 100 counts strictly beyond the axis's count).  Byte 13 bit 0:
// 1 toward minus.  An axis outside 1-5 or an index spacing of 0: taken.
void home_step_begin(const control_fields& c)
{
    int axis = c.axis - 1;
    if (axis < 0 || axis > 4)
        return;
    int dir = (c.state & 1) ? -1 : 1;
    int32_t delta = dir * k_home_travel_counts;
    if (c.sub == CTL_INDEX) {
        int32_t spacing = c.bit * 100;
        if (spacing == 0)
            return;
        int64_t c = g.counts[axis];
        int64_t below = c >= 0 ? c / spacing : -((-c + spacing - 1) / spacing);  // floor
        int64_t mark = dir > 0 ? (below + 1) * spacing : (c % spacing == 0 ? below - 1 : below) * spacing;
        delta = static_cast<int32_t>(mark - c);
    }
    int32_t start[5];
    for (int a = 0; a < 5; ++a)
        start[a] = g.counts[a];
    mpx5_move mv = motion_axis_move(axis, delta, home_speed_cps(c, axis), g.setup[RC_SETUP_AXES], start);
    plc_switches_step();
    g.home.active = true;
    g.home.sub = c.sub;
    g.home.axis = axis;
    g.home.bit = c.bit;
    g.home.bit_start = plc_bit(c.bit);
    motion_begin(mv, g.now_us);
}

// After the servo periods of a step: a seek whose input changed stops where
// it stands and its record leaves the ring; one that ran out of travel
// stops the card in state 16 with the ring dropped.  True when the ring was
// handled here.
bool home_step_after(bool ended)
{
    if (g.home.sub == 7) {
        if (ended)
            g.home.active = false;
        return false;
    }
    plc_switches_step();
    if (plc_bit(g.home.bit) != g.home.bit_start) {
        motion_abort();
        g.home.active = false;
        ring_advance_past_move();
        return true;
    }
    if (!ended)
        return false;
    g.home.active = false;
    g.move_ring_len = 0;
    g.motion_state = MSTATE_JOG_FAULT;
    g.stop_number = static_cast<uint8_t>(g.home.axis);
    drop_ring();
    return true;
}

// ---- the workpiece and its probes (mpx5/stock.h) -------------------------------------

// True when PLC bit n is the stylus's or the setter's input.
bool workpiece_input_of(int n)
{
    return g.wp_on && n != 0 &&
           ((g.wp.probe.present && g.wp.probe.input == n) || (g.wp.setter.present && g.wp.setter.input == n));
}

// The axes' point (slots 0-2) in units at path distance s of a move, or of
// the counts when mv is null; false before a class-0 packet (nothing touches).
bool workpiece_point(const mpx5_move* mv, double s, double p[3])
{
    if (g.setup[RC_SETUP_AXES].size() < 96)
        return false;
    for (int a = 0; a < 3; ++a) {
        double c = g.counts[a];
        if (mv)
            c = mv->start[a] + (mv->length > 0 ? mv->delta[a] * (s / mv->length) : mv->delta[a]);
        p[a] = c / counts_per_unit(a);
    }
    return true;
}

void workpiece_touching(const mpx5_move* mv, double s, bool* probe, bool* setter)
{
    double p[3];
    bool known = workpiece_point(mv, s, p);
    *probe = known && workpiece_probe_touches(g.wp, p);
    *setter = known && workpiece_setter_touches(g.wp, p);
}

// The stylus's level follows its contact after the latency.
void probe_report(bool touching, uint64_t at_us)
{
    const uint64_t latency_us = static_cast<uint64_t>(std::llround(g.wp.probe_latency_ms * 1000.0));
    if (latency_us == 0) {
        plc_set(g.wp.probe.input, touching == g.wp.probe.touch_on);
        return;
    }
    g.probe_reports.emplace_back(at_us + latency_us, touching);
}

void probe_reports_step(uint64_t now_us)
{
    while (!g.probe_reports.empty() && g.probe_reports.front().first <= now_us) {
        plc_set(g.wp.probe.input, g.probe_reports.front().second == g.wp.probe.touch_on);
        g.probe_reports.pop_front();
    }
}

// Drives both inputs from the contact at the counts (standing, after a set
// position, and before any motion: also the levels the card starts with).
void workpiece_standing_step()
{
    if (!g.wp_on)
        return;
    bool probe = g.probe_touching, setter = g.setter_touching;
    const bool moved = !g.wp_counts_known || !std::equal(g.counts, g.counts + 3, g.wp_counts);
    if (moved)
        workpiece_touching(nullptr, 0, &probe, &setter);
    std::copy(g.counts, g.counts + 3, g.wp_counts);
    g.wp_counts_known = true;
    if (g.wp.probe.present) {
        if (probe != g.probe_touching) {
            g.probe_touching = probe;
            probe_report(probe, g.now_us);
        }
        probe_reports_step(g.now_us);
        if (g.probe_reports.empty())
            plc_set(g.wp.probe.input, g.probe_touching == g.wp.probe.touch_on);
    }
    if (g.wp.setter.present)
        plc_set(g.wp.setter.input, setter == g.wp.setter.touch_on);
    g.setter_touching = setter;
}

// The path distance in (s0, s1] where the contact becomes `now`, to a
// hundredth of a count.
double workpiece_crossing(const mpx5_move& mv, double s0, double s1, bool setter, bool now)
{
    double lo = s0, hi = s1;
    while (hi - lo > 0.005) {
        double mid = (lo + hi) / 2;
        bool probe = false, set = false;
        workpiece_touching(&mv, mid, &probe, &set);
        if ((setter ? set : probe) == now)
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

// An input stop armed on the input that reaches its armed level here:
// latched at the point of change, the command running on for the latency.
double workpiece_latch(const mpx5_move& mv, const workpiece_input& in, bool touching, double sc, double speed,
                       double latency_ms)
{
    if (g.input_stop_bit != in.input || (touching == in.touch_on) != g.input_stop_on || g.home.active ||
        mv.thread || g.probe_latched)
        return -1;
    g.input_stop_bit = 0;
    g.input_stop_tripped = true;
    g.probe_latched = true;
    return sc + speed * latency_ms / 1000.0;
}

// motion_inputs::on_path: the probes follow the command in every servo period.
double workpiece_path(const mpx5_move& mv, double s0, double s1, double speed, uint64_t now_us)
{
    if (!g.wp_on)
        return -1;
    bool probe = false, setter = false;
    workpiece_touching(&mv, s1, &probe, &setter);
    double stop = -1;
    const uint64_t t0 = now_us >= MPX5_SERVO_PERIOD_US ? now_us - MPX5_SERVO_PERIOD_US : 0;
    auto time_at = [&](double sc) {
        double f = s1 > s0 ? (sc - s0) / (s1 - s0) : 1.0;
        return t0 + static_cast<uint64_t>(std::llround(f * MPX5_SERVO_PERIOD_US));
    };
    if (g.wp.probe.present && probe != g.probe_touching) {
        double sc = workpiece_crossing(mv, s0, s1, false, probe);
        g.probe_touching = probe;
        if (probe && g.input_stop_bit != g.wp.probe.input) {
            double p[3];
            workpiece_point(&mv, sc, p);
            g.unarmed_contacts.push_back({p[0], p[1], p[2]});
        }
        stop = workpiece_latch(mv, g.wp.probe, probe, sc, speed, g.wp.probe_latency_ms);
        probe_report(probe, time_at(sc));
    }
    if (g.wp.setter.present && setter != g.setter_touching) {
        double sc = workpiece_crossing(mv, s0, s1, true, setter);
        g.setter_touching = setter;
        plc_set(g.wp.setter.input, setter == g.wp.setter.touch_on);
        double st = workpiece_latch(mv, g.wp.setter, setter, sc, speed, 0);
        if (st >= 0)
            stop = st;
    }
    probe_reports_step(now_us);
    return stop;
}

// The PLC model gives up the probes' inputs to the workpiece.
void workpiece_claim_inputs()
{
    for (const workpiece_input* in : {&g.wp.probe, &g.wp.setter}) {
        if (!g.wp_on || !in->present)
            continue;
        auto rule_hit = [&](const plc_rule& r) { return r.set_bit == in->input; };
        auto switch_hit = [&](const plc_switch& w) { return w.bit == in->input; };
        size_t n = static_cast<size_t>(std::count_if(g.plc_rules.begin(), g.plc_rules.end(), rule_hit) +
                                       std::count_if(g.plc_switches.begin(), g.plc_switches.end(), switch_hit));
        if (n == 0)
            continue;
        std::fprintf(stderr, "PLC model: %zu rule(s) writing input %d overridden by the workpiece's probe\n", n,
                     in->input);
        g.plc_rules.erase(std::remove_if(g.plc_rules.begin(), g.plc_rules.end(), rule_hit), g.plc_rules.end());
        g.plc_switches.erase(std::remove_if(g.plc_switches.begin(), g.plc_switches.end(), switch_hit),
                             g.plc_switches.end());
    }
}

// ---- input stop (class 7 sub 17) ----------------------------------------------------------

// An armed input stop trips once, when its bit reaches the armed state: a
// feed move brakes to a stand (the rest up to the next stop point is then
// dropped); in every case the next stop point shows 12.
void input_stop_step()
{
    if (g.input_stop_bit == 0 || plc_bit(g.input_stop_bit) != g.input_stop_on)
        return;
    const int bit = g.input_stop_bit;
    g.input_stop_bit = 0;
    g.input_stop_tripped = true;
    if (motion_busy() && motion_current().feed && !motion_current().thread && !g.home.active) {
        motion_brake();
        g.input_stop_braking = true;
    } else if (!motion_busy() && workpiece_input_of(bit) && g.motion_state == MSTATE_IDLE &&
               dpr_take(g.dp, DP_RING_READ) == dpr_take(g.dp, DP_RING_WRITE)) {
        // A probe freed (or touched) while everything stands and nothing
        // waits in the ring: the card shows 12 at once.
        g.motion_state = MSTATE_STOP_CONTACT;
        g.input_stop_tripped = false;
    }
}

// The servo periods up to now; the move's record leaves the ring at its end.
void motion_step()
{
    if (!motion_busy())
        return;
    motion_inputs in;
    in.feed_override = dpr_get(g.dp, DP_FEED_OVERRIDE);
    in.feed_held = g.feed_held;
    mpx5_move next;
    if (!g.home.active && !g.jog.active && peek_next_move(&next))
        in.next = &next;
    in.on_period = capture_tick;  // capture samples every servo period
    in.on_servo = servo_move_period;  // the servo card's loops follow the command
    in.on_path = workpiece_path;   // the probes follow the command
    const bool stroke = motion_current().thread;
    const int32_t z_before = g.counts[2];
    bool ended = motion_run(g.now_us, in, g.counts);
    std::copy(g.counts, g.counts + 3, g.wp_counts);  // the contacts followed the path
    if (stroke) {
        // A stalled axis 2 stays; once it follows again it goes on from there.
        if (g.stall)
            g.stall_lag = g.counts[2] - z_before;
        g.counts[2] -= g.stall_lag;
    }
    if (g.jog.active) {
        // A jog stands outside the ring: nothing leaves it.
        if (ended)
            g.jog.active = false;
        return;
    }
    if (g.home.active && home_step_after(ended))
        return;
    if (!ended)
        return;
    if (g.probe_latched) {
        // Stopped at the latched point (or at its end, when the latency
        // reached past it): as a braked input stop.
        g.probe_latched = false;
        ring_advance_past_move();
        g.input_stop_dropping = true;
        return;
    }
    if (motion_braked() && g.input_stop_braking) {
        // Braked for an input stop: the move's record leaves the ring and
        // what follows it up to the next stop point is dropped.
        g.input_stop_braking = false;
        ring_advance_past_move();
        g.input_stop_dropping = true;
        return;
    }
    if (motion_braked()) {
        drop_stroke_rest();
        g.tap = TAP_SETTLING;
        g.tap_settled_us = g.now_us + static_cast<uint64_t>(k_tap_settle_periods) * MPX5_SERVO_PERIOD_US;
        return;
    }
    ring_advance_past_move();
}

// The servo card's standing periods up to now; a move sync that turns an
// axis with its encoder fastened moves its command along; a fault stops the card.
void servo_standing_period(uint64_t t)
{
    capture_standing_tick(t, g.counts);
}

void servo_step()
{
    servo_run(g.now_us, g.counts, servo_standing_period);
    for (int a = 0; a < 5; ++a)
        if (int32_t by = servo_take_command_shift(a)) {
            g.counts[a] += by;
            motion_shift_axis(a, by);
        }
    servo_fault_step();
}

// Rigid tapping after the servo periods: the settled tap stop shows state
// 12; a pending 37 drops what is left in the ring (a held move too) and
// shows 13 once the axes stand.
void tap_step()
{
    if (g.tap == TAP_SETTLING && g.now_us >= g.tap_settled_us) {
        g.tap = TAP_NONE;
        if (!g.tap_off_pending)
            g.motion_state = MSTATE_STOP_CONTACT;
    }
    if (!g.tap_off_pending || g.tap == TAP_BRAKING)
        return;
    bool standing = !motion_busy() || (g.feed_held && !motion_current().thread && motion_speed() == 0);
    if (!standing)
        return;
    motion_abort();
    g.move_ring_len = 0;
    drop_ring();
    g.tap = TAP_NONE;
    g.tap_off_pending = false;
    g.motion_state = MSTATE_TAP_OFF;
    g.stop_number = 0;
}

// Class 7 (and 12): the control sub-commands.  After a 2 (state 3) the card
// stays in 3 and runs everything at once, without standing in a state.
void control_record(const std::vector<uint8_t>& r)
{
    const control_fields c = control_record_read(r.data());
    bool stopped = g.motion_state == MSTATE_STOPPED;
    switch (c.sub) {
    case CTL_PLC_BIT:
        plc_set(c.bit, c.state != 0);
        break;
    case CTL_WAIT_BIT:
        if (!stopped && plc_bit(c.bit) != (c.state != 0)) {
            g.motion_state = MSTATE_WAIT;
            g.stop_number = c.bit;
            g.wait_bit = c.bit;
            g.wait_bit_state = c.state != 0;
        }
        break;
    case CTL_PROGRAM_STOP:
        g.status_1015 = c.code;
        if (!stopped) {
            g.motion_state = MSTATE_WAIT;
            g.stop_number = STOP_NUMBER_PROGRAM_STOP;
            g.wait_bit = 0;
            g.cycle_start_last = (g.panel_flags & 0x04) != 0;
        }
        break;
    case CTL_DWELL:
        if (!stopped) {
            unsigned hundredths = control_dwell(c);
            g.motion_state = MSTATE_DWELL;
            g.status_1015 = c.code;
            g.dwell_end_us = g.now_us + static_cast<uint64_t>(hundredths) * 10000;
        }
        break;
    case CTL_MARKER:
        if (!stopped) {
            g.motion_state = MSTATE_MARKER;
            g.stop_number = 0;
        }
        break;
    case CTL_SEEK:
    case CTL_LEAVE:
    case CTL_INDEX:
        home_step_begin(c);
        break;
    case CTL_TOOL_REQUEST:
        plc_report_bin(c.axis);
        break;
    case CTL_DEPTH:
        g.depth = c.bit;
        break;
    case CTL_OUTPUTS:
        if (c.axis)
            g.plc[10] = static_cast<uint8_t>(g.plc[10] | c.state);
        else
            g.plc[10] = static_cast<uint8_t>(g.plc[10] & ~c.state);
        break;
    case CTL_STOP_POINT:
        if (!stopped) {
            bool contact = g.probe_contact || g.input_stop_tripped;
            g.motion_state = contact ? MSTATE_STOP_CONTACT : MSTATE_STOP_POINT;
            g.input_stop_tripped = false;
        }
        break;
    case CTL_INPUT_STOP:
        // Bit 0 clears; else bit 0 of the state is the state that trips
        // (bit 1 is taken and changes nothing).
        g.input_stop_bit = c.bit;
        g.input_stop_on = (c.state & 1) != 0;
        g.input_stop_tripped = false;
        if (c.bit == 0)
            g.input_stop_dropping = false;
        else if (workpiece_input_of(r[12]) && plc_bit(r[12]) == g.input_stop_on) {
            // A probe already in the armed state: nothing moves up to the
            // next stop point, which shows 12.
            g.input_stop_bit = 0;
            g.input_stop_tripped = true;
            g.input_stop_dropping = true;
        }
        break;
    default:
        break;  // 8 axis step, 13 value, 14 no data, autotune, spindle: taken
    }
}

void axis_record(const std::vector<uint8_t>& r)
{
    switch (record_sub(r.data())) {
    case 14:
        publish_block(r);
        move_start(r);
        if (!motion_busy())
            capture_tick(g.now_us, g.counts);  // taken at once: one tick
        break;
    case 12: {
        const target_fields t = target_record_read(r.data());
        for (int a = 0; a < 5; ++a)
            if (t.mode[a] == TARGET_MODE_COUNTS)
                g.counts[a] = t.target[a];
        if (servo_card())
            capture_begin();  // the servo card's loop follows: sampling begins
        break;
    }
    case 11: {
        // Axis enable: per axis the pair (1, value); value 0 frees the axis
        // (its bit of 899 clears), any other powers it.  An axis whose first
        // word is not 1 keeps its bit.
        const drive_fields d = drive_record_read(r.data());
        for (int a = 0; a < 5; ++a) {
            if (d.select[a] != 1)
                continue;
            if (d.value[a] != 0)
                g.axes_enabled = static_cast<uint8_t>(g.axes_enabled | (1u << a));
            else
                g.axes_enabled = static_cast<uint8_t>(g.axes_enabled & ~(1u << a));
        }
        servo_configure_now();
        break;
    }
    default:
        break;
    }
}

void execute(const std::vector<uint8_t>& r)
{
    uint8_t cls = r[0];
    switch (cls) {
    case RC_SETUP_AXES:
    case RC_SETUP_INPUTS:
    case RC_SETUP_LIMITS:
    case RC_SETUP_DRIVES:
        g.setup[cls] = r;
        servo_configure_now();
        if (cls == RC_SETUP_AXES)
            g.wp_counts_known = false;  // the units change what touches
        break;
    case RC_SETUP_PID:
        g.setup[cls] = r;
        servo_configure_now();
        if (g.motion_state == MSTATE_STOPPED) {
            const capture_fields c = setup_pid_capture(r.data());
            capture_arm(c.axis, c.density_type);
        }
        break;
    case RC_MOVE_SYNC: {
        servo_move_sync(commutation_sync_read(r.data()));
        break;
    }
    case RC_PLC_PROGRAM:
        g.plc_program = r;
        break;
    case RC_SET_POSITION:
    {
        // The axes to set (bit n = axis n); 0 sets all five.
        publish_block(r);
        const position_fields p = position_record_read(r.data());
        for (int a = 0; a < 5; ++a)
            if (p.axes == 0 || (p.axes & (1 << a))) {
                g.counts[a] = static_cast<int32_t>(p.position[a] * counts_per_unit(a));
                servo_shift(a, g.counts[a]);  // the encoder takes the new position too
            }
        workpiece_standing_step();
        break;
    }
    case RC_CONTROL:
        publish_block(r);
        control_record(r);
        break;
    case RC_CONTROL_NO_FEED:
        control_record(r);
        break;
    case RC_AXIS:
        axis_record(r);
        break;
    default:
        break;
    }
}

// On the servo card a record that makes the card stand (class 7 or 12 subs
// 2, 3, 4, 9, 16) is taken only once every looping axis is held at its
// command, or once it has waited 2,000 ms of card time: so every position
// the host reads at a stop is the commanded one.
bool standing_record_waits(uint8_t cls, uint8_t sub)
{
    constexpr uint64_t k_hold_wait_us = 2000000;
    const bool standing = (cls == RC_CONTROL || cls == RC_CONTROL_NO_FEED) &&
                          (sub == 2 || sub == 3 || sub == 4 || sub == 9 || sub == 16);
    if (!standing || servo_all_held()) {
        g.hold_wait_since_us = 0;
        return false;
    }
    if (g.hold_wait_since_us == 0)
        g.hold_wait_since_us = g.now_us + 1;
    if (g.now_us + 1 < g.hold_wait_since_us + k_hold_wait_us)
        return true;
    g.hold_wait_since_us = 0;
    return false;
}

// Takes runnable records from the ring.  Returns when the ring is empty, the
// card stands in a state, or the head record may not run yet.
void ring_step()
{
    uint8_t* dp = g.dp;
    for (int n = 0; n < k_max_records_per_step; ++n) {
        if (motion_busy() || g.tap != TAP_NONE || g.tap_off_pending)
            return;
        if (holding() && g.capture != CAP_DRAIN)
            return;
        unsigned rd = dpr_take(dp, DP_RING_READ) * RING_UNIT;
        unsigned wr = dpr_take(dp, DP_RING_WRITE) * RING_UNIT;
        if (rd == wr || rd >= DP_RING_SIZE)
            return;
        unsigned len = ring_record_length(dp, rd);
        uint8_t cls = dpr_get(dp, rd);
        if (len == 0)
            len = RING_UNIT;  // not a class of ours: skipped
        unsigned held = (wr + DP_RING_SIZE - rd) % DP_RING_SIZE;
        if (len > held) {
            // A record longer than what the host wrote: a damaged record.
            // Nothing after it can be trusted, so the ring is dropped.
            record(MPX5_TRAFFIC_RING, cls, {cls});
            drop_ring();
            return;
        }
        if (g.motion_state == MSTATE_SETUP_ONLY && !ring_class_is_setup(cls))
            return;
        // A held feed holds moves, but not the strokes of a running
        // spindle-synchronised stroke.
        bool stroke_runs_on = motion_running_on() && thread_record_at(rd, wr);
        if (g.feed_held && cls == RC_AXIS && g.capture != CAP_DRAIN && !stroke_runs_on)
            return;
        std::vector<uint8_t> r(len < 32 ? 32 : len, 0);
        for (unsigned i = 0; i < len; ++i)
            r[i] = dpr_get(dp, (rd + i) % DP_RING_SIZE);
        if (standing_record_waits(cls, r[1]))
            return;
        if (g.input_stop_dropping) {
            // After a braked input stop: dropped up to the next stop point.
            bool stop_point = (cls == RC_CONTROL || cls == RC_CONTROL_NO_FEED) && record_sub(r.data()) == CTL_STOP_POINT;
            if (!stop_point) {
                dpr_give(dp, DP_RING_READ, static_cast<uint8_t>(((rd + len) % DP_RING_SIZE) / RING_UNIT));
                continue;
            }
            g.input_stop_dropping = false;
        }
        if (cls <= 14)
            execute(r);
        r.resize(len);
        record(MPX5_TRAFFIC_RING, cls, std::move(r));
        if (motion_busy()) {
            g.move_ring_len = len;  // 1004 moves on when the move has run
            return;
        }
        dpr_give(dp, DP_RING_READ, static_cast<uint8_t>(((rd + len) % DP_RING_SIZE) / RING_UNIT));
    }
}

bool setup_at_head()
{
    unsigned rd = dpr_take(g.dp, DP_RING_READ) * RING_UNIT;
    unsigned wr = dpr_take(g.dp, DP_RING_WRITE) * RING_UNIT;
    return rd != wr && rd < DP_RING_SIZE && ring_class_is_setup(dpr_get(g.dp, rd));
}

// ---- capture dump ----------------------------------------------------------------------

void capture_write_record(int index)
{
    uint8_t* dp = g.dp;
    uint16_t w[8];
    capture_record(index, w);
    unsigned wr = dpr_take(dp, DP_RING_WRITE) * RING_UNIT;
    for (int i = 0; i < 8; ++i)
        dpr_put16(dp, wr + 2 * static_cast<unsigned>(i), w[i]);
    dpr_give(dp, DP_RING_WRITE, static_cast<uint8_t>(((wr + RING_UNIT) % DP_RING_SIZE) / RING_UNIT));
}

void capture_step()
{
    uint8_t* dp = g.dp;
    switch (g.capture) {
    case CAP_DRAIN:
        if (dpr_take(dp, DP_RING_READ) == dpr_take(dp, DP_RING_WRITE)) {
            g.motion_state = MSTATE_CAPTURE_END;
            g.capture = CAP_SHOW_END;
        }
        break;
    case CAP_SHOW_END:
        g.motion_state = MSTATE_IDLE;
        g.capture = CAP_WRITE;
        g.capture_written = 0;
        break;
    case CAP_WRITE:
        for (int n = 0; n < k_capture_per_step && g.capture_written < k_capture_records; ++n) {
            int rd = dpr_take(dp, DP_RING_READ) * RING_UNIT;
            int wr = dpr_take(dp, DP_RING_WRITE) * RING_UNIT;
            int free = rd - wr;
            if (free <= 0)
                free += DP_RING_SIZE;
            if (free <= RING_UNIT)
                break;
            capture_write_record(g.capture_written++);
        }
        if (g.capture_written >= k_capture_records) {
            g.motion_state = MSTATE_CAPTURE_END;
            g.capture = CAP_DONE;
            capture_disarm();
        }
        break;
    case CAP_DONE:
        if (dpr_take(dp, DP_RING_READ) == dpr_take(dp, DP_RING_WRITE))
            g.capture = CAP_NONE;
        break;
    case CAP_NONE:
        break;
    }
}

// ---- the firmware step -------------------------------------------------------------------

void timers_step()
{
    if (g.motion_state == MSTATE_DWELL && g.now_us >= g.dwell_end_us)
        g.motion_state = MSTATE_IDLE;
    if (g.auto_pulse) {
        g.panel_flags = static_cast<uint8_t>(g.panel_flags & ~0x04);
        g.auto_pulse = false;
    }
    const bool at_program_stop =
        g.motion_state == MSTATE_WAIT && g.wait_bit == 0 && g.stop_number == STOP_NUMBER_PROGRAM_STOP;
    if (!at_program_stop) {
        g.program_stop_since_us = 0;
    } else if (g.auto_cycle_start) {
        if (g.program_stop_since_us == 0)
            g.program_stop_since_us = g.now_us + 1;
        else if (g.now_us + 1 >= g.program_stop_since_us + k_auto_cycle_start_us && !(g.panel_flags & 0x04)) {
            g.panel_flags = static_cast<uint8_t>(g.panel_flags | 0x04);
            g.auto_pulse = true;
        }
    }
    if (g.motion_state == MSTATE_WAIT) {
        bool cycle = (g.panel_flags & 0x04) != 0;
        if (g.wait_bit == 0 && g.stop_number == STOP_NUMBER_PROGRAM_STOP && cycle && !g.cycle_start_last) {
            g.motion_state = MSTATE_IDLE;
            g.stop_number = 0;
        } else if (g.wait_bit != 0 && plc_bit(g.wait_bit) == g.wait_bit_state) {
            g.motion_state = MSTATE_IDLE;
            g.stop_number = 0;
            g.wait_bit = 0;
        }
        g.cycle_start_last = cycle;
    }
    plc_switches_step();
    plc_rules_step();
    if (!motion_busy())
        workpiece_standing_step();
    input_stop_step();
}

// ---- the panel keys (966) ----------------------------------------------------------------

// A press of a jog key: its axis moves when the class-0 packet has it in use,
// run mode is off, the card stands in a state in which its ring runs (0 or
// 3, not after a fault) with the ring empty, and nothing moves.
// Continuous: toward the travel limit of its side (far without one);
// incremental: P40 (class 5) x 10 to the exponent.  At the jog rate of the
// class-0 packet (fast or slow by bit 6) times the feed override; never past
// a class-5 travel limit (the jog ends there, without state 15).
void jog_press(int key)
{
    const std::vector<uint8_t>& s0 = g.setup[RC_SETUP_AXES];
    const int axis = (key - 12) / 2;
    const int dir = (key - 12) % 2 == 0 ? 1 : -1;
    if (s0.size() < 96 || !(s0[1] & (1u << axis)) || g.run_mode || motion_busy() ||
        holding() || g.motion_state == MSTATE_SETUP_ONLY || g.tap != TAP_NONE || g.capture != CAP_NONE ||
        dpr_take(g.dp, DP_RING_READ) != dpr_take(g.dp, DP_RING_WRITE))
        return;
    const setup_axis_fields f = setup_axes_axis(s0.data(), axis);
    const double cpu = counts_per_unit(axis);
    const bool fast = (g.panel_bits & 0x40) != 0;
    const double cps = std::fabs(cpu) * (fast ? f.fast_jog : f.slow_jog) / 60.0 * dpr_get(g.dp, DP_FEED_OVERRIDE) / 100.0;
    if (cps <= 0)
        return;
    const bool continuous = (g.panel_bits & 0x20) != 0;
    const int32_t from = g.counts[axis];
    double target;
    if (continuous) {
        target = from + dir * (cpu < 0 ? -1.0 : 1.0) * 1.0e8;
    } else {
        const std::vector<uint8_t>& s5 = g.setup[RC_SETUP_LIMITS];
        const double inc = s5.size() >= 96 ? setup_limits_jog_increment(s5.data()) : 0.0;
        target = from + dir * std::pow(10.0, g.panel_bits & 3) * inc * cpu;
    }
    const std::vector<uint8_t>& s5 = g.setup[RC_SETUP_LIMITS];
    if (s5.size() >= 96) {
        float lo = 0, hi = 0;
        setup_limits_travel(s5.data(), axis, &lo, &hi);
        if (lo != 0.0f || hi != 0.0f) {
            const double a = lo * cpu, b = hi * cpu;
            target = std::clamp(target, std::ceil(std::min(a, b)), std::floor(std::max(a, b)));
        }
    }
    target = std::clamp(target, -2.0e9, 2.0e9);
    const int32_t delta = static_cast<int32_t>(std::llround(target) - from);
    if (delta == 0 || (delta > 0) != (dir * cpu > 0))
        return;
    int32_t start[5];
    for (int a = 0; a < 5; ++a)
        start[a] = g.counts[a];
    motion_begin(motion_axis_move(axis, delta, cps, s0, start), g.now_us);
    g.jog = {true, key, continuous};
}

// A panel key event: the increment keys and the jog keys (ours; other codes
// are taken and change nothing).
void panel_event(uint8_t code)
{
    uint8_t& b = g.panel_bits;
    const int exponent = b & 3;
    const bool continuous = (b & 0x20) != 0;
    const auto set_exponent = [&b](int e) { b = static_cast<uint8_t>((b & ~3) | e); };
    switch (code) {
    case 69:  // key 5: from continuous to incremental, else the next exponent
        if (continuous) {
            b = static_cast<uint8_t>(b & ~0x20);
            set_exponent(0);
        } else {
            set_exponent(std::min(exponent + 1, 2));
        }
        return;
    case 70:  // key 6: continuous
        b = static_cast<uint8_t>(b | 0x20);
        set_exponent(0);
        return;
    case 71:  // key 7: the exponent before
        if (!continuous)
            set_exponent(std::max(exponent - 1, 0));
        return;
    case 73:  // key 9: continuous <-> incremental
        b = static_cast<uint8_t>(b ^ 0x20);
        return;
    case 74:  // key 10: fast <-> slow
        b = static_cast<uint8_t>(b ^ 0x40);
        return;
    default:
        break;
    }
    if (code >= 76 && code <= 85)
        jog_press(code - 64);
    else if (code >= 12 && code <= 21 && g.jog.active && g.jog.continuous && g.jog.key == code && !motion_braking())
        motion_brake();
}

void firmware_step(bool cosim)
{
    uint8_t* dp = g.dp;
    if (uint8_t ev = dpr_get(dp, DP_PANEL_EVENT); ev != 0) {
        record(MPX5_TRAFFIC_PANEL, ev, {});
        panel_event(ev);
        plc_panel_rules(ev);
        dpr_put(dp, DP_PANEL_EVENT, 0);
    }
    bool mailbox_free = g.now_us >= g.mailbox_hold_until_us;
    uint8_t code = dpr_take(dp, DP_MAILBOX);
    if (mailbox_free && code != 0 && code != CC_SYNC) {
        // Command 34's argument word travels with it in the record.
        std::vector<uint8_t> arg;
        if (code == CC_SPINDLE_ANALOG)
            arg = {dpr_get(dp, DP_ARG_WORD), dpr_get(dp, DP_ARG_WORD + 1)};
        record(MPX5_TRAFFIC_MAILBOX, code, arg);
        firmware_command(code);
        dpr_give(dp, DP_MAILBOX, 0);
    }
    timers_step();
    motion_step();
    servo_step();
    tap_step();
    if (g.capture != CAP_WRITE && g.capture != CAP_DONE)
        ring_step();
    capture_step();
    if (!publish(cosim))
        return;
    code = dpr_take(dp, DP_MAILBOX);
    bool dumping = g.capture != CAP_NONE && g.capture != CAP_DONE;
    if (mailbox_free && code == CC_SYNC && !g.refuse_sync && !dumping &&
        (g.capture == CAP_DONE || !setup_at_head())) {
        record(MPX5_TRAFFIC_MAILBOX, code, {});
        dpr_give(dp, DP_MAILBOX, 0);
    }
}

void clock_hook(void*)
{
    mpx5_step(pc_clock_elapsed_us(), true);
}

void read_tick(void*)
{
    pc_clock_read_us();
}

uint64_t monotonic_us()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// ---- life ------------------------------------------------------------------------

void mpx5_reset()
{
    mpx5_thread_stop();
    lock_t lock(g_mutex);
    if (g_clock_hook) {
        pc_clock_remove_hook(g_clock_hook);
        g_clock_hook = 0;
        dpmi_set_read_tick(nullptr, nullptr);
    }
    g = card_state();
    motion_reset();
    capture_reset();
    servo_reset();
}

void mpx5_power_up(uint8_t* dp, mpx5_power power)
{
    // The PLC model of the platform setting (none: no rules).
    const std::string model = dpmi_plc_model_path();
    if (!model.empty()) {
        mpx5_plc_model_clear();
        mpx5_plc_model_load(model);
    }
    // The workpiece of the platform setting (none: the card drives no input).
    const std::string piece = dpmi_workpiece_path();
    if (!piece.empty())
        mpx5_workpiece_load(piece);
    lock_t lock(g_mutex);
    // The plant file chooses the servo card (none: the ideal card).
    servo_power_up();
    g.dp = dp;
    g.power = power;
    for (int& b : g.pub_bytes)
        b = -1;
    switch (power) {
    case MPX5_POWER_FIRMWARE:
        firmware_start();
        break;
    case MPX5_POWER_LOADER:
        g.mode = MPX5_MODE_LOADER_HELLO;
        break;
    case MPX5_POWER_BARE:
        g.mode = MPX5_MODE_BARE;
        break;
    }
}

void mpx5_step(uint64_t now_us, bool cosim)
{
    lock_t lock(g_mutex);
    if (!g.dp)
        return;
    g.now_us = now_us;
    if (g.mailbox_hold_ms) {
        g.mailbox_hold_until_us = now_us + static_cast<uint64_t>(g.mailbox_hold_ms) * 1000;
        g.mailbox_hold_ms = 0;
    }
    if (g.hold_lock1)
        dpr_lock_put(g.dp, DP_LOCK1_CARD, 1);
    if (g.hold_status_lock)
        dpr_lock_put(g.dp, DP_LOCK2_CARD, 1);
    if (!g.console_keys.empty() && dpr_get(g.dp, DP_PANEL_KEY) == 0) {
        dpr_put(g.dp, DP_PANEL_KEY, g.console_keys.front());
        g.console_keys.pop_front();
    }
    switch (g.mode) {
    case MPX5_MODE_OFF:
        break;
    case MPX5_MODE_BARE:
        bare_step();
        break;
    case MPX5_MODE_LOADER_HELLO:
    case MPX5_MODE_LOADER_LINES:
        loader_step();
        break;
    case MPX5_MODE_FIRMWARE:
        if (g.publish_pending && !publish(cosim))
            break;
        firmware_step(cosim);
        break;
    }
}

mpx5_mode mpx5_current_mode()
{
    lock_t lock(g_mutex);
    return g.mode;
}

void mpx5_cosim_attach(uint8_t* dp, mpx5_power power)
{
    mpx5_power_up(dp, power);
    lock_t lock(g_mutex);
    if (!g_clock_hook)
        g_clock_hook = pc_clock_add_hook(clock_hook, nullptr);
    dpmi_set_read_tick(read_tick, nullptr);
}

static void free_loop(const std::atomic<bool>* stop)
{
    uint64_t start = monotonic_us();
    while (!stop->load()) {
        mpx5_step(monotonic_us() - start, false);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void mpx5_run_free(const std::atomic<bool>* stop)
{
    free_loop(stop);
}

void mpx5_thread_start(uint8_t* dp, mpx5_power power)
{
    mpx5_thread_stop();
    g_thread_stop = false;
    mpx5_power_up(dp, power);
    g_thread = std::thread([] { free_loop(&g_thread_stop); });
}

void mpx5_thread_stop()
{
    if (g_thread.joinable()) {
        g_thread_stop = true;
        g_thread.join();
    }
}

mpx5_power mpx5_power_from_text(const std::string& text)
{
    if (text == "firmware")
        return MPX5_POWER_FIRMWARE;
    if (text == "bare")
        return MPX5_POWER_BARE;
    return MPX5_POWER_LOADER;
}

// ---- hooks ---------------------------------------------------------------------------

void mpx5_hold_mailbox_ms(uint32_t ms)
{
    lock_t lock(g_mutex);
    g.mailbox_hold_ms = ms;
    // From now until the next step sets the end.
    g.mailbox_hold_until_us = ms ? UINT64_MAX : 0;
}

void mpx5_refuse_sync(bool on)
{
    lock_t lock(g_mutex);
    g.refuse_sync = on;
}

void mpx5_script_loader_replies(const std::vector<int>& replies)
{
    lock_t lock(g_mutex);
    g.loader_script.assign(replies.begin(), replies.end());
}

void mpx5_set_motion_state(uint8_t state, uint8_t stop_number)
{
    lock_t lock(g_mutex);
    g.motion_state = state;
    g.stop_number = stop_number;
}

void mpx5_set_panel_flags(uint8_t flags)
{
    lock_t lock(g_mutex);
    g.panel_flags = flags;
}

void mpx5_auto_cycle_start(bool on)
{
    lock_t lock(g_mutex);
    g.auto_cycle_start = on;
}

void mpx5_present_console_keys(const std::vector<uint8_t>& keys)
{
    lock_t lock(g_mutex);
    g.console_keys.insert(g.console_keys.end(), keys.begin(), keys.end());
}

void mpx5_set_plc_input(int bit, bool on)
{
    lock_t lock(g_mutex);
    if (bit >= 73 && bit <= 80) {
        uint8_t m = plc_bit_mask(bit);
        g.panel_flags = on ? static_cast<uint8_t>(g.panel_flags | m)
                           : static_cast<uint8_t>(g.panel_flags & ~m);
    } else {
        plc_set(bit, on);
    }
}

bool mpx5_plc_bit(int bit)
{
    lock_t lock(g_mutex);
    return plc_bit(bit);
}

void mpx5_set_spindle_speed(double counts_per_s)
{
    lock_t lock(g_mutex);
    g.spindle_cps = counts_per_s > 0 ? counts_per_s : 0.0;
}

void mpx5_spindle_stall(bool on)
{
    lock_t lock(g_mutex);
    g.stall = on;
}

void mpx5_probe_contact(bool on)
{
    lock_t lock(g_mutex);
    g.probe_contact = on;
}

void mpx5_hold_status_lock(bool on)
{
    lock_t lock(g_mutex);
    g.hold_status_lock = on;
    if (g.dp)
        dpr_lock_put(g.dp, DP_LOCK2_CARD, on ? 1 : 0);
}

void mpx5_hold_lock1(bool on)
{
    lock_t lock(g_mutex);
    g.hold_lock1 = on;
    if (g.dp) {
        dpr_lock_put(g.dp, DP_LOCK1_CARD, on ? 1 : 0);
        if (on)
            dpr_lock_put(g.dp, DP_LOCK1_TURN, 0);
    }
}

void mpx5_set_standing_load(int axis, int load)
{
    lock_t lock(g_mutex);
    if (axis >= 0 && axis < 5)
        g.standing_load[axis] = std::clamp(load, -127, 127);
}

void mpx5_set_ldt_byte(uint8_t v)
{
    lock_t lock(g_mutex);
    g.ldt_byte = v;
}

void mpx5_set_identification(uint32_t id)
{
    lock_t lock(g_mutex);
    g.ident = id;
}

void mpx5_move_by_hand(int axis, int32_t count)
{
    lock_t lock(g_mutex);
    if (axis < 0 || axis >= 6)
        return;
    motion_shift_axis(axis, count - g.counts[axis]);
    g.counts[axis] = count;
    servo_shift(axis, count);
}

void mpx5_set_handwheel_switch(bool on)
{
    lock_t lock(g_mutex);
    g.panel_bits = on ? static_cast<uint8_t>(g.panel_bits & ~0x80) : static_cast<uint8_t>(g.panel_bits | 0x80);
}

void mpx5_set_panel_bits(uint8_t bits)
{
    lock_t lock(g_mutex);
    g.panel_bits = bits;
}

uint8_t mpx5_panel_bits()
{
    lock_t lock(g_mutex);
    return g.panel_bits;
}

void mpx5_set_handwheel_hold(uint8_t v)
{
    lock_t lock(g_mutex);
    g.handwheel_hold = v;
}

bool mpx5_jogging()
{
    lock_t lock(g_mutex);
    return g.jog.active;
}

void mpx5_plc_rule(int when_bit, bool when_on, int set_bit, bool set_on, uint32_t after_ms)
{
    lock_t lock(g_mutex);
    g.plc_rules.push_back({when_bit, when_on, set_bit, set_on, after_ms, plc_bit(when_bit), 0});
}

void mpx5_plc_switch(int bit, int axis, bool at_or_above, double position)
{
    lock_t lock(g_mutex);
    g.plc_switches.push_back({bit, axis, at_or_above, position});
}

void mpx5_plc_panel_rule(int code, int bit, int action)
{
    lock_t lock(g_mutex);
    g.plc_panel_rules.push_back({code, bit, action});
}

void mpx5_plc_model_clear()
{
    lock_t lock(g_mutex);
    g.plc_rules.clear();
    g.plc_switches.clear();
    g.plc_panel_rules.clear();
}

namespace {

bool plc_model_bit(const std::string& word, int* bit)
{
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != 0 || v < 1 || v > 240)
        return false;
    *bit = static_cast<int>(v);
    return true;
}

bool plc_model_state(const std::string& word, bool* on)
{
    if (word != "on" && word != "off")
        return false;
    *on = word == "on";
    return true;
}

// One rule line (already without its comment); false when it is none of ours.
bool plc_model_line(const std::string& line)
{
    const std::vector<std::string> w = rules_words(line);
    if (w.empty())
        return true;
    int bit = 0, bit2 = 0;
    bool on = false, on2 = false;
    // when B on|off set B2 on|off [after MS]
    if (w[0] == "when" && (w.size() == 6 || w.size() == 8) && plc_model_bit(w[1], &bit) &&
        plc_model_state(w[2], &on) && w[3] == "set" && plc_model_bit(w[4], &bit2) && plc_model_state(w[5], &on2)) {
        long ms = 0;
        if (w.size() == 8) {
            char* end = nullptr;
            ms = std::strtol(w[7].c_str(), &end, 10);
            if (w[6] != "after" || *end != 0 || ms < 0)
                return false;
        }
        mpx5_plc_rule(bit, on, bit2, on2, static_cast<uint32_t>(ms));
        return true;
    }
    // panel N set B on|off|toggle
    if (w[0] == "panel" && w.size() == 5 && w[2] == "set" && plc_model_bit(w[3], &bit) &&
        (w[4] == "on" || w[4] == "off" || w[4] == "toggle")) {
        char* end = nullptr;
        long code = std::strtol(w[1].c_str(), &end, 10);
        if (*end != 0 || w[1].empty() || code < 1 || code > 255)
            return false;
        mpx5_plc_panel_rule(static_cast<int>(code), bit, w[4] == "toggle" ? 2 : w[4] == "on" ? 1 : 0);
        return true;
    }
    // switch B while axis N >= P (or <= P)
    if (w[0] == "switch" && w.size() == 7 && plc_model_bit(w[1], &bit) && w[2] == "while" && w[3] == "axis" &&
        (w[5] == ">=" || w[5] == "<=")) {
        char* end = nullptr;
        long axis = std::strtol(w[4].c_str(), &end, 10);
        if (*end != 0 || w[4].empty() || axis < 0 || axis > 4)
            return false;
        double p = std::strtod(w[6].c_str(), &end);
        if (*end != 0 || !std::isfinite(p))
            return false;
        mpx5_plc_switch(bit, static_cast<int>(axis), w[5] == ">=", p);
        return true;
    }
    return false;
}

}  // namespace

int mpx5_plc_model_read(const std::string& text, const std::string& name)
{
    return rules_text_read(text, name, "PLC model rule", plc_model_line);
}

int mpx5_plc_model_load(const std::string& path)
{
    std::string text;
    if (!rules_file_text(path, &text)) {
        std::fprintf(stderr, "%s: cannot read the PLC model\n", path.c_str());
        return -1;
    }
    return mpx5_plc_model_read(text, path);
}

std::vector<mpx5_traffic> mpx5_traffic_log()
{
    lock_t lock(g_mutex);
    return g.traffic;
}

void mpx5_traffic_clear()
{
    lock_t lock(g_mutex);
    g.traffic.clear();
}

std::vector<uint8_t> mpx5_setup_packet(int cls)
{
    lock_t lock(g_mutex);
    if (cls < 0 || cls > 15)
        return {};
    return g.setup[cls];
}

std::vector<uint8_t> mpx5_plc_program()
{
    lock_t lock(g_mutex);
    return g.plc_program;
}

size_t mpx5_loaded_bytes()
{
    lock_t lock(g_mutex);
    return g.loaded.size();
}

bool mpx5_run_mode()
{
    lock_t lock(g_mutex);
    return g.run_mode;
}

bool mpx5_feed_held()
{
    lock_t lock(g_mutex);
    return g.feed_held;
}

int32_t mpx5_axis_count(int axis)
{
    lock_t lock(g_mutex);
    if (axis < 0 || axis >= 6)
        return 0;
    return axis < 5 ? servo_count(axis, g.counts[axis]) : g.counts[axis];
}

void mpx5_servo_card(bool on)
{
    lock_t lock(g_mutex);
    servo_choose(on);
    servo_configure_now();
}

bool mpx5_servo_card_on()
{
    lock_t lock(g_mutex);
    return servo_card();
}

servo_plant mpx5_plant(int axis)
{
    lock_t lock(g_mutex);
    return servo_plant_get(axis);
}

void mpx5_set_plant(int axis, const servo_plant& p)
{
    lock_t lock(g_mutex);
    servo_plant_set(axis, p);
}

servo_axis_state mpx5_servo_axis(int axis)
{
    lock_t lock(g_mutex);
    return servo_axis(axis);
}

double mpx5_drive_factor(int axis)
{
    lock_t lock(g_mutex);
    return servo_drive_factor(axis);
}

uint16_t mpx5_spindle_analog()
{
    lock_t lock(g_mutex);
    return g.spindle_analog;
}

// ---- the workpiece ----------------------------------------------------------------------

int mpx5_workpiece_read(const std::string& text, const std::string& name, const std::string& dir)
{
    lock_t lock(g_mutex);
    g.wp = workpiece();
    g.probe_reports.clear();
    g.probe_touching = false;
    g.setter_touching = false;
    g.wp_counts_known = false;
    int bad = workpiece_read(&g.wp, text, name, dir);
    g.wp_on = true;
    workpiece_claim_inputs();
    workpiece_standing_step();
    return bad;
}

int mpx5_workpiece_load(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "%s: cannot read the workpiece\n", path.c_str());
        return -1;
    }
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t slash = path.rfind('/');
    return mpx5_workpiece_read(text, path, slash == std::string::npos ? std::string(".") : path.substr(0, slash));
}

void mpx5_workpiece_clear()
{
    lock_t lock(g_mutex);
    g.wp = workpiece();
    g.wp_on = false;
    g.probe_reports.clear();
}

void mpx5_workpiece_move(int item, double dx, double dy, double dz)
{
    lock_t lock(g_mutex);
    if (item < 0 || item >= static_cast<int>(g.wp.items.size()))
        return;
    workpiece_item& it = g.wp.items[static_cast<size_t>(item)];
    g.wp_counts_known = false;  // the contacts are found again where the axes stand
    const double d[3] = {dx, dy, dz};
    if (it.kind == WP_BLOCK || it.kind == WP_POCKET) {
        for (int i = 0; i < 6; ++i)
            it.v[i] += d[i % 3];
    } else if (it.kind == WP_SURFACE) {
        it.x0 += dx;
        it.y0 += dy;
        for (double& h : it.heights)
            h += dz;
    } else {
        it.v[0] += dx;
        it.v[1] += dy;
        it.v[2] += dz;
        it.v[3] += dz;
    }
}

void mpx5_probe_latency(double ms)
{
    lock_t lock(g_mutex);
    g.wp.probe_latency_ms = ms > 0 ? ms : 0;
}

bool mpx5_probe_input_level()
{
    lock_t lock(g_mutex);
    return g.wp.probe.present && plc_bit(g.wp.probe.input);
}

std::vector<std::array<double, 3>> mpx5_unarmed_contacts()
{
    lock_t lock(g_mutex);
    return g.unarmed_contacts;
}
