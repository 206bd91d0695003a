// tmsg_fmt.h - catalogue texts that are printf formats, filled in safely.
//
//     std::string s = tmsg_fmt("@ERR_AXIS_LIMIT_FMT", axis_letter, limit_mm);
//
// The conversions come from the types of the arguments the caller passes:
// integers (any integral or enum type, char and bool included) fit
// %d %i %u %o %x %X %c, floating values %f %F %e %E %g %G %a %A, strings
// (const char*, std::string, std::string_view) %s; "*" widths and
// precisions take an integer.  Flags, widths and precisions up to 3000 and
// the length modifiers hh h l ll z j t (L for floating) are allowed; %n,
// positional arguments and anything else are not.  Every conversion must
// have its argument and every argument its conversion.
//
// The selected language's text is used when it fits the arguments, else the
// English text of the same key, else the key itself with the arguments left
// out: a damaged or mistranslated catalogue can never crash or garble the
// control.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

struct tmsg_arg {
    enum kind_t { INT, FLOAT, STR };
    kind_t kind;
    long long i = 0;  // INT (unsigned values kept by their bits)
    double d = 0;     // FLOAT
    std::string_view s;  // STR

    template <typename T>
        requires(std::is_integral_v<T> || std::is_enum_v<T>)
    tmsg_arg(T v) : kind(INT), i(static_cast<long long>(v))
    {
    }
    template <typename T>
        requires std::is_floating_point_v<T>
    tmsg_arg(T v) : kind(FLOAT), d(static_cast<double>(v))
    {
    }
    tmsg_arg(const char* v) : kind(STR), s(v ? v : "") {}
    tmsg_arg(char* v) : kind(STR), s(v ? v : "") {}
    tmsg_arg(const std::string& v) : kind(STR), s(v) {}
    tmsg_arg(std::string_view v) : kind(STR), s(v) {}
};

// Fills format with args into out (appended); false, with out unspecified,
// when the format's conversions do not fit the arguments.
bool tmsg_format(const char* format, std::span<const tmsg_arg> args, std::string* out);

// The catalogue text of key filled with args, as described above.
std::string tmsg_vfmt(const char* key, std::span<const tmsg_arg> args);

template <typename... A>
std::string tmsg_fmt(const char* key, const A&... args)
{
    const std::array<tmsg_arg, sizeof...(A)> list{tmsg_arg(args)...};
    return tmsg_vfmt(key, list);
}
