// clock.h - the PC's time: the BIOS tick count and the DOS date and time.
//
// Elapsed time is either real (the host's monotonic clock) or simulated.
// Simulated time moves only when it is read or stepped: every reading of the
// clock (the BIOS tick count, the DOS time) advances it by a fixed step and
// runs the reading hooks, which is how a co-simulated card runs beside every
// busy wait of the host.  Held simulated time never runs ahead of the
// monotonic clock (a 10 s move takes 10 s); unheld, as in tests, a busy wait
// ends at once.
//
// The time of day starts from the host's local time at the first reading
// (or the one a test sets) and moves with elapsed time; setting the DOS date
// changes only this layer's day offset, never the host's clock.
#pragma once

#include <cstdint>

enum pc_clock_mode {
    PC_CLOCK_REAL = 0,       // monotonic host clock
    PC_CLOCK_SIMULATED = 1,  // advances per reading and when stepped
};

// BIOS ticks per day: the count wraps to 0 at midnight.
constexpr uint32_t BIOS_TICKS_PER_DAY = 1573040;

// Back to the start state: real mode, no hooks, start time unset.
void pc_clock_reset();

// Chooses real or simulated time; held keeps simulated time behind the
// monotonic clock.  Elapsed time carries over.
void pc_clock_set_mode(pc_clock_mode mode, bool held);
pc_clock_mode pc_clock_get_mode();
// Whether simulated time is held behind the monotonic clock.
bool pc_clock_held();

// The step one reading adds to simulated time (default 1000 us).
void pc_clock_set_step_us(uint32_t step_us);
uint32_t pc_clock_step_us();

// Fixes the local date and time of day at elapsed time 0 (tests; otherwise
// the host's local time at the first reading).
void pc_clock_set_start(int year, int month, int day, int hour, int minute, int second,
                        int hundredths = 0);

// Adds time without a reading (simulated mode; ignored in real mode).
void pc_clock_advance_us(uint64_t us);

// Elapsed microseconds since the start, without a reading.
uint64_t pc_clock_elapsed_us();

// One reading of the clock: advances simulated time by the step, holds it
// back when asked, runs the reading hooks; returns elapsed microseconds.
uint64_t pc_clock_read_us();

// Hooks run on every reading (a co-simulated card, the front end).
using pc_clock_hook = void (*)(void* ctx);
int pc_clock_add_hook(pc_clock_hook fn, void* ctx);
void pc_clock_remove_hook(int id);

// INT 1Ah AH=00h: ticks since midnight (0 .. BIOS_TICKS_PER_DAY-1), one
// reading.  *midnight (may be null) gets the BIOS midnight flag, which the
// call consumes.
uint32_t bios_tick_count(int* midnight = nullptr);

// DOS date and time records as INT 21h gives them.
struct dos_date_rec {
    int16_t year;
    int8_t day;
    int8_t month;
    int8_t weekday;  // 0 = Sunday
};
struct dos_time_rec {
    uint8_t minutes;
    uint8_t hours;
    uint8_t hundredths;
    uint8_t seconds;
};

void dos_get_date(dos_date_rec* d);     // INT 21h AH=2Ah
int dos_set_date(const dos_date_rec* d);  // INT 21h AH=2Bh: 0, or -1 for a bad date
void dos_get_time(dos_time_rec* t);     // INT 21h AH=2Ch (one reading)
