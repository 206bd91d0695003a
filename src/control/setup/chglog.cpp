// chglog.cpp - the change log's lines.
#include "control/setup/chglog.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "shared/msg/varnlog.h"
#include "shared/services.h"

namespace {

// Turns a changed setting into one line of text and hands it to log_message. A change with values
// goes through change_log_format, which joins the head, the old and the new value; hidden changes
// and free text carry no values. The checked format decides whether a value prints as a double or
// as a rounded int.
constexpr int PARAM_ACCESS_CODE = 42;

// Backs the pointer change_log_format returns, which is therefore good only until the next call
// rewrites the string.
std::string g_line;

std::string head(int code, char axis, const char* name)
{
    char text[128];
    if (axis)
        std::snprintf(text, sizeof text, "%03d %c %s modified", code, axis, name ? name : "");
    else
        std::snprintf(text, sizeof text, "%03d %s modified", code, name ? name : "");
    return text;
}

// A format of exactly one conversion of a double or an int: 'f' or 'd'.
char conversion_of(const char* fmt)
{
    if (!fmt || fmt[0] != '%')
        return 0;
    // No '*' or length letter passes this set, so snprintf needs just the one argument given:
    // "%5.1f" yields 'f', "%ld" yields 0 and the values print as "%.4f".
    const size_t n = std::strspn(fmt + 1, "0123456789.-+ ");
    const char c = fmt[1 + n];
    if ((c != 'f' && c != 'd') || fmt[2 + n] != '\0')
        return 0;
    return c;
}

std::string value_text(const char* fmt, char conversion, double v)
{
    char text[64];
    if (conversion == 'd') {
        // Converting an out-of-range double to int is undefined, so it is limited first: 2.5
        // prints as 3, 3e9 as 2147483647, a NaN as 0.
        const double r = std::isfinite(v) ? std::round(v) : 0;
        const int i = r > 2147483647.0 ? 2147483647 : r < -2147483648.0 ? -2147483647 - 1 : static_cast<int>(r);
        std::snprintf(text, sizeof text, fmt, i);
    } else {
        std::snprintf(text, sizeof text, conversion == 'f' ? fmt : "%.4f", v);
    }
    return text;
}

void write_line(const std::string& text) { log_message(text.c_str(), 1, home_dir); }

}  // namespace

const char* change_log_format(int code, char axis, const char* name, const char* value_format,
                              double old_value, double new_value)
{
    const char c = conversion_of(value_format);
    g_line = head(code, axis, name) + ": " + value_text(value_format, c, old_value) + " -> " +
             value_text(value_format, c, new_value);
    return g_line.c_str();
}

void change_log(int code, char axis, const char* name, const char* value_format, double old_value,
                double new_value)
{
    write_line(change_log_format(code, axis, name, value_format, old_value, new_value));
}

void change_log_hidden(int code, char axis, const char* name) { write_line(head(code, axis, name)); }

void change_log_text(const char* text) { write_line(text ? text : ""); }

void change_log_parameter(int n, double old_value, double new_value)
{
    const std::string name = "Parm #" + std::to_string(n);
    if (n == PARAM_ACCESS_CODE)
        change_log_hidden(CHANGE_PARAMETER, 0, name.c_str());
    else
        change_log(CHANGE_PARAMETER, 0, name.c_str(), "%.4f", old_value, new_value);
}
