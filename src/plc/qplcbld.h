// qplcbld.h - QPLCBLD, the QPLC compiler: a QPLC source into PC.PLC (the
// program words PLCRUN executes) and qplc.sym (names of PLC bits for VARN).
//
// One pass: a line scanner feeds a recursive-descent parser that writes
// every program word the moment it is recognised.  The output goes to a
// temporary beside it and is renamed into place only after a compilation
// without errors, so a failed compilation leaves no output at all.
//
// Exit codes: 0 success, 1 command line, files, "Too many errors" and
// "Memory error.", 2 a compilation that reported errors.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "plc/qplc.h"

// Token kinds.
enum qplc_token_kind : int {
    QPLC_TK_EOF = 0,
    QPLC_TK_INVALID = 1,  // a word that is no token (after its error)
    QPLC_TK_AND = 2,
    QPLC_TK_OR = 3,
    QPLC_TK_XOR = 4,
    QPLC_TK_NOT = 5,
    QPLC_TK_W = 6,
    QPLC_TK_INP = 7,
    QPLC_TK_OUT = 8,
    QPLC_TK_MEM = 9,
    QPLC_TK_PLUS = 10,
    QPLC_TK_MINUS = 11,
    QPLC_TK_TIMES = 12,
    QPLC_TK_DIVIDE = 13,
    QPLC_TK_IF = 14,
    QPLC_TK_THEN = 15,
    QPLC_TK_ASSIGN = 16,
    QPLC_TK_LT = 17,
    QPLC_TK_GT = 18,
    QPLC_TK_LE = 19,
    QPLC_TK_GE = 20,
    QPLC_TK_STG = 21,
    QPLC_TK_EQ = 22,
    QPLC_TK_NE = 23,
    QPLC_TK_BCD = 24,
    QPLC_TK_BIN = 25,
    QPLC_TK_SET = 26,
    QPLC_TK_RST = 27,
    QPLC_TK_JMP = 28,
    QPLC_TK_LDT = 29,
    QPLC_TK_LTS = 30,
    QPLC_TK_LMT = 31,
    QPLC_TK_LCP = 32,
    QPLC_TK_LSR = 33,
    QPLC_TK_LPAREN = 34,
    QPLC_TK_RPAREN = 35,
    QPLC_TK_COMMA = 36,
    QPLC_TK_TMR = 37,
    QPLC_TK_TMRP = 38,
    QPLC_TK_S = 39,
    QPLC_TK_T = 40,
    QPLC_TK_PD = 41,
    QPLC_TK_CONST = 42,
    QPLC_TK_IDENT = 44,
    QPLC_TK_IS = 45,
    QPLC_TK_WTB = 46,
    QPLC_TK_FLT = 47,
    QPLC_TK_LP0 = 48,  // LP0 .. LP9 are 48 .. 57
    QPLC_TK_LP9 = 57,
    QPLC_TK_MSG = 58,
};

constexpr int QPLC_LINE_MAX = 1023;
constexpr int QPLC_ALIAS_MAX = 32;
constexpr int QPLC_ERROR_LINES_MAX = 19;
constexpr const char* QPLC_SYM_FILE = "qplc.sym";

struct qplc_token {
    int kind = QPLC_TK_EOF;
    uint32_t value = 0;  // operand index or constant
    std::string text;
};

struct qplc_alias {
    std::string name;  // at most 32 characters
    int kind;
    uint32_t index;
};

// The compiler's state.
struct qplcbld_state {
    FILE* source = nullptr;
    bool source_end = false;
    std::string line;     // the current line, padded and upper-cased
    size_t pos = 0;
    int line_number = 0;
    int error_line = 0;   // the line of the last printed error
    int errors = 0;
    int error_lines = 0;  // printed error lines
    qplc_token token;
    bool labels_done = false;
    std::vector<qplc_alias> aliases;  // oldest first; searched newest first
    FILE* output = nullptr;
    int words = 0;
    qplc_word checksum = 0;
    bool too_large = false;  // "Program too large" reported
};
extern qplcbld_state qplcbld;

int qplcbld_main(int argc, const char* const* argv);
void qplcbld_usage();

// The PC.PLC header (five lines and the '#'); false when the source cannot
// be opened for its time (the message is printed).
bool qplc_write_header(FILE* out, const std::string& source_path);
// One program word on its own line, counted and XORed into the checksum;
// past QPLC_PROGRAM_WORDS_MAX words an error, once ("Program too large"),
// as PLCRUN's loader would refuse the file.
void qplc_emit_word(qplc_word w);

// Scanner.
bool qplc_read_line();
void qplc_scan_token();
void qplc_classify_token();
uint32_t qplc_parse_integer(const std::string& word);
void qplc_advance();
const qplc_alias* qplc_symbol_find(const std::string& name);

// Parser.
void qplc_compile_program();
void qplc_parse_labels();
void qplc_parse_rungs();
void qplc_parse_rung();
bool qplc_parse_condition();
bool qplc_parse_sum();
bool qplc_parse_actions();
bool qplc_parse_action();

// Counts an error; prints the first of a line (aborting after the 19th line).
void qplc_error(const std::string& message);

// qplc.sym in the current folder: INP, OUT, MEM and STG aliases, newest first.
int qplc_write_symbol_file();

void qplcbld_reset();
