// script.cpp - reads the key script into events.
#include "front/script.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "front/keys.h"

namespace {

// Turns the text of a key script into a list of events, one line at a time. Each line is trimmed
// and split into a command word and its argument; key names and characters become scan codes
// already here, so an event carries the bytes to send. A bad line adds no event but an error with
// its line number, and parsing goes on with the next line. Loading a file only reads it whole and
// hands the text to the same parser.
std::string trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// The text between the quotes of `text "..."`; false when malformed.
bool quoted(const std::string& arg, std::string* out)
{
    if (arg.size() < 2 || arg.front() != '"' || arg.back() != '"')
        return false;
    out->clear();
    // The bound leaves out the closing quote, which was checked above.
    for (size_t i = 1; i + 1 < arg.size(); ++i) {
        char c = arg[i];
        if (c == '\\') {
            // A backslash right before the closing quote has nothing to escape: in "a\" the size
            // is 4 and i is 2, so the string is refused.
            if (i + 2 >= arg.size())
                return false;
            c = arg[++i];
            if (c == 'n')
                c = '\n';
            else if (c == 't')
                c = '\t';
        } else if (c == '"') {
            return false;
        }
        *out += c;
    }
    return true;
}

// Reads an unsigned decimal number, for counts and indices as well as milliseconds. Nine digits at
// most keep the value at or below 999,999,999, so it fits 32 bits and std::stoul cannot throw; a
// sign, a blank or an empty text is refused.
bool parse_ms(const std::string& arg, uint32_t* ms)
{
    if (arg.empty() || arg.size() > 9)
        return false;
    for (char c : arg)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    *ms = static_cast<uint32_t>(std::stoul(arg));
    return true;
}

// One line into events; an error text when it is bad.
std::string parse_line(const std::string& raw, int line, std::vector<front_event>* out)
{
    std::string s = trim(raw);
    if (s.empty() || s[0] == '#')
        return "";
    size_t sp = s.find_first_of(" \t");
    // Without a blank sp is npos, and substr then takes the whole line as the word.
    std::string word = s.substr(0, sp);
    std::string arg = sp == std::string::npos ? "" : trim(s.substr(sp));
    front_event ev{};
    ev.line = line;
    if (word == "key" || word == "down" || word == "up") {
        const front_key* key;
        std::vector<const front_key*> mods;
        if (arg.empty() || !front_key_combo(arg, &key, &mods))
            return "unknown key \"" + arg + "\"";
        ev.kind = FRONT_EV_KEYS;
        if (word == "key") {
            front_combo_stroke(*key, mods, &ev.codes);
        } else if (word == "down") {
            // Modifiers go down before the key, and below they come up after it in reverse order,
            // so the key itself is always struck with them held.
            for (const front_key* m : mods)
                front_key_make(*m, &ev.codes);
            front_key_make(*key, &ev.codes);
        } else {
            front_key_break(*key, &ev.codes);
            for (auto it = mods.rbegin(); it != mods.rend(); ++it)
                front_key_break(**it, &ev.codes);
        }
        out->push_back(ev);
        return "";
    }
    if (word == "text") {
        std::string text;
        if (!quoted(arg, &text))
            return "text needs one quoted string";
        // Collected apart first, so that a character without a key rejects the whole line instead
        // of leaving half of the text in the script.
        std::vector<front_event> chars;
        for (char c : text) {
            front_event one{};
            one.kind = FRONT_EV_KEYS;
            one.line = line;
            if (!front_char_stroke(c, &one.codes))
                return std::string("no key types the character '") + c + "'";
            chars.push_back(one);
        }
        out->insert(out->end(), chars.begin(), chars.end());
        return "";
    }
    if (word == "wait") {
        ev.kind = FRONT_EV_WAIT;
        if (!parse_ms(arg, &ev.wait_ms))
            return "wait needs milliseconds";
        out->push_back(ev);
        return "";
    }
    if (word == "shot") {
        if (arg.empty())
            return "shot needs a file name";
        ev.kind = FRONT_EV_SHOT;
        ev.file = arg;
        out->push_back(ev);
        return "";
    }
    if (word == "wheel") {
        // The sign is taken off because parse_ms accepts digits only: "-3" is read as 3 and
        // negated at the end, while a lone "-" leaves no digits and is refused.
        const bool negative = !arg.empty() && arg[0] == '-';
        const std::string digits = negative ? arg.substr(1) : arg;
        uint32_t notches = 0;
        if (!parse_ms(digits, &notches) || notches > 100000)
            return "wheel needs a number of notches";
        ev.kind = FRONT_EV_DEVICE;
        ev.device = {FRONT_DEVICE_WHEEL, negative ? -static_cast<int>(notches) : static_cast<int>(notches)};
        out->push_back(ev);
        return "";
    }
    if (word == "handwheel") {
        if (arg != "on" && arg != "off")
            return "handwheel needs on or off";
        ev.kind = FRONT_EV_DEVICE;
        ev.device = {FRONT_DEVICE_SWITCH, arg == "on" ? 1 : 0};
        out->push_back(ev);
        return "";
    }
    if (word == "plc") {
        const size_t sp = arg.find(' ');
        const std::string n = arg.substr(0, sp), state = sp == std::string::npos ? "" : trim(arg.substr(sp + 1));
        uint32_t bit = 0;
        // The number is parsed before its range is tested, since bit is filled only on success.
        // "plc 17 on" gives index 17 and value 1.
        if (!parse_ms(n, &bit) || bit < 1 || bit > 240 || (state != "on" && state != "off"))
            return "plc needs a bit 1-240 and on or off";
        ev.kind = FRONT_EV_DEVICE;
        ev.device = {FRONT_DEVICE_PLC, state == "on" ? 1 : 0, static_cast<int>(bit)};
        out->push_back(ev);
        return "";
    }
    if (word == "servo") {
        const size_t sp = arg.find(' ');
        const std::string a = arg.substr(0, sp), n = sp == std::string::npos ? "" : trim(arg.substr(sp + 1));
        const bool negative = !n.empty() && n[0] == '-';
        uint32_t slot = 0, load = 0;
        // The limit applies to the magnitude, so both signs reach 127: "servo 2 -50" gives slot 2,
        // load 50 and the value -50.
        if (!parse_ms(a, &slot) || slot > 4 || !parse_ms(negative ? n.substr(1) : n, &load) || load > 127)
            return "servo needs an axis slot 0-4 and a load -127 to 127";
        ev.kind = FRONT_EV_DEVICE;
        ev.device = {FRONT_DEVICE_SERVO, negative ? -static_cast<int>(load) : static_cast<int>(load),
                     static_cast<int>(slot)};
        out->push_back(ev);
        return "";
    }
    // A quit with an argument does not match and ends as an unknown event.
    if (word == "quit" && arg.empty()) {
        ev.kind = FRONT_EV_QUIT;
        out->push_back(ev);
        return "";
    }
    return "unknown event \"" + s + "\"";
}

}  // namespace

front_script front_script_parse(const std::string& text)
{
    front_script sc;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        // Blank and comment lines count too, so that the numbers in events and errors match the
        // file.
        ++line;
        std::string err = parse_line(raw, line, &sc.events);
        if (!err.empty())
            sc.errors.push_back("line " + std::to_string(line) + ": " + err);
    }
    return sc;
}

bool front_script_load(const std::string& path, front_script* out)
{
    // Binary mode passes line ends through unchanged; the carriage return of a CRLF line is
    // removed by trim.
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    *out = front_script_parse(ss.str());
    return true;
}
