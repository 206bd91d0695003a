// keys.cpp - the PC keyboard's keys by name, scan code and USB usage.
#include "front/keys.h"

#include <cctype>
#include <cstring>

namespace {

// The 102-key keyboard; the first name of a key is the one scripts show.
const front_key k_keys[] = {
    {"Esc", 0x01, false, 41},      {"Escape", 0x01, false, 0},
    {"1", 0x02, false, 30},        {"2", 0x03, false, 31},        {"3", 0x04, false, 32},
    {"4", 0x05, false, 33},        {"5", 0x06, false, 34},        {"6", 0x07, false, 35},
    {"7", 0x08, false, 36},        {"8", 0x09, false, 37},        {"9", 0x0A, false, 38},
    {"0", 0x0B, false, 39},        {"-", 0x0C, false, 45},        {"=", 0x0D, false, 46},
    {"Backspace", 0x0E, false, 42}, {"BkSp", 0x0E, false, 0},     {"Tab", 0x0F, false, 43},
    {"Q", 0x10, false, 20},        {"W", 0x11, false, 26},        {"E", 0x12, false, 8},
    {"R", 0x13, false, 21},        {"T", 0x14, false, 23},        {"Y", 0x15, false, 28},
    {"U", 0x16, false, 24},        {"I", 0x17, false, 12},        {"O", 0x18, false, 18},
    {"P", 0x19, false, 19},        {"[", 0x1A, false, 47},        {"]", 0x1B, false, 48},
    {"Enter", 0x1C, false, 40},    {"Return", 0x1C, false, 0},    {"Ctrl", 0x1D, false, 224},
    {"Control", 0x1D, false, 0},   {"A", 0x1E, false, 4},         {"S", 0x1F, false, 22},
    {"D", 0x20, false, 7},         {"F", 0x21, false, 9},         {"G", 0x22, false, 10},
    {"H", 0x23, false, 11},        {"J", 0x24, false, 13},        {"K", 0x25, false, 14},
    {"L", 0x26, false, 15},        {";", 0x27, false, 51},        {"'", 0x28, false, 52},
    {"`", 0x29, false, 53},        {"Shift", 0x2A, false, 225},   {"\\", 0x2B, false, 49},
    {"Z", 0x2C, false, 29},        {"X", 0x2D, false, 27},        {"C", 0x2E, false, 6},
    {"V", 0x2F, false, 25},        {"B", 0x30, false, 5},         {"N", 0x31, false, 17},
    {"M", 0x32, false, 16},        {",", 0x33, false, 54},        {".", 0x34, false, 55},
    {"/", 0x35, false, 56},        {"RShift", 0x36, false, 229},  {"KP*", 0x37, false, 85},
    {"Alt", 0x38, false, 226},     {"Space", 0x39, false, 44},    {"CapsLock", 0x3A, false, 57},
    {"F1", 0x3B, false, 58},       {"F2", 0x3C, false, 59},       {"F3", 0x3D, false, 60},
    {"F4", 0x3E, false, 61},       {"F5", 0x3F, false, 62},       {"F6", 0x40, false, 63},
    {"F7", 0x41, false, 64},       {"F8", 0x42, false, 65},       {"F9", 0x43, false, 66},
    {"F10", 0x44, false, 67},      {"NumLock", 0x45, false, 83},  {"ScrollLock", 0x46, false, 71},
    {"KP7", 0x47, false, 95},      {"KP8", 0x48, false, 96},      {"KP9", 0x49, false, 97},
    {"KP-", 0x4A, false, 86},      {"KP4", 0x4B, false, 92},      {"KP5", 0x4C, false, 93},
    {"KP6", 0x4D, false, 94},      {"KP+", 0x4E, false, 87},      {"KP1", 0x4F, false, 89},
    {"KP2", 0x50, false, 90},      {"KP3", 0x51, false, 91},      {"KP0", 0x52, false, 98},
    {"KP.", 0x53, false, 99},      {"Oem102", 0x56, false, 100},  {"F11", 0x57, false, 68},
    {"F12", 0x58, false, 69},
    {"KPEnter", 0x1C, true, 88},   {"RCtrl", 0x1D, true, 228},    {"KP/", 0x35, true, 84},
    {"RAlt", 0x38, true, 230},     {"Home", 0x47, true, 74},      {"Up", 0x48, true, 82},
    {"PgUp", 0x49, true, 75},      {"PageUp", 0x49, true, 0},     {"Left", 0x4B, true, 80},
    {"Right", 0x4D, true, 79},     {"End", 0x4F, true, 77},       {"Down", 0x50, true, 81},
    {"PgDn", 0x51, true, 78},      {"PageDown", 0x51, true, 0},   {"Ins", 0x52, true, 73},
    {"Insert", 0x52, true, 0},     {"Del", 0x53, true, 76},       {"Delete", 0x53, true, 0},
    {"Break", 0x46, true, 0},  // Ctrl+Pause: E0 46, E0 C6
    {"LWin", 0x5B, true, 227},     {"RWin", 0x5C, true, 231},     {"Menu", 0x5D, true, 101},
};

// Compares without regard to case, so scripts may write esc, ESC or Esc. Only whole names match.
bool same_name(const std::string& a, const char* b)
{
    // With the lengths equal, the loop can index b by a's size without running past its end.
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The comparison is strictly greater, so the prefix must be followed by something. A bare "Ctrl-"
// therefore doesn't count as a prefix, while "Ctrl--" does and leaves "-" as the key.
bool starts_with_ci(const std::string& s, const char* prefix)
{
    size_t n = std::strlen(prefix);
    return s.size() > n && same_name(s.substr(0, n), prefix);
}

// Characters typed with Shift on the US layout, and the key under them.
const char k_shifted[] = "!@#$%^&*()_+{}:\"~|<>?";
// Paired with k_shifted position by position, so both strings must keep the same length and order:
// '{' is at index 12 there, and index 12 here is '['.
const char k_unshifted[] = "1234567890-=[];'`\\,./";

}  // namespace

// The first match in table order wins. An alias such as "Escape" returns its own entry, with the
// same scan code but usage 0. The pointer leads into the static table, so it stays valid and the
// caller must not free it.
const front_key* front_key_by_name(const std::string& name)
{
    for (const front_key& k : k_keys)
        if (same_name(name, k.name))
            return &k;
    return nullptr;
}

const front_key* front_key_by_usb(int usb)
{
    // Usage 0 marks the aliases and Break, which have no usage of their own; without this test 0
    // would find "Escape".
    if (usb <= 0)
        return nullptr;
    for (const front_key& k : k_keys)
        if (k.usb == usb)
            return &k;
    return nullptr;
}

// Appends the press codes and leaves what is already in codes. The E0 prefix tells Up (E0 48) from
// KP8 (48), which share a scan code.
void front_key_make(const front_key& k, std::vector<uint8_t>* codes)
{
    if (k.ext)
        codes->push_back(0xE0);
    codes->push_back(k.scan);
}

void front_key_break(const front_key& k, std::vector<uint8_t>* codes)
{
    if (k.ext)
        codes->push_back(0xE0);
    // A release is the press code with bit 7 set: Esc 01 gives 81, Up E0 48 gives E0 C8. Scan
    // codes in the table must stay below 0x80 for this to work.
    codes->push_back(static_cast<uint8_t>(k.scan | 0x80));
}

// Splits text such as "Ctrl-Shift-A" into modifiers, in the order written, and a final key. On
// false *key is null, but modifiers may already hold the prefixes that were recognised.
bool front_key_combo(const std::string& text, const front_key** key,
                     std::vector<const front_key*>* modifiers)
{
    static const char* const k_mods[] = {"Shift-", "Ctrl-", "Alt-"};
    std::string rest = text;
    modifiers->clear();
    // Passes repeat until one strips nothing, so the prefixes may come in any order. For
    // "Ctrl-Shift-A" the first pass takes Ctrl, the second Shift, and the third finds only "A" and
    // ends the loop.
    for (bool found = true; found;) {
        found = false;
        for (const char* m : k_mods)
            if (starts_with_ci(rest, m)) {
                // Drops the trailing '-' to get the table name. Each k_mods entry needs such a
                // name in k_keys, because front_combo_stroke dereferences the pointers without a
                // test.
                std::string base(m, std::strlen(m) - 1);
                modifiers->push_back(front_key_by_name(base));
                rest = rest.substr(std::strlen(m));
                found = true;
            }
    }
    *key = front_key_by_name(rest);
    return *key != nullptr;
}

// Modifiers go down in order and come up in reverse, around the key's own press and release.
// Ctrl-Alt-Del gives 1D 38 E0 53 E0 D3 B8 9D.
void front_combo_stroke(const front_key& key, const std::vector<const front_key*>& modifiers,
                        std::vector<uint8_t>* codes)
{
    for (const front_key* m : modifiers)
        front_key_make(*m, codes);
    front_key_make(key, codes);
    front_key_break(key, codes);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        front_key_break(**it, codes);
}

// Appends the complete stroke for one typed character: 'A' gives 2A 1E 9E AA, 'a' only 1E 9E.
bool front_char_stroke(char ch, std::vector<uint8_t>* codes)
{
    std::vector<const front_key*> mods;
    const front_key* key = nullptr;
    if (ch == ' ') {
        key = front_key_by_name("Space");
    } else if (ch == '\n' || ch == '\r') {
        key = front_key_by_name("Enter");
    } else if (ch == '\t') {
        key = front_key_by_name("Tab");
    } else if (std::isupper(static_cast<unsigned char>(ch))) {
        // The lookup ignores case, so both forms of a letter find the same key; only the Shift
        // added here makes it a capital.
        key = front_key_by_name(std::string(1, ch));
        mods.push_back(front_key_by_name("Shift"));
    } else if (const char* p = std::strchr(k_shifted, ch); p && ch) {
        // strchr also finds the terminating zero, so the test of ch above keeps a null character
        // from being taken as a shifted one.
        key = front_key_by_name(std::string(1, k_unshifted[p - k_shifted]));
        mods.push_back(front_key_by_name("Shift"));
    } else if (ch > ' ' && ch < 127) {
        key = front_key_by_name(std::string(1, ch));
    }
    // Control characters other than tab and line ends, and anything from 127 up, end here with
    // codes unchanged.
    if (!key)
        return false;
    front_combo_stroke(*key, mods, codes);
    return true;
}
