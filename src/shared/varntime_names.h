// varntime_names.h - month names and the date text of lists and reports.
#pragma once

#include <cstddef>
#include <cstdint>

// The catalogue text of "Jan" .. "Dec" for months 1 to 12; "---" for any other.
const char* month_name(int month);

// The date of a day number as "25-Jun-2004" (the month through month_name),
// "---" for day numbers below 1.  At most size - 1 characters are written
// and the text is always terminated; size 0 writes nothing.
void format_date(int32_t day_number, char* buffer, size_t size);
