// front.cpp - the operator station: settings, the key script player, the
// window's presentation and events at the poll point and clock readings,
// and the screenshots.
#include "front/front.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "front/window.h"
#include "pc/bios/clock.h"
#include "pc/kbd/kbd.h"
#include "pc/pump.h"
#include "pc/vga/vgadev.h"

namespace {

using steady = std::chrono::steady_clock;

// One BIOS tick (65536 / 1193180 s) in microseconds, rounded up.
constexpr uint64_t BIOS_TICK_US = 54926;

struct front_state {
    front_mode mode = FRONT_NONE;
    bool have_script = false;
    front_script script;
    size_t next = 0;               // next script event
    bool waiting = false;          // the next event is a wait, and its time runs
    uint64_t wait_until_us = 0;    // the clock's elapsed time at its end
    std::string shot_at_exit;
    int pump_id = 0;
    int clock_hook_id = 0;
    steady::time_point last_frame{};
    bool at_exit_registered = false;
    int options = 0;               // FRONT_NO_OPERATOR_ESC
};

front_state g_front;
front_device_handler g_device_handler = nullptr;
bool g_device_unheard_told = false;
front_end_handler g_end_handler = nullptr;
volatile std::sig_atomic_t g_end_requested = 0;

void quit_program()
{
    if (g_end_handler) {
        g_end_requested = 1;
        return;
    }
    front_close();
    std::exit(0);
}

// Presents the window and takes its events, at most once a frame.
void window_tick()
{
    if (g_front.mode != FRONT_WINDOW)
        return;
    steady::time_point now = steady::now();
    if (now - g_front.last_frame < std::chrono::duration<double>(win_frame_seconds()))
        return;
    g_front.last_frame = now;
    if (win_pump_events())
        quit_program();
    win_present(false);
}

void clock_hook(void*) { window_tick(); }

// Whether nothing waits anywhere: not in the program's key queue, the BIOS
// buffer or the controller.
bool keys_all_read(const kbd_reader_state& r)
{
    return r.held == 0 && bios_kbd_count() == 0 && kbd_waiting() == 0;
}

// Starts the wait that the player has come to, if the next event is one:
// its time runs from the moment the event before it was done.
void reach_next()
{
    const std::vector<front_event>& events = g_front.script.events;
    if (g_front.waiting || g_front.next >= events.size() || events[g_front.next].kind != FRONT_EV_WAIT)
        return;
    g_front.waiting = true;
    // The program's millisecond clock counts BIOS ticks: one tick more, so
    // that it sees at least the wait's time pass.
    g_front.wait_until_us = pc_clock_elapsed_us() + uint64_t{events[g_front.next].wait_ms} * 1000 + BIOS_TICK_US;
}

// The most simulated time one jump of get_key's key wait passes: the
// program runs a turn (its background service among it) at least every
// 100 ms of a wait, as it would in real time, so that what it does on the
// clock (the motor temperature model's 2-second periods of samples) sees the
// time pass.  A blocking read has nothing to do meanwhile: it jumps at once.
constexpr uint64_t k_jump_us = 100000;

// Whether the wait reached is over.  Its time passes as the program runs
// (on the simulated clock with every clock reading); where the program waits
// for nothing but a key, unheld simulated time is moved on towards the
// wait's end at once (at most k_jump_us a turn of get_key's wait), so that
// an idle wait costs little host time.  *jumped tells that it was.
bool wait_over(const kbd_reader_state& r, bool* jumped)
{
    *jumped = false;
    const uint64_t now = pc_clock_elapsed_us();
    if (now >= g_front.wait_until_us)
        return true;
    if (!r.idle || pc_clock_get_mode() != PC_CLOCK_SIMULATED || pc_clock_held())
        return false;
    const uint64_t left = g_front.wait_until_us - now;
    const uint64_t step = r.kind == KBD_READ_GET_KEY ? std::min(left, k_jump_us) : left;
    pc_clock_advance_us(step);
    *jumped = true;
    return now + step >= g_front.wait_until_us;
}

// The script is the operator, and an operator types when the program waits
// for them: its events are given only at a poll that reads the operator,
// while every key given before has been read; one key a turn.  A wait holds
// every later event until the program's clock has passed its time.
void play_script()
{
    kbd_reader_state r = kbd_reader();
    if (r.kind == KBD_READ_UPKEEP || !keys_all_read(r))
        return;
    std::vector<front_event>& events = g_front.script.events;
    reach_next();
    while (g_front.have_script && g_front.next < events.size()) {
        const front_event& ev = events[g_front.next];
        switch (ev.kind) {
        case FRONT_EV_KEYS:
            for (uint8_t c : ev.codes)
                kbd_feed_scan(c);
            ++g_front.next;
            reach_next();
            kbd_deliver();
            return;
        case FRONT_EV_WAIT: {
            bool jumped = false;
            if (!wait_over(r, &jumped))
                return;
            g_front.waiting = false;
            ++g_front.next;
            reach_next();
            // After a jump the program first runs once at its new time (a
            // screen redraws what the time changed) before the next event.
            if (jumped)
                return;
            break;
        }
        case FRONT_EV_SHOT:
            if (front_shot(ev.file) != 0)
                std::fprintf(stderr, "VARN_KEYS line %d: cannot write %s\n", ev.line, ev.file.c_str());
            ++g_front.next;
            reach_next();
            break;
        case FRONT_EV_QUIT:
            ++g_front.next;
            quit_program();
            return;
        case FRONT_EV_DEVICE:
            ++g_front.next;
            reach_next();
            front_device_give(ev.device, ev.line);
            return;
        }
    }
    // Said all.  With no operator, every key wait finds Esc and nothing ends
    // the program; otherwise, headless, the script was the only operator and
    // the program ends.  A window hands over to the person at it.
    if (g_front.options & FRONT_NO_OPERATOR_ESC) {
        if (r.kind == KBD_READ_GET_KEY) {
            kbd_feed_scan(0x01);
            kbd_feed_scan(0x81);
            kbd_deliver();
        }
        return;
    }
    if (g_front.have_script && g_front.mode == FRONT_HEADLESS)
        quit_program();
}

void pump_handler(void*) { front_poll(); }

void at_exit() { front_close(); }

bool has_display()
{
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace

int front_open_with(front_mode mode, const front_script* script, const std::string& shot_at_exit,
                    int options)
{
    front_close();
    g_front.options = options;
    g_front.have_script = script != nullptr;
    g_front.script = script ? *script : front_script{};
    g_front.next = 0;
    g_front.waiting = false;
    g_front.shot_at_exit = shot_at_exit;
    g_front.mode = FRONT_HEADLESS;
    if (mode == FRONT_WINDOW && win_open())
        g_front.mode = FRONT_WINDOW;
    g_front.pump_id = pc_pump_add(pump_handler, nullptr);
    if (g_front.mode == FRONT_WINDOW)
        g_front.clock_hook_id = pc_clock_add_hook(clock_hook, nullptr);
    if (!g_front.at_exit_registered) {
        g_front.at_exit_registered = true;
        std::atexit(at_exit);
    }
    return 0;
}

int front_open(int options)
{
    const char* f = std::getenv("VARN_FRONT");
    std::string want = f ? f : "";
    front_mode mode = FRONT_HEADLESS;
    if (want == "window" || (want != "headless" && has_display()))
        mode = FRONT_WINDOW;
    if (want == "window" && !has_display())
        mode = FRONT_HEADLESS;

    front_script script;
    bool have_script = false;
    if (const char* k = std::getenv("VARN_KEYS"); k && *k) {
        if (front_script_load(k, &script)) {
            have_script = true;
            for (const std::string& e : script.errors)
                std::fprintf(stderr, "VARN_KEYS %s: %s (skipped)\n", k, e.c_str());
        } else {
            std::fprintf(stderr, "VARN_KEYS: cannot read %s\n", k);
        }
    }
    const char* s = std::getenv("VARN_SHOT");
    front_open_with(mode, have_script ? &script : nullptr, s ? s : "", options);
    return 0;
}

void front_close()
{
    if (g_front.mode == FRONT_NONE)
        return;
    if (!g_front.shot_at_exit.empty() && front_shot(g_front.shot_at_exit) != 0)
        std::fprintf(stderr, "VARN_SHOT: cannot write %s\n", g_front.shot_at_exit.c_str());
    pc_pump_remove(g_front.pump_id);
    if (g_front.clock_hook_id)
        pc_clock_remove_hook(g_front.clock_hook_id);
    win_close();
    bool registered = g_front.at_exit_registered;
    g_front = front_state{};
    g_front.at_exit_registered = registered;
}

front_mode front_current_mode() { return g_front.mode; }

void front_poll()
{
    if (g_end_requested && g_end_handler) {
        g_end_requested = 0;
        g_end_handler();
    }
    if (g_front.mode == FRONT_NONE)
        return;
    play_script();
    window_tick();
}

void front_set_end_handler(front_end_handler fn)
{
    g_end_handler = fn;
    g_end_requested = 0;
}

void front_request_end() { g_end_requested = 1; }

void front_exit_shot()
{
    if (g_front.mode == FRONT_NONE || g_front.shot_at_exit.empty())
        return;
    if (front_shot(g_front.shot_at_exit) != 0)
        std::fprintf(stderr, "VARN_SHOT: cannot write %s\n", g_front.shot_at_exit.c_str());
    g_front.shot_at_exit.clear();
}

bool front_script_done() { return g_front.next >= g_front.script.events.size(); }

namespace {
bool is_text_shot(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".txt";
}

int write_text_shot(const std::string& path)
{
    std::string tmp = path + ".tmp~";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return -1;
    std::string s = vgadev_text_shot();
    bool ok = std::fwrite(s.data(), 1, s.size(), f) == s.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return -1;
    }
    return 0;
}
}  // namespace

int front_shot(const std::string& path)
{
    if (is_text_shot(path))
        return write_text_shot(path);
    std::vector<uint32_t> px(VGA_WIDTH * VGA_HEIGHT);
    if (g_front.mode != FRONT_WINDOW || !win_read_screen(px.data()))
        vgadev_render(px.data());
    return front_write_png(path, px.data());
}

void front_set_device_handler(front_device_handler fn)
{
    g_device_handler = fn;
}

void front_device_give(const front_device_event& ev, int script_line)
{
    if (g_device_handler) {
        g_device_handler(ev, script_line);
        return;
    }
    if (!g_device_unheard_told) {
        g_device_unheard_told = true;
        std::fprintf(stderr, "VARN_KEYS line %d: no handwheel here: its lines are skipped\n", script_line);
    }
}
