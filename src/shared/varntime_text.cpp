// varntime_text.cpp - month names and the date text, looked up in the catalogue.
#include "shared/varntime.h"

#include <cstdio>
#include <cstring>

#include "shared/msg/tmsg.h"
#include "shared/varntime.h"

namespace {
// English abbreviations, used as catalogue keys.
const char* const k_month_keys[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

const char* month_name(int month)
{
    if (month < 1 || month > 12) return "---";
    return tmsg(k_month_keys[month - 1], "varntime", __LINE__);
}

void format_date(int32_t day_number, char* buffer, size_t size)
{
    if (!buffer || size == 0) return;
    char text[128];
    if (day_number > 0) {
        dos_date_rec d{};
        days_to_date(day_number, &d);
        std::snprintf(text, sizeof text, "%02d-%s-%04d", d.day, month_name(d.month), d.year);
    } else {
        std::snprintf(text, sizeof text, "---");
    }
    size_t n = std::strlen(text);
    if (n > size - 1) n = size - 1;
    std::memcpy(buffer, text, n);
    std::memset(buffer + n, 0, size - n);  // as strncpy: the rest, position size - 1 included
}
