// The running displays on the VGA stand-in: the program lines around the
// executing line and the manual Z prompt, the error listing, the servo
// information's extremes and cells, the PLC I/O display's points, cursor
// and words.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/machine/varnplc.h"
#include "control/run/run_fixture.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varndisp.h"
#include "control/varn/varnrun.h"
#include "pc/dpmi/dpmi.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/screen_fixture.h"
#include "shared/ui/keys/keycodes.h"
#include "support/screen_pattern.h"

namespace {

// The address at which a test's buffer stands in for the executor's area. It must not be 0, since
// TearDown reads plcrun_base 0 as nothing attached.
constexpr uint32_t PLCRUN_LINEAR = 0x90000;

// Brings up the graphics with fonts of solid blocks, so that text positions can be calculated and
// checked by single pixels. Its helpers set what the displays read: the executing level, the
// card's bytes and the executor's area. Tests then call a display with 1 to open, 4 to refresh or
// 0 to close it.
class RunningDisplayTest : public run_test {
protected:
    // The base class comes first because the fonts are written through its root, and the fonts
    // must be there before graphics_init loads them.
    void SetUp() override
    {
        run_test::SetUp();
        screen_modules_reset();
        // Solid blocks 6 x 8 for the printable characters and the error
        // arrow (26), the blank 3 wide.
        std::string letters = "\x1a";
        // Covers 0x21 to 0x7E. The blank is made separately because its width differs, which lets
        // a test tell a blank from a letter by position.
        for (int c = 0x21; c < 0x7F; ++c)
            letters += static_cast<char>(c);
        const std::string font = hxf_blocks(letters, 6, 8) + hxf_blocks(" ", 3, 8);
        for (const char* name : screen_font_files)
            root.write(std::string("C/VARN/") + name, font);
        ASSERT_EQ(graphics_init(1), 0);
        load_catalogue();
        varndisp_run_reset();
        varncfg_reset();
        msgbox_reset();
        press_start_text = "Press START";
        // The PLC I/O display draws only on certain screens, and the main menu is one of them.
        screen_id = SCREEN_MAIN_MENU;
        plc_symbols_load();
    }
    // Undoes SetUp in reverse, with the base class last. The mapping is removed only if a test
    // attached the executor.
    void TearDown() override
    {
        varndisp_run_reset();
        if (plcrun_base != 0)
            dpmi_conv_unmap(PLCRUN_LINEAR);
        plcrun_base = 0;
        msgbox_reset();
        screen_modules_reset();
        run_test::TearDown();
    }

    // A program of n lines "N<i> G1 X<i>", executing at line.
    int32_t executing(int32_t program, int32_t line)
    {
        // Level 0 alone, so no macro or subprogram lies above the given program.
        cur.exec->levels = 0;
        cur.exec->program[0] = program;
        cur.exec->line[0] = line;
        return program;
    }
    int32_t numbered_program(int n)
    {
        std::string text;
        for (int i = 1; i <= n; ++i)
            text += "N" + std::to_string(i) + " G1 X" + std::to_string(i) + "\r\n";
        return program("TEN.CNC", text);
    }
    // Writes one axis's block of 12 bytes, low byte first: position in bytes 0 to 3, error in 4
    // and 5, PID byte in 10. Axis 1 starts at 912; error -12 is 0xFFF4 and goes in as F4, then FF.
    void drive(int axis, int16_t error, int pid_byte = 128, int32_t position = 0)
    {
        const int base = 900 + 12 * axis;
        // The cast to unsigned makes the shift of a negative position bring in zeros; the shift
        // binds tighter than the mask, which leaves one byte.
        for (int i = 0; i < 4; ++i)
            dp_poke(base + i, static_cast<uint32_t>(position) >> (8 * i) & 0xFF);
        dp_poke(base + 4, static_cast<uint16_t>(error) & 0xFF);
        dp_poke(base + 5, static_cast<uint16_t>(error) >> 8);
        dp_poke(base + 10, pid_byte);
    }
    // The buffer gets its full size before it is mapped, because the mapping holds its address.
    // Resizing area afterwards would leave the mapping on freed memory.
    void attach_executor()
    {
        area.assign(PLCRUN_AREA_SIZE, 0);
        dpmi_conv_map(PLCRUN_LINEAR, area.data(), area.size());
        plcrun_base = PLCRUN_LINEAR;
    }
    // i counts from 0, so put_word(8, w) sets W9. The four bytes are stored low byte first.
    void put_word(int i, int32_t w)
    {
        for (int b = 0; b < 4; ++b)
            area[PLCRUN_AREA_W + 4 * i + b] = static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * b));
    }
    static std::vector<int> screen() { return screen_pixels(); }
    // Pixels of a colour in a rectangle of an area (relative coordinates).
    static int count_in(const view_rect& a, int x1, int y1, int x2, int y2, int colour)
    {
        // Shifts the relative corners by the area's top left corner, because count_colour takes
        // screen coordinates.
        return count_colour(a.x1 + x1, a.y1 + y1, a.x1 + x2, a.y1 + y2, colour);
    }
    // Text pixels in row r of the program lines (inside the executing
    // line's frame).
    static int row_text_pixels(int r)
    {
        // Rows are 9 pixels apart from 20 on. Row 5 covers 65 to 72, just inside the frame's edges
        // at 64 and 73.
        const int y = 20 + 9 * r;
        return count_in(body_rect, 2, y, 600, y + 7, clr_text);
    }

    // Backs the mapping made by attach_executor, so it has to live until TearDown has unmapped it.
    std::vector<uint8_t> area;
};

// ==== program lines =========================================================================

TEST_F(RunningDisplayTest, ProgramLinesShowFiveLinesEachSideOfTheExecutingOne)
{
    const int32_t p = numbered_program(10);
    struct row_case {
        int32_t line;
        int first_row, last_row;  // the rows with text
    };
    const row_case cases[] = {
        {3, 3, 10},  // lines 1-8; lines -2 to 0 stay empty
        {9, 0, 6},   // lines 4-10; past the end stays empty
        {1, 5, 10},
    };
    for (const row_case& c : cases) {
        executing(p, c.line);
        program_lines_display(1);
        // Compares two truth values, so a row that should be empty fails just as a missing one
        // does.
        for (int r = 0; r < 11; ++r)
            EXPECT_EQ(row_text_pixels(r) > 0, r >= c.first_row && r <= c.last_row) << "line " << c.line << " row " << r;
        // The executing line's frame: (0, 5h + 24) to (right, 6h + 25).
        const int right = body_rect.x2 - body_rect.x1;
        // With the 8 pixel font the frame runs from 5 * 8 + 24 = 64 to 6 * 8 + 25 = 73.
        EXPECT_EQ(px(body_rect.x1, body_rect.y1 + 64), clr_field_text);
        EXPECT_EQ(px(body_rect.x1 + right, body_rect.y1 + 73), clr_field_text);
        EXPECT_EQ(running_display.line_drawn, c.line);
    }
}

// While an M-code macro runs, the lines of the program that called it are shown. P10 bit 0 shows
// the macro itself, and bit 1 does so only in single block.
TEST_F(RunningDisplayTest, ProgramLinesFollowTheCallerOfARunningMacroUnlessP10Says)
{
    const int32_t main_program = numbered_program(10);
    const int32_t macro = program("O9020.CNC", "G0 X1\r\nG0 X2\r\n");
    struct level_case {
        int32_t macro_depth;  // the card block's call depth + 1 of a running M-code macro
        double p10;
        int32_t single;  // single block in effect
        int32_t program, line;  // shown
    };
    const level_case cases[] = {
        {-1, 0, 0, macro, 2},         // no macro: the executing level
        {1, 0, 0, main_program, 6},   // in the macro: its caller
        {1, 1, 0, macro, 2},          // P10 bit 0
        {1, 2, 1, macro, 2},          // P10 bit 1 in single block
        {1, 2, 0, main_program, 6},
    };
    for (const level_case& c : cases) {
        // Forgets the program and line drawn by the case before, so the values checked below come
        // from this case alone.
        varndisp_run_reset();
        cur.exec->levels = 1;
        cur.exec->program[0] = main_program;
        cur.exec->line[0] = 6;
        cur.exec->program[1] = macro;
        cur.exec->line[1] = 2;
        cur.card_block->put_i32(CB_MACRO_DEPTH, c.macro_depth);
        param_set(machine_info.get(), 10, c.p10);
        single_block = c.single;
        program_lines_display(1);
        EXPECT_EQ(running_display.program_drawn, c.program) << c.macro_depth << " P10 " << c.p10;
        EXPECT_EQ(running_display.line_drawn, c.line) << c.macro_depth << " P10 " << c.p10;
    }
    // A global, put back so that single block does not reach the tests that follow.
    single_block = 0;
}

// Refreshes come often, so an unchanged line must leave the screen untouched. An x1 of -1 from
// screen_difference means that no pixel differs.
TEST_F(RunningDisplayTest, ProgramLinesRedrawOnlyWhenTheLineChangesAndStopWhenClosed)
{
    const int32_t p = numbered_program(10);
    executing(p, 4);
    program_lines_display(1);
    const std::vector<int> before = screen();
    program_lines_display(4);
    EXPECT_EQ(screen_difference(before, screen()).x1, -1);
    executing(p, 5);
    program_lines_display(4);
    EXPECT_NE(screen_difference(before, screen()).x1, -1);

    program_lines_display(0);
    EXPECT_EQ(running_display.lines, nullptr);
    const std::vector<int> closed = screen();
    executing(p, 7);
    program_lines_display(4);
    EXPECT_EQ(screen_difference(closed, screen()).x1, -1);
    EXPECT_EQ(running_display.line_drawn, 5);
}

// A failed opening is recorded as program -1. That keeps the next refresh from taking the
// unchanged program and line for already drawn.
TEST_F(RunningDisplayTest, ProgramLinesTryAgainAfterAProgramThatCannotBeOpened)
{
    const int32_t p = program("LATER.CNC", "G0 X1\r\n");
    // The program is created first to obtain its number, then its file is taken away so that only
    // the opening fails.
    std::filesystem::remove(root.host("C/VARN/NCFILES/LATER.CNC"));
    executing(p, 1);
    program_lines_display(1);
    EXPECT_EQ(running_display.program_drawn, -1);
    EXPECT_EQ(row_text_pixels(5), 0);
    root.write("C/VARN/NCFILES/LATER.CNC", "G0 X1\r\n");
    program_lines_display(4);
    EXPECT_EQ(running_display.program_drawn, p);
    EXPECT_GT(row_text_pixels(5), 0);
}

TEST_F(RunningDisplayTest, ProgramLinesUseTheAreaBesideTheSmallReadOutWithP143Bit3)
{
    // 8 is bit 3 alone.
    param_set(machine_info.get(), 143, 8);
    executing(numbered_program(3), 2);
    program_lines_display(1);
    EXPECT_GT(count_in(body_right_rect, 2, 20 + 9 * 5, 300, 20 + 9 * 5 + 7, clr_text), 0);
    // The same height left of the right-hand area must stay free of text, which shows that the
    // lines moved and were not drawn twice.
    EXPECT_EQ(count_colour(0, body_rect.y1 + 65, body_right_rect.x1 - 1, body_rect.y1 + 72, clr_text), 0);
}

// "@@" gives the drilling text and a single "@" the Z move; G90 adds "to" because the value is
// then a target. An expression is worked out first, so [1+2] shows 3.0000. A mark in a comment or
// without a value gives no prompt.
TEST_F(RunningDisplayTest, ManualZPromptTexts)
{
    struct prompt_case {
        const char* line;
        int32_t distance_mode;
        const char* text;
    };
    const prompt_case cases[] = {
        {"G1 @@0.5", 91, "Drill     0.5000"},
        {"G1 @@0.5", 90, "Drill to    0.5000"},
        {"@-1.25", 91, "Move Z axis    -1.2500"},
        {"@[1+2]", 90, "Move Z axis to    3.0000"},
        {"G0 X1 ; @@2", 91, ""},  // after ';'
        {"G0 X1 : @2", 90, ""},   // after ':'
        {"G0 X1", 90, ""},
        {"@", 90, ""},  // no value
    };
    for (const prompt_case& c : cases)
        EXPECT_EQ(manual_z_prompt_text(c.line, c.distance_mode), c.text) << c.line << " G" << c.distance_mode;
}

TEST_F(RunningDisplayTest, ExecutingLineWithAMarkShowsTheManualZBoxLeftUp)
{
    const int32_t p = program("DRILL.CNC", "G91\r\nG1 @@0.5\r\nG0 X1 ; @@2\r\n");
    cur.card_block->put_i32(CB_DISTANCE, 91);
    // Has to exist before the first display call, or the box would not be recorded.
    box_recorder rec;
    executing(p, 2);
    program_lines_display(1);
    executing(p, 3);
    program_lines_display(4);
    ASSERT_EQ(rec.events.size(), 1u);
    // The ending comes from press_start_text, which SetUp fills in.
    EXPECT_EQ(rec.events[0].text, "Drill     0.5000. Press START");
    EXPECT_EQ(rec.events[0].value, 0);
}

// ==== the error listing =====================================================================

TEST_F(RunningDisplayTest, ErrorListingMarksTheFailingPartAndFreesBothBuffers)
{
    program("BAD.CNC", "G0 X0\r\nG0 X1\r\nG0 Q5 X2\r\nG0 X3\r\n");
    error_file = "C:\\VARN\\NCFILES\\BAD.CNC";
    error_line = 3;
    error_column = 2;  // "G0" good, " Q5 X2" inverted
    error_text = "Bad word";
    int st = 0;
    // Gives the parser a line buffer of its own, so that the listing has one to free; the null
    // pointer checked afterwards shows that it did.
    cur.parse->lines = line_buffer_new(1, 1, &st);
    program_error_listing();
    EXPECT_EQ(cur.parse->lines, nullptr);
    const view_rect& a = body_rect;
    // The failing line stands in row 5, like the executing line of the program display: 20 + 9 * 5
    // = 65.
    const int y = 20 + 9 * 5;
    // The arrow after the number, the good part in text colour, the blanks
    // of the inverted part in the text colour behind blocks of the
    // background colour.
    EXPECT_EQ(px(a.x1 + 75, a.y1 + y), clr_text);
    EXPECT_EQ(px(a.x1 + 82, a.y1 + y), clr_text);
    // "G0" is two blocks of 6 pixels, so the inverted part starts at 82 + 12 = 94. Its blank is 3
    // wide, which puts the Q at 97.
    const int inverted_x = 82 + 12;
    EXPECT_EQ(px(a.x1 + inverted_x, a.y1 + y), clr_text);      // the blank
    EXPECT_EQ(px(a.x1 + inverted_x + 3, a.y1 + y), clr_screen_bg);  // 'Q'
    // Rows of lines 1, 2 and 4 without arrow; the error text under the rows.
    EXPECT_EQ(count_in(a, 75, 20 + 9 * 4, 80, 20 + 9 * 4 + 7, clr_text), 0);
    EXPECT_GT(count_in(a, 82, 20 + 9 * 6, 200, 20 + 9 * 6 + 7, clr_text), 0);
    // "Bad" takes 18 pixels, so this pixel belongs to the blank behind it. Text colour there means
    // that the error text is inverted as well.
    EXPECT_EQ(px(a.x1 + 82 + 18, a.y1 + 20 + 9 * 11), clr_text);  // "Bad" then the blank
}

// The early return for a missing file must still free the parser's line buffer, or it would be
// lost.
TEST_F(RunningDisplayTest, ErrorListingOfAProgramThatCannotBeOpenedDrawsNothing)
{
    error_file = "C:\\VARN\\NCFILES\\GONE.CNC";
    error_line = 2;
    error_text = "Bad word";
    // On a plain background a stray clearing of the area would go unnoticed; over a pattern it
    // shows.
    fill_pattern();
    const std::vector<int> before = screen();
    int st = 0;
    cur.parse->lines = line_buffer_new(1, 1, &st);
    program_error_listing();
    EXPECT_EQ(screen_difference(before, screen()).x1, -1);
    EXPECT_EQ(cur.parse->lines, nullptr);
}

// ==== servo information =====================================================================

TEST_F(RunningDisplayTest, ServoMaximumErrorByMagnitudeWithP143Bit3)
{
    // Errors are fed in one at a time with a refresh after each, as extremes are gathered only
    // while refreshing.
    struct extreme_case {
        double p143;
        std::vector<int16_t> errors;
        int16_t max, min;
    };
    // With P143 bit 3 the maximum keeps the error of largest magnitude with its sign, so -40
    // stands against 30. Without it the maximum is the plain one. The minimum is the plain one in
    // both.
    const extreme_case cases[] = {
        {8, {-40, 30}, -40, -40},
        {0, {-40, 30}, 30, -40},
        {8, {12, -5, 7}, 12, -5},
        {0, {5, 3}, 5, 0},  // the minimum starts at 0
    };
    for (const extreme_case& c : cases) {
        param_set(machine_info.get(), 143, c.p143);
        varndisp_run_reset();
        servo_minmax_reset = 1;
        servo_info_display(1);
        for (int16_t e : c.errors) {
            drive(0, e);
            servo_info_display(4);
        }
        EXPECT_EQ(running_display.servo_max[0], c.max) << "P143 " << c.p143;
        EXPECT_EQ(running_display.servo_min[0], c.min) << "P143 " << c.p143;
    }
    // Ctrl-P's request: the row is drawn, then the extremes are 0.
    servo_minmax_reset = 1;
    // The last error, 3, is still on the card. The extremes end at 0 nevertheless because they are
    // cleared after the row has taken it in, and the request clears itself.
    servo_info_display(4);
    EXPECT_EQ(running_display.servo_max[0], 0);
    EXPECT_EQ(running_display.servo_min[0], 0);
    EXPECT_EQ(servo_minmax_reset, 0);
}

// An error of -70 arrives after the display was closed, so the minimum stays at the -7 seen while
// it was open.
TEST_F(RunningDisplayTest, ServoExtremesStayWhileTheDisplayIsClosed)
{
    servo_info_display(1);
    drive(1, -7);
    servo_info_display(4);
    servo_info_display(0);
    drive(1, -70);
    servo_info_display(4);
    EXPECT_EQ(running_display.servo_min[1], -7);
}

TEST_F(RunningDisplayTest, ServoRowCells)
{
    // In byte 899 bit 7 makes the byte count at all and the low bits name the axes with valid
    // drive data. Here that is only bit 0, X.
    dp_poke(899, 0x80 | 0x01);  // valid, axis X only
    // Bits 0 and 2 are set. Axes 1 and 3 lack theirs and so get a star behind their letter in
    // place of a blank.
    dp_poke(967, 0x01 | 0x04);  // Y and A without their bit
    // The PID cell shows the byte less 128, so 153 reads 25. Y's byte 200 would read 72, but shows
    // OFF because its drive data is not valid.
    drive(0, -12, 128 + 25, -123456);
    drive(1, 300, 200, 7);
    struct cell_case {
        int axis;
        const char* letter;
        const char* error;
        const char* pid;
        const char* position;
    };
    const cell_case cases[] = {
        {0, "X ", "   -12", "  25", "  -123456"},
        {1, "Y*", "   300", "OFF ", "        7"},  // drive data of Y not valid
        {3, "A*", "     0", "OFF ", "        0"},
    };
    for (const cell_case& c : cases) {
        const servo_row_texts r = servo_row_text(c.axis);
        EXPECT_EQ(r.cell[0], c.letter);
        EXPECT_EQ(r.cell[1], c.error);
        EXPECT_EQ(r.cell[4], c.pid) << "axis " << c.axis;
        EXPECT_EQ(r.cell[5], c.position);
    }
    // X keeps its own bit, yet its cell turns to OFF, since without bit 7 no axis bit counts.
    dp_poke(899, 0x01);  // bit 7 clear: nothing is valid
    EXPECT_EQ(servo_row_text(0).cell[4], "OFF ");
}

// Opening draws just the labels at 40 to 47; the values from 60 on appear with the first refresh.
TEST_F(RunningDisplayTest, ServoInformationDrawsNothingWhileClosedAndLabelsOnOpening)
{
    const std::vector<int> before = screen();
    servo_info_display(4);
    EXPECT_EQ(screen_difference(before, screen()).x1, -1);
    servo_info_display(1);
    EXPECT_GT(count_in(body_rect, 0, 40, 639, 47, clr_text), 0);
    EXPECT_EQ(count_in(body_rect, 0, 60, 639, 67, clr_text), 0);
    servo_info_display(4);
    EXPECT_GT(count_in(body_rect, 0, 60, 639, 67, clr_text), 0);
}

// ==== the PLC I/O display ===================================================================

TEST_F(RunningDisplayTest, PlcPointsWithActiveLowInputs)
{
    // 30 bytes make three rows of 80 points: inputs from 968, outputs from 978, memory from 988.
    // Point k of a row is bit k % 8 of byte k / 8, so output 5 (k = 4) is 0x10 in byte 978.
    for (int i = 0; i < 30; ++i)
        dp_poke(968 + i, 0);
    dp_poke(968 + 10, 0x10);  // output 5
    dp_poke(968 + 29, 0x80);  // memory 80
    dp_poke(968 + 0, 0x01);   // input 1 set: not active
    struct point_case {
        int row, k;
        bool active;
    };
    // k counts from 0. The cases show inputs 2, 32, 59, 60 and 62 active with their bit clear,
    // while 33, 58 and 63 need it set. Input 1 has its bit set and is therefore not active.
    const point_case cases[] = {
        {0, 0, false}, {0, 1, true},  {0, 31, true},  {0, 32, false}, {0, 57, false},
        {0, 58, true}, {0, 59, true}, {0, 61, true},  {0, 62, false}, {1, 4, true},
        {1, 5, false}, {2, 79, true}, {2, 78, false},
    };
    for (const point_case& c : cases)
        EXPECT_EQ(plc_point_active(c.row, c.k), c.active) << "row " << c.row << " point " << c.k + 1;

    plc_io_display(1);
    const view_rect& a = body_rect;
    // Points are 8 pixels apart and the rows 33, so point k of a row is looked up at x = 8 * k + 3
    // and y = 39 + 33 * row.
    EXPECT_EQ(px(a.x1 + 8 * 59 + 3, a.y1 + 39), clr_status_text_2);  // input 60, bit 0
    EXPECT_EQ(px(a.x1 + 8 * 32 + 3, a.y1 + 39), clr_status_text_3);  // input 33, bit 0
    EXPECT_EQ(px(a.x1 + 8 * 4 + 3, a.y1 + 72), clr_status_text_2);   // output 5
    // No executor is attached here, and the stages row at 138 depends on one.
    EXPECT_EQ(count_in(a, 0, 105 + 33, 639, 138 + 4, clr_status_text_3), 0);  // no stages row
}

// With the build's fonts each row label stands clear of the ruler's tens
// digits on its line: no ink in the column before the "4" of column 40,
// nor in the one after the "3" of column 30, and the label drawn between.
TEST_F(RunningDisplayTest, PlcRowLabelsClearOfTheRulerWithTheRealFonts)
{
    const std::filesystem::path fonts = std::filesystem::path(VARN_BUILD_DIR) / "fonts";
    // Overwrites the block fonts that SetUp wrote under the same names.
    for (const char* name : screen_font_files) {
        std::ifstream in(fonts / name, std::ios::binary);
        ASSERT_TRUE(in) << (fonts / name);
        root.write(std::string("C/VARN/") + name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // The block fonts are already loaded; graphics has to be closed and started again to read the
    // new files.
    graphics_close();
    ASSERT_EQ(graphics_init(1), 0);
    plc_io_display(1);
    const view_rect& a = body_rect;
    // A column has ink if any of its 12 pixels differs from the background, whatever the colour.
    auto ink_in_column = [&](int x, int y) {
        for (int dy = 0; dy < 12; ++dy)
            if (px(a.x1 + x, a.y1 + y + dy) != clr_screen_bg)
                return true;
        return false;
    };
    for (int row = 0; row < 3; ++row) {
        const int y = 11 + 33 * row;
        EXPECT_FALSE(ink_in_column(8 * 39, y)) << "row " << row;
        // Walks right from column 30 in three steps: to the first ink, past that ink, and on to
        // the next ink. The next ink is the label and must begin before x = 312, where column 40's
        // digit has its place.
        int first = -1;
        for (int x = 8 * 29 + 1; x < 8 * 39 && first < 0; ++x)
            if (ink_in_column(x, y))
                first = x;
        ASSERT_GE(first, 0) << "row " << row;  // the "3" or the label
        int gap = first;
        while (gap < 8 * 39 && ink_in_column(gap, y))
            ++gap;
        int label = gap;
        while (label < 8 * 39 && !ink_in_column(label, y))
            ++label;
        EXPECT_LT(label, 8 * 39) << "row " << row << ": no label between the tens digits";
    }
}

// The row picks the prefix INP, OUT, MEM or STG, and the column counts from 0, so (1, 4) is OUT5.
// A point without a name repeats its short form behind the colon.
TEST_F(RunningDisplayTest, PlcCursorNameLine)
{
    std::snprintf(plc_names[1][4], sizeof plc_names[1][4], "%s", "SPINDLE_ON");
    EXPECT_EQ(plc_cursor_name_text(1, 4), "OUT5: SPINDLE_ON");
    EXPECT_EQ(plc_cursor_name_text(0, 79), "INP80: INP80");
    EXPECT_EQ(plc_cursor_name_text(2, 0), "MEM1: MEM1");
    EXPECT_EQ(plc_cursor_name_text(3, 9), "STG10: STG10");
}

// Compares all pixels before and after one step to the right and sorts each change by place.
// Anything outside the two cells and the name line means that too much was redrawn.
TEST_F(RunningDisplayTest, CursorMoveRedrawsTheTwoCursorRectanglesAndTheNameLine)
{
    plc_cursor_row = 1;
    plc_cursor_col = 10;
    std::snprintf(plc_names[1][11], sizeof plc_names[1][11], "%s", "COOLANT");  // a name line of another width
    plc_io_display(1);
    const std::vector<int> before = screen();
    plc_cursor_move(KEY_RIGHT);
    plc_io_display(4);
    const std::vector<int> after = screen();
    const view_rect& a = body_rect;
    // Takes coordinates relative to the body, with both edges included.
    auto inside = [&](int x, int y, int x1, int y1, int x2, int y2) {
        return x >= a.x1 + x1 && x <= a.x1 + x2 && y >= a.y1 + y1 && y <= a.y1 + y2;
    };
    // Cursor rectangles are 9 pixels wide on cells of 8, so the two share the column x = 87. The
    // new cell is asked first and gets the changes there.
    int old_rect = 0, new_rect = 0, name = 0, elsewhere = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (before[y * 640 + x] == after[y * 640 + x])
                continue;
            // Old cell (row 1, column 10), new cell (column 11), the name line.
            if (inside(x, y, 8 * 11 - 1, 33 + 34, 8 * 11 + 7, 33 + 44))
                ++new_rect;
            else if (inside(x, y, 8 * 10 - 1, 33 + 34, 8 * 10 + 7, 33 + 44))
                ++old_rect;
            else if (inside(x, y, 0, 145, 200, 157))
                ++name;
            else
                ++elsewhere;
        }
    EXPECT_GT(old_rect, 0);
    EXPECT_GT(new_rect, 0);
    EXPECT_GT(name, 0);
    EXPECT_EQ(elsewhere, 0);
    // Without a move a refresh changes nothing.
    plc_io_display(4);
    EXPECT_EQ(screen_difference(after, screen()).x1, -1);
}

// Opens the display with one active stage and one negative word, then changes a single word and
// expects only that word's cell to be redrawn.
TEST_F(RunningDisplayTest, ExecutorStagesAndWordsRedrawnWhenTheyChange)
{
    attach_executor();
    // A stage takes two bytes, so index 3 lies at offset 6.
    area[PLCRUN_AREA_STAGES + 2 * 3] = 1;  // stage 4 active
    put_word(2, -42);
    plc_io_display(1);
    const view_rect& a = body_rect;
    // The stages form the fourth row: 39 + 33 * 3 = 138.
    EXPECT_EQ(px(a.x1 + 8 * 3 + 3, a.y1 + 138), clr_status_text_2);
    EXPECT_EQ(px(a.x1 + 8 * 4 + 3, a.y1 + 138), clr_status_text_3);
    EXPECT_EQ(running_display.words[2], -42);
    EXPECT_GT(count_in(a, 200, 160, 299, 174, clr_dro_text), 0);

    const std::vector<int> before = screen();
    put_word(8, 1234567);  // W9: second row, third cell
    plc_io_display(4);
    // The changed pixels must stay inside the cell from 200 to 300 across and 175 to 190 down,
    // which rules out a redraw of the neighbouring words.
    const view_rect d = screen_difference(before, screen());
    EXPECT_GE(d.x1, a.x1 + 200);
    EXPECT_LE(d.x2, a.x1 + 300);
    EXPECT_GE(d.y1, a.y1 + 175);
    EXPECT_LE(d.y2, a.y1 + 190);
    EXPECT_EQ(running_display.words[8], 1234567);
}

// Opening on another screen draws nothing, but the display still counts as open: plc_closed is 0
// in all four cases.
TEST_F(RunningDisplayTest, PlcDisplayDrawsOnlyInTheMainMenuAndScreen18)
{
    const struct {
        int32_t screen;
        bool drawn;
    } cases[] = {{17, false}, {SCREEN_RUN, true}, {SCREEN_MAIN_MENU, true}, {19, false}};
    for (const auto& c : cases) {
        // The display may leave a smaller viewport behind, and clearing covers only the current
        // one. Setting the full screen first removes the whole picture of the case before.
        gr_set_viewport(&screen_rect);
        hxl_clear_viewport();
        screen_id = c.screen;
        const std::vector<int> before = screen();
        plc_io_display(1);
        EXPECT_EQ(screen_difference(before, screen()).x1 != -1, c.drawn) << "screen " << c.screen;
        EXPECT_EQ(running_display.plc_closed, 0) << "screen " << c.screen;
    }
}

// The three displays share the body, so only one can be open. Each opening here is followed by a
// look at the flags of the others.
TEST_F(RunningDisplayTest, AnOpeningDisplayClosesTheOtherTwo)
{
    executing(numbered_program(3), 1);
    program_lines_display(1);
    plc_io_display(1);
    EXPECT_EQ(running_display.lines, nullptr);
    EXPECT_EQ(running_display.servo_closed, 1);
    servo_info_display(1);
    EXPECT_EQ(running_display.plc_closed, 1);
    EXPECT_EQ(running_display.servo_closed, 0);
    program_lines_display(1);
    EXPECT_EQ(running_display.servo_closed, 1);
    EXPECT_NE(running_display.lines, nullptr);
}

// ==== the hot keys that choose the display ==================================================

TEST_F(RunningDisplayTest, HotKeysChooseTheDisplay)
{
    struct key_case {
        int32_t key;
        int32_t screen, jog_panel;
        int32_t plc_before, servo_before;
        int32_t plc_after, servo_after;
        int32_t plc_closed_after;  // the PLC I/O display's closed flag
    };
    // Alt-I flips the PLC switch and turns the servo switch off; Alt-P does the reverse. Neither
    // acts on another screen or while the jog panel is shown.
    const key_case cases[] = {
        {KEY_ALT_I, SCREEN_MAIN_MENU, 0, 0, 1, 1, 0, 0},  // on, the servo information's switch off
        {KEY_ALT_I, SCREEN_MAIN_MENU, 0, 1, 0, 0, 0, 1},  // off
        {KEY_ALT_I, 18, 0, 0, 0, 1, 0, 0},
        {KEY_ALT_I, 17, 0, 0, 0, 0, 0, 0},  // another screen: nothing
        {KEY_ALT_I, SCREEN_MAIN_MENU, 1, 0, 0, 0, 0, 0},  // the jog panel is shown
        {KEY_ALT_P, SCREEN_MAIN_MENU, 0, 0, 0, 0, 1, 0},
        {KEY_ALT_P, SCREEN_MAIN_MENU, 0, 0, 1, 0, 0, 0},
        {KEY_ALT_P, SCREEN_MAIN_MENU, 0, 1, 0, 0, 1, 1},  // the PLC display goes
        {KEY_ALT_P, SCREEN_MAIN_MENU, 1, 0, 0, 0, 0, 0},
    };
    for (const key_case& c : cases) {
        // Leaves plc_closed at 0. A final 0 for a key without effect thus means that the flag was
        // left alone, not that the display was opened.
        varndisp_run_reset();
        screen_id = c.screen;
        jog_panel_shown = c.jog_panel;
        plc_display_on = c.plc_before;
        servo_display_on = c.servo_before;
        int32_t key = c.key;
        varn_hot_key(&key, 29, nullptr);
        // The key is set to 0 even where it changes nothing, so it counts as used up and does not
        // go on to the screen.
        EXPECT_EQ(key, 0);
        EXPECT_EQ(plc_display_on, c.plc_after) << c.key << " screen " << c.screen;
        EXPECT_EQ(servo_display_on, c.servo_after) << c.key << " screen " << c.screen;
        EXPECT_EQ(running_display.plc_closed, c.plc_closed_after) << c.key << " screen " << c.screen;
    }
    // A global that the last case left at 1; a later test would find its display keys without
    // effect.
    jog_panel_shown = 0;

    servo_minmax_reset = 0;
    // Ctrl-P only sets the request. The extremes themselves are cleared by the next refresh of the
    // servo information.
    int32_t key = KEY_CTRL_P;
    EXPECT_EQ(varn_is_hot_key(key), 1);
    varn_hot_key(&key, 28, nullptr);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(servo_minmax_reset, 1);
}

// The second press must bring back the screen exactly as it was, not merely hide the points.
TEST_F(RunningDisplayTest, AltIDrawsThePlcDisplayAndTakesItAway)
{
    const std::vector<int> empty = screen();
    int32_t key = KEY_ALT_I;
    varn_hot_key(&key, 28, nullptr);
    EXPECT_GT(count_in(body_rect, 0, 30, 639, 45, clr_status_text_2), 0);
    // The handler has set key to 0, so it must be filled in again before the second call.
    key = KEY_ALT_I;
    varn_hot_key(&key, 28, nullptr);
    EXPECT_EQ(screen_difference(empty, screen()).x1, -1);
}

}  // namespace
