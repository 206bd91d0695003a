// varntime.cpp - the millisecond clock on the BIOS tick, day numbers, midnight keeping.
#include "shared/varntime.h"

#include <cstring>

namespace {
struct time_state {
    uint32_t last_ticks = 0;
    int32_t midnights = 0;
};
struct rollover_state {
    dos_date_rec kept{};
    dos_time_rec previous{};
    bool have_previous = false;
    int reread = 1;
};
time_state g_time;
rollover_state g_roll;

const char* const k_months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

void varntime_reset()
{
    g_time = time_state{};
    g_roll = rollover_state{};
}

void time_init() {}

int32_t time_ms()
{
    uint32_t ticks = bios_tick_count();
    if (ticks < g_time.last_ticks)
        ++g_time.midnights;
    g_time.last_ticks = ticks;
    // Computed in 64 bits, then taken as a 32-bit value: it wraps after ~49 days.
    int64_t ms = static_cast<int64_t>(static_cast<double>(ticks) * MS_PER_TICK) +
                 static_cast<int64_t>(g_time.midnights) * 86400000;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
}

uint32_t time_since_ms(int32_t start)
{
    return static_cast<uint32_t>(time_ms()) - static_cast<uint32_t>(start);
}

void wait_ms(uint32_t ms)
{
    int32_t start = time_ms();
    while (time_since_ms(start) < ms) {
    }
}

int32_t date_to_days(const dos_date_rec& date)
{
    int32_t m = date.month;
    int32_t d = date.day;
    int32_t y = date.year;
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    return d + (153 * m - 457) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 306;
}

void days_to_date(int32_t days, dos_date_rec* date)
{
    // Inverse of date_to_days on the March-based year.
    int64_t z = static_cast<int64_t>(days) + 305;  // days since 1 March of year 0
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
    date->year = static_cast<int16_t>(y);
    date->month = static_cast<int8_t>(m);
    date->day = static_cast<int8_t>(d);
    date->weekday = static_cast<int8_t>(((days % 7) + 7) % 7);  // day 1 (1 Jan 1) was a Monday
}

namespace {

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The day number of a date text whose three-letter month name, two-place
// day (a leading blank allowed) and four-digit year stand at the given
// places; 0 when it is no such date or the year is before 1970.
int32_t days_of_date_text(const char* text, size_t month_at, size_t day_at, size_t year_at, bool any_case)
{
    int month = 0;
    for (int i = 0; i < 12 && month == 0; ++i) {
        bool same = true;
        for (size_t k = 0; k < 3 && same; ++k)
            same = any_case ? upper_ascii(text[month_at + k]) == upper_ascii(k_months[i][k])
                            : text[month_at + k] == k_months[i][k];
        if (same)
            month = i + 1;
    }
    if (month == 0)
        return 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The C library writes days 1 to 9 with a leading blank.
    if (!(digit(text[day_at]) || text[day_at] == ' ') || !digit(text[day_at + 1]))
        return 0;
    int day = (text[day_at] == ' ' ? 0 : text[day_at] - '0') * 10 + (text[day_at + 1] - '0');
    int year = 0;
    for (size_t i = year_at; i < year_at + 4; ++i) {
        if (!digit(text[i]))
            return 0;
        year = year * 10 + (text[i] - '0');
    }
    if (day < 1 || day > 31 || year < 1970)
        return 0;
    dos_date_rec d{};
    d.year = static_cast<int16_t>(year);
    d.month = static_cast<int8_t>(month);
    d.day = static_cast<int8_t>(day);
    return date_to_days(d);
}

}  // namespace

int32_t date_from_text(const char* text)
{
    if (!text || strnlen(text, 24) < 24)
        return 0;
    return days_of_date_text(text, 4, 8, 20, false);
}

int32_t date_text_to_days(const char* text)
{
    if (!text || strnlen(text, 11) < 11)
        return 0;
    return days_of_date_text(text, 0, 4, 7, true);
}

void date_rollover()
{
    dos_time_rec now;
    dos_get_time(&now);                       // 1
    if (g_roll.reread) {                      // 2
        g_roll.reread = 0;
        dos_get_date(&g_roll.kept);
    }
    if (g_roll.have_previous && g_roll.previous.hours == 23 && now.hours == 0) {  // 3
        dos_date_rec next;
        days_to_date(date_to_days(g_roll.kept) + 1, &next);
        dos_set_date(&next);
        g_roll.reread = 1;
    }
    g_roll.previous = now;                    // 4
    g_roll.have_previous = true;
}
