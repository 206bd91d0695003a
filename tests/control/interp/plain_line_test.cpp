// The parser's path for plain lines against its general word loop: every
// line of the table parsed both ways must leave the same parsed block (every
// byte), status, parse column, reparse and no-wait flags and program units;
// the plain path must take exactly the lines it is meant for.
#include <cstring>
#include <string>
#include <vector>

#include "control/interp/interp_fixture.h"
#include "control/run/varnlbuf.h"

namespace {

struct parse_outcome {
    int status = 0;
    int32_t column = 0;
    int32_t reparse = 0;
    int32_t no_wait = 0;
    int32_t units = 0;
    bool plain = false;  // the plain path took the line
    std::vector<unsigned char> block;
};

class plain_lines : public interp_test {
protected:
    void SetUp() override
    {
        interp_test::SetUp();
        machine_info->p[94] = 1;  // slot 3 (A) is rotary
    }
    void TearDown() override
    {
        parser_paths.plain_path = true;
        interp_test::TearDown();
    }

    // One parse of line with the plain path on or off, from the same start:
    // the block filled with a pattern (so that a field written by one path
    // and not the other shows), the parse state's words set to values that
    // the parser must either keep or replace.  In chunk: the line as the
    // line reader leaves it in its file chunk (ended by a NUL, with digits
    // after it), which the plain path may read a little past its end.
    parse_outcome run(const std::string& line, int exec, int32_t program_units, bool plain_path,
                      bool in_chunk = false)
    {
        parser_paths.plain_path = plain_path;
        std::memset(static_cast<void*>(cur.block), 0x5A, sizeof(parsed_block));
        cur.modal->units = program_units;
        cur.parse->parse_column = -7;
        cur.parse->reparse = 5;
        cur.parse->no_wait = 0;
        const uint64_t taken = parser_paths.plain_lines;
        parse_outcome o;
        if (in_chunk) {
            line_buffer lines;
            lines.file.buf.assign(FILE_CHUNK + FILE_CHUNK_SLACK, '7');
            std::memcpy(lines.file.buf.data(), line.c_str(), line.size() + 1);
            lines.file.buf[line.size() + 1] = '\n';
            lines.file.len = line.size() + 2;
            line_buffer* const kept = cur.parse->lines;
            cur.parse->lines = &lines;
            cur.parse->line_text = lines.file.buf.data();
            o.status = -99;
            parse_block(exec, &o.status);
            cur.parse->lines = kept;
            cur.parse->line_text = nullptr;
        } else {
            o.status = parse(line, exec);
        }
        o.column = cur.parse->parse_column;
        o.reparse = cur.parse->reparse;
        o.no_wait = cur.parse->no_wait;
        o.units = cur.modal->units;
        o.plain = parser_paths.plain_lines != taken;
        const auto* bytes = reinterpret_cast<const unsigned char*>(cur.block);
        o.block.assign(bytes, bytes + sizeof(parsed_block));
        return o;
    }

    // Both paths on every line, in both parse modes, in inch and millimetre
    // programs on an inch machine.
    void check(const char* line, bool plain)
    {
        for (int exec = 0; exec <= 1; ++exec) {
            for (int32_t units : {20, 21}) {
                const std::string where = "\"" + std::string(line) + "\" exec " + std::to_string(exec) +
                                          " units " + std::to_string(units);
                const parse_outcome fast = run(line, exec, units, true);
                const parse_outcome general = run(line, exec, units, false);
                const parse_outcome chunk = run(line, exec, units, true, true);
                EXPECT_EQ(fast.plain, plain) << where;
                EXPECT_EQ(chunk.plain, plain) << where;
                EXPECT_EQ(chunk.status, general.status) << where;
                EXPECT_EQ(chunk.column, general.column) << where;
                EXPECT_TRUE(chunk.block == general.block) << where << ": the parsed blocks differ (in a chunk)";
                EXPECT_FALSE(general.plain) << where;
                EXPECT_EQ(fast.status, general.status) << where;
                EXPECT_EQ(fast.column, general.column) << where;
                EXPECT_EQ(fast.reparse, general.reparse) << where;
                EXPECT_EQ(fast.no_wait, general.no_wait) << where;
                EXPECT_EQ(fast.units, general.units) << where;
                EXPECT_TRUE(fast.block == general.block) << where << ": the parsed blocks differ";
            }
        }
    }
};

struct line_case {
    const char* line;
    bool plain;
};

const line_case plain_and_near_cases[] = {
    // plain lines
    {"G1 X0.0500 Y0.0000 Z-0.0101", true},
    {"G0 X0 Y0 Z0.1", true},
    {"G20 G90 G0 X0 Y0 Z0.1", true},  // G20 in a millimetre program: parsed again in inches
    {"G21 G1 X1 Y-2", true},
    {"N10 G1 X1 F60", true},
    {"N0010 G01 X0001.5000 Y-000.25", true},  // leading zeros
    {"g1 x0.05 y-1.25 f30", true},            // lower case
    {"G1X1Y2Z3A45", true},                    // no blanks; A rotary
    {"G1\tX1\tY2", true},                     // tabs
    {"G1 X1   ", true},                       // trailing blanks
    {"  G1 X1", true},                        // leading blanks
    {"%G1 X1", true},
    {"/G1 X1", true},                         // block skip (a step of block processing)
    {"..G1 X1", true},
    {"G1 X.5 Y-.25", true},                   // leading points
    {"G1 X5. Y-5.", true},                    // trailing points
    {"G1 X1.00000000000001", true},           // 15 digits
    {"G1 X123456789012345", true},            // 15 digits, out of range: status 6
    {"X1 X2 Y3 Y-4", true},                   // repeated letters
    {"X1E5", true},                           // an exponent is a letter (E: work system)
    {"X1e5", true},
    {"G1 E19", true},                         // out of range
    {"G1.4 X1", true},                        // G rounded
    {"G1.5 X1", true},
    {"G67 X1", true},                         // a G code that is no word
    {"G7 X1", true},                          // refused G code: status and column
    {"G1 X1 B2 Y3", true},                    // no B axis: invalid character
    {"Q1 N5 O7 L2 P-5.5", true},
    {"H5 D3 S500 T7 M6", true},
    {"T201", true},
    {"F0", true},
    {"S500000.1", true},
    {"M3 M4 X1", true},                       // second M word: status 7 at once
    {"M3 S1000 M8", true},
    {"M98 P100", true},
    {"M30", true},
    {"M150", true},                           // refused M code
    {"G51 I1 J2 K3", true},                   // I, J and K not converted under G51
    {"I1 J2 K3", true},
    {"G68 R30 X1", true},                     // R as the rotation angle
    {"R0.25 G68", true},                      // R before G68: a radius
    {"X1000000", true},
    {"X999999.9999", true},
    // the usual line (G codes, axis words, F) and its near misses
    {"G0 G1 G2 X1", true},                    // the last G code of a group counts
    {"G4 G17 X1", true},                      // G17 leaves the last G code as it is
    {"G90 G91 G17 G18 G20 G21 G94 G95 X1", true},
    {"G1 X1 G119", true},
    {"G01 X1", true},                         // G codes of one and two digits, read as they stand
    {"X1 G1", true},
    {"G9", true},
    {"G1.", true},
    {"G17.0 X1", true},
    {"G001 X1", true},
    {"G99X1", true},
    {"G100 X1", true},
    {"G1-2", false},
    {"G17-", false},
    {"G X1", false},
    {"G1 X1 G120", true},                     // beyond the codes: status 3
    {"G1 X1 G-1", true},
    {"G0 X-0 Y-0.0 Z0", true},                // negative zeros
    {"G1 X1.2345 Y-0.0001 Z9.9999", true},    // four decimals, fewer, more
    {"G1 X0.5 Y1.25 Z-2.125", true},
    {"G1 X1.2345678 Y12345.00001", true},
    {"G1 X1.23:4", false},
    {"F1 F2.5 X3 F4", true},
    {"G1 X1 F0", true},                       // F out of range: status 6
    {"G1 X1 F40000", true},
    {"G1 A99999999 X1", true},                // rotary A out of range
    {"G1 A-9999999.99 X1", true},
    {"G1 X1 Y2 Z3 M3", true},                 // an M code after the usual words
    {"G1 X1 Y2 N5", true},
    {"G1 X1 S100 Y2", true},
    {"G1 X1 T5", true},
    {"G1 X1 B2", true},                       // an axis letter without an axis
    {"G1 X1 I2", true},
    {"N10 G1 X1 Y2 M3", true},                // the word loop goes over the usual words again
    {"D3 H5 E2 S500 T7", true},
    {"G68 R30 X1 T5", true},
    {"R1 G68 R2 M5", true},
    {"G51 I1 J2 K3 M8", true},
    {"Q1 P2 L3 O4 N5 T6", true},
    {"E5 D201 M3", true},
    {"G1 X1 Y2 G65 P1", false},               // usual words, then a macro call
    {"G1 X1 Y2 M98 M26/X", false},
    {"G1 X1 Y2 ;", false},
    {"G1 X1 Y2 #1=2", false},
    {"G1 X1 Y2 X", false},
    {"G1 X1 Y2 G1.2.3", false},
    // near misses: the general path's
    {"", false},
    {"   ", false},
    {"G1 X1 ;comment", false},
    {"G1 X1;", false},
    {"G1 X1 (note", false},
    {"(note) G1 X1", false},
    {":::: X- = 1", false},
    {"G1 X1 #1=2", false},
    {"#100 = 1", false},
    {"G1 X#1", false},
    {"G1 X[1+2]", false},
    {"G1 X+1", false},
    {"G1 X--1", false},
    {"G1 X1.2.3", false},
    {"G1 X-", false},
    {"G1 X.", false},
    {"X", false},
    {"XY", false},
    {"G1 X 1", false},
    {"G1 X1-2", false},
    {"G1 X1234567890123456", false},          // 16 digits
    {"G1 X1.000000000000001", false},
    {"G1 X1\r", false},
    {"G1 X1\r\n", false},
    {"G1 X1\n", false},
    {"G1 X1\x1a", false},
    {"G1 X1\x01", false},
    {"G1 X1 \xe9", false},
    {"G1 @1", false},
    {"G65 P100 A1 B2", false},                // macro calls read on
    {"G66 P1", false},
    {"G64.6 X1", false},                      // rounds to 65
    {"M26/X", false},                         // M codes with lists
    {"M26", false},
    {"M94/1,2", false},
    {"M100/5", false},
    {"M103/2.5", false},
    {"M115/X1", false},
    {"IF[1]THEN X1", false},
    {"GOTO 10", false},
    {"INPUT \"A\" #1", false},
    {"\"PART.CNC\" M98", false},
};

TEST_F(plain_lines, the_same_parse_as_the_word_loop)
{
    for (const line_case& c : plain_and_near_cases)
        check(c.line, c.plain);
    // The longest line the work copy holds whole, and one character more
    // (which the copy cuts off) in a number or as a blank.
    std::string longest = "G1";
    while (longest.size() + 8 < PARSE_LINE_LEN)
        longest += " X1.2345";
    longest.append(PARSE_LINE_LEN - longest.size(), '6');
    ASSERT_EQ(longest.size(), static_cast<size_t>(PARSE_LINE_LEN));
    check(longest.c_str(), true);
    check((longest + "7").c_str(), false);
    check((longest + " ").c_str(), false);
    check(("   " + longest).c_str(), true);  // the leading blanks are not the copy's
    // Words that begin past the copy's end, which the word loop never sees.
    check((longest + " Y5").c_str(), false);
    check((longest.substr(0, PARSE_LINE_LEN - 2) + "Y5 Z6").c_str(), false);
    check((longest.substr(0, PARSE_LINE_LEN - 4) + " Y5 Z6").c_str(), false);  // Z the 100th
    check((longest.substr(0, PARSE_LINE_LEN - 3) + " Y5").c_str(), true);
}

TEST_F(plain_lines, the_same_with_a_tool_changer_and_a_millimetre_machine)
{
    machine_info->p[160] = 1;  // the changer keeps the tool: T and M6 of the tool in the spindle drop
    job_record->tool_in_spindle = 5;
    const line_case cases[] = {
        {"T5 M6", true}, {"M6 T5", true},     {"N10 T5 M6", true}, {"T5 M6 X1", true},
        {"T6 M6", true}, {"T5 M6 M8", true},  {"T5 M6 ; tool", false},
    };
    for (const line_case& c : cases)
        check(c.line, c.plain);
    cfg_general.machine_units = 21;
    for (const line_case& c : plain_and_near_cases)
        check(c.line, c.plain);
}

}  // namespace

namespace {

// The mask of what a block asks for, on either path, and for a block filled
// by hand.
TEST_F(plain_lines, the_mask_of_what_a_block_asks_for)
{
    const uint32_t other = PB_ASK_OTHER;
    const struct {
        const char* line;
        uint32_t asks;
    } cases[] = {
        {"G1 X0.0500 Y0.0000 Z-0.0101", PB_ASK_G0_G1 | 7},
        {"N10 G0 X1 F60", PB_ASK_N | PB_ASK_G0_G1 | PB_ASK_F | 1},
        {"Y1 A5", 2 | 8},
        {"F5", PB_ASK_F},
        {"G0 G1 G2 X1", other | 1},
        {"G2 G1 X1", PB_ASK_G0_G1 | 1},  // the motion group as it ends
        {"G3 X1", other | 1},
        {"G4 X1", other | 1},
        {"G17 X1", other | 1},
        {"G67 X1", 1},
        {"G90 X1", other | 1},
        {"X1 E2", other | 1},
        {"X1 I2", other | 1},
        {"X1 S100", other | 1},
        {"X1 D3", other | 1},
        {"X1 H3", other | 1},
        {"X1 L3", other | 1},
        {"X1 O3", other | 1},
        {"X1 P3", other | 1},
        {"X1 Q3", other | 1},
        {"X1 R3", other | 1},
        {"X1 T3", other | 1},
        {"X1 M3", other | 1},
        {"G1 X1 ; comment", PB_ASK_G0_G1 | 1},
        {"G1 X1 #1=2", PB_ASK_G0_G1 | other | 1},
        {"G1 X1 \"A.CNC\"", PB_ASK_G0_G1 | other | 1},
        {"GOTO 5", other},
        {"G65 P100 X1", other},
    };
    for (const auto& c : cases) {
        for (bool plain_path : {true, false}) {
            parser_paths.plain_path = plain_path;
            ASSERT_EQ(parse(c.line, 1), 0) << c.line;
            EXPECT_EQ(cur.block->asks, c.asks) << c.line << (plain_path ? " (plain path)" : "");
            EXPECT_EQ(block_asks_of(*cur.block), c.asks) << c.line;
        }
    }
    // A block filled by hand after a reset: its mask from its fields.
    block_reset();
    EXPECT_EQ(cur.block->asks, PB_ASK_UNKNOWN);
    EXPECT_EQ(block_asks(*cur.block), 0u);
    cur.block->word_mask = 4;
    cur.block->g_groups[GG_MOTION] = 1;
    EXPECT_EQ(block_asks(*cur.block), PB_ASK_G0_G1 | 4);
    cur.block->m_code = 5;
    EXPECT_EQ(block_asks(*cur.block), PB_ASK_G0_G1 | other | 4);
}

}  // namespace
