// qplcbld.cpp - QPLCBLD, the QPLC compiler.
#include "shared/str_util.h"
#include "plc/qplcbld.h"

#include <cctype>
#include <cstring>

#include "pc/bios/clock.h"
#include "pc/dos/dos.h"

// Scanner, parser and output share this one state: the current token is the parser's only
// look-ahead, and a parse function leaves it on the first token it did not use. One program is
// compiled at a time.
qplcbld_state qplcbld;

namespace {

// "Too many errors" and the like end the program from deep in the parser.
struct qplc_abort {
    // The exit code that qplcbld_main returns after catching it.
    int code;
};

// qplc_write_header carries the version in a text of its own, so both change together.
constexpr const char* QPLC_BANNER = "QPLCBLD v. 1.10 - QPLC compiler\n";

// Serves both tables below: whole words in the first, prefixes in the second.
struct keyword {
    const char* text;
    int kind;
};
// Compared as whole words, so the order does not matter. Symbol and word spellings share a kind,
// and the LP kinds must stay consecutive because w_action_opcode computes with them.
constexpr keyword qplc_keywords[] = {
    {"&", QPLC_TK_AND},      {"AND", QPLC_TK_AND},   {"|", QPLC_TK_OR},      {"OR", QPLC_TK_OR},
    {"^", QPLC_TK_XOR},      {"XOR", QPLC_TK_XOR},   {"!", QPLC_TK_NOT},     {"NOT", QPLC_TK_NOT},
    {"+", QPLC_TK_PLUS},     {"-", QPLC_TK_MINUS},   {"*", QPLC_TK_TIMES},   {"/", QPLC_TK_DIVIDE},
    {"IF", QPLC_TK_IF},      {"THEN", QPLC_TK_THEN}, {"=", QPLC_TK_ASSIGN},  {"<", QPLC_TK_LT},
    {">", QPLC_TK_GT},       {"<=", QPLC_TK_LE},     {">=", QPLC_TK_GE},     {"==", QPLC_TK_EQ},
    {"!=", QPLC_TK_NE},      {"BCD", QPLC_TK_BCD},   {"BIN", QPLC_TK_BIN},   {"SET", QPLC_TK_SET},
    {"RST", QPLC_TK_RST},    {"JMP", QPLC_TK_JMP},   {"LDT", QPLC_TK_LDT},   {"LTS", QPLC_TK_LTS},
    {"LMT", QPLC_TK_LMT},    {"LCP", QPLC_TK_LCP},   {"LSR", QPLC_TK_LSR},   {"(", QPLC_TK_LPAREN},
    {")", QPLC_TK_RPAREN},   {",", QPLC_TK_COMMA},   {"IS", QPLC_TK_IS},     {"WTB", QPLC_TK_WTB},
    {"FLT", QPLC_TK_FLT},    {"LP0", QPLC_TK_LP0},   {"LP1", QPLC_TK_LP0 + 1}, {"LP2", QPLC_TK_LP0 + 2},
    {"LP3", QPLC_TK_LP0 + 3}, {"LP4", QPLC_TK_LP0 + 4}, {"LP5", QPLC_TK_LP0 + 5}, {"LP6", QPLC_TK_LP0 + 6},
    {"LP7", QPLC_TK_LP0 + 7}, {"LP8", QPLC_TK_LP0 + 8}, {"LP9", QPLC_TK_LP9}, {"MSG", QPLC_TK_MSG},
};

// Operand words: a prefix directly followed by the decimal number 1 .. 256
// (longer prefixes first, so TMRP5 is not taken for TMR).
constexpr keyword qplc_operands[] = {
    {"TMRP", QPLC_TK_TMRP}, {"TMR", QPLC_TK_TMR}, {"INP", QPLC_TK_INP}, {"OUT", QPLC_TK_OUT},
    {"MEM", QPLC_TK_MEM},   {"STG", QPLC_TK_STG}, {"PD", QPLC_TK_PD},   {"W", QPLC_TK_W},
    {"S", QPLC_TK_S},       {"T", QPLC_TK_T},
};

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
int kind() { return qplcbld.token.kind; }
// Operand values are 0 to 255 after classification, so the cast loses nothing for them; it is not
// meant for constants.
uint8_t index() { return static_cast<uint8_t>(qplcbld.token.value); }
void emit(uint8_t opcode, uint8_t n = 0) { qplc_emit_word(qplc_instruction(opcode, n)); }
void emit_destination(uint8_t opcode, uint8_t n) { qplc_emit_word(qplc_destination(opcode, n)); }

// The opcode that reads each bit operand in a condition (0: not a bit).
uint8_t condition_opcode(int k)
{
    // TMR is absent because it reads as a number, in parse_factor, while T reads as a bit. The
    // result 0 can stand for none because it is the code of NOP, which no operand maps to.
    switch (k) {
    case QPLC_TK_INP: return QPLC_INP;
    case QPLC_TK_OUT: return QPLC_OUT;
    case QPLC_TK_MEM: return QPLC_MEM;
    case QPLC_TK_STG: return QPLC_STG;
    case QPLC_TK_T: return QPLC_T;
    case QPLC_TK_PD: return QPLC_PD;
    default: return 0;
    }
}

uint8_t relation_opcode(int k)
{
    switch (k) {
    case QPLC_TK_LT: return QPLC_LT;
    case QPLC_TK_GT: return QPLC_GT;
    case QPLC_TK_LE: return QPLC_LE;
    case QPLC_TK_GE: return QPLC_GE;
    case QPLC_TK_EQ: return QPLC_EQ;
    case QPLC_TK_NE: return QPLC_NE;
    default: return 0;
    }
}

// The load actions that take one W operand.
uint8_t w_action_opcode(int k)
{
    // LP3 is three kinds after LP0, so it gives 2Ah + 3 = 2Dh.
    if (k >= QPLC_TK_LP0 && k <= QPLC_TK_LP9)
        return static_cast<uint8_t>(QPLC_LP0 + (k - QPLC_TK_LP0));
    switch (k) {
    case QPLC_TK_LDT: return QPLC_LDT;
    case QPLC_TK_LTS: return QPLC_LTS;
    case QPLC_TK_LMT: return QPLC_LMT;
    case QPLC_TK_LCP: return QPLC_LCP;
    case QPLC_TK_LSR: return QPLC_LSR;
    case QPLC_TK_BIN: return QPLC_BIN;
    case QPLC_TK_BCD: return QPLC_BCD;
    case QPLC_TK_MSG: return QPLC_MSG;
    default: return 0;
    }
}

// The coils of "( coil )"; timers all run the timer.
uint8_t coil_opcode(int k)
{
    switch (k) {
    case QPLC_TK_INP: return QPLC_INP;
    case QPLC_TK_OUT: return QPLC_OUT;
    case QPLC_TK_MEM: return QPLC_MEM;
    case QPLC_TK_STG: return QPLC_STG;
    case QPLC_TK_PD: return QPLC_PD;
    case QPLC_TK_TMR:
    case QPLC_TK_T:
    case QPLC_TK_TMRP: return QPLC_TMR;
    default: return 0;
    }
}

// Narrower than condition_opcode: T and PD can be read as bits but not set or reset.
bool is_set_operand(int k)
{
    return k == QPLC_TK_INP || k == QPLC_TK_OUT || k == QPLC_TK_MEM || k == QPLC_TK_STG;
}

// Skips tokens up to one of the given kinds (or the end of the file).
void skip_to(std::initializer_list<int> stops)
{
    // The stopping token stays current for the caller. Skipped tokens still pass through
    // qplc_advance, so errors in them are counted and can end the run.
    for (;;) {
        if (kind() == QPLC_TK_EOF)
            return;
        for (int s : stops)
            if (kind() == s)
                return;
        qplc_advance();
    }
}
// IF and STG are the two tokens that can begin a rung, so parsing can resume at either.
void skip_rung() { skip_to({QPLC_TK_IF, QPLC_TK_STG}); }

bool expect_rparen()
{
    if (kind() != QPLC_TK_RPAREN) {
        qplc_error(") expected");
        return false;
    }
    qplc_advance();
    return true;
}

// Pads the operators with blanks, cuts the comment and the trailing white
// space, upper-cases the rest.
std::string qplc_prepare_line(const std::string& raw)
{
    // After this, blanks alone separate tokens, which is what qplc_scan_token relies on: w2>=5
    // becomes W2 >= 5, and w2=5 becomes W2 = 5.
    std::string s;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == ';')
            break;
        // Two-character operators are tested before single ones; otherwise >= would be split into
        // > and =.
        bool pair = (c == '!' || c == '=' || c == '<' || c == '>') && i + 1 < raw.size() && raw[i + 1] == '=';
        if (pair) {
            if (!s.empty())
                s += ' ';
            s += c;
            s += '=';
            s += ' ';
            ++i;
        } else if (std::strchr(",()&^+-/*|!=<>", c) && c != '\0') {
            // strchr also matches the terminating zero of its string, hence the extra test that
            // keeps a zero byte out of this branch.
            if (!s.empty())
                s += ' ';
            s += c;
            s += ' ';
        } else {
            // toupper is defined only for unsigned char values and EOF, so a character above 7Fh
            // must not reach it negative.
            s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    // Also removes the blank added after an operator at the end of the line.
    while (!s.empty() && is_blank(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

// "MM-DD-YYYY HH:MM:SS"
std::string qplc_date_text(int month, int day, int year, int hours, int minutes, int seconds)
{
    char buf[32];
    // The remainders hold each field to its width, so the text is 19 characters for a four-digit
    // year and fits the buffer.
    std::snprintf(buf, sizeof buf, "%02d-%02d-%02d %02d:%02d:%02d", month % 100, day % 100, year % 10000,
                  hours % 100, minutes % 100, seconds % 100);
    return buf;
}

std::string without_extension(const std::string& path)
{
    return path_has_extension(path) ? path.substr(0, path.find_last_of('.')) : path;
}

bool is_readonly(const std::string& path)
{
    // A file that is missing, or whose attributes cannot be read, counts as writable here; opening
    // it then decides.
    uint8_t attr = 0;
    return dos_exists(path.c_str()) && dos_get_attr(path.c_str(), &attr) == 0 && (attr & DOS_ATTR_READONLY);
}

}  // namespace

// Closes only the source. The output stream belongs to the save record in qplcbld_main, which
// commits or aborts it.
void qplcbld_reset()
{
    if (qplcbld.source)
        std::fclose(qplcbld.source);
    qplcbld = qplcbld_state{};
}

void qplcbld_usage()
{
    dos_print("Malformed command line.");
    dos_print("\n\nQPLCBLD source_file[.ext] [output_file[.ext]]\n");
}

// Every line before the '#' begins with ';', so the loader passes it whole and a '#' in the source
// path does no harm. The '#' then stands on a line of its own, and the program words follow it.
bool qplc_write_header(FILE* out, const std::string& source_path)
{
    uint16_t date = 0, time = 0;
    if (!dos_exists(source_path.c_str()) || dos_is_dir(source_path.c_str()) ||
        dos_get_ftime(source_path.c_str(), &date, &time) != 0) {
        dos_printf("Error opening file %s", source_path.c_str());
        return false;
    }
    dos_date_rec d{};
    dos_time_rec t{};
    dos_get_date(&d);
    dos_get_time(&t);
    std::fprintf(out, "; QPLC program compiled by QPLCBLD v. 1.10\n");
    std::fprintf(out, "; Source file: %s\n", source_path.c_str());
    // DOS packs the date as year from 1980, month and day in 7, 4 and 5 bits, and the time as
    // hours, minutes and two-second units in 5, 6 and 5 bits. The time 6B2Ah is 13, 25 and 10
    // units, printed as 13:25:20.
    std::fprintf(out, "; File date:  %s\n",
                 qplc_date_text(date >> 5 & 0x0F, date & 0x1F, (date >> 9) + 1980, time >> 11, time >> 5 & 0x3F,
                                (time & 0x1F) * 2)
                     .c_str());
    std::fprintf(out, "; Compiled:   %s\n", qplc_date_text(d.month, d.day, d.year, t.hours, t.minutes, t.seconds).c_str());
    std::fprintf(out, ";\n#\n");
    return true;
}

namespace {

// Writes without a limit check, which lets qplc_compile_program add the end word to a full
// program. Words are counted and summed even with no output open.
void put_word(qplc_word w)
{
    if (qplcbld.output)
        std::fprintf(qplcbld.output, "%x\n", static_cast<unsigned>(w));
    ++qplcbld.words;
    qplcbld.checksum ^= w;
}

}  // namespace

void qplc_emit_word(qplc_word w)
{
    // The limit is 4096 - 3 = 4093 words, which leaves room for the end word, the checksum and the
    // zero word that closes the loader's store.
    if (qplcbld.words >= QPLC_PROGRAM_WORDS_MAX) {
        if (!qplcbld.too_large) {
            // Set before the report, so that the message comes once; further words are dropped,
            // and the counted error already makes the compilation fail.
            qplcbld.too_large = true;
            qplc_error("Program too large (at most " + std::to_string(QPLC_PROGRAM_WORDS_MAX) + " words)");
        }
        return;
    }
    put_word(w);
}

// ---- scanner ----------------------------------------------------------------------------

bool qplc_read_line()
{
    // source_end is remembered because a 1Ah ends the text even when more bytes follow it in the
    // file.
    if (!qplcbld.source || qplcbld.source_end)
        return false;
    std::string raw;
    bool too_long = false;
    int c = std::fgetc(qplcbld.source);
    if (c == EOF || c == 0x1A) {
        qplcbld.source_end = true;
        return false;
    }
    for (; c != EOF && c != '\n' && c != 0x1A; c = std::fgetc(qplcbld.source)) {
        // Characters past the limit are read but not kept, so the next call starts at the next
        // line. A carriage return there is part of the line end, so a line of exactly
        // QPLC_LINE_MAX characters passes.
        if (static_cast<int>(raw.size()) < QPLC_LINE_MAX)
            raw += static_cast<char>(c);
        else if (c != '\r')
            too_long = true;
    }
    if (c == EOF || c == 0x1A)
        qplcbld.source_end = true;  // a last line without its line end is read all the same
    if (!raw.empty() && raw.back() == '\r')
        raw.pop_back();
    // Counted before the report below, which prints this number.
    ++qplcbld.line_number;
    qplcbld.line = qplc_prepare_line(raw);
    qplcbld.pos = 0;
    if (too_long)
        qplc_error("Line too long");  // the rest of the line is passed over
    return true;
}

void qplc_scan_token()
{
    qplc_token& t = qplcbld.token;
    // Starts from an empty token, which is what the caller sees at the end of the file.
    t = qplc_token{};
    for (;;) {
        // A line that held only a comment or blanks is empty by now, so the loop goes on to the
        // next one.
        const std::string& l = qplcbld.line;
        while (qplcbld.pos < l.size() && is_blank(static_cast<unsigned char>(l[qplcbld.pos])))
            ++qplcbld.pos;
        if (qplcbld.pos < l.size())
            break;
        if (!qplc_read_line()) {
            qplcbld.line.clear();
            qplcbld.pos = 0;
            return;  // the end of the file: token 0
        }
    }
    const std::string& l = qplcbld.line;
    size_t start = qplcbld.pos;
    while (qplcbld.pos < l.size() && !is_blank(static_cast<unsigned char>(l[qplcbld.pos])))
        ++qplcbld.pos;
    t.text = l.substr(start, qplcbld.pos - start);
    // Provisional: qplc_classify_token decides the kind from the text.
    t.kind = QPLC_TK_INVALID;
}

uint32_t qplc_parse_integer(const std::string& word)
{
    // 64 bits hold the value one digit past the 32-bit limit, so the test after each digit catches
    // an overflow before v itself can wrap.
    uint64_t v = 0;
    for (char c : word) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            v = v * 10 + static_cast<uint64_t>(c - '0');
            if (v > 0xFFFFFFFFull) {
                qplc_error("Integer constant overflow");
                return 0;
            }
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            qplc_error("Integer const too large");
            return 0;
        } else {
            // A character such as a point ends the number: 12.5 gives 12.
            break;  // the rest of the word is ignored
        }
    }
    // Bit 31 marks a constant word, so 2147483647 is the largest value that can be pushed.
    if (v > QPLC_CONSTANT_MAX) {
        qplc_error("Integer const too large");
        return 0;
    }
    return static_cast<uint32_t>(v);
}

// The order decides: number, keyword, operand, then identifier. A name that matches a keyword or
// has the form of an operand, such as W5, therefore never becomes an alias.
void qplc_classify_token()
{
    qplc_token& t = qplcbld.token;
    const std::string& w = t.text;
    // The scanner returns empty text only at the end of the file.
    if (w.empty()) {
        t.kind = QPLC_TK_EOF;
        return;
    }
    unsigned char first = static_cast<unsigned char>(w[0]);
    if (std::isdigit(first)) {
        t.kind = QPLC_TK_CONST;
        t.value = qplc_parse_integer(w);
        return;
    }
    for (const keyword& k : qplc_keywords)
        if (w == k.text) {
            t.kind = k.kind;
            return;
        }
    for (const keyword& k : qplc_operands) {
        size_t n = std::strlen(k.text);
        // A prefix with nothing after it, such as W alone, is no operand and falls through to the
        // identifiers.
        if (w.size() <= n || w.compare(0, n, k.text) != 0)
            continue;
        bool digits = true;
        for (size_t i = n; i < w.size(); ++i)
            digits = digits && std::isdigit(static_cast<unsigned char>(w[i]));
        if (!digits)
            continue;  // INPUT, W1A: identifiers
        t.kind = k.kind;
        uint64_t v = 0;
        // Stops once v passes 256, so a long run of digits cannot overflow.
        for (size_t i = n; i < w.size() && v <= 256; ++i)
            v = v * 10 + static_cast<uint64_t>(w[i] - '0');
        if (v < 1 || v > 256) {
            qplc_error("Token out of range");
            // The kind is kept, so the parser goes on as if the operand were valid and raises no
            // follow-on errors.
            t.value = 0;
        } else {
            // The source counts from 1, the index from 0: W1 gives 0 and W256 gives 255, which
            // just fits the instruction's 8 bits.
            t.value = static_cast<uint32_t>(v - 1);
        }
        return;
    }
    if (!std::isalpha(first)) {
        t.kind = QPLC_TK_INVALID;
        qplc_error("Invalid character");
        return;
    }
    t.kind = QPLC_TK_IDENT;
    for (size_t i = 1; i < w.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(w[i]);
        if (!std::isalnum(c) && c != '_') {
            qplc_error("Invalid identifier");
            // Keeps the valid part as the name: AB.C goes on as AB.
            t.text.resize(i);
            break;
        }
    }
}

const qplc_alias* qplc_symbol_find(const std::string& name)
{
    // Cut as qplc_parse_labels cuts the names it stores, so two names that differ only past
    // QPLC_ALIAS_MAX are the same alias.
    std::string key = name.substr(0, QPLC_ALIAS_MAX);
    for (auto it = qplcbld.aliases.rbegin(); it != qplcbld.aliases.rend(); ++it)
        if (it->name == key)
            return &*it;
    return nullptr;
}

void qplc_advance()
{
    qplc_scan_token();
    qplc_classify_token();
    qplc_token& t = qplcbld.token;
    // While the labels are parsed, an identifier must stay a name so that it can be defined.
    // Afterwards it is replaced by its operand here, and the parser never sees aliases. An
    // undefined one stays an identifier.
    if (qplcbld.labels_done && t.kind == QPLC_TK_IDENT) {
        if (const qplc_alias* a = qplc_symbol_find(t.text)) {
            t.kind = a->kind;
            t.value = a->index;
        } else {
            qplc_error("Undefined label " + t.text);
        }
    }
}

void qplc_error(const std::string& message)
{
    // Counted even when the message is held back, as any error at all makes the compilation fail.
    ++qplcbld.errors;
    // The second test lets the first error of a run through whatever error_line starts as.
    if (qplcbld.error_line == qplcbld.line_number && qplcbld.error_lines > 0)
        return;  // one message per line
    qplcbld.error_line = qplcbld.line_number;
    dos_printf("Error Line (%d): %s #%s#\n", qplcbld.line_number, message.c_str(), qplcbld.token.text.c_str());
    // Counts the lines reported, not the errors. The throw leaves all parse functions at once and
    // is caught in qplcbld_main.
    if (++qplcbld.error_lines == QPLC_ERROR_LINES_MAX) {
        dos_print("Too many errors\n");
        throw qplc_abort{1};
    }
}

// ---- parser -----------------------------------------------------------------------------

void qplc_parse_labels()
{
    while (kind() == QPLC_TK_IDENT) {
        // Saved first, because the advance replaces the token.
        std::string name = qplcbld.token.text.substr(0, QPLC_ALIAS_MAX);
        qplc_advance();
        if (kind() == QPLC_TK_IS) {
            qplc_advance();
            int k = kind();
            if (k == QPLC_TK_INP || k == QPLC_TK_OUT || k == QPLC_TK_MEM || k == QPLC_TK_STG || k == QPLC_TK_TMR ||
                k == QPLC_TK_W || k == QPLC_TK_T || k == QPLC_TK_PD) {
                // A repeated name is reported and its first definition stays.
                if (qplc_symbol_find(name))
                    qplc_error(name + " already defined.");
                else
                    qplcbld.aliases.push_back({name, k, qplcbld.token.value});
                qplc_advance();
            } else {
                qplc_error("Invalid label statement");  // the token starts the next statement
            }
            continue;
        }
        // A stage alias alone: the stage's header.
        const qplc_alias* a = qplc_symbol_find(name);
        // The name of the first rung's stage is still an identifier at this point, since
        // labels_done is not set yet. Its header word is therefore emitted here, and the rungs
        // that follow begin at IF.
        if (!a)
            qplc_error("Undefined label " + name);
        else if (a->kind != QPLC_TK_STG)
            qplc_error("STG expected");
        else
            emit(QPLC_STAGE, static_cast<uint8_t>(a->index));
    }
}

namespace {

// Declared ahead because a parenthesis in parse_primary leads back to the outermost level.
bool parse_or_level();

// Emits code for a stack: operands first, the operator after them. On false the error is already
// reported and the token stays where parsing stopped.
bool parse_factor()
{
    switch (kind()) {
    case QPLC_TK_CONST:
        qplc_emit_word(qplc_constant(qplcbld.token.value));
        qplc_advance();
        return true;
    case QPLC_TK_W:
        emit(QPLC_W, index());
        qplc_advance();
        return true;
    case QPLC_TK_TMR:
        // In an expression TMRn is a number, unlike Tn, which is a condition.
        emit(QPLC_TMR, index());
        qplc_advance();
        return true;
    case QPLC_TK_FLT:
        emit(QPLC_FLT);
        qplc_advance();
        return true;
    case QPLC_TK_MINUS:
        qplc_advance();
        // The sign takes one factor only: -W1 * 2 negates W1, then multiplies.
        if (!parse_factor())
            return false;
        emit(QPLC_NEG);
        return true;
    case QPLC_TK_LPAREN:
        qplc_advance();
        return qplc_parse_sum() && expect_rparen();
    default:
        qplc_error("Invalid numerical expression");
        return false;
    }
}

bool parse_product()
{
    if (!parse_factor())
        return false;
    while (kind() == QPLC_TK_TIMES || kind() == QPLC_TK_DIVIDE) {
        // Noted before the advance replaces the token; it is emitted only after the right operand.
        // Equal operators group from the left: W1 / W2 * W3 divides first.
        uint8_t op = kind() == QPLC_TK_TIMES ? QPLC_MUL : QPLC_DIV;
        qplc_advance();
        if (!parse_factor())
            return false;
        emit(op);
    }
    return true;
}

// A condition is a bit operand, NOT, a parenthesis or a comparison of two sums, tried in that
// order.
bool parse_primary()
{
    if (uint8_t op = condition_opcode(kind())) {
        emit(op, index());
        qplc_advance();
        return true;
    }
    if (kind() == QPLC_TK_NOT) {
        qplc_advance();
        // NOT covers one primary: NOT INP1 AND INP2 inverts INP1 alone.
        if (!parse_primary())
            return false;
        emit(QPLC_NOT);
        return true;
    }
    if (kind() == QPLC_TK_LPAREN) {
        qplc_advance();
        // A parenthesis here holds a whole condition, not a number: 3 < (W1 + 2) is accepted, but
        // (W1 + 2) > 3 fails for want of a relation inside the parentheses.
        return parse_or_level() && expect_rparen();
    }
    if (!qplc_parse_sum())
        return false;
    uint8_t rel = relation_opcode(kind());
    if (!rel) {
        qplc_error("Relational operator expected");
        return false;
    }
    qplc_advance();
    if (!qplc_parse_sum())
        return false;
    // W1 > 5 gives W1, constant 5, GT.
    emit(rel);
    return true;
}

// One level of the condition: operands of the next level joined by one
// operator, each emitted after its right operand.
bool parse_level(bool (*operand)(), int operator_kind, uint8_t opcode)
{
    if (!operand())
        return false;
    while (kind() == operator_kind) {
        qplc_advance();
        if (!operand())
            return false;
        emit(opcode);
    }
    return true;
}

// These three levels set the precedence: XOR binds tightest, then AND, then OR. INP1 OR INP2 AND
// INP3 gives INP1, INP2, INP3, AND, OR.
bool parse_xor_level() { return parse_level(parse_primary, QPLC_TK_XOR, QPLC_XOR); }
bool parse_and_level() { return parse_level(parse_xor_level, QPLC_TK_AND, QPLC_AND); }
bool parse_or_level() { return parse_level(parse_and_level, QPLC_TK_OR, QPLC_OR); }

// Called with the target still current and its word already emitted. The value follows and ASSIGN
// comes last: W1 = W2 + 1 gives destination W1 (10001D00h), W2, constant 1, ADD, ASSIGN.
bool parse_assignment_rest()
{
    qplc_advance();
    if (kind() != QPLC_TK_ASSIGN) {
        qplc_error("= expected");
        return false;
    }
    qplc_advance();
    if (!qplc_parse_sum())
        return false;
    emit(QPLC_ASSIGN);
    return true;
}

// The operand word that follows an opcode marked QPLC_NEXT_W; it has bit 28 clear, unlike an
// assignment's target.
bool parse_w_operand()
{
    if (kind() != QPLC_TK_W) {
        qplc_error("W expected");
        return false;
    }
    emit(QPLC_W, index());
    qplc_advance();
    return true;
}

}  // namespace

bool qplc_parse_condition() { return parse_or_level(); }

// Products are parsed first, so they bind tighter: W1 + 2 * W3 gives W1, constant 2, W3, MUL, ADD.
bool qplc_parse_sum()
{
    if (!parse_product())
        return false;
    while (kind() == QPLC_TK_PLUS || kind() == QPLC_TK_MINUS) {
        uint8_t op = kind() == QPLC_TK_PLUS ? QPLC_ADD : QPLC_SUB;
        qplc_advance();
        if (!parse_product())
            return false;
        emit(op);
    }
    return true;
}

// The words each branch emits after an opcode must agree in number and kind with that opcode's
// next column in qplc_opcodes.
bool qplc_parse_action()
{
    int k = kind();
    if (k == QPLC_TK_W) {
        emit_destination(QPLC_W, index());
        return parse_assignment_rest();
    }
    if (k == QPLC_TK_TMR || k == QPLC_TK_T || k == QPLC_TK_TMRP) {
        // All three timer spellings assign through TMRP, without the destination bit: T3 = 50
        // gives 2302h, constant 50, ASSIGN.
        emit(QPLC_TMRP, index());
        return parse_assignment_rest();
    }
    if (k == QPLC_TK_SET || k == QPLC_TK_RST) {
        emit(k == QPLC_TK_SET ? QPLC_SET : QPLC_RST);
        qplc_advance();
        // Checked first because condition_opcode would also accept T and PD.
        if (!is_set_operand(kind())) {
            qplc_error("One of INPn OUTn MEMn STGn expected");
            return false;
        }
        // SET OUT3 gives 1500h, then 1B02h as its operand.
        emit(condition_opcode(kind()), index());
        qplc_advance();
        return true;
    }
    if (k == QPLC_TK_JMP) {
        emit(QPLC_JMP);
        qplc_advance();
        if (kind() != QPLC_TK_STG) {
            qplc_error("STG expected");
            return false;
        }
        // Uses the STG opcode, not STAGE, so that the operand is not taken for a stage header.
        emit(QPLC_STG, index());
        qplc_advance();
        return true;
    }
    if (uint8_t op = w_action_opcode(k)) {
        emit(op);
        qplc_advance();
        return parse_w_operand();
    }
    if (k == QPLC_TK_WTB) {
        emit(QPLC_WTB);
        qplc_advance();
        // The order is fixed by QPLC_NEXT_W_OUT_MEM: the W word first, then the OUT or MEM word.
        if (!parse_w_operand())
            return false;
        if (kind() != QPLC_TK_OUT && kind() != QPLC_TK_MEM) {
            qplc_error("Expected OUT or MEM token");
            return false;
        }
        emit(kind() == QPLC_TK_OUT ? QPLC_OUT : QPLC_MEM, index());
        qplc_advance();
        return true;
    }
    if (k == QPLC_TK_LPAREN) {
        qplc_advance();
        uint8_t op = coil_opcode(kind());
        if (!op) {
            qplc_error("One of INPn OUTn MEMn STGn PDn Tn TMRn expected");
            return false;
        }
        // The destination bit tells a coil from a read of the same operand: (OUT3) gives
        // 10001B02h, a read of OUT3 1B02h.
        emit_destination(op, index());
        qplc_advance();
        return expect_rparen();
    }
    qplc_error("Invalid action statement");
    return false;
}

bool qplc_parse_actions()
{
    if (!qplc_parse_action())
        return false;
    while (kind() == QPLC_TK_COMMA) {
        qplc_advance();
        if (!qplc_parse_action())
            return false;
    }
    return true;
}

// Entered on IF or STG. Each error path leaves the token at the start of a later rung or at the
// end of the file, so one bad rung does not stop the checking of the others.
void qplc_parse_rung()
{
    if (kind() == QPLC_TK_STG) {
        emit(QPLC_STAGE, index());
        qplc_advance();
    }
    if (kind() != QPLC_TK_IF) {
        qplc_error("IF expected");
        skip_rung();
        return;
    }
    qplc_advance();
    // After a bad condition, parsing resumes at THEN so that the actions are checked as well. If
    // another rung comes first, the test below reports the missing THEN and that rung starts
    // normally.
    if (!qplc_parse_condition())
        skip_to({QPLC_TK_THEN, QPLC_TK_IF, QPLC_TK_STG});
    if (kind() != QPLC_TK_THEN) {
        qplc_error("THEN expected");
        skip_rung();
        return;
    }
    emit(QPLC_THEN);
    qplc_advance();
    if (!qplc_parse_actions())
        skip_rung();
}

void qplc_parse_rungs()
{
    while (kind() == QPLC_TK_IF || kind() == QPLC_TK_STG)
        qplc_parse_rung();
}

void qplc_compile_program()
{
    // Loads the first token, which every parse function expects to find ready.
    qplc_advance();
    qplc_parse_labels();
    // The token already read is not an identifier, as the label loop ended on it, so no alias has
    // been missed.
    qplcbld.labels_done = true;
    for (;;) {
        qplc_parse_rungs();
        if (kind() == QPLC_TK_EOF)
            break;
        // Something that belongs to no rung, such as a stray word after the actions; reading
        // resumes at the next IF or STG.
        qplc_error("End of file expected");
        qplc_advance();
        skip_rung();
    }
    if (qplcbld.errors == 0) {
        // Goes past the limit in qplc_emit_word, which kept this place free. It counts in the
        // program size but, being zero, leaves the checksum as it was.
        put_word(QPLC_END_WORD);
        dos_print("Compilation successful\n");
        dos_printf("Program size: %d\n", qplcbld.words);
        qplc_word sum = qplcbld.checksum;
        // Written directly, so the checksum is neither counted in the size nor summed into itself;
        // qplc_load compares it with the XOR of the words before it.
        if (qplcbld.output)
            std::fprintf(qplcbld.output, "%x\n", static_cast<unsigned>(sum));
    } else {
        dos_print("Compilation failed.\n");
    }
}

int qplc_write_symbol_file()
{
    std::string text;
    // Newest alias first. Aliases of W, T, TMR and PD get -1 and are left out. PUMP defined as
    // OUT3 gives the line PUMP 1 2, with the index counted from 0.
    for (auto it = qplcbld.aliases.rbegin(); it != qplcbld.aliases.rend(); ++it) {
        int k = it->kind == QPLC_TK_INP ? 0 : it->kind == QPLC_TK_OUT ? 1 : it->kind == QPLC_TK_MEM ? 2
              : it->kind == QPLC_TK_STG ? 3 : -1;
        if (k < 0)
            continue;
        text += it->name + " " + std::to_string(k) + " " + std::to_string(it->index) + "\r\n";
    }
    return dos_safe_save(QPLC_SYM_FILE, text);
}

// Returns 0 on success, 2 when the source had errors, and 1 for a bad command line, a file that
// could not be opened or saved, or too many errors.
int qplcbld_main(int argc, const char* const* argv)
{
    qplcbld_reset();
    // 1., 2.
    dos_print(QPLC_BANNER);
    if (argc < 2 || argc > 3) {
        qplcbld_usage();
        return 1;
    }
    // 3. The paths.
    std::string arg = argv[1];
    if (!path_has_extension(arg))
        arg += ".SRC";
    std::string source;
    // The full path also goes into the header and gives the default output its folder and name.
    if (!dos_full_path(arg.c_str(), &source)) {
        dos_printf("Error opening file %s\n", arg.c_str());
        return 1;
    }
    std::string output;
    if (argc == 3) {
        output = argv[2];
        if (!path_has_extension(output))
            output += ".PLC";
    } else {
        output = without_extension(source) + ".PLC";
    }
    dos_save save;
    // The read-only test comes first, so that such a file is refused before any save begins.
    FILE* out = is_readonly(output) ? nullptr : dos_save_open(&save, output.c_str(), true);
    if (!out) {
        dos_printf("Error opening file %s\n", output.c_str());
        return 1;
    }
    // A failed compilation leaves no output: neither the temporary nor an
    // older file of the name.
    auto fail = [&](int code) {
        dos_save_abort(&save);
        dos_remove(output.c_str());
        // The stream ended with the save, so the state must not keep pointing to it.
        qplcbld.output = nullptr;
        return code;
    };
    // 4.
    if (!qplc_write_header(out, source))
        return fail(1);
    // 5.
    qplcbld.source = dos_fopen(source.c_str(), "rb");
    if (!qplcbld.source) {
        dos_printf("Error opening file %s\n", source.c_str());
        return fail(1);
    }
    // Set only after the header is written; from here put_word writes to the file.
    qplcbld.output = out;
    int code = 0;
    try {
        qplc_compile_program();
    } catch (const qplc_abort& a) {
        code = a.code;
    }
    // Reached after a normal end and after an abort alike. The pointer is cleared so that a later
    // qplcbld_reset does not close the stream twice.
    std::fclose(qplcbld.source);
    qplcbld.source = nullptr;
    // Written whether or not the compilation succeeded, with the aliases defined so far; its
    // result does not affect the exit code.
    qplc_write_symbol_file();
    // 6.
    if (code != 0)
        return fail(code);
    if (qplcbld.errors > 0)
        return fail(2);
    qplcbld.output = nullptr;
    // The output takes its final name only here, so a failure before this point never leaves a
    // partial program under it.
    if (dos_save_commit(&save) != 0) {
        dos_printf("Error opening file %s\n", output.c_str());
        dos_remove(output.c_str());
        return 1;
    }
    return 0;
}
