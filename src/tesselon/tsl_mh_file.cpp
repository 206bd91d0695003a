// tsl_mh_file.cpp - MATHHELP.DAT: every known value of math help by key,
// "%s = %20.10f" a line, and "%s_GIVEN = TRUE" after a given one.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/dos/dos.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "tesselon/mh_rows.h"
#include "tesselon/tsl_mh.h"

namespace {

// The longest piece of a line read at once, its end included.
constexpr int LINE_PIECE = 198;
// The longest name that can match a key ("_GIVEN" included).
constexpr size_t NAME_MAX = 31;

// "name = value" with bounded widths: false when the piece does not give
// both, or the name is longer than any key can be.
bool split_line(const char* line, std::string* name, std::string* value)
{
    const char* p = line;
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* n = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (p == n || static_cast<size_t>(p - n) > NAME_MAX)
        return false;
    name->assign(n, p);
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (*p != '=')
        return false;
    ++p;
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* v = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (p == v)
        return false;
    value->assign(v, p);
    return true;
}

// The value text as a finite number; false when it does not convert whole.
bool number_of(const std::string& text, double* out)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

void apply(const std::string& name, const std::string& value)
{
    for (const mh_key& k : mh_key_table) {
        if (name == k.name) {
            double v = 0;
            if (number_of(value, &v))
                mh_set(k.row, v);
            return;
        }
        if (name == std::string(k.name) + "_GIVEN") {
            mh_set_given(k.row, 1);
            return;
        }
    }
}

}  // namespace

std::string mh_file_path() { return std::string(home_dir) + "mathhelp.dat"; }

int mh_save()
{
    if (!mh_state.save_needed)
        return 0;
    mh_state.save_needed = false;
    for (int32_t k = MH_TLA; k <= MH_IAA; ++k)
        mh_set(mh_index_row[k], mh_state.index[k]);
    const std::string path = mh_file_path();
    dos_save save;
    FILE* f = dos_save_open(&save, path.c_str(), true);
    bool ok = f != nullptr;
    for (int i = 0; ok && i < MH_KEY_COUNT; ++i) {
        const mh_key& k = mh_key_table[i];
        const double v = mh_get(k.row);
        if (v == mh_unknown || !std::isfinite(v))
            continue;
        ok = std::fprintf(f, "%s = %20.10f\n", k.name, v) > 0;
        if (ok && mh_given(k.row) == 1)
            ok = std::fprintf(f, "%s_GIVEN = TRUE\n", k.name) > 0;
    }
    if (f && !ok)
        dos_save_abort(&save);
    else if (f)
        ok = dos_save_commit(&save) == 0;
    if (!ok) {
        msg_box_timed(tmsg("Error saving math help data"), 2000);
        return -1;
    }
    return 0;
}

void mh_load()
{
    mh_state.save_needed = false;
    const std::string path = mh_file_path();
    FILE* f = dos_fopen(path.c_str(), "rt");
    if (!f)
        return;
    char piece[LINE_PIECE + 1];
    while (std::fgets(piece, sizeof piece, f)) {
        std::string name, value;
        if (split_line(piece, &name, &value))
            apply(name, value);
    }
    std::fclose(f);
}
