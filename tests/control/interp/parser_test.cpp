// Block parser over the dialect: letters and their limits, G groups, M codes
// and their lists, comments, quoted names, control forms and statuses.
#include <cmath>

#include "control/interp/interp_fixture.h"

namespace {

// Each test gets a fresh interpreter from interp_test, with slot 3 (A) made rotary on top. That
// one difference lets the same tests show linear words converted between inch and millimetre while
// A keeps its value as written.
class parser : public interp_test {
protected:
    // The base set-up goes first because it frees and initialises the machine data again; the
    // rotary setting has to be written after that to hold for the test body.
    void SetUp() override
    {
        interp_test::SetUp();
        machine_info->p[94] = 1;  // slot 3 (A) is rotary
    }
};

// A line and the status it must return, for tables where the parsed fields do not matter. The
// m_axis_lists and goto_input_and_assignment tests share it.
struct status_case {
    const char* line;
    int status;
};

// ---- letters at and past their limits ----------------------------------------------

TEST_F(parser, letter_limits_by_machine_units)
{
    // The machine units are part of each case because the limits of F and the linear axes differ
    // between inch (20) and millimetre (21).
    struct limit_case {
        int32_t machine;
        const char* line;
        int status;
    };
    // Most entries come in pairs just inside and just outside a limit. T, H, D and E are whole
    // numbers, and T is rounded before its check: T200.4 becomes 200 and passes, T200.5 becomes
    // 201 and gives 6. S is compared unrounded, so S500000.1 fails. The last entries separate an
    // unknown letter (2) from a letter with no value (12).
    const limit_case cases[] = {
        {20, "F0.0001", 0},        {20, "F0.00009", 6},      {20, "F39370.0787", 0},
        {20, "F39370.0788", 6},    {20, "F0", 6},            {20, "F-1", 6},
        {21, "F0.003", 0},         {21, "F0.0029", 6},       {21, "F999999.999", 0},
        {21, "F1000000", 6},
        {20, "X999999.9999", 0},   {20, "X1000000", 6},      {20, "Y-999999.9999", 0},
        {20, "Z-1000000", 6},      {21, "X9999999.999", 0},  {21, "X10000000", 6},
        {20, "I999999.9999", 0},   {20, "J1000000", 6},      {21, "K-10000000", 6},
        {20, "R999999.9999", 0},   {20, "R-1000000", 6},
        {20, "A9999999.99", 0},    {20, "A10000000", 6},     {21, "A-9999999.99", 0},
        {20, "S0", 0},             {20, "S500000", 0},       {20, "S500000.1", 6},
        {20, "S-0.1", 6},
        {20, "T0", 0},             {20, "T200", 0},          {20, "T200.4", 0},
        {20, "T200.5", 6},         {20, "T-1", 6},
        {20, "H200", 0},           {20, "H201", 6},          {20, "D0", 0},
        {20, "D-0.6", 6},          {20, "E1", 0},            {20, "E18", 0},
        {20, "E0", 6},             {20, "E19", 6},
        {20, "N123456", 0},        {20, "L-3", 0},           {20, "O9999", 0},
        {20, "P-5.5", 0},          {20, "Q1", 0},
        {20, "B1", 2},             {20, "$", 2},             {20, "X", 12},
        {20, "F", 12},             {20, "XY", 12},
    };
    for (const limit_case& c : cases) {
        // Machine and program units are set alike so that no conversion comes between the written
        // value and its limit.
        units(c.machine, c.machine);
        // The parse helper starts its status at -99, so a parse_block that left the status
        // unwritten would fail here as well.
        EXPECT_EQ(parse(c.line), c.status) << c.line << " on " << c.machine;
    }
}

TEST_F(parser, values_convert_to_machine_units)
{
    units(21, 20);  // inch program on a millimetre machine
    // One block carries nearly all the value words. Lengths and the feed are multiplied by 25.4,
    // so K3 becomes 76.2 and F10 becomes 254, while S, P and the counting words keep their
    // numbers.
    ASSERT_EQ(parse("X1 Y-2 Z0.5 A90 I1 J2 K3 R0.5 Q0.25 F10 S1000 P7 T3 H4 D5 N7 O8 L2 E7"), 0);
    const parsed_block& b = block();
    EXPECT_DOUBLE_EQ(b.axis_values[0], 25.4);
    EXPECT_DOUBLE_EQ(b.axis_values[1], -50.8);
    EXPECT_DOUBLE_EQ(b.axis_values[2], 12.7);
    EXPECT_DOUBLE_EQ(b.axis_values[3], 90.0);  // rotary: not converted
    // The low five bits of word_mask stand for the axis slots. X, Y, Z and A set bits 0 to 3,
    // giving 0x0F, and bit 4 stays clear because no N axis value was given.
    EXPECT_EQ(b.word_mask & 0x1F, 0x0F);
    EXPECT_DOUBLE_EQ(b.ijk_values[0], 25.4);
    EXPECT_DOUBLE_EQ(b.ijk_values[2], 76.2);
    EXPECT_EQ(b.ijk_mask, 7);
    EXPECT_DOUBLE_EQ(b.r_value, 12.7);
    EXPECT_DOUBLE_EQ(b.q_value, 6.35);
    EXPECT_DOUBLE_EQ(b.f_value, 254.0);
    EXPECT_DOUBLE_EQ(b.s_value, 1000.0);
    EXPECT_DOUBLE_EQ(b.p_value, 7.0);
    EXPECT_EQ(b.word_mask & (PB_R_GIVEN | PB_P_GIVEN | PB_Q_GIVEN), PB_R_GIVEN | PB_P_GIVEN | PB_Q_GIVEN);
    EXPECT_EQ(b.t_number, 3);
    EXPECT_EQ(b.h_number, 4);
    EXPECT_EQ(b.d_number, 5);
    EXPECT_EQ(b.n_number, 7);
    EXPECT_EQ(b.o_number, 8);
    EXPECT_EQ(b.l_count, 2);
    // E7 is reported through the work coordinate group, as 71, in the same place where a G54 would
    // be stored.
    EXPECT_EQ(b.g_groups[GG_WORK_COORD], 71);
    // This is an exact comparison, so it also proves that T, H, D and E set no bit in word_flags.
    // R, P and Q are flagged in word_mask instead, next to the axis bits.
    EXPECT_EQ(b.word_flags, PB_F_GIVEN | PB_N_GIVEN | PB_O_GIVEN | PB_S_GIVEN | PB_L_GIVEN);
    EXPECT_EQ(b.kind, 1);

    units(20, 21);  // a millimetre program on an inch machine
    ASSERT_EQ(parse("X25.4"), 0);
    EXPECT_DOUBLE_EQ(block().axis_values[0], 1.0);
    // the F limits are those of the machine, on the value as written
    EXPECT_EQ(parse("F39370.0787"), 0);
    // 39370.0787 / 25.4 is about 1550.0031; the expected figure is rounded to four decimals, hence
    // the tolerance.
    EXPECT_NEAR(block().f_value, 1550.0031, 1e-4);
}

TEST_F(parser, units_word_applies_to_the_whole_block)
{
    // Both orders must give the same result. With X1 first, the value has been read before G20 is
    // known, so the line has to be parsed again under the new units.
    for (const char* line : {"G20 X1", "X1 G20"}) {
        // Parsing with exec 1 leaves the modal units at 20. Without this reset the second line
        // would start in inches and prove nothing about the order of the words.
        units(21, 21);
        ASSERT_EQ(parse(line), 0) << line;
        EXPECT_DOUBLE_EQ(block().axis_values[0], 25.4) << line;
        EXPECT_EQ(cur.modal->units, 20);
    }
    units(21, 21);
    ASSERT_EQ(parse("X1 G20", 0), 0);  // extraction only: no re-parse, no modal change
    EXPECT_DOUBLE_EQ(block().axis_values[0], 1.0);
    EXPECT_EQ(cur.modal->units, 21);
}

TEST_F(parser, scaling_and_rotation_change_i_and_r)
{
    units(21, 20);
    ASSERT_EQ(parse("G51 I2"), 0);
    EXPECT_DOUBLE_EQ(block().ijk_values[0], 2.0);
    ASSERT_EQ(parse("I2 G51"), 0);
    EXPECT_DOUBLE_EQ(block().ijk_values[0], 50.8);
    // After G68 the R word is an angle and goes to rotation_angle unconverted. Before G68 it is a
    // radius, 30 * 25.4 = 762. The R flag is set even when the value went to the angle.
    ASSERT_EQ(parse("G68 R30"), 0);
    EXPECT_DOUBLE_EQ(block().rotation_angle, 30.0);
    EXPECT_TRUE(block().word_mask & PB_R_GIVEN);
    ASSERT_EQ(parse("R30 G68"), 0);
    EXPECT_DOUBLE_EQ(block().r_value, 762.0);
}

// ---- G codes -----------------------------------------------------------------------------

TEST_F(parser, g_codes_and_their_groups)
{
    // A G code accepted by the parser, the single modal group it must land in, and whether it also
    // becomes the block's last_g.
    struct g_case {
        int code;
        int group;  // -1: accepted without a word
        bool last_g;
    };
    // The codes that set last_g are those of the motion, non-modal and canned cycle groups, with
    // G80 as the exception: it is stored in the cycle group but leaves last_g alone.
    const g_case cases[] = {
        {0, GG_MOTION, true},          {1, GG_MOTION, true},          {2, GG_MOTION, true},
        {3, GG_MOTION, true},          {33, GG_MOTION, true},         {4, GG_NON_MODAL, true},
        {5, GG_NON_MODAL, true},       {9, GG_NON_MODAL, true},       {10, GG_NON_MODAL, true},
        {11, GG_NON_MODAL, true},      {22, GG_NON_MODAL, true},      {23, GG_NON_MODAL, true},
        {27, GG_NON_MODAL, true},      {28, GG_NON_MODAL, true},      {29, GG_NON_MODAL, true},
        {30, GG_NON_MODAL, true},      {31, GG_NON_MODAL, true},      {39, GG_NON_MODAL, true},
        {45, GG_NON_MODAL, true},      {46, GG_NON_MODAL, true},      {47, GG_NON_MODAL, true},
        {48, GG_NON_MODAL, true},      {52, GG_NON_MODAL, true},      {53, GG_NON_MODAL, true},
        {60, GG_NON_MODAL, true},      {92, GG_NON_MODAL, true},      {93, GG_NON_MODAL, true},
        {15, GG_POLAR, false},         {16, GG_POLAR, false},         {17, GG_PLANE, false},
        {18, GG_PLANE, false},         {19, GG_PLANE, false},         {117, GG_PLANE, false},
        {118, GG_PLANE, false},        {119, GG_PLANE, false},        {20, GG_UNITS, false},
        {21, GG_UNITS, false},         {40, GG_CUTTER_COMP, false},   {41, GG_CUTTER_COMP, false},
        {42, GG_CUTTER_COMP, false},   {43, GG_LENGTH_COMP, false},   {44, GG_LENGTH_COMP, false},
        {49, GG_LENGTH_COMP, false},   {50, GG_SCALING, false},       {51, GG_SCALING, false},
        {54, GG_WORK_COORD, false},    {59, GG_WORK_COORD, false},    {61, GG_PATH_MODE, false},
        {64, GG_PATH_MODE, false},     {65, GG_MACRO_CALL, false},    {66, GG_MACRO_CALL, false},
        {67, -1, false},               {68, GG_ROTATION, false},      {69, GG_ROTATION, false},
        {73, GG_CANNED_CYCLE, true},   {74, GG_CANNED_CYCLE, true},   {76, GG_CANNED_CYCLE, true},
        {80, GG_CANNED_CYCLE, false},  {81, GG_CANNED_CYCLE, true},   {89, GG_CANNED_CYCLE, true},
        {90, GG_DISTANCE, false},      {91, GG_DISTANCE, false},      {94, GG_FEED_MODE, false},
        {95, GG_FEED_MODE, false},     {96, GG_SPINDLE_MODE, false},  {97, GG_SPINDLE_MODE, false},
        {98, GG_RETURN_LEVEL, false},  {99, GG_RETURN_LEVEL, false},
    };
    for (const g_case& c : cases) {
        std::string line = "G" + std::to_string(c.code);
        // Extraction (exec 0) is enough here and keeps the cases apart: G20 and G21 do not change
        // the modal units, and G65 does not look for arguments.
        ASSERT_EQ(parse(line, 0), 0) << line;
        const parsed_block& b = block();
        // All groups are checked, not just the expected one, so a code that spilled into a second
        // group would be caught. 255 marks a group with no word; for G67 the group is -1 and every
        // entry must be 255.
        for (int g = 0; g < G_GROUP_COUNT; ++g)
            EXPECT_EQ(b.g_groups[g], g == c.group ? c.code : 255) << line << " group " << g;
        EXPECT_EQ(b.last_g, c.last_g ? c.code : 255) << line;
    }
    const int refused[] = {6, 7, 8, 12, 13, 14, 24, 25, 26, 32, 34, 35, 36, 37, 38, 70, 71, 72,
                           75, 77, 78, 79, 100, 105, 110, 116, -1, 120, 200};
    for (int code : refused) {
        std::string line = "G" + std::to_string(code);
        EXPECT_EQ(parse(line), 3) << line;
    }
    // G numbers are rounded to the nearest whole number, so 1.5 is taken as G2 and not refused.
    ASSERT_EQ(parse("G1.5"), 0);
    EXPECT_EQ(block().g_groups[GG_MOTION], 2);
    EXPECT_EQ(parse("G"), 12);
    // the last of several G codes of the motion/non-modal/cycle groups
    ASSERT_EQ(parse("G1 G4 G17 G80"), 0);
    // G4 follows G1 and replaces it; the plane word G17 and the cancel G80 come later but do not
    // count.
    EXPECT_EQ(block().last_g, 4);
}

TEST_F(parser, macro_call_reads_arguments_only_when_executing)
{
    // With depth 0 the arguments go to the next level, macro_args[1], A in element 0 and B in
    // element 1. B is accepted here although it is refused as an ordinary word on this machine.
    ASSERT_EQ(parse("G65 P9001 A1 B2"), 0);
    EXPECT_EQ(block().g_groups[GG_MACRO_CALL], 65);
    EXPECT_EQ(cur.modal->macro_args[1][0], 1.0);
    EXPECT_EQ(cur.modal->macro_args[1][1], 2.0);
    EXPECT_EQ(block().p_value, 9001.0);

    // Clears the 1 left by the call above, so that the zero checked next shows that extraction
    // wrote nothing.
    cur.modal->macro_args[1][0] = 0;
    ASSERT_EQ(parse("G65 P9001 A5 X1", 0), 0);
    EXPECT_EQ(cur.modal->macro_args[1][0], 0.0);
    EXPECT_EQ(block().word_mask & 1, 0);  // the block ended at the call

    // A G word is no valid argument, so the call is refused with 5.
    EXPECT_EQ(parse("G65 P9001 G1"), 5);
    // Nineteen levels are already in use, so one more call must give 9. The depth is written
    // directly, without real calls, so the context pointers and the parsed slots have to be
    // brought into line before parsing.
    cur.modal->depth = 19;
    ctx_repoint();
    int st = 0;
    ctx_fit_parsed_slots(&st);
    EXPECT_EQ(parse("G65 P1 A1"), 9);
}

TEST_F(parser, g66_is_a_macro_call_word_without_arguments_and_g67_no_word)
{
    // The 7 is a marker: it would change if G66 read A1 as an argument the way an executing G65
    // does.
    cur.modal->macro_args[1][0] = 7;
    ASSERT_EQ(parse("G66 P9001 A1 X2"), 0);
    EXPECT_EQ(block().g_groups[GG_MACRO_CALL], 66);
    EXPECT_EQ(cur.modal->macro_args[1][0], 7.0);  // no argument list read
    EXPECT_EQ(block().word_mask & (1 | PB_P_GIVEN), 0);  // the block ended at the call
    ASSERT_EQ(parse("G66 P9001 A1", 0), 0);
    EXPECT_EQ(block().g_groups[GG_MACRO_CALL], 66);
    ASSERT_EQ(parse("G67 X1"), 0);
    EXPECT_EQ(block().g_groups[GG_MACRO_CALL], PB_NONE);
    // G67 neither fills a group nor ends the block, so the X1 after it is still read; after G66
    // the X2 was not.
    EXPECT_EQ(block().word_mask & 1, 1);
}

// ---- M codes -------------------------------------------------------------------------------

TEST_F(parser, m_codes_stored_and_refused)
{
    // The list includes a negative number, and also M26, M93, M122 and M124, which are accepted
    // here without an axis list.
    const int stored[] = {-3, 0, 1, 2, 3, 30, 89, 90, 98, 99, 102, 104, 107, 120, 121, 123, 151, 152, 26, 93, 122, 124};
    for (int m : stored) {
        std::string line = "M" + std::to_string(m);
        ASSERT_EQ(parse(line), 0) << line;
        EXPECT_EQ(block().m_code, m) << line;
    }
    const int refused[] = {96, 97, 110, 111, 114, 117, 118, 119, 127, 150, 153, 999};
    for (int m : refused) {
        std::string line = "M" + std::to_string(m);
        EXPECT_EQ(parse(line), 4) << line;
    }
    EXPECT_EQ(parse("M3 M8"), 7);
    // The rule counts M words and not different codes: repeating the same M3 with another word
    // between still gives 7.
    EXPECT_EQ(parse("M3 X1 M3"), 7);
    EXPECT_EQ(parse("M"), 12);
    // M numbers are rounded like G numbers, so 2.6 is stored as 3.
    ASSERT_EQ(parse("M2.6"), 0);
    EXPECT_EQ(block().m_code, 3);
}

TEST_F(parser, m_axis_lists)
{
    // The first seven codes need at least one /axis entry, and a plain axis word such as X1 does
    // not serve as one. For M26, M93 and M122 the list may be absent. M124 may stand alone too,
    // but a letter that names no axis is still refused.
    const status_case required[] = {
        {"M91", 5}, {"M92 X1", 5}, {"M105", 5}, {"M106", 5}, {"M115", 5}, {"M116", 5}, {"M125", 5},
        {"M126", 5}, {"M91 /Q", 5}, {"M91 /", 5}, {"M91/X", 0}, {"M26", 0}, {"M93", 0}, {"M122 /Y", 0},
        {"M124/B", 5},
    };
    for (const status_case& c : required)
        EXPECT_EQ(parse(c.line), c.status) << c.line;

    EXPECT_EQ(parse("M91 /X / Z"), 5);  // the letter must follow the slash
    ASSERT_EQ(parse("M91 /X /Z G1"), 0);
    // The list is a bit mask by axis slot: X is bit 0 and Z is bit 2.
    EXPECT_EQ(block().m_args_int(), 0b101);
    EXPECT_EQ(block().g_groups[GG_MOTION], 1);  // the word loop goes on after the list

    units(21, 20);
    ASSERT_EQ(parse("M115 /X1 /Y /Z-2"), 0);
    EXPECT_EQ(block().m_args_int(), 0b111);
    // Y was named without a value, so it appears in the list (0b111) but not in the mask of axes
    // that carry one (0b101).
    EXPECT_EQ(block().m_axis_value_mask, 0b101);
    EXPECT_DOUBLE_EQ(block().m_axis_values[0], 25.4);
    EXPECT_DOUBLE_EQ(block().m_axis_values[2], -50.8);
    // A value out of range or an unclosed bracket inside the list gives 5, the parameter status,
    // where an ordinary X word out of range gives 6.
    EXPECT_EQ(parse("M115 /X1000000"), 5);
    EXPECT_EQ(parse("M115 /X[1"), 5);
}

TEST_F(parser, m_axis_list_auxiliary_letters)
{
    machine_info->p[130] = 25;  // tens digit 2: 'B'
    machine_info->p[131] = 91;  // tens digit 9: 'Z' (a set-up letter wins)
    // B is no set-up axis, but the machine data names it as an auxiliary one, so the list is
    // valid. With no set-up axis in it, the M code is left unset at 255.
    ASSERT_EQ(parse("M26 /B"), 0);
    EXPECT_EQ(block().m_code, 255);  // only an auxiliary axis named
    // X keeps the M code alive and is the only axis in the mask; the auxiliary B leaves no bit.
    ASSERT_EQ(parse("M91 /B /X"), 0);
    EXPECT_EQ(block().m_code, 91);
    EXPECT_EQ(block().m_args_int(), 1);
    EXPECT_EQ(parse("M93 /B"), 5);  // not one of M26, M91, M92
    machine_info->p[130] = 5;   // tens digit 0: none
    EXPECT_EQ(parse("M92 /B"), 5);
}

TEST_F(parser, m_number_lists_and_slash_values)
{
    // M94 and M95 accept numbers from 1 to 20, M108 and M109 up to 80. The order in the list does
    // not matter, since each number is looked up on its own.
    ASSERT_EQ(parse("M94 /1 /20 /3"), 0);
    EXPECT_TRUE(block().m_list_has(1));
    EXPECT_TRUE(block().m_list_has(3));
    EXPECT_TRUE(block().m_list_has(20));
    EXPECT_FALSE(block().m_list_has(2));
    EXPECT_EQ(parse("M95 /21"), 5);
    EXPECT_EQ(parse("M95 /0"), 5);
    ASSERT_EQ(parse("M108 /80"), 0);
    EXPECT_TRUE(block().m_list_has(80));
    EXPECT_EQ(parse("M109 /81"), 5);
    EXPECT_EQ(parse("M108 /X"), 5);

    ASSERT_EQ(parse("M100 /240"), 0);
    EXPECT_EQ(block().m_code, 100);
    EXPECT_EQ(block().m_args_int(), 240);
    EXPECT_EQ(parse("M101 /241"), 5);
    // Without its slash value the code is accepted but dropped: the status is 0 and m_code stays
    // 255. M103 behaves the same way.
    ASSERT_EQ(parse("M100"), 0);
    EXPECT_EQ(block().m_code, 255);
    ASSERT_EQ(parse("M100 M5"), 0);  // the first was not recorded
    EXPECT_EQ(block().m_code, 5);
    ASSERT_EQ(parse("M103 /2.5"), 0);
    EXPECT_EQ(block().m_code, 103);
    EXPECT_DOUBLE_EQ(block().m_args_double(), 2.5);
    ASSERT_EQ(parse("M103"), 0);
    EXPECT_EQ(block().m_code, 255);
}

// ---- comments, special lines, names ------------------------------------------------------

TEST_F(parser, comments_block_ends_and_special_lines)
{
    // An opening parenthesis ends the block, even when it is closed again, so Y2 is not read and
    // only the X bit is set.
    ASSERT_EQ(parse("G0 X1 (note) Y2"), 0);
    EXPECT_EQ(block().word_mask & 0x1F, 1);
    ASSERT_EQ(parse("X1 ; Note Kept"), 0);
    EXPECT_STREQ(block().comment, " Note Kept");
    // A longer comment is cut to 60 characters without an error.
    ASSERT_EQ(parse("X1;" + std::string(70, 'c')), 0);
    EXPECT_EQ(std::string(block().comment), std::string(60, 'c'));
    ASSERT_EQ(parse("(a comment line"), 0);
    EXPECT_EQ(block().kind, 2);
    ASSERT_EQ(parse(":1234 X1"), 0);
    EXPECT_EQ(block().kind, 2);
    EXPECT_EQ(block().word_mask, 0);
    ASSERT_EQ(parse("   "), 0);
    EXPECT_EQ(block().kind, 0);
    ASSERT_EQ(parse("; only a comment"), 0);
    EXPECT_EQ(block().kind, 0);
    ASSERT_EQ(parse("%"), 0);
    EXPECT_EQ(block().kind, 0);
    ASSERT_EQ(parse("/g1 x2 y-3"), 0);  // block-skip slash, lower case
    EXPECT_EQ(block().kind, 1);
    EXPECT_EQ(block().g_groups[GG_MOTION], 1);
    EXPECT_DOUBLE_EQ(block().axis_values[1], -3.0);
    // Words in upper case by blocks of eight characters and the rest one
    // by one; the comment after the ';' as it stands (bytes above 127 too).
    ASSERT_EQ(parse("g1 x1.5 y-2 z0.25 f100 ; keep Case \xe9t\xe9 z9"), 0);
    EXPECT_EQ(block().g_groups[GG_MOTION], 1);
    EXPECT_DOUBLE_EQ(block().axis_values[0], 1.5);
    EXPECT_DOUBLE_EQ(block().axis_values[1], -2.0);
    EXPECT_DOUBLE_EQ(block().axis_values[2], 0.25);
    EXPECT_DOUBLE_EQ(block().f_value, 100.0);
    EXPECT_EQ(std::string(block().comment), " keep Case \xe9t\xe9 z9");
    // the work copy holds 99 characters
    std::string longline = "X1" + std::string(97, ' ') + "Y2";
    // X1 and 97 spaces fill the 99 characters exactly, so Y2 starts past the end and is dropped
    // with status 0.
    ASSERT_EQ(parse(longline), 0);
    EXPECT_EQ(block().word_mask & 0x1F, 1);
}

TEST_F(parser, graph_info_lines)
{
    units(21, 20);
    // A minus after the letter gives a lower bound and a plus an upper one, each with its own mask
    // by axis slot. Values are converted like axis words: 1.5 inches become 38.1 mm. Spaces around
    // the signs and commas are optional.
    ASSERT_EQ(parse(":::: X- = 1.5, Y+=2 ,Z- = -0.5"), 0);
    const parsed_block& b = block();
    EXPECT_EQ(b.kind, 2);
    EXPECT_EQ(b.graph_min_mask, 0b101);
    EXPECT_EQ(b.graph_max_mask, 0b010);
    EXPECT_DOUBLE_EQ(b.graph_min[0], 38.1);
    EXPECT_DOUBLE_EQ(b.graph_max[1], 50.8);
    EXPECT_DOUBLE_EQ(b.graph_min[2], -12.7);
    // the digitizer's header, one entry per line
    units(20, 20);
    ASSERT_EQ(parse(":::: Z+ = 0.2500"), 0);
    EXPECT_EQ(block().graph_max_mask, 0b100);
    // Malformed or unknown entries raise no error: the line remains an information line (kind 2)
    // with status 0.
    const char* quiet[] = {":::: Q- = 1", ":::: X = 1", ":::: X- 1", ":::: X- = [1", "::::", ":::: X- = 1 Y+ = 2", ":::: N- = 1"};
    for (const char* line : quiet) {
        EXPECT_EQ(parse(line), 0) << line;
        EXPECT_EQ(block().kind, 2) << line;
    }
    // The unclosed bracket spoils the X entry, which must leave no lower bound behind.
    ASSERT_EQ(parse(":::: X- = [1, Y+ = 2"), 0);
    EXPECT_EQ(block().graph_min_mask, 0);
}

TEST_F(parser, quoted_file_names)
{
    ASSERT_EQ(parse("M98 \"sub.cnc\" L2"), 0);
    EXPECT_STREQ(block().file_name(), "SUB.CNC");
    EXPECT_TRUE(block().word_flags & PB_FILE_NAME);
    EXPECT_EQ(block().l_count, 2);
    EXPECT_EQ(parse("M98 \"SUB.CNC"), 8);
    // The longest accepted name is 63 characters; the 64th, added below, gives status 6 instead of
    // a shortened name.
    std::string name63(63, 'N');
    ASSERT_EQ(parse("\"" + name63 + "\""), 0);
    EXPECT_EQ(std::string(block().file_name()), name63);
    EXPECT_EQ(parse("\"" + name63 + "X\""), 6);
}

TEST_F(parser, axis_at_sign_in_slot_2)
{
    // With '@' as the label of slot 2, both the doubled and the single sign must address that
    // axis.
    axis_table[2].label = '@';
    ASSERT_EQ(parse("@@5 X1"), 0);
    EXPECT_DOUBLE_EQ(block().axis_values[2], 5.0);
    EXPECT_EQ(block().word_mask & 0x1F, 0b101);
    ASSERT_EQ(parse("@6"), 0);
    EXPECT_DOUBLE_EQ(block().axis_values[2], 6.0);
}

// ---- control forms ---------------------------------------------------------------------------

TEST_F(parser, if_then_else)
{
    struct if_case {
        double v1;
        const char* line;
        double x;  // NaN: no X word
    };
    // NaN marks the cases that must leave X unread. It is unequal even to itself, so the loop
    // tests it with isnan.
    const double none = std::nan("");
    // The brackets and THEN are optional. If the condition is false, parsing goes on after ELSE,
    // or ends with no word read when there is no ELSE.
    const if_case cases[] = {
        {3, "IF [#1 GT 2] THEN G0 X1 ELSE G0 X2", 1},
        {1, "IF [#1 GT 2] THEN G0 X1 ELSE G0 X2", 2},
        {3, "IF #1 GT 2 THEN X4", 4},
        {1, "IF #1 GT 2 THEN X4", none},
        {1, "IF [1] X5", 5},
        {1, "IF [0] X5", none},
        {1, "IF [0] X5 ELSE X6", 6},
        {1, "if [#1 eq 1] then x7", 7},
        {1, "IF [0.00000001] X8", none},  // not above 5e-8
    };
    for (const if_case& c : cases) {
        cur.modal->macro_args[0][0] = c.v1;
        ASSERT_EQ(parse(c.line), 0) << c.line;
        if (std::isnan(c.x)) {
            EXPECT_EQ(block().word_mask & 1, 0) << c.line;
        } else {
            EXPECT_DOUBLE_EQ(block().axis_values[0], c.x) << c.line;
            EXPECT_EQ(block().word_mask & 1, 1) << c.line;
        }
    }
    // An error in the condition comes back with the evaluator's own status, 22 for a division by
    // zero, and an error in the chosen branch with that of the faulty word.
    EXPECT_EQ(parse("IF [1/0] THEN X1"), 22);
    EXPECT_EQ(parse("IF THEN X1"), 16);
    EXPECT_EQ(parse("IF"), 12);
    EXPECT_EQ(parse("IF [1] THEN G7"), 3);
    // parse_column follows the branch into the line
    ASSERT_EQ(parse("IF [0] X5 ELSE X6"), 0);
    // The column counts from the start of the whole line: 17 is the full length of the text, not
    // an offset within the ELSE part.
    EXPECT_EQ(cur.parse->parse_column, 17);
}

TEST_F(parser, goto_input_and_assignment)
{
    ASSERT_EQ(parse("GOTO 10 X5"), 0);
    EXPECT_EQ(block().goto_target, 10);
    EXPECT_TRUE(block().word_flags & PB_GOTO);
    EXPECT_EQ(block().word_mask, 0);  // the block ends at the target
    // The target is cut towards zero, -7.9 to -7, while G and M numbers are rounded to the
    // nearest.
    ASSERT_EQ(parse("N5 GOTO [-7.9]"), 0);
    EXPECT_EQ(block().goto_target, -7);
    EXPECT_EQ(parse("GOTO"), 12);

    // The prompt goes into the comment field, in upper case and limited to 60 characters, and the
    // variable into var_number. assign_flag stays 0, which tells an input request from an
    // assignment.
    ASSERT_EQ(parse("INPUT \"Depth?\" #101"), 0);
    EXPECT_STREQ(block().comment, "DEPTH?");
    EXPECT_EQ(block().var_number, 101);
    EXPECT_EQ(block().assign_flag, 0);
    ASSERT_EQ(parse("INPUT\"" + std::string(70, 'p') + "\"#[100+2]"), 0);
    EXPECT_EQ(std::string(block().comment), std::string(60, 'P'));
    EXPECT_EQ(block().var_number, 102);
    const status_case input_errors[] = {
        {"INPUT \"abc", 8}, {"INPUT \"abc\" 101", 2}, {"INPUT 5", 12}, {"INPUT \"a\" #", 12}, {"INPUT \"a\" ##-", 5},
    };
    for (const status_case& c : input_errors)
        EXPECT_EQ(parse(c.line), c.status) << c.line;

    // These make the indirect forms predictable: #[#1+2] is #[98+2], so variable 100, and ##2 is
    // the variable whose number is in #2, so 101.
    cur.modal->macro_args[0][0] = 98;
    cur.modal->macro_args[0][1] = 101;
    struct assign_case {
        const char* line;
        int status;
        int var;
        double value;
    };
    // On success the block holds the target and the value, for example sin[90] + #1 = 1 + 98 = 99.
    // On any failure both fields stay at 255 and the assign flag at 0, so a caller finds no
    // half-read assignment.
    const assign_case assigns[] = {
        {"#100 = 5", 0, 100, 5},
        {"#101=[2+3]*2", 0, 101, 10},
        {"#[#1+2] = 3", 0, 100, 3},
        {"##2 = -2", 0, 101, -2},
        {"#1 = sin[90] + #1", 0, 1, 99},
        {"#100 5", 14, 255, 255},
        {"#100 = 1/0", 22, 255, 255},
        {"#100 =", 15, 255, 255},
        {"#100 = [1", 17, 255, 255},
        {"#100 = nothing", 19, 255, 255},
        {"#9001 = 1", 26, 255, 255},
        {"#9200 = 1", 19, 255, 255},
        {"#2401 = 95", 25, 255, 255},
        {"# = 1", 12, 255, 255},
        {"#- = 1", 12, 255, 255},
        {"##- = 1", 5, 255, 255},
    };
    for (const assign_case& c : assigns) {
        EXPECT_EQ(parse(c.line), c.status) << c.line;
        EXPECT_EQ(block().var_number, c.var) << c.line;
        EXPECT_DOUBLE_EQ(block().assign_value, c.value) << c.line;
        EXPECT_EQ(block().assign_flag, c.status == 0 ? 1 : 0) << c.line;
    }
    EXPECT_EQ(cur.modal->level_vars[0], 0.0);  // checked, not stored
    // a failed check reports the end of the variable reference
    EXPECT_EQ(parse("  #9001 = 1"), 26);
    // Two leading spaces plus the five characters of #9001 make 7.
    EXPECT_EQ(cur.parse->parse_column, 7);
}

// ---- tool already in the spindle -----------------------------------------------------------

TEST_F(parser, tool_in_spindle_drops_t_and_m6)
{
    // The dropping of T and M6 needs both settings: the changer rule switched on and the T number
    // equal to the tool in the spindle.
    machine_info->p[160] = 1;
    job_record->tool_in_spindle = 5;
    struct tool_case {
        const char* line;
        int kind;
        int t;
        int m;
    };
    // If only N, O, the dropped words or a comment remain, the block becomes kind 2; another word,
    // an assignment or a file name keeps it at kind 1. T5 is dropped even beside M3, which itself
    // is kept. A different tool, or M6 without T, goes through unchanged.
    const tool_case cases[] = {
        {"T5 M6", 2, 255, 255},
        {"M6 T5", 2, 255, 255},
        {"T5", 2, 255, 255},
        {"N10 O2 T5 M6", 2, 255, 255},
        {"T5 M6 X1", 1, 255, 255},
        {"T5 M6 G43 H5", 1, 255, 255},
        {"T5 M6 #100 = 1", 1, 255, 255},
        {"T6 M6", 1, 6, 6},
        {"M6", 1, 255, 6},
        {"T5 M3", 1, 255, 3},
        {"T5 M6 \"X.CNC\"", 1, 255, 255},
        {"T5 M6 ; comment", 2, 255, 255},
    };
    for (const tool_case& c : cases) {
        ASSERT_EQ(parse(c.line), 0) << c.line;
        EXPECT_EQ(block().kind, c.kind) << c.line;
        EXPECT_EQ(block().t_number, c.t) << c.line;
        EXPECT_EQ(block().m_code, c.m) << c.line;
    }
    EXPECT_EQ(parse("T5 M6 M8"), 7);  // the dropped M6 still counts as the block's M word

    cur.card_block->put_i32(CB_SEARCH, 3);  // a block search keeps the tool block
    ASSERT_EQ(parse("T5 M6"), 0);
    EXPECT_EQ(block().kind, 1);
    EXPECT_EQ(block().m_code, 6);
    // The search is switched off again so that the last case depends on p[160] alone.
    cur.card_block->put_i32(CB_SEARCH, 0);
    machine_info->p[160] = 0;  // without the changer rule
    ASSERT_EQ(parse("T5 M6"), 0);
    EXPECT_EQ(block().t_number, 5);
    EXPECT_EQ(block().m_code, 6);
}

// ---- parse state ------------------------------------------------------------------------------

TEST_F(parser, parse_column_no_wait_and_reparse)
{
    ASSERT_EQ(parse("  G1 X1"), 0);
    // The column after a good block is the end of the text, here 7. After a refused word it is the
    // end of that word, 5 for G7, and before a comment the position of its parenthesis, 3.
    EXPECT_EQ(cur.parse->parse_column, 7);
    EXPECT_EQ(parse("G1 G7 X1"), 3);
    EXPECT_EQ(cur.parse->parse_column, 5);
    ASSERT_EQ(parse("X1 (rest"), 0);
    EXPECT_EQ(cur.parse->parse_column, 3);

    // a sync variable in a run waits for a stop point once
    open_block_reader();
    // The first pass returns 24, asks for a re-parse and sets no_wait. Because of no_wait the same
    // line goes through on the second pass; otherwise it would wait again without end.
    EXPECT_EQ(parse("#100 = #6001"), 24);
    EXPECT_EQ(cur.parse->reparse, 1);
    EXPECT_EQ(cur.parse->no_wait, 1);
    EXPECT_EQ(parse("#100 = #6001"), 0);
    EXPECT_EQ(cur.parse->reparse, 0);

    // a second M word returns at once: parse_column and reparse stay
    cur.parse->no_wait = 0;
    // With no_wait cleared the line waits again, which leaves reparse at 1 and a known column for
    // the next check to find untouched.
    EXPECT_EQ(parse("X#6001"), 24);
    int column = cur.parse->parse_column;
    EXPECT_EQ(parse("M3 M4 X1"), 7);
    EXPECT_EQ(cur.parse->reparse, 1);
    EXPECT_EQ(cur.parse->parse_column, column);

    cur.parse->no_wait = 0;
    ASSERT_EQ(parse("X1", 0), 0);
    EXPECT_EQ(cur.parse->no_wait, 1);  // extraction never waits
}

// ---- messages -------------------------------------------------------------------------------

TEST_F(parser, message_table_follows_the_catalogue)
{
    EXPECT_EQ(parse("G7"), 3);
    EXPECT_STREQ(parser_message(3), "@INV_G_CODE_MESSAGE");  // no catalogue: the key
    std::string bytes = "{CURRENT}\n[block parser]\n ENG: @INV_G_CODE_MESSAGE = \"Bad G\"\n";
    ASSERT_EQ(tmsg_load_main_buffer(bytes, "LANGUAGE.MSG", 0), 0);
    EXPECT_EQ(parse("G7"), 3);
    // Nothing here calls parser_messages_load, yet the table holds the new text once the next
    // faulty line has been parsed.
    EXPECT_STREQ(parser_messages[3], "Bad G");
    tmsg_reset();  // the table keeps its own copies
    EXPECT_STREQ(parser_messages[3], "Bad G");
    // parser_message asks the catalogue at each call and so falls back to the key after the reset,
    // while the array still holds the text. A status outside the table gives an empty string.
    EXPECT_STREQ(parser_message(3), "@INV_G_CODE_MESSAGE");
    EXPECT_STREQ(parser_message(99), "");
}

TEST_F(parser, every_status_has_its_located_message)
{
    load_catalogue();
    // Registers the file under 10000; with the same number in program[0], the report can turn the
    // running program back into the file name checked below.
    prog_number_of_file("C:\\VARN\\NCFILES\\PART.CNC");  // the main program: 10000
    cur.modal->program[0] = 10000;
    cur.modal->line[0] = 42;
    struct msg_case {
        const char* line;
        int status;
        const char* text;
    };
    // One line for each status a block can provoke here. Inside an expression a parenthesis is a
    // bracket, not the start of a comment, which is why "(1" gives 17 and the long run of them
    // overflows the stack with 18.
    const msg_case cases[] = {
        {"B1", 2, "Invalid character in block"},
        {"G7", 3, "Invalid G code"},
        {"M200", 4, "Invalid M function"},
        {"M91", 5, "Invalid parameter"},
        {"F0", 6, "Invalid value"},
        {"M3 M4", 7, "Only one M function is allowed in a block"},
        {"\"X", 8, "Missing closing quote"},
        {"G65 Y1 I1 I1 I1 I1 I1 I1 I1 I1 I1 I1 I1", 11, "Too many macro arguments"},
        {"X", 12, "Missing value"},
        {"#1 1", 14, "Expected \"=\""},
        {"#1 = ", 15, "Empty expression"},
        {"#1 = 1 2", 16, "Syntax error in expression"},
        {"#1 = (1", 17, "Unmatched bracket"},
        {"#1 = ((((((((((((((((((((1", 18, "Evaluation stack overflow"},
        {"#1 = q", 19, "Undefined variable"},
        {"#1 = sqrt -1", 23, "Domain error"},
        {"#1 = 1/0", 22, "Divide by zero"},
        {"#2401 = 91", 25, "Invalid value in assignment"},
        {"#4001 = 1", 26, "Variable is read-only"},
    };
    for (const msg_case& c : cases) {
        ASSERT_EQ(parse(c.line), c.status) << c.line;
        EXPECT_STREQ(parser_messages[c.status], c.text) << c.line;
        // Emptied for each case, so that a size of 1 proves the report sent exactly one message.
        messages.entries.clear();
        parser_error_report(c.status);
        ASSERT_EQ(messages.entries.size(), 1u) << c.line;
        EXPECT_EQ(messages.entries[0].kind, recording_reporter::AREA);
        EXPECT_EQ(messages.entries[0].key, std::string(c.text) + ", line 42") << c.line;
        EXPECT_EQ(error_line, 42);
        EXPECT_EQ(error_column, cur.parse->parse_column) << c.line;
        EXPECT_EQ(error_text, c.text);
        EXPECT_EQ(error_file, "C:\\VARN\\NCFILES\\PART.CNC");
    }
    // the other entries of the table
    EXPECT_STREQ(parser_messages[9], "Macro calls nested too deep");
    EXPECT_STREQ(parser_messages[13], "X is not set");
    EXPECT_STREQ(parser_messages[20], "Too many variables");
    EXPECT_STREQ(parser_messages[21], "Invalid variable name");
    // These statuses have no text of their own. 0 is success and 24 is the wait for a stop point,
    // which is not an error to show the operator.
    for (int empty : {0, 1, 10, 24})
        EXPECT_STREQ(parser_messages[empty], "");
    // every key of the table is in the catalogue
    for (const char* key : parser_message_keys)
        if (key) {
            // Entries without a text have a null key and are skipped; a key missing from the
            // catalogue is named in the failure output.
            EXPECT_TRUE(tmsg_english(key)) << key;
        }
}

}  // namespace
