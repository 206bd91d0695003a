// plcbuild.h - PLCBUILD, the compiler of the card's PLC language: a source
// into VARN.PLC (hexadecimal codes, one line a statement, "FF" at the end)
// and plc.sym (names of PLC bits for VARN).
//
// The vocabulary comes from the token file plcbuild.def beside the program:
// name, code, precedence class and flags of every token.  Each statement is
// brought into postfix order by an operator-precedence parser over a fixed
// matrix of the classes.  The output is written to a temporary and renamed
// into place only after a successful compilation.
//
// Exit codes (as an unsigned byte): 0 success, 1 queue or stack growth,
// 255 queue growth while writing, 254 files, same names, installation,
// 253 no token file, 252 table overflow, 251 missing operator, 250 "/?",
// 249 a bad switch or file-name count, 248 unknown items, 247 more code
// than the control sends the card (PLC_CODE_MAX bytes, the closing FF
// among them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int PLCBUILD_TOKENS = 512;
constexpr int PLCBUILD_NAME_MAX = 19;
constexpr int PLCBUILD_LINE_MAX = 99;
constexpr int PLCBUILD_FIRST_ALIAS = 253;  // the entries of our plcbuild.def come first
constexpr const char* PLCBUILD_TOKEN_FILE = "PLCBUILD.DEF";
constexpr const char* PLCBUILD_SYM_FILE = "plc.sym";

enum : uint8_t {
    PLCBUILD_WRITES = 0x80,    // the token writes its code
    PLCBUILD_OPERATOR = 0x10,  // no GET after it
};

enum plcbuild_status : int {
    PLCBUILD_OK = 0,
    PLCBUILD_GROWTH = 1,
    PLCBUILD_WRITE_QUEUE = -1,
    PLCBUILD_FILES = -2,
    PLCBUILD_NO_TOKENS = -3,
    PLCBUILD_OVERFLOW = -4,
    PLCBUILD_MISSING_OPERATOR = -5,
    PLCBUILD_HELP = -6,
    PLCBUILD_BAD_SWITCH = -7,
    PLCBUILD_UNKNOWN = -8,
    PLCBUILD_TOO_LONG = -9,
};

struct plcbuild_token {
    std::string name;  // at most 19 characters
    uint8_t code = 0;
    uint8_t cls = 0;
    uint8_t flags = 0;
};

struct plcbuild_state {
    std::vector<plcbuild_token> table;  // at most 512 entries
    std::vector<uint16_t> queue;
    std::vector<uint16_t> stack;
    bool case_sensitive = false;
    bool install = false;
    int line_number = 0;
    int new_names = 0;   // new names met on the current line
    bool unknown = false;
    std::string output_text;  // the codes written so far
    int code_bytes = 0;       // and their count
};
extern plcbuild_state plcbuild;

// The fixed precedence matrix: [class on top of the stack][incoming class].
extern const int8_t plcbuild_matrix[8][8];

int plcbuild_main(int argc, const char* const* argv);
void plcbuild_usage(const std::string& own_name);
std::string plcbuild_write_header(const std::string& own_name, const std::string& source_path);

// The token file; false when it cannot be opened (message printed).
bool load_token_file(const std::string& path);
int token_find(const std::string& name);  // -1 when missing
// One line's words into the queue and stack; a status.
int precedence(const std::string& line);
// The current statement into output_text; a status (0 or -5).
int write_output();
int plcbuild_write_symbol_file();
// Copies the output as VARN.PLC into the folder of the control; 0 or -1.
int install_copy(const std::string& output_path);

void plcbuild_reset();
