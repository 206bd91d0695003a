// varnpars.h - the block parser: one program line into a parsed_block.
//
// Values come out in machine units and range-checked; G codes sorted into
// their groups; the M code with its arguments; the quoted file name, the
// comment, a # assignment (checked, not stored), an INPUT request, IF/THEN/
// ELSE, GOTO and the graph-info lines that carry a program's extents.
#pragma once

#include <cstdint>
#include <cstring>

constexpr int PARSED_NAME_LEN = 63;     // quoted file name field (and a NUL)
constexpr int PARSED_COMMENT_LEN = 60;  // comment and INPUT prompt (and a NUL)
constexpr int PARSE_LINE_LEN = 99;      // work copy of a line (and a NUL)

// word_flags
enum : int32_t {
    PB_F_GIVEN = 0x01,
    PB_N_GIVEN = 0x02,
    PB_O_GIVEN = 0x04,
    PB_S_GIVEN = 0x08,
    PB_FILE_NAME = 0x10,
    PB_L_GIVEN = 0x20,
    PB_GOTO = 0x80,
};
// word_mask: bits 0-4 the axis slots, then R, P, Q
enum : int32_t {
    PB_R_GIVEN = 0x100,
    PB_P_GIVEN = 0x200,
    PB_Q_GIVEN = 0x400,
};

// Indexes of g_groups.
enum g_group : int32_t {
    GG_NON_MODAL = 0,
    GG_MOTION = 1,
    GG_POLAR = 2,
    GG_PLANE = 3,
    GG_UNITS = 4,
    GG_CUTTER_COMP = 5,
    GG_LENGTH_COMP = 6,
    GG_SCALING = 7,
    GG_WORK_COORD = 8,
    GG_PATH_MODE = 9,
    GG_MACRO_CALL = 10,
    GG_ROTATION = 11,
    GG_CANNED_CYCLE = 12,
    GG_DISTANCE = 13,
    GG_FEED_MODE = 14,
    GG_SPINDLE_MODE = 15,
    GG_RETURN_LEVEL = 16,
    G_GROUP_COUNT = 17,
};

constexpr int32_t PB_NONE = 255;

// asks: what the block asks for, as the parser applied its words.  A block
// whose mask holds no bit beyond PB_ASK_PLAIN is a plain one: axis words, F,
// N and a G0 or G1 at most, nothing else (no I, J, K, no other G code or
// letter, no M, T, H or D, no variable, assignment, file name or GOTO).
enum : uint32_t {
    PB_ASK_AXES = 0x1F,    // the axis slots given (word_mask's bits 0-4 as parsed)
    PB_ASK_F = 0x20,
    PB_ASK_N = 0x40,
    PB_ASK_G0_G1 = 0x80,   // the motion group given as G0 or G1
    PB_ASK_PLAIN = 0xFF,
    PB_ASK_OTHER = 0x100,  // anything else
    // Not made by the parser: block_reset sets it, and a block filled by
    // hand after it keeps it (block_asks then reads the fields).
    PB_ASK_UNKNOWN = 0x80000000u,
};

struct parsed_block {
    int32_t kind = 0;  // 0 empty, 1 to execute, 2 nothing to execute
    uint32_t asks = PB_ASK_UNKNOWN;  // PB_ASK_*: set by parse_block (the words as parsed)
    int32_t word_flags = 0;
    int32_t n_number = 0;
    int32_t o_number = 0;
    int32_t l_count = 0;
    int32_t goto_target = 0;
    double f_value = 0;
    double s_value = 0;
    int32_t t_number = PB_NONE;
    int32_t h_number = PB_NONE;
    int32_t d_number = PB_NONE;
    int32_t word_mask = 0;
    int32_t ijk_mask = 0;
    double axis_values[5] = {};
    double ijk_values[3] = {};
    double r_value = 0;
    double p_value = 0;
    double q_value = 0;
    double rotation_angle = 0;
    double assign_value = 255.0;
    int32_t graph_min_mask = 0;
    int32_t graph_max_mask = 0;
    double graph_min[5] = {};
    double graph_max[5] = {};
    int32_t g_groups[G_GROUP_COUNT] = {255, 255, 255, 255, 255, 255, 255, 255, 255,
                                       255, 255, 255, 255, 255, 255, 255, 255};
    int32_t m_code = PB_NONE;
    int32_t var_number = PB_NONE;
    int32_t assign_flag = 0;
    int32_t last_g = PB_NONE;
    // Shared by the file name (text), the axis mask of an axis-list M code
    // (int32), the bitmap of M94/M95/M108/M109 (10 bytes), the PLC bit of
    // M100/M101 (int32) and the value of M103 (double): see the accessors.
    char m_args[64] = {};
    char comment[PARSED_COMMENT_LEN + 1] = {};
    int32_t m_axis_value_mask = 0;
    double m_axis_values[5] = {};

    const char* file_name() const { return m_args; }
    int32_t m_args_int() const
    {
        int32_t v;
        std::memcpy(&v, m_args, sizeof v);
        return v;
    }
    void set_m_args_int(int32_t v) { std::memcpy(m_args, &v, sizeof v); }
    double m_args_double() const
    {
        double v;
        std::memcpy(&v, m_args, sizeof v);
        return v;
    }
    void set_m_args_double(double v) { std::memcpy(m_args, &v, sizeof v); }
    // Bit of output number k (1-based) of M94/M95/M108/M109.
    bool m_list_has(int k) const
    {
        return k >= 1 && k <= 80 && (static_cast<uint8_t>(m_args[(k - 1) / 8]) >> ((k - 1) % 8)) & 1;
    }
};

// The parser's message table: index = parser_status (0..26).
extern const char* const parser_message_keys[27];
extern const char* parser_messages[27];

// A plain line (letters with plain numbers and blanks, "G1 X0.0500 Y0.0000
// Z-0.0101") is read by a path of its own, beside the general word loop and
// with the same result.  Tests turn it off to compare the two; plain_lines
// counts the lines it took.
struct parser_path_switch {
    bool plain_path = true;
    uint64_t plain_lines = 0;
};
extern parser_path_switch parser_paths;

// Resets the current parsed block to nothing given.
void block_reset();
// The PB_ASK_* mask of a block from its fields (what parse_block leaves in
// asks, for a block of any origin).
uint32_t block_asks_of(const parsed_block& b);
// The block's mask: asks as the parser made it, else from the fields.
inline uint32_t block_asks(const parsed_block& b)
{
    return (b.asks & PB_ASK_UNKNOWN) ? block_asks_of(b) : b.asks;
}
// Fills parser_messages from the catalogue (the parser refills it by itself
// when the catalogue or its language changed).
void parser_messages_load();
// The text of parser status n for display ("" for the slots without text).
const char* parser_message(int status);
// Parses the current line of the parse state into the current parsed block.
// exec 1: the block will be executed (G65 reads its arguments, G20/G21
// re-parse the line); 0: only the words are wanted.
void parse_block(int exec, int* status);
