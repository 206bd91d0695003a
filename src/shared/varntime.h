// varntime.h - millisecond clock, busy waits, day numbers and the DOS date across midnight.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/bios/clock.h"

// Milliseconds per BIOS tick: the 1,193,180 Hz timer divided by 65536.
constexpr double MS_PER_TICK = 54.92552952288681;

void time_init();
// Milliseconds since the midnight before the first reading, across midnights.
int32_t time_ms();
// Unsigned milliseconds since a time_ms() value.
uint32_t time_since_ms(int32_t start);
// Busy-waits until that many milliseconds have passed.
void wait_ms(uint32_t ms);

// Proleptic Gregorian day number, 1 January of year 1 = day 1.
int32_t date_to_days(const dos_date_rec& date);
void days_to_date(int32_t days, dos_date_rec* date);

// The catalogue text of "Jan" .. "Dec" for months 1 to 12; "---" for any other.
const char* month_name(int month);

// The date of a day number as "25-Jun-2004" (the month through month_name),
// "---" for day numbers below 1.  At most size - 1 characters are written
// and the text is always terminated; size 0 writes nothing.
void format_date(int32_t day_number, char* buffer, size_t size);

// Day number of a standard-library time text ("Wed Jun 30 21:49:08 1993"), or 0.
int32_t date_from_text(const char* text);
// Day number of a date text "Jun 25 2004": the month "Jan" to "Dec" in any
// case in characters 1 to 3, the day 1 to 31 in characters 5 and 6 (a
// leading blank allowed), the year in characters 8 to 11; 0 for any other
// text or a year before 1970.
int32_t date_text_to_days(const char* text);

// Keeps the DOS date right across midnight; called by the background service.
void date_rollover();

// Module reset for tests (clock state and midnight keeper).
void varntime_reset();
