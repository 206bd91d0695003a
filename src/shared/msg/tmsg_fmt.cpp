// tmsg_fmt.cpp - type-checked filling of catalogue format texts.
#include "shared/msg/tmsg_fmt.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "shared/msg/tmsg.h"

namespace {

// Widths and precisions beyond this are a damaged text, not a layout.
constexpr long k_max_width = 3000;

// The modifier picks the C type an integer argument is cut to. It is not copied into the rebuilt
// specification: integers are printed with ll and floating values as double.
enum length_mod { LEN_NONE, LEN_HH, LEN_H, LEN_L, LEN_LL, LEN_Z, LEN_J, LEN_T, LEN_BIG_L };

// Prints one value through a specification that tmsg_format rebuilt, not through raw catalogue
// text, so specification and value type agree. Appending by length keeps the NUL that %c gives for
// 0.
template <typename V>
void append_piece(std::string* out, const std::string& spec, V value)
{
    char small[128];
    const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return;
    // snprintf returns the full length without the terminator: 127 fits in small, 128 does not.
    // Widths up to 3000 are allowed, so longer results are printed again into an exact buffer.
    if (static_cast<size_t>(n) < sizeof small) {
        out->append(small, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    out->append(big.data(), static_cast<size_t>(n));
}

// Arguments are kept as long long, so the cut to the type the conversion names is made here:
// 4294967295 under %d becomes -1, and 300 under %hhd becomes 44. The result is widened again to
// match the lld that prints it.
long long narrow_signed(long long v, length_mod len)
{
    switch (len) {
    case LEN_HH: return static_cast<signed char>(v);
    case LEN_H: return static_cast<short>(v);
    case LEN_NONE: return static_cast<int>(v);
    case LEN_L: return static_cast<long>(v);
    case LEN_Z: return static_cast<std::make_signed_t<size_t>>(v);
    case LEN_J: return static_cast<intmax_t>(v);
    case LEN_T: return static_cast<ptrdiff_t>(v);
    default: return v;
    }
}

// The unsigned counterpart: -1 under %u becomes 4294967295 with a 32-bit int. Without the cut the
// upper bits of the long long would be printed too.
unsigned long long narrow_unsigned(long long v, length_mod len)
{
    const auto u = static_cast<unsigned long long>(v);
    switch (len) {
    case LEN_HH: return static_cast<unsigned char>(u);
    case LEN_H: return static_cast<unsigned short>(u);
    case LEN_NONE: return static_cast<unsigned int>(u);
    case LEN_L: return static_cast<unsigned long>(u);
    case LEN_Z: return static_cast<size_t>(u);
    case LEN_J: return static_cast<uintmax_t>(u);
    case LEN_T: return static_cast<std::make_unsigned_t<ptrdiff_t>>(u);
    default: return u;
    }
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A width or precision: digits, or "*" taking the next integer argument.
// False when too large or the argument does not fit.
bool take_number(const char** p, std::span<const tmsg_arg> args, size_t* ai, long* value, bool* given)
{
    *given = false;
    if (**p == '*') {
        ++*p;
        // The "*" takes its argument before the conversion takes its own, so "%*d" needs two
        // integers in that order.
        if (*ai >= args.size() || args[*ai].kind != tmsg_arg::INT) return false;
        const long long v = args[(*ai)++].i;
        if (v > k_max_width || v < -k_max_width) return false;
        *value = static_cast<long>(v);
        *given = true;
        return true;
    }
    long v = 0;
    while (is_digit(**p)) {
        v = v * 10 + (**p - '0');
        // Checked after each digit, so v never passes 30009 and a long run of digits cannot
        // overflow it.
        if (v > k_max_width) return false;
        ++*p;
        *given = true;
    }
    *value = v;
    return true;
}

}  // namespace

// Walks the text once, copying plain characters and rebuilding each conversion from checked parts.
// A failure midway leaves the pieces already appended in out, so a caller that tries another text
// has to clear it first, as tmsg_vfmt does.
bool tmsg_format(const char* format, std::span<const tmsg_arg> args, std::string* out)
{
    if (!format) return false;
    size_t ai = 0;
    const char* p = format;
    try {
        while (*p) {
            if (*p != '%') {
                out->push_back(*p++);
                continue;
            }
            ++p;
            if (*p == '%') {
                out->push_back('%');
                ++p;
                continue;
            }
            // Flags.
            std::string spec = "%";
            while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') {
                // At most seven flags are kept; further ones are skipped. A leading 0 is consumed
                // here, so a literal width never starts with 0.
                if (spec.size() < 8) spec.push_back(*p);
                ++p;
            }
            // Width and precision, "*" resolved to its number.
            long width = 0;
            bool has_width = false;
            if (!take_number(&p, args, &ai, &width, &has_width)) return false;
            if (has_width) {
                // A negative "*" width means left alignment, as in printf: -8 becomes the flag "-"
                // and the width 8.
                if (width < 0) {
                    spec.push_back('-');
                    width = -width;
                }
                spec += std::to_string(width);
            }
            if (*p == '.') {
                ++p;
                long prec = 0;
                bool has_prec = false;
                if (!take_number(&p, args, &ai, &prec, &has_prec)) return false;
                // As in printf, a negative "*" precision counts as none given, and a lone "."
                // means 0.
                if (prec >= 0) spec += "." + std::to_string(prec);
            }
            // Length.
            length_mod len = LEN_NONE;
            if (p[0] == 'h' && p[1] == 'h') {
                len = LEN_HH;
                p += 2;
            } else if (p[0] == 'l' && p[1] == 'l') {
                len = LEN_LL;
                p += 2;
            } else if (*p == 'h' || *p == 'l' || *p == 'z' || *p == 'j' || *p == 't' || *p == 'L') {
                len = *p == 'h' ? LEN_H : *p == 'l' ? LEN_L : *p == 'z' ? LEN_Z : *p == 'j' ? LEN_J
                                                                     : *p == 't' ? LEN_T : LEN_BIG_L;
                ++p;
            }
            // Conversion and its argument.
            const char conv = *p;
            // Refuses a text that breaks off inside a conversion or wants more arguments than were
            // passed, before args is indexed.
            if (conv == '\0' || ai >= args.size()) return false;
            ++p;
            const tmsg_arg& a = args[ai++];
            switch (conv) {
            case 'd':
            case 'i':
                if (a.kind != tmsg_arg::INT || len == LEN_BIG_L) return false;
                append_piece(out, spec + "lld", narrow_signed(a.i, len));
                break;
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                if (a.kind != tmsg_arg::INT || len == LEN_BIG_L) return false;
                append_piece(out, spec + "ll" + conv, narrow_unsigned(a.i, len));
                break;
            case 'c':
                if (a.kind != tmsg_arg::INT || len != LEN_NONE) return false;
                append_piece(out, spec + "c", static_cast<int>(static_cast<unsigned char>(a.i)));
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                // l and L are accepted but left out of the specification, because the value is
                // held as a double.
                if (a.kind != tmsg_arg::FLOAT || (len != LEN_NONE && len != LEN_L && len != LEN_BIG_L)) return false;
                append_piece(out, spec + conv, a.d);
                break;
            case 's': {
                if (a.kind != tmsg_arg::STR || len != LEN_NONE) return false;
                // A string_view need not end in a NUL, so %s gets a terminated copy.
                const std::string s(a.s);
                append_piece(out, spec + "s", s.c_str());
                break;
            }
            default:
                return false;  // %n, %p, positional arguments, damage
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Left-over arguments also make the text unfit: "Limit %d" with two arguments is refused.
    return ai == args.size();
}

std::string tmsg_vfmt(const char* key, std::span<const tmsg_arg> args)
{
    if (!key) return "";
    std::string out;
    if (tmsg_format(tmsg(key), args, &out)) return out;
    const char* english = tmsg_english(key);
    out.clear();
    if (english && tmsg_format(english, args, &out)) return out;
    return key;
}
