// install_ini.cpp - the line reader of install.ini.
#include "shared/config/install_ini.h"

#include <cctype>
#include <vector>

#include "pc/dos/dos.h"

namespace {

// Looks up one setting by scanning the file's lines in order and stopping at the first whose key
// matches, with blanks cut and case ignored. The file is read again on each call, so nothing is
// cached between look-ups.
std::string trimmed(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return s.substr(a, b - a);
}

bool same_key(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

}  // namespace

bool install_ini_value(const char* home, const char* key, std::string* value)
{
    std::vector<std::string> lines;
    if (!key || !dos_read_text_file((std::string(home ? home : "") + "install.ini").c_str(), &lines))
        return false;
    for (const std::string& line : lines) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !same_key(trimmed(line.substr(0, eq)), key))
            continue;
        // The text is handed over with its blanks, so "KEY= 5" gives " 5". A null value asks only
        // whether the key exists.
        if (value)
            *value = line.substr(eq + 1);
        return true;
    }
    return false;
}
