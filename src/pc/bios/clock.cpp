// clock.cpp - BIOS tick count and DOS date/time on a real or simulated clock.
#include "pc/bios/clock.h"

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;

struct hook_entry {
    int id;
    pc_clock_hook fn;
    void* ctx;
};

// Elapsed time is one microsecond count from either source, sim_us or real_base_us plus the steady
// clock. Time of day is start_tod_us plus that count, and date_offset_days shifts only the date.
struct clock_state {
    pc_clock_mode mode = PC_CLOCK_REAL;
    bool held = false;
    uint32_t step_us = 1000;
    uint64_t sim_us = 0;          // simulated elapsed time
    uint64_t real_base_us = 0;    // elapsed time carried over when switching modes
    steady::time_point real_start{};
    bool real_started = false;
    bool start_set = false;
    int64_t start_day = 0;        // days since 1970-01-01 of elapsed time 0
    uint64_t start_tod_us = 0;    // local time of day at elapsed time 0
    int64_t date_offset_days = 0; // DOS date set by the program
    uint64_t last_day_seen = 0;   // for the BIOS midnight flag
    std::vector<hook_entry> hooks;
    int next_hook = 1;
    bool in_hooks = false;
};

clock_state g;

// days_from_civil (proleptic Gregorian), 1970-01-01 = 0.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int* y, int* m, int* d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned dd = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March = 0, so 10 and 11 are January and February, which belong to the next
    // calendar year.
    const unsigned mm = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(yy + (mm <= 2));
    *m = static_cast<int>(mm);
    *d = static_cast<int>(dd);
}

uint64_t real_elapsed_us()
{
    // The first call after a reset or mode switch fixes the base and so measures from zero.
    if (!g.real_started) {
        g.real_start = steady::now();
        g.real_started = true;
    }
    auto dt = steady::now() - g.real_start;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(dt).count());
}

void ensure_start()
{
    if (g.start_set)
        return;
    std::time_t now = std::time(nullptr);
    std::tm lt{};
    localtime_r(&now, &lt);
    g.start_day = days_from_civil(lt.tm_year + 1900, static_cast<unsigned>(lt.tm_mon + 1),
                                  static_cast<unsigned>(lt.tm_mday));
    g.start_tod_us = (static_cast<uint64_t>(lt.tm_hour) * 3600 + lt.tm_min * 60 + lt.tm_sec) * 1000000ull;
    g.start_set = true;
}

// Local time since 1970-01-01 00:00 in microseconds, without the DOS offset.
uint64_t local_us()
{
    ensure_start();
    return static_cast<uint64_t>(g.start_day) * 86400000000ull + g.start_tod_us + pc_clock_elapsed_us();
}

void run_hooks()
{
    // A hook that reads the clock comes back here; the flag stops it from running the hooks again.
    if (g.in_hooks || g.hooks.empty())
        return;
    g.in_hooks = true;
    // The pass walks a copy, so hooks may add or remove entries. One removed during the pass is
    // still called in it, and one added waits for the next.
    std::vector<hook_entry> now = g.hooks;
    for (const hook_entry& h : now)
        h.fn(h.ctx);
    g.in_hooks = false;
}

}  // namespace

void pc_clock_reset()
{
    g = clock_state{};
}

void pc_clock_set_mode(pc_clock_mode mode, bool held)
{
    // Read under the old mode, before anything changes, so elapsed time carries on across the
    // switch without a jump.
    uint64_t now = pc_clock_elapsed_us();
    g.mode = mode;
    g.held = held;
    if (mode == PC_CLOCK_SIMULATED) {
        g.sim_us = now;
    } else {
        g.real_base_us = now;
        g.real_started = false;
    }
    if (held) {
        // Held time starts level with the monotonic clock.
        g.real_started = false;
        g.real_base_us = now;
    }
}

pc_clock_mode pc_clock_get_mode() { return g.mode; }
bool pc_clock_held() { return g.held; }

void pc_clock_set_step_us(uint32_t step_us) { g.step_us = step_us; }
uint32_t pc_clock_step_us() { return g.step_us; }

void pc_clock_set_start(int year, int month, int day, int hour, int minute, int second, int hundredths)
{
    g.start_day = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    g.start_tod_us = (static_cast<uint64_t>(hour) * 3600 + minute * 60 + second) * 1000000ull +
                     static_cast<uint64_t>(hundredths) * 10000ull;
    g.start_set = true;
    g.date_offset_days = 0;
    // Days already elapsed count as seen, so setting the start does not itself raise the midnight
    // flag.
    g.last_day_seen = (g.start_tod_us + pc_clock_elapsed_us()) / 86400000000ull;
}

// Ignored in real mode. It neither runs hooks nor sleeps; when held, the next pc_clock_read_us
// waits for the real time to catch up.
void pc_clock_advance_us(uint64_t us)
{
    if (g.mode == PC_CLOCK_SIMULATED)
        g.sim_us += us;
}

uint64_t pc_clock_elapsed_us()
{
    if (g.mode == PC_CLOCK_SIMULATED)
        return g.sim_us;
    return g.real_base_us + real_elapsed_us();
}

uint64_t pc_clock_read_us()
{
    if (g.mode == PC_CLOCK_SIMULATED) {
        // Each read moves simulated time one step, so a loop polling the clock makes progress.
        g.sim_us += g.step_us;
        if (g.held) {
            uint64_t real = g.real_base_us + real_elapsed_us();
            if (g.sim_us > real)
                std::this_thread::sleep_for(std::chrono::microseconds(g.sim_us - real));
        }
    }
    run_hooks();
    // Read again after the hooks, so time they advanced is included.
    return pc_clock_elapsed_us();
}

int pc_clock_add_hook(pc_clock_hook fn, void* ctx)
{
    int id = g.next_hook++;
    g.hooks.push_back({id, fn, ctx});
    return id;
}

void pc_clock_remove_hook(int id)
{
    for (auto it = g.hooks.begin(); it != g.hooks.end(); ++it)
        if (it->id == id) {
            g.hooks.erase(it);
            return;
        }
}

// One hour after midnight, 3600 * 1193180 / 65536 gives 65543 ticks. The result stays below
// BIOS_TICKS_PER_DAY.
uint32_t bios_tick_count(int* midnight)
{
    pc_clock_read_us();
    ensure_start();
    uint64_t tod_us = g.start_tod_us + pc_clock_elapsed_us();
    uint64_t day = tod_us / 86400000000ull;
    uint64_t in_day_us = tod_us % 86400000000ull;
    // ticks = seconds x 1193180 / 65536
    uint64_t ticks = in_day_us * 1193180ull / 65536ull / 1000000ull;
    if (ticks >= BIOS_TICKS_PER_DAY)
        ticks = BIOS_TICKS_PER_DAY - 1;
    if (midnight)
        *midnight = day != g.last_day_seen ? 1 : 0;
    // Reading consumes the flag, even when midnight is null. Several midnights passed between two
    // calls still report 1.
    g.last_day_seen = day;
    return static_cast<uint32_t>(ticks);
}

void dos_get_date(dos_date_rec* d)
{
    // Unlike dos_get_time, this neither steps simulated time nor runs hooks.
    uint64_t us = local_us();
    int64_t days = static_cast<int64_t>(us / 86400000000ull) + g.date_offset_days;
    int y, m, dd;
    civil_from_days(days, &y, &m, &dd);
    d->year = static_cast<int16_t>(y);
    d->month = static_cast<int8_t>(m);
    d->day = static_cast<int8_t>(dd);
    d->weekday = static_cast<int8_t>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
}

int dos_set_date(const dos_date_rec* d)
{
    if (d->year < 1980 || d->year > 2099 || d->month < 1 || d->month > 12 || d->day < 1)
        return -1;
    int y, m, dd;
    int64_t want = days_from_civil(d->year, static_cast<unsigned>(d->month), static_cast<unsigned>(d->day));
    // Converting back exposes days the month lacks: 31 April returns as 1 May, so the month
    // differs.
    civil_from_days(want, &y, &m, &dd);
    if (m != d->month || dd != d->day)
        return -1;  // 31 April and the like
    uint64_t us = local_us();
    int64_t today = static_cast<int64_t>(us / 86400000000ull);
    // Only a whole-day difference is kept, so the time of day is untouched and the set date still
    // advances at midnight.
    g.date_offset_days = want - today;
    return 0;
}

void dos_get_time(dos_time_rec* t)
{
    pc_clock_read_us();
    uint64_t in_day = local_us() % 86400000000ull;
    // Hundredths since midnight: 13:45:30.25 is 4953025, and 4953025 / 360000 gives hour 13,
    // 4953025 / 6000 % 60 minute 45.
    uint64_t cs = in_day / 10000ull;
    t->hundredths = static_cast<uint8_t>(cs % 100);
    t->seconds = static_cast<uint8_t>((cs / 100) % 60);
    t->minutes = static_cast<uint8_t>((cs / 6000) % 60);
    t->hours = static_cast<uint8_t>(cs / 360000);
}
