// plcbuild.cpp - PLCBUILD, the compiler of the card's PLC language.
#include "shared/str_util.h"
#include "plc/plcbuild.h"

#include <cctype>
#include <cstdio>

#include "pc/bios/clock.h"
#include "pc/dos/command.h"
#include "pc/dos/dos.h"
#include "shared/plc_record.h"

// Turns a PLC source into lines of hexadecimal codes, keeping the whole compilation in one global
// state. plcbuild_main resets it, puts the header into output_text, loads the token table and
// feeds the source line by line to precedence, which moves table indexes through the stack into
// the queue in postfix order. When a statement ends, write_output empties both into output_text.
// The table must be loaded before the first line, since a word not found in it is entered as a new
// name. The output, the symbol file and the installed copy are put in place only after the whole
// source has passed.
plcbuild_state plcbuild;

// Only 1 lets an incoming token move the top of the stack to the queue. Once a token has moved,
// the one below follows it unless their entry is -1, so 0 and -2 make a pair leave together. With
// class 2 below class 6 and class 7 coming in, [6][7] is 1 and moves the 6, then [2][6] is 0 and
// the 2 goes too.
const int8_t plcbuild_matrix[8][8] = {
    {-2, -2, -2, 1, 1, 1, 1, 1},     {-2, -2, -2, 1, 1, 1, 1, 1},  {-1, -1, -1, -1, -1, -1, 0, 1},
    {-1, -1, -1, 1, 1, 1, 1, 1},     {-1, -1, -1, -1, 1, 1, 1, 1}, {-1, -1, -1, -1, -1, 1, 1, 1},
    {-2, -2, -2, 1, 1, 1, 1, 1},     {-1, -1, -1, -1, -1, -1, -2, -2},
};

namespace {

const char* const usage_lines[] = {
    "            <source file> - the input filename\n",
    "            [output file] - the output filename (optional)\n",
    "            /I            - install in VARN directory\n",
    "            /C            - require case-sensitive source\n",
};

// The mask keeps a class read from the token file inside the 8 x 8 matrix.
int relation(uint16_t top, uint16_t incoming)
{
    return plcbuild_matrix[plcbuild.table[top].cls & 7][plcbuild.table[incoming].cls & 7];
}

// A name missing from the table gives 0, which a caller cannot tell from a real code 0.
uint8_t code_of(const char* name)
{
    int i = token_find(name);
    return i < 0 ? 0 : plcbuild.table[static_cast<size_t>(i)].code;
}

// Cuts at the first dot, not the last, and upper-cases: "C:\PLC\plcbuild.exe" gives "PLCBUILD".
std::string base_name(const std::string& path)
{
    size_t slash = path.find_last_of("\\/:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.resize(dot);
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Keeps the closing backslash so that a file name can be appended directly. Without a backslash
// the result is empty and the file name stays relative.
std::string folder_of(const std::string& path)
{
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "%2d-%02d-%02d %2d:%02d%c", the hour on a 12-hour clock.
std::string plcbuild_time_text(int month, int day, int year, int hours, int minutes)
{
    // Hour 13 becomes 1 with p, while 12 stays 12 with p and 0 stays 0 with a. The remainders by
    // 100 below hold each number to two digits, so the text fits the buffer.
    char ampm = hours >= 12 ? 'p' : 'a';
    if (hours > 12)
        hours -= 12;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%2d-%02d-%02d %2d:%02d%c", month % 100, day % 100, year % 100, hours % 100,
                  minutes % 100, ampm);
    return buf;
}

// Sets the flag without stopping the parse, so one run can report several unknown items before
// plcbuild_main fails the compilation.
void report_unknown(const std::string& name)
{
    dos_printf("\nUnknown item: %s on line %d\n", name.c_str(), plcbuild.line_number);
    plcbuild.unknown = true;
}

// The new-name and alias step of a line that brought new names.
void resolve_new_names()
{
    auto pop = [](int* out) {
        if (plcbuild.stack.empty()) {
            *out = -1;
            return;
        }
        *out = plcbuild.stack.back();
        plcbuild.stack.pop_back();
    };
    // An alias line "NEW IS KNOWN" leaves exactly these three on the stack: KNOWN on top, IS in
    // the middle, NEW lowest. An index of -1 marks a place the stack could not fill.
    int top = -1, middle = -1, lowest = -1;
    pop(&top);
    pop(&middle);
    pop(&lowest);
    std::vector<plcbuild_token>& t = plcbuild.table;
    if (plcbuild.new_names == 1 && middle >= 0 && lowest >= 0 && top >= 0 && t[static_cast<size_t>(middle)].name == "IS" &&
        t[static_cast<size_t>(lowest)].flags == 0 && t[static_cast<size_t>(top)].flags != 0 && plcbuild.stack.empty()) {
        // The new name takes over code, class and flags. Its flags are then no longer 0, which is
        // what marks a name as defined from here on.
        plcbuild_token& alias = t[static_cast<size_t>(lowest)];
        const plcbuild_token& of = t[static_cast<size_t>(top)];
        alias.code = of.code;
        alias.cls = of.cls;
        alias.flags = of.flags;
        return;
    }
    // Not an alias, so each name in the statement whose flags are 0 is reported. The three popped
    // indexes are checked first because they are no longer on the stack.
    for (int i : {top, middle, lowest})
        if (i >= 0 && t[static_cast<size_t>(i)].flags == 0)
            report_unknown(t[static_cast<size_t>(i)].name);
    for (uint16_t i : plcbuild.queue)
        if (t[i].flags == 0)
            report_unknown(t[i].name);
    for (uint16_t i : plcbuild.stack)
        if (t[i].flags == 0)
            report_unknown(t[i].name);
    // Drops the statement, so write_output finds nothing to write or to count for it.
    plcbuild.queue.clear();
    plcbuild.stack.clear();
}

}  // namespace

void plcbuild_reset() { plcbuild = plcbuild_state{}; }

void plcbuild_usage(const std::string& own_name)
{
    dos_printf("Usage:  %s [/I] [/C] <source file> [output file]\n", own_name.c_str());
    for (const char* l : usage_lines)
        dos_print(l);
}

bool load_token_file(const std::string& path)
{
    plcbuild.table.clear();
    FILE* f = dos_fopen(path.c_str(), "rb");
    if (!f) {
        dos_printf("\n\rError opening %s for reading!\n\r", path.c_str());
        return false;
    }
    std::string name, values;
    // An entry is a pair of lines, the name and then three hexadecimal numbers. A last name
    // without its values line is dropped, and reading stops at 512 entries.
    while (static_cast<int>(plcbuild.table.size()) < PLCBUILD_TOKENS && dos_read_line(f, &name) &&
           dos_read_line(f, &values)) {
        unsigned code = 0, cls = 0, flags = 0;
        // Values that do not parse leave flags 0, so the token counts as undefined.
        if (std::sscanf(values.c_str(), "%x %x %x", &code, &cls, &flags) != 3)
            code = cls = flags = 0;
        plcbuild_token t;
        t.name = name.substr(0, PLCBUILD_NAME_MAX);
        t.code = static_cast<uint8_t>(code);
        t.cls = static_cast<uint8_t>(cls);
        t.flags = static_cast<uint8_t>(flags);
        plcbuild.table.push_back(t);
    }
    std::fclose(f);
    return true;
}

int token_find(const std::string& name)
{
    // Searches from the end, so of two entries with the same name the later one wins. The
    // comparison is exact in case.
    for (int i = static_cast<int>(plcbuild.table.size()) - 1; i >= 0; --i)
        if (plcbuild.table[static_cast<size_t>(i)].name == name)
            return i;
    return -1;
}

int precedence(const std::string& line)
{
    // Counts per line, while queue and stack carry on from the lines before, as a statement may
    // span several lines.
    plcbuild.new_names = 0;
    size_t p = 0;
    while (p < line.size()) {
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t'))
            ++p;
        if (p >= line.size())
            break;
        size_t start = p;
        while (p < line.size() && line[p] != ' ' && line[p] != '\t')
            ++p;
        std::string word = line.substr(start, p - start);
        if (static_cast<int>(word.size()) > PLCBUILD_NAME_MAX) {
            report_unknown(word);  // longer than a name can be: the statement is dropped
            plcbuild.queue.clear();
            plcbuild.stack.clear();
            return PLCBUILD_OK;
        }
        int found = token_find(word);
        if (found < 0) {
            if (static_cast<int>(plcbuild.table.size()) >= PLCBUILD_TOKENS) {
                dos_print("\nError.  Token table overflow.\n");
                return PLCBUILD_OVERFLOW;
            }
            // The new entry has class 0 and flags 0, so it is parsed like any class 0 token until
            // resolve_new_names settles it.
            plcbuild_token t;
            t.name = word;
            plcbuild.table.push_back(t);
            found = static_cast<int>(plcbuild.table.size()) - 1;
            ++plcbuild.new_names;
        }
        uint16_t w = static_cast<uint16_t>(found);
        std::vector<uint16_t>& st = plcbuild.stack;
        // For A op B op with operators of class 3 and operands of class 0, the first op moves A by
        // [0][3] = 1 and is pushed. The second op moves B, stops at [3][0] = -1, then moves the
        // first op by [3][3] = 1. The queue then holds A B op.
        while (!st.empty() && relation(st.back(), w) == 1) {
            uint16_t moved = st.back();
            st.pop_back();
            plcbuild.queue.push_back(moved);
            while (!st.empty()) {
                uint16_t below = st.back();
                if (relation(below, moved) == -1)
                    break;  // stays on the stack
                st.pop_back();
                plcbuild.queue.push_back(below);
                moved = below;
            }
        }
        st.push_back(w);
    }
    // Must wait for the end of the line, because an alias is recognised only with all its words on
    // the stack.
    if (plcbuild.new_names > 0)
        resolve_new_names();
    return PLCBUILD_OK;
}

int write_output()
{
    // The end of the statement acts as the lowest precedence: what is left goes out from the top
    // down.
    while (!plcbuild.stack.empty()) {
        plcbuild.queue.push_back(plcbuild.stack.back());
        plcbuild.stack.pop_back();
    }
    uint8_t get = code_of("GET"), and_ = code_of("AND"), or_ = code_of("OR"), xor_ = code_of("XOR"),
            not_ = code_of("NOT"), assign = code_of("=");
    int produced = 0, consumed = 0, written = 0;
    bool first_operand = true;
    char buf[8];
    // Totals the values that the codes leave and take. A statement coming out as X, A, B, AND, =
    // gets a GET after A and B: two GETs and the AND produce 3, the AND and the = consume 3, so it
    // balances.
    auto put = [&](uint8_t code) {
        std::snprintf(buf, sizeof buf, "%02X ", code);
        plcbuild.output_text += buf;
        ++plcbuild.code_bytes;
        ++written;
        if (code == get)
            ++produced;
        else if (code == and_ || code == or_ || code == xor_) {
            ++produced;
            consumed += 2;
        } else if (code == not_) {
            ++produced;
            ++consumed;
        } else if (code == assign)
            ++consumed;
    };
    for (uint16_t i : plcbuild.queue) {
        const plcbuild_token& t = plcbuild.table[i];
        // Tokens without this flag only steer the order of the others and put nothing into the
        // output.
        if (!(t.flags & PLCBUILD_WRITES))
            continue;
        put(t.code);
        // The first operand is the place being assigned to, so its code stands alone. Later
        // operands are read for their value and get a GET.
        if (!(t.flags & PLCBUILD_OPERATOR)) {
            if (first_operand)
                first_operand = false;
            else
                put(get);
        }
    }
    plcbuild.queue.clear();
    if (written > 0)
        plcbuild.output_text += "\n";
    return produced == consumed ? PLCBUILD_OK : PLCBUILD_MISSING_OPERATOR;
}

int plcbuild_write_symbol_file()
{
    std::string text;
    for (size_t i = PLCBUILD_FIRST_ALIAS; i < plcbuild.table.size(); ++i) {
        const plcbuild_token& t = plcbuild.table[i];
        if (t.flags == 0)
            continue;
        // Codes 0-79, 80-159 and 160 up form three kinds, each indexed from 0: code 85 is written
        // as kind 1, index 5.
        int kind = t.code < 80 ? 0 : t.code < 160 ? 1 : 2;
        int index = t.code - (kind == 0 ? 0 : kind == 1 ? 80 : 160);
        text += t.name + " " + std::to_string(kind) + " " + std::to_string(index) + "\r\n";
    }
    return dos_safe_save(PLCBUILD_SYM_FILE, text);
}

std::string plcbuild_write_header(const std::string& own_name, const std::string& source_path)
{
    uint16_t date = 0, time = 0;
    dos_get_ftime(source_path.c_str(), &date, &time);
    dos_date_rec d{};
    dos_time_rec t{};
    dos_get_date(&d);
    dos_get_time(&t);
    std::string h = "; PLC program compiled by PLC compiler " + own_name + " v. 8.23\n";
    // PLCRECOMP looks for "Source file:" within the first five lines and takes the name after the
    // last backslash, so this line must keep its wording, place and full path.
    h += "; Source file: " + source_path + "\n";
    // DOS packs the date as year since 1980, month and day, and the time as hours, minutes and
    // seconds from the top bits down: time 0x6D40 is 13:42 and prints as " 1:42p".
    h += "; File Date: " + plcbuild_time_text(date >> 5 & 0x0F, date & 0x1F, (date >> 9) + 1980, time >> 11,
                                                time >> 5 & 0x3F) + "\n";
    h += "; Compiled:  " + plcbuild_time_text(d.month, d.day, d.year, t.hours, t.minutes) + "\n";
    h += ";\n";
    return h;
}

int install_copy(const std::string& output_path)
{
    // The control: VARNM.EXE, else VARNT.EXE, in the current folder or along the PATH.
    std::string program;
    if (!dos_search_path("VARNM.EXE", &program) && !dos_search_path("VARNT.EXE", &program))
        return -1;
    const std::string folder = folder_of(program);
    std::string target, from;
    // An output that already is the folder's VARN.PLC gives -1 here, before anything is read or
    // written.
    if (!dos_full_path((folder + "VARN.PLC").c_str(), &target) || !dos_full_path(output_path.c_str(), &from) ||
        target == from)
        return -1;
    FILE* f = dos_fopen(from.c_str(), "rb");
    if (!f)
        return -1;
    std::string bytes;
    char block[8192];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
        bytes.append(block, n);
    std::fclose(f);
    return dos_safe_save(target.c_str(), bytes) == 0 ? 0 : -1;
}

int plcbuild_main(int argc, const char* const* argv)
{
    plcbuild_reset();
    std::string program = argc > 0 ? argv[0] : "PLCBUILD";
    std::string own_name = base_name(program);
    // Statuses below 0 wrap to the exit byte: -5 becomes 251.
    auto result = [](int status) { return static_cast<int>(static_cast<uint8_t>(status)); };
    // 1., 2.
    dos_printf("%s v. 8.23 - PLC compiler\n", own_name.c_str());
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!a.empty() && (a[0] == '/' || a[0] == '-')) {
            std::string s = a.substr(1);
            for (char& c : s)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (s == "C")
                plcbuild.case_sensitive = true;
            else if (s == "I")
                plcbuild.install = true;
            else {
                plcbuild_usage(own_name);
                return result(s == "?" ? PLCBUILD_HELP : PLCBUILD_BAD_SWITCH);
            }
        } else {
            names.push_back(a);
        }
    }
    if (names.empty() || names.size() > 2) {
        plcbuild_usage(own_name);
        return result(PLCBUILD_BAD_SWITCH);
    }
    // 3.
    std::string source = names[0];
    if (!path_has_extension(source))
        source += ".SRC";
    std::string source_full, output_full;
    bool paths = dos_full_path(source.c_str(), &source_full);
    // With one file name given, the output is the source's full path with the part from the last
    // dot replaced by .PLC.
    if (names.size() == 2)
        paths = paths && dos_full_path(names[1].c_str(), &output_full);
    else if (paths)
        output_full = source_full.substr(0, source_full.size() - (source_full.size() - source_full.find_last_of('.'))) + ".PLC";
    if (!paths) {
        dos_printf("\nCan't open %s for reading", source.c_str());
        return result(PLCBUILD_FILES);
    }
    // The output replaces any file of its name, and a failed compilation removes it, so equal
    // paths would cost the source.
    if (source_full == output_full) {
        dos_print("\nYou must give a different name for output.\n");
        return result(PLCBUILD_FILES);
    }
    // 4.
    FILE* in = dos_fopen(source_full.c_str(), "rb");
    if (!in) {
        dos_printf("\nCan't open %s for reading", source_full.c_str());
        return result(PLCBUILD_FILES);
    }
    uint8_t attr = 0;
    dos_save save;
    FILE* out = nullptr;
    // A read-only output is refused here, before the save is opened.
    if (!(dos_exists(output_full.c_str()) && dos_get_attr(output_full.c_str(), &attr) == 0 && (attr & DOS_ATTR_READONLY)))
        out = dos_save_open(&save, output_full.c_str(), true);
    if (!out) {
        std::fclose(in);
        dos_printf("\nCan't open %s for writing", output_full.c_str());
        return result(PLCBUILD_FILES);
    }
    // A failure leaves no output of the name.
    auto fail = [&](int status) {
        std::fclose(in);
        dos_save_abort(&save);
        dos_remove(output_full.c_str());
        return result(status);
    };
    plcbuild.output_text = plcbuild_write_header(own_name, source_full);
    // 5.
    if (!load_token_file(folder_of(program) + PLCBUILD_TOKEN_FILE)) {
        dos_print("Error...no token file found.");
        return fail(PLCBUILD_NO_TOKENS);
    }
    // 6.
    int status = PLCBUILD_OK;
    int statement_last_line = 0;
    std::string raw;
    int c = 0;
    while (status == PLCBUILD_OK && c != EOF) {
        raw.clear();
        for (c = std::fgetc(in); c != EOF && c != '\n' && c != 0x1A; c = std::fgetc(in)) {
            raw += static_cast<char>(c);
            if (static_cast<int>(raw.size()) == PLCBUILD_LINE_MAX)
                break;  // read on as the next line
        }
        // 1Ah is the DOS end-of-file character; text read before it on the same line is still
        // compiled.
        if (c == 0x1A)
            c = EOF;
        if (c == EOF && raw.empty())
            break;
        // Cutting before the test for an empty line makes a line that starts with a semicolon
        // count as empty.
        size_t cut = raw.find_first_of(";\r\n");
        if (cut != std::string::npos)
            raw.resize(cut);
        if (!plcbuild.case_sensitive)
            for (char& ch : raw)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        ++plcbuild.line_number;
        // A line starting with a blank or tab continues the statement; any other, an empty one
        // included, first writes out the statement before it.
        if (raw.empty() || (raw[0] != ' ' && raw[0] != '\t')) {
            int w = write_output();
            if (w != PLCBUILD_OK) {
                status = w;
                break;
            }
        }
        statement_last_line = plcbuild.line_number;
        status = precedence(raw);
    }
    if (status == PLCBUILD_OK)
        status = write_output();
    if (status == PLCBUILD_MISSING_OPERATOR) {
        dos_printf("Missing operator on line %d\n", statement_last_line);
        return fail(status);
    }
    if (status != PLCBUILD_OK)
        return fail(status);
    // The closing FF is counted too, as the limit checked below includes it.
    plcbuild.output_text += "FF\n";
    ++plcbuild.code_bytes;
    // 7.
    if (plcbuild.unknown) {
        dos_print("\nCompilation failed\n");
        return fail(PLCBUILD_UNKNOWN);
    }
    // The control refuses a VARN.PLC longer than its record holds.
    if (plcbuild.code_bytes > PLC_CODE_MAX) {
        dos_printf("\nProgram too long: %d code bytes, at most %d\n", plcbuild.code_bytes, PLC_CODE_MAX);
        dos_print("\nCompilation failed\n");
        return fail(PLCBUILD_TOO_LONG);
    }
    std::fclose(in);
    std::fputs(plcbuild.output_text.c_str(), out);
    if (dos_save_commit(&save) != 0) {
        dos_printf("\nCan't open %s for writing", output_full.c_str());
        dos_remove(output_full.c_str());
        return result(PLCBUILD_FILES);
    }
    plcbuild_write_symbol_file();
    dos_print("\nCompilation successful\n");
    // Installation reads the output back from disk, so it has to follow the commit. If it fails,
    // the compiled output stays.
    if (plcbuild.install && install_copy(output_full) != 0) {
        dos_print("\nUnable to install VARN.PLC.\n");
        return result(PLCBUILD_FILES);
    }
    return 0;
}
