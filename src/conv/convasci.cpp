// convasci.cpp - readers of the old text set-up, tool and offset files; the default set-up.
#include "conv/convasci.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/dos/dos.h"
#include "shared/msg/reporter.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"

namespace {

constexpr size_t LINE_MAX_CHARS = 99;  // a line is read into 100 bytes

// One line of an old text file with a read position.  Every read stops at
// the line's end: a missing column reads as a blank, a missing number fails.
class text_line {
public:
    explicit text_line(std::string s) : s_(std::move(s)) {}

    const std::string& text() const { return s_; }
    size_t pos() const { return pos_; }
    // Holding the position at the line's end keeps the later pointer arithmetic and compare calls
    // inside the string.
    void seek(size_t p) { pos_ = p < s_.size() ? p : s_.size(); }
    // The character at a column (0-based), blank past the end.
    char at(size_t i) const { return i < s_.size() ? s_[i] : ' '; }

    void skip_blanks()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t'))
            ++pos_;
    }
    // Without digits the call fails and *v keeps its value. The number ends at the first character
    // that cannot belong to it: "12.5" gives 12 and leaves ".5" to be read next.
    bool read_int(long* v)
    {
        skip_blanks();
        const char* start = s_.c_str() + pos_;
        char* end = nullptr;
        long x = std::strtol(start, &end, 10);
        if (end == start)
            return false;
        pos_ += static_cast<size_t>(end - start);
        *v = x;
        return true;
    }
    bool read_double(double* v)
    {
        skip_blanks();
        const char* start = s_.c_str() + pos_;
        char* end = nullptr;
        double x = std::strtod(start, &end);
        if (end == start)
            return false;
        pos_ += static_cast<size_t>(end - start);
        *v = x;
        return true;
    }
    // The next non-blank character, blank at the line's end.
    char next_char()
    {
        skip_blanks();
        // At the end of the line the position stays put and a blank comes back, so a missing flag
        // counts as "no".
        return pos_ < s_.size() ? s_[pos_++] : ' ';
    }
    // The text at the read position (after blanks): skipped when there.
    bool skip_text(const char* t, size_t skip)
    {
        skip_blanks();
        // An empty text would match at any position, so it is refused.
        if (!*t || s_.compare(pos_, std::strlen(t), t) != 0)
            return false;
        // The position moves by the caller's column width, not by the length of t.
        seek(pos_ + skip);
        return true;
    }
    // Position of the first of a (else b) from the read position on.
    size_t find_either(char a, char b) const
    {
        size_t p = s_.find(a, pos_);
        // b is looked for only when no a is left on the line, so an a further on wins over an
        // earlier b.
        return p != std::string::npos ? p : s_.find(b, pos_);
    }

private:
    std::string s_;
    size_t pos_ = 0;
};

// The lines of a text file of the current folder, each cut to 99 characters.
bool read_lines(const char* name, std::vector<std::string>* lines)
{
    // False means only that the file could not be opened. An empty file gives true and no lines,
    // which the callers test for themselves.
    FILE* f = dos_fopen(name, "r");
    if (!f)
        return false;
    std::string line;
    while (dos_read_line(f, &line)) {
        if (line.size() > LINE_MAX_CHARS)
            line.resize(LINE_MAX_CHARS);
        lines->push_back(line);
    }
    std::fclose(f);
    return true;
}

// The version after "v." of a header line, 0 without one.
double header_version(const std::string& line)
{
    size_t v = line.find("v.");
    // "v.3.19" gives 3.19. The 0 for a header without a version passes the callers' upper limit
    // and then counts as older than each version step in the readers.
    return v == std::string::npos ? 0.0 : std::strtod(line.c_str() + v + 2, nullptr);
}

// Old files hold 70 or 71 where the tables hold 20 or 21; any other code passes through unchanged.
int16_t units_code(long code)
{
    if (code == 70)
        return 20;
    if (code == 71)
        return 21;
    return static_cast<int16_t>(code);
}

void print_key(const char* key)
{
    reporter_get().console(key, {});
}

// ---- the old VARN.CFG ----

struct cfg_reader {
    std::vector<std::string> lines;
    // As a count of lines taken it is also the 1-based number of the line last read, which the
    // syntax error message reports.
    size_t next = 0;  // lines read so far
    // Version steps are compared with values such as 3.205, halfway between two-decimal versions:
    // 3.20 falls below and 3.21 above, with no equality test on doubles.
    double v = 0;
    bool syntax = false;

    // The next line, or a syntax error when there is none.
    bool line(text_line* out)
    {
        if (next >= lines.size())
            return syntax_error();
        *out = text_line(lines[next++]);
        return true;
    }
    bool skip_line()
    {
        text_line l("");
        return line(&l);
    }
    // Returns false so that a reader can fail and set the mark in one expression.
    bool syntax_error()
    {
        syntax = true;
        return false;
    }
};

bool read_int(text_line& l, long* v, cfg_reader& r)
{
    // syntax_error runs only when the read fails, and its false becomes the result.
    return l.read_int(v) || r.syntax_error();
}

bool read_double(text_line& l, double* v, cfg_reader& r)
{
    return l.read_double(v) || r.syntax_error();
}

// A number, or the "not set" text in its place (7 characters).
bool read_number_or_not_set(text_line& l, double* v, bool* set, cfg_reader& r)
{
    // For the text *v is left as it was, so callers must look at *set before using the number.
    if (l.skip_text(tmsg("@NOT_SET_TXT"), 7)) {
        *set = false;
        return true;
    }
    *set = true;
    return read_double(l, v, r);
}

// Columns are read strictly from left to right, and the first one that fails ends the line. Values
// go straight into axis_table, so what was read before a failure stays there.
bool read_axis_line(cfg_reader& r, int axis)
{
    text_line l("");
    if (!r.line(&l))
        return false;
    axis_info& a = axis_table[axis];
    a.label = l.at(0);
    // Column 0 is the label, which may be a letter, so the numbers are read from column 1 on.
    l.seek(1);
    long enc = 0, lim_minus = 0, lim_plus = 0;
    if (!read_double(l, &a.motor_revs_per_unit, r) || !read_int(l, &enc, r) ||
        !read_double(l, &a.slow_jog_rate, r) || !read_double(l, &a.fast_jog_rate, r) ||
        !read_double(l, &a.max_rate, r) || !read_double(l, &a.backlash, r) || !read_int(l, &lim_minus, r) ||
        !read_int(l, &lim_plus, r))
        return false;
    a.encoder_counts = static_cast<uint16_t>(enc);
    a.limit_minus_input = static_cast<uint8_t>(lim_minus);
    a.limit_plus_input = static_cast<uint8_t>(lim_plus);
    // These two columns stand before the direction flag and must be taken first where the version
    // has them.
    if (r.v > 2.215) {
        long hm = 0, hp = 0;
        if (!read_int(l, &hm, r) || !read_int(l, &hp, r))
            return false;
        a.home_minus_input = static_cast<uint8_t>(hm);
        a.home_plus_input = static_cast<uint8_t>(hp);
    }
    // is_yes takes a C string, so the single character gets its own terminator.
    const char flag[2] = {l.next_char(), '\0'};
    a.direction_reversed = is_yes(flag) ? 1 : 0;
    // Older files have one more number here; it is read only to reach the column behind it.
    if (r.v < 2.215) {
        double unused = 0;
        if (!read_double(l, &unused, r))
            return false;
    }
    if (r.v > 2.191 && !read_double(l, &a.deadstart_rate, r))
        return false;
    // With 8000 counts and 5 revolutions per unit this gives 40000, and -40000 for a reversed
    // axis: the sign carries the direction.
    a.counts_per_unit = static_cast<double>(a.encoder_counts) * a.motor_revs_per_unit;
    if (a.direction_reversed)
        a.counts_per_unit = -a.counts_per_unit;
    return true;
}

bool read_servo_line(cfg_reader& r, int axis)
{
    text_line l("");
    if (!r.line(&l))
        return false;
    l.seek(1);
    int16_t* w = axis_pid_table[axis].w;
    // The names follow the order of the columns, where the third belongs to w[3] and the fourth to
    // w[2].
    long w0 = 0, w1 = 0, w3 = 0, w2 = 0, w5 = 0;
    if (!read_int(l, &w0, r) || !read_int(l, &w1, r) || !read_int(l, &w3, r) || !read_int(l, &w2, r) ||
        !read_int(l, &w5, r))
        return false;
    w[0] = static_cast<int16_t>(w0);
    w[1] = static_cast<int16_t>(w1);
    // The file holds this value divided by 256: a 1 is stored as 256, the same as in
    // setup_defaults. Only -128 to 127 fit the 16-bit word after scaling.
    w[3] = static_cast<int16_t>(w3 * 256);
    w[2] = static_cast<int16_t>(w2);
    w[5] = static_cast<int16_t>(w5);
    if (r.v > 3.185) {
        long w4 = 0;
        if (!read_int(l, &w4, r))
            return false;
        w[4] = static_cast<int16_t>(w4);
    }
    // From this version on, acceleration time and delta_vmax stand on each axis's servo line.
    // Older files have them further down, where read_units_line and read_tail pick them up.
    if (r.v > 3.205) {
        long w6 = 0;
        if (!read_double(l, &axis_table[axis].accel_time_s, r) ||
            !read_double(l, &axis_table[axis].delta_vmax, r) || !read_int(l, &w6, r))
            return false;
        w[6] = static_cast<int16_t>(w6);
    }
    return true;
}

// The optional "Z Reference" block; its values are not kept.
bool read_z_reference(cfg_reader& r)
{
    text_line l("");
    if (!r.line(&l))
        return false;
    // The line is used up even when it is not the block's title, so the units line is always
    // looked for after it.
    if (l.text().find("Z Reference") == std::string::npos)
        return true;
    if (!r.line(&l))
        return false;
    double x = 0;
    bool set = false;
    if (!read_number_or_not_set(l, &x, &set, r) || !read_double(l, &x, r) ||
        !read_number_or_not_set(l, &x, &set, r))
        return false;
    // The cast matters: toupper is undefined for negative char values.
    const char side = static_cast<char>(std::toupper(static_cast<unsigned char>(l.next_char())));
    if (side != 'L' && side != 'R')
        return r.syntax_error();
    return r.skip_line();
}

bool read_units_line(cfg_reader& r)
{
    text_line l("");
    if (!r.line(&l))
        return false;
    long units = 0;
    double unused = 0;
    // The second number is not kept, but must be read to reach the edge finder diameter.
    if (!read_int(l, &units, r) || !read_double(l, &unused, r) ||
        !read_double(l, &job_file.edge_finder_diameter, r))
        return false;
    cfg_general.machine_units = units_code(units);
    if (r.v < 3.995) {
        double z = 0;
        bool set = false;
        if (!read_number_or_not_set(l, &z, &set, r))
            return false;
        // Only whether a value was set is kept; the number itself is dropped.
        job_file.home_state[2] = set ? 1 : 0;
    }
    const char source[2] = {l.next_char(), '\0'};
    const char flag28[2] = {l.next_char(), '\0'};
    // A third flag is stepped over, so that the numbers behind it can be read.
    l.next_char();
    cfg_general.tool_source = is_yes(source) ? 1 : 0;
    cfg_general.carried28 = is_yes(flag28) ? 1 : 0;
    if (r.v < 3.205) {
        double t = 0;
        // Above 2.195 there is one acceleration time per axis; before that a single number serves
        // all the axes.
        if (r.v > 2.195) {
            for (auto& a : axis_table)
                if (!read_double(l, &a.accel_time_s, r))
                    return false;
        } else {
            if (!read_double(l, &t, r))
                return false;
            for (auto& a : axis_table)
                a.accel_time_s = t;
        }
    } else if (r.v > 3.205) {
        long dro = 0;
        if (!read_double(l, &cfg_general.spindle_max_high, r) || !read_int(l, &dro, r))
            return false;
        cfg_general.dro_units = units_code(dro);
    }
    return true;
}

bool read_job_path(cfg_reader& r)
{
    text_line l("");
    if (!r.skip_line() || !r.line(&l))
        return false;
    std::string path = l.text();
    // A bare file name gets the default folder, so "PART.CNC" becomes "C:\VARN\NCFILES\PART.CNC".
    // A backslash or colon anywhere means the path is taken as it stands.
    if (path.find('\\') == std::string::npos && path.find(':') == std::string::npos)
        path = "C:\\VARN\\NCFILES\\" + path;
    std::memset(job_file.program_path, 0, sizeof job_file.program_path);
    // Copying one byte less than the size keeps the last zero from the memset, so an overlong path
    // is cut but still terminated.
    std::strncpy(job_file.program_path, path.c_str(), sizeof job_file.program_path - 1);
    return true;
}

// Gets two things from one line: the console code, 1 unless a "#" gives another, and the jog
// option letter. In newer files "#2 O" gives code 2 and jog_option 1; without a "#" the letter
// stays blank and the option is 0.
bool read_console_line(cfg_reader& r, long* code)
{
    text_line l("");
    if (!r.line(&l))
        return false;
    char opt = ' ';
    if (r.v < 3.175) {
        *code = 1;
        // Before 3.175 the option letter has a fixed column and no code is looked for.
        opt = l.at(10);
    } else {
        size_t hash = l.text().find('#');
        *code = 1;
        if (hash != std::string::npos) {
            l.seek(hash + 1);
            if (!read_int(l, code, r))
                return false;
            opt = l.next_char();
        }
    }
    cfg_general.jog_option = (opt == 'o' || opt == 'O') ? 1 : 0;
    return true;
}

bool read_plc_line(cfg_reader& r)
{
    text_line l("");
    if (!r.line(&l))
        return false;
    // The fifth character decides. Below 3.135 anything but P means type 2, so D and A count only
    // in newer files. There an unknown letter leaves plc_type unchanged.
    const char c = l.at(4);
    if (c == 'p' || c == 'P')
        cfg_general.plc_type = 1;
    else if (c == 'l' || c == 'L' || r.v < 3.135)
        cfg_general.plc_type = 2;
    else if (c == 'd' || c == 'D')
        cfg_general.plc_type = 3;
    else if (c == 'a' || c == 'A')
        cfg_general.plc_type = 0;
    return true;
}

bool read_tail(cfg_reader& r)
{
    text_line l("");
    // Spindle speed line (used below 3.205).
    if (!r.line(&l))
        return false;
    // The line is taken for each version, but the number is used only in older files; newer ones
    // give the speed on the units line.
    if (r.v < 3.205 && !read_double(l, &cfg_general.spindle_max_high, r))
        return false;
    // A number, and from 3.205 on the screen-blank minutes on the same line.
    if (r.v > 2.195) {
        double unused = 0;
        if (!r.line(&l) || !read_double(l, &unused, r))
            return false;
    }
    if (r.v > 3.025) {
        // l still holds the line just read. Newer files have the minutes behind its first number,
        // so only older ones move on to another line here.
        if (r.v < 3.205 && !r.line(&l))
            return false;
        long minutes = 0;
        if (!read_int(l, &minutes, r))
            return false;
        // Minutes become milliseconds: 10 is stored as 600000.
        cfg_general.screen_blank_ms = static_cast<int32_t>(minutes * 60000);
    }
    if (r.v > 3.135) {
        // Newer files have one more line ahead of the parameters, and it must be passed to stay in
        // step.
        if (r.v > 3.205 && !r.skip_line())
            return false;
        if (!r.line(&l))
            return false;
        double p73 = 0, p83 = 0;
        if (!read_double(l, &p73, r) || !read_double(l, &p83, r))
            return false;
        param_set(machine_info.get(), 73, p73);
        param_set(machine_info.get(), 83, p83);
        // The parameter line grew with the versions, so each further group is read only where the
        // version has it; parameters not read keep their values.
        if (r.v > 3.145) {
            long p81 = 0;
            if (!read_int(l, &p81, r))
                return false;
            param_set(machine_info.get(), 81, static_cast<double>(p81));
        }
        if (r.v > 3.185) {
            long p74 = 0, p84 = 0;
            if (!read_int(l, &p74, r) || !read_int(l, &p84, r))
                return false;
            param_set(machine_info.get(), 74, static_cast<double>(p74));
            param_set(machine_info.get(), 84, static_cast<double>(p84));
        }
    }
    // Between these versions delta_vmax has a line of its own with one number per axis.
    if (r.v > 3.145 && r.v < 3.205) {
        if (!r.line(&l))
            return false;
        for (auto& a : axis_table)
            if (!read_double(l, &a.delta_vmax, r))
                return false;
    }
    return true;
}

// Line 1: console model "Q-n" and the version.
void read_header(const std::string& line, double* v)
{
    size_t q = line.find("Q-");
    if (q != std::string::npos) {
        long n = std::strtol(line.c_str() + q + 2, nullptr, 10);
        // No digits after "Q-" read as 0, and control_model then keeps its earlier text.
        if (n != 0)
            std::snprintf(control_model, sizeof control_model, "Q-%ld", n);
    }
    *v = header_version(line);
}

}  // namespace

bool is_yes(const char* text)
{
    // Only the first character counts, and only as a capital; null is taken as no.
    return text && (text[0] == 'Y' || text[0] == 'T');
}

void read_ascii_setup_file(int* status, std::string* message)
{
    message->clear();
    cfg_reader r;
    if (!read_lines("VARN.CFG", &r.lines)) {
        *status = ASCII_CANNOT_OPEN;
        *message = tmsg("@OPEN_ERROR_MSG");
        return;
    }
    if (r.lines.empty()) {
        *status = ASCII_SYNTAX_ERROR;
        *message = tmsg_fmt("@SYNTAX_ERROR_FMT", 0);
        return;
    }
    const std::string& first = r.lines[0];
    // The size is tested first so that a short header is not indexed past its end.
    if (first.size() > 18 && first[18] == 'b') {
        *status = ASCII_BINARY_FILE;
        *message = tmsg("@BIN_FILE_MSG");
        return;
    }
    if (header_version(first) > ASCII_LAST_VERSION) {
        *status = ASCII_CURRENT_FILE;
        *message = tmsg("@CUR_SETUP_FILE_MSG");
        return;
    }
    // Sets control_model as well as the version, so it must wait until the file has been accepted.
    read_header(first, &r.v);
    r.next = 1;
    long console_code = 1;
    bool ok = r.skip_line();
    for (int i = 0; ok && i < SETUP_AXES; ++i)
        ok = read_axis_line(r, i);
    ok = ok && r.skip_line();
    for (int i = 0; ok && i < SETUP_AXES; ++i)
        ok = read_servo_line(r, i);
    if (ok && r.v < 3.995)
        ok = read_z_reference(r);
    ok = ok && read_units_line(r);
    if (ok && r.v < 3.995)
        ok = read_job_path(r);
    // The && chain stops at the first failure, so no reader starts from a wrong line and r.next
    // still points at the bad one.
    ok = ok && read_console_line(r, &console_code) && read_plc_line(r) && read_tail(r);
    if (!ok) {
        *status = ASCII_SYNTAX_ERROR;
        *message = tmsg_fmt("@SYNTAX_ERROR_FMT", static_cast<int>(r.next));
        return;
    }
    cfg_general.console = static_cast<uint8_t>(console_find_by_name_and_code(control_model, static_cast<int>(console_code)));
    *status = ASCII_READ_OK;
}

int read_ascii_tool_file()
{
    sett_alloc();
    std::vector<std::string> lines;
    if (!read_lines("VARN.TL", &lines)) {
        print_key("@COULD_NOT_OPEN_TL_ASCII_MSG");
        return ASCII_CANNOT_OPEN;
    }
    if (lines.empty()) {
        print_key("@ERROR_READING_HEADER_TL_MSG");
        return ASCII_SYNTAX_ERROR;
    }
    if (header_version(lines[0]) > ASCII_LAST_VERSION) {
        print_key("@INCORRECT_TL_FILE_MSG");
        return ASCII_BINARY_FILE;
    }
    for (int n = 1; n <= 200; ++n) {
        // Tested before lines[n] is used; a file that ends early fails like a bad line.
        bool ok = static_cast<size_t>(n) < lines.size();
        long tool = 0, h = 0, d = 0;
        text_line l(ok ? lines[n] : "");
        size_t p = l.find_either('T', 't');
        ok = ok && p != std::string::npos;
        if (ok) {
            l.seek(p + 1);
            // The number must match the line's place, so a missing or doubled line is caught at
            // once.
            ok = l.read_int(&tool) && tool == n;
        }
        if (ok) {
            p = l.find_either('H', 'h');
            ok = p != std::string::npos;
        }
        if (ok) {
            // Each search starts behind the last number read, which fixes the order T, H, D on the
            // line.
            l.seek(p + 1);
            ok = l.read_int(&h) && h >= 1 && h <= 200;
        }
        if (ok) {
            p = l.find_either('D', 'd');
            ok = p != std::string::npos;
        }
        if (ok) {
            l.seek(p + 1);
            ok = l.read_int(&d) && d >= 1 && d <= 200;
        }
        if (!ok) {
            print_key("@ERROR_READING_TL_FILE_MSG");
            return ASCII_SYNTAX_ERROR;
        }
        // The description: behind the D's digits and the blanks after them.
        size_t q = p + 1;
        const std::string& s = l.text();
        // At this point p is the place of the D: "T5 H5 D5  DRILL" leaves q on the second D, and
        // the description is "DRILL".
        while (q < s.size() && std::isdigit(static_cast<unsigned char>(s[q])))
            ++q;
        while (q < s.size() && (s[q] == ' ' || s[q] == '\t'))
            ++q;
        mill_tool_entry& t = (*mill_tools)[n];
        t.h_number = static_cast<int16_t>(h);
        t.d_number = static_cast<int16_t>(d);
        // Clearing first leaves nothing of an older text behind the 19 characters copied at most.
        std::memset(t.description, 0, sizeof t.description);
        std::strncpy(t.description, s.c_str() + q, 19);
    }
    return ASCII_READ_OK;
}

// Works like the tool file, one line per offset in order. Line "H7 2.5 D7 0.5" sets length 2.5 and
// diameter 0.5 for number 7; both numbers must equal the line's place.
int read_ascii_offset_file()
{
    sett_alloc();
    std::vector<std::string> lines;
    if (!read_lines("VARN.OL", &lines)) {
        print_key("@COULD_NOT_OPEN_OL_ASCII_MSG");
        return ASCII_CANNOT_OPEN;
    }
    if (lines.empty()) {
        print_key("@ERROR_READING_HEADER_OL_MSG");
        return ASCII_SYNTAX_ERROR;
    }
    if (header_version(lines[0]) > ASCII_LAST_VERSION) {
        print_key("@INCORRECT_OL_FILE_MSG");
        return ASCII_BINARY_FILE;
    }
    for (int n = 1; n <= 200; ++n) {
        bool ok = static_cast<size_t>(n) < lines.size();
        text_line l(ok ? lines[n] : "");
        long number = 0;
        double length = 0, diameter = 0;
        size_t p = ok ? l.find_either('H', 'h') : std::string::npos;
        // A missing line arrives here as npos too, so this one test covers both cases.
        ok = p != std::string::npos;
        if (ok) {
            l.seek(p + 1);
            ok = l.read_int(&number) && number == n && l.read_double(&length);
            if (!ok) {
                // Shows the text behind the H, so the operator can see what could not be read.
                reporter_get().console(l.text().substr(p + 1), {});
            }
        }
        if (ok) {
            p = l.find_either('D', 'd');
            ok = p != std::string::npos;
        }
        if (ok) {
            l.seek(p + 1);
            ok = l.read_int(&number) && number == n && l.read_double(&diameter);
        }
        if (!ok) {
            print_key("@ERROR_READING_OL_FILE_MSG");
            return ASCII_SYNTAX_ERROR;
        }
        // Stored only after both halves have passed, so an entry never mixes an old and a new
        // value.
        offset_lib->length_offset[n] = static_cast<float>(length);
        offset_lib->diameter_offset[n] = static_cast<float>(diameter);
    }
    return ASCII_READ_OK;
}

// Fills the tables with a full default set-up, then changes a few values when dro is nonzero.
// Returns the console row, which is also stored in cfg_general.
int setup_defaults(int dro)
{
    static const char LABELS[SETUP_AXES] = {'X', 'Y', 'Z', 'B', 'N'};
    static const int16_t SERVO[7] = {256, 32000, 0, 256, 0, 3840, 0};
    for (int i = 0; i < SETUP_AXES; ++i) {
        axis_info& a = axis_table[i];
        a.label = LABELS[i];
        a.motor_revs_per_unit = 5.0;
        a.encoder_counts = 8000;
        // Must agree with the two values above: 8000 counts times 5 revolutions.
        a.counts_per_unit = 40000.0;
        a.slow_jog_rate = 1.0;
        a.fast_jog_rate = 100.0;
        a.max_rate = 300.0;
        a.backlash = 0;
        a.limit_minus_input = 0;
        a.limit_plus_input = 0;
        a.direction_reversed = 0;
        a.accel_time_s = 0.5;
        a.deadstart_rate = 3.0;
        a.delta_vmax = 3.0;
        for (int w = 0; w < 7; ++w)
            axis_pid_table[i].w[w] = SERVO[w];
        job_file.home_state[i] = 0;
        job_file.ref_state[i] = 0;
        job_file.ref_position[i] = 0;
    }
    cfg_general.tool_source = 0;
    cfg_general.carried28 = 0;
    cfg_general.machine_units = 20;
    cfg_general.dro_units = 20;
    job_file.edge_finder_diameter = 0;
    std::memset(job_file.program_path, 0, sizeof job_file.program_path);
    std::strcpy(job_file.program_path, "C:\\VARN\\NCFILES\\TEST.CNC");
    cfg_general.screen_blank_ms = 0;
    cfg_general.jog_option = 0;
    cfg_general.plc_type = 0;
    cfg_general.spindle_max_high = 3000;
    std::memset(control_model, 0, sizeof control_model);
    std::strcpy(control_model, "Omnipad-2");
    // Only what differs is set again: the top rate drops from 300 to 150, while the fast jog rate
    // stays at 100.
    if (dro) {
        axis_table[3].label = 'N';
        axis_table[0].motor_revs_per_unit = 9.1667;
        axis_table[1].motor_revs_per_unit = 9.375;
        for (auto& a : axis_table) {
            a.slow_jog_rate = 10.0;
            a.max_rate = 150.0;
        }
        std::strcpy(control_model, "RDOUT");
    }
    // Looked up last, because the dro branch may have replaced the model name.
    const int row = console_find_by_name(control_model);
    cfg_general.console = static_cast<uint8_t>(row);
    return row;
}
