// NCEDIT in-process: the key mapping, the cursor and scrolling rules, the
// key bar and the help screen, file names, the critical-error handler and
// saves that fail or succeed, on the text cells of the VGA stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "conv/convasci.h"
#include "ncedit/edbuf.h"
#include "ncedit/edfile.h"
#include "ncedit/edscreen.h"
#include "ncedit_support.h"
#include "pc/bios/clock.h"
#include "pc/conio/conio.h"
#include "pc/dos/dos.h"
#include "pc/kbd/kbd.h"
#include "pc/keypad/kpdriver.h"
#include "pc/pump.h"
#include "pc/vga/vgadev.h"
#include "shared/config/cfgfile.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/reporter.h"
#include "support/temp_root.h"

namespace {

// Key words as the BIOS keyboard service gives them.
constexpr uint16_t KW_ENTER = 0x1C0D, KW_ESC = 0x011B, KW_SPACE = 0x3920;
// The high byte is the scan code, and a low byte of E0h marks the separate cursor keys of an
// enhanced keyboard. The number pad sends 00h there instead, so PgUp is 49E0h or 4900h, and the
// mapping test expects both.
constexpr uint16_t KW_RIGHT = 0x4DE0, KW_LEFT = 0x4BE0, KW_UP = 0x48E0, KW_DOWN = 0x50E0, KW_END = 0x4FE0,
                   KW_HOME = 0x47E0, KW_PGUP = 0x49E0, KW_PGDN = 0x51E0;
// Leaves the scan code at 0, so the prompts these words answer must go by the character alone.
uint16_t kw(char c) { return static_cast<uint16_t>(c); }

// Drives the editor inside the test process: commands go straight to edit_command, answers to
// prompts through the keyboard buffer, and results are read from the text cells, the edit_scr
// fields, the page buffer and the files on disk.
class screen_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The editor and the machine modules keep their state outside the fixture, so without
        // these resets one test would start with the text, keys and screen of the test before it.
        edbuf_reset();
        edscreen_reset();
        edfile_reset();
        vgadev_reset();
        pc_pump_reset();
        kbd_reset();
        conio_reset();
        pc_clock_reset();
        pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
        // Has to follow edscreen_reset, because the line table gets its size from
        // edit_scr.page_size. With just four pages, the long random test can fill the pool and
        // force automatic saves.
        test_page_pool(&store_, 4, edit_scr.page_size);
        buf_set_autosave(edit_save_file);
    }
    void TearDown() override
    {
        // RetryAfterTheFloppyFolderAppears installs a handler. Taking it out here also covers a
        // test that stops early at a failed ASSERT.
        dos_set_critical_handler(nullptr);
        edbuf_reset();
        edscreen_reset();
        edfile_reset();
        pc_pump_reset();
        kbd_reset();
        conio_reset();
        pc_clock_reset();
    }

    // Opens a file of C:\VARN\NCFILES and shows it.
    void open(const std::string& name, const std::string& bytes)
    {
        root_.write("C/VARN/NCFILES/" + name, bytes);
        // ASSERT_EQ does a plain return on failure, so this helper must be void, and a failure
        // leaves open() but not the test that called it.
        ASSERT_EQ(edit_open_file("C:\\VARN\\NCFILES\\" + name), EDIT_OPEN_OK);
        screen_restore();
    }
    std::string disk(const std::string& name) const { return root_.read("C/VARN/NCFILES/" + name); }

    // Stores the answers ahead of time. The prompts wait inside the call under test, on the same
    // thread, so a test must queue all the keys that call will need before making it.
    static void keys(std::initializer_list<uint16_t> words)
    {
        for (uint16_t w : words)
            bios_kbd_store(w);
    }
    // Bypasses the keyboard and edit_map_key; the codes are the EK_ values that the mapping
    // yields.
    static void run(std::initializer_list<int> commands)
    {
        for (int c : commands)
            edit_command(c);
    }
    // Rows count from 1 here and from 0 in vgadev. The text comes back without trailing blanks,
    // which is why row(2) can equal "G0".
    static std::string row(int r) { return vgadev_text_line(r - 1); }
    // A text cell is one word, with the attribute in the high byte and the character in the low
    // byte.
    static uint8_t attr(int r, int c) { return static_cast<uint8_t>(vgadev_text_read(r - 1, c - 1) >> 8); }
    static uint8_t ch(int r, int c) { return static_cast<uint8_t>(vgadev_text_read(r - 1, c - 1) & 0xFF); }
    // Column in the line, from 1. Both parts count from 1, hence the minus one: offset 6 with
    // screen column 76 is column 81.
    static int32_t column() { return edit_scr.h_offset + edit_scr.cur_col - 1; }
    static std::string text() { return buffer_text(); }

    // Holds the DOS drives as folders: C:\WORK is C/WORK below it, and drive A: is the folder A.
    temp_root root_;
    // The page pool holds pointers into these vectors, so they must not be resized or freed while
    // the buffer is in use. TearDown resets the buffer before the members are destroyed.
    std::vector<std::vector<uint8_t>> store_;
};

// Runs a function at every poll (a key wait) with the text of the bottom row.
struct poll_watch {
    // The texts in the order they appeared. A text equal to the one just before it is dropped, so
    // a long wait adds one entry.
    std::vector<std::string> bottoms;
    // Optional; runs after the bottom row has been recorded, and can look at the screen or change
    // the disk while the editor waits.
    std::function<void()> each;
    int id = 0;
    // The pump is given the address of this object, so a watcher must stay where it was built
    // until the destructor removes it.
    poll_watch() { id = pc_pump_add(call, this); }
    ~poll_watch() { pc_pump_remove(id); }
    static void call(void* ctx)
    {
        auto* w = static_cast<poll_watch*>(ctx);
        std::string b = vgadev_text_line(24);
        if (w->bottoms.empty() || w->bottoms.back() != b)
            w->bottoms.push_back(b);
        if (w->each)
            w->each();
    }
    // Finds a prompt that may already be overwritten or cleared when the call under test returns.
    bool saw(const std::string& s) const
    {
        for (const std::string& b : bottoms)
            if (b.find(s) != std::string::npos)
                return true;
        return false;
    }
};

}  // namespace

TEST(ncedit_keys, MappingOfKeyWords)
{
    // A character in the low byte decides by itself: 1E61h gives 'a', and 2E03h stays 3. With 00h
    // or E0h there the scan code decides, so 3C00h is EK_SAVE. Scan codes without a function, such
    // as 5400h, give EK_OTHER.
    struct {
        uint16_t word;
        int code;
    } cases[] = {
        {0x1E61, 'a'},           {0x0E08, EK_BACKSPACE}, {0x0F09, EK_TAB},        {0x011B, EK_ESC},
        {0x1C0D, EK_ENTER},      {0xE00D, EK_ENTER},     {0x1519, EK_DELETE_LINE}, {0x2E03, 3},
        {0x1400, EK_TEXT_COLOUR}, {0x3000, EK_BACK_COLOUR}, {0x3B00, EK_HELP},     {0x3C00, EK_SAVE},
        {0x3D00, EK_FIND},       {0x3E00, EK_FIND_NEXT}, {0x3F00, EK_REPLACE},    {0x4000, EK_GOTO},
        {0x4100, EK_PGUP},       {0x49E0, EK_PGUP},      {0x4900, EK_PGUP},       {0x4200, EK_PGDN},
        {0x51E0, EK_PGDN},       {0x4300, EK_LOAD},      {0x4400, EK_QUIT},       {0x47E0, EK_HOME},
        {0x48E0, EK_UP},         {0x4BE0, EK_LEFT},      {0x4DE0, EK_RIGHT},      {0x4FE0, EK_END},
        {0x50E0, EK_DOWN},       {0x52E0, EK_INS},       {0x53E0, EK_DEL},        {0x75E0, EK_FILE_END},
        {0x7600, EK_FILE_END},   {0x77E0, EK_FILE_START}, {0x8400, EK_FILE_START}, {0x92E0, EK_COPY},
        {0x8500, EK_OTHER},      {0x5400, EK_OTHER},     {0x0100, EK_OTHER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(edit_map_key(c.word), c.code) << std::hex << c.word;
}

TEST(ncedit_keys, AnswerKeysInBothCases)
{
    for (char c : std::string("9SXYZsxyz"))
        EXPECT_TRUE(edit_key_is_yes(c) && !edit_key_is_no(c)) << c;
    for (char c : std::string("5MNOmno"))
        EXPECT_TRUE(edit_key_is_no(c) && !edit_key_is_yes(c)) << c;
    for (char c : std::string("1ABCabc"))
        EXPECT_TRUE(edit_key_is_all(c)) << c;
    // The last code guards against cutting a key code down to a byte: 1000 + 'y' is 1121, whose
    // low byte is 97, the letter 'a', which would count as an "all" answer.
    for (int k : {int{'q'}, int{'0'}, int{EK_ESC}, int{EK_ENTER}, 1000 + 'y'})
        EXPECT_FALSE(edit_key_is_yes(k) || edit_key_is_no(k) || edit_key_is_all(k)) << k;
}

TEST_F(screen_fixture, RightAndLeftScrollByTheirRules)
{
    open("LONG.CNC", std::string(200, 'A') + "\r\n" + std::string(82, 'B') + "\r\n");
    edit_scr.cur_col = 80;
    run({EK_RIGHT});  // 1 + 80 + 5 <= 201: five columns on
    EXPECT_EQ(edit_scr.h_offset, 6);
    EXPECT_EQ(edit_scr.cur_col, 76);
    EXPECT_EQ(column(), 81);
    view_goto(2, 80, false);  // line 2 (end position 83)
    ASSERT_EQ(edit_scr.cur_col, 80);
    run({EK_RIGHT});  // 1 + 85 > 83: the end shows in column 76
    EXPECT_EQ(edit_scr.h_offset, 83 - 80 + 5);
    // The offset is now 8, so column 81 stands in screen column 74 (8 + 74 - 1), and the line end
    // at 83 in column 76.
    EXPECT_EQ(column(), 81);
    run({EK_END});
    EXPECT_EQ(column(), 83);
    run({EK_RIGHT});
    EXPECT_EQ(column(), 83);  // not past the end

    struct {
        int32_t offset;
        int32_t want_offset, want_col;
    } left[] = {{12, 7, 5}, {6, 1, 5}, {5, 1, 5}, {3, 1, 3}, {2, 1, 2}, {1, 1, 1}};
    // From offset 6 up, the view moves back five columns and the cursor one: 12 becomes 7 + 5 - 1
    // = 11. Below 6 the offset goes to 1 and the cursor keeps its column in the line: 5 stays 1 +
    // 5 - 1 = 5.
    for (const auto& c : left) {
        edit_scr.h_offset = c.offset;
        edit_scr.cur_col = 1;
        // The offset was set behind the editor's back, so the rows have to be filled again to
        // match it.
        view_refill();
        run({EK_LEFT});
        EXPECT_EQ(edit_scr.h_offset, c.want_offset) << c.offset;
        EXPECT_EQ(edit_scr.cur_col, c.want_col) << c.offset;
    }
    run({EK_HOME});
    EXPECT_EQ(edit_scr.h_offset, 1);
    EXPECT_EQ(edit_scr.cur_col, 1);
}

TEST_F(screen_fixture, UpDownEndAndPages)
{
    std::string t;
    for (int i = 1; i <= 60; ++i)
        t += (i == 2 ? std::string("") : std::string(static_cast<size_t>(i % 7 == 0 ? 120 : 10), 'x')) + "\r\n";
    open("PAGES.CNC", t);
    edit_scr.cur_col = 8;
    run({EK_DOWN});  // line 2 is empty: the cursor stands on its end
    EXPECT_EQ(column(), 1);
    run({EK_DOWN});
    EXPECT_EQ(column(), 1);
    // A long line scrolled, then a line whose end lies left of the offset.
    view_goto(7, 1, false);
    run({EK_END});
    EXPECT_EQ(edit_scr.h_offset, 121 - 80 + 5);
    EXPECT_EQ(edit_scr.cur_col, 76);
    run({EK_DOWN});
    EXPECT_EQ(edit_scr.h_offset, 6);  // 11 - 5
    EXPECT_EQ(column(), 11);
    // Up from the first row scrolls by one line; Down stops at the last line.
    view_goto(30, 1, true);
    run({EK_UP});
    EXPECT_EQ(edit_scr.top_line, 29);
    EXPECT_EQ(edit_scr.cur_row, 0);
    view_goto(61, 1, false);
    run({EK_DOWN});
    EXPECT_EQ(edit_scr.top_line + edit_scr.cur_row, 61);
    // Ctrl+End: the last line on the fifth row from the bottom.
    run({EK_FILE_END});
    EXPECT_EQ(edit_scr.top_line, 61 - 21 + 5);
    // Rows count from 0, so row 16 of 21 is the fifth from the bottom, and 45 + 16 = 61 is the
    // last line.
    EXPECT_EQ(edit_scr.cur_row, 21 - 5);
    run({EK_FILE_START});
    EXPECT_EQ(edit_scr.top_line, 1);
    // PgUp goes to the first row first, then a page up; PgDn a page down.
    view_goto(40, 5, true);
    edit_scr.cur_row = 3;
    run({EK_PGUP});
    EXPECT_EQ(edit_scr.top_line, 40);
    EXPECT_EQ(edit_scr.cur_row, 0);
    EXPECT_EQ(column(), 1);
    run({EK_PGUP});
    EXPECT_EQ(edit_scr.top_line, 19);
    run({EK_PGUP, EK_PGUP});
    EXPECT_EQ(edit_scr.top_line, 1);
    run({EK_PGDN});
    EXPECT_EQ(edit_scr.top_line, 22);
    run({EK_PGDN});
    EXPECT_EQ(edit_scr.top_line, 43);
    run({EK_PGDN});  // no page below: the last line
    EXPECT_EQ(edit_scr.top_line + edit_scr.cur_row, 61);
}

TEST_F(screen_fixture, EditingKeysChangeTheText)
{
    open("ED.CNC", "AB\r\nCD\r\nEF\r\n");
    edit_scr.cur_col = 2;
    run({EK_ENTER});
    EXPECT_EQ(text(), "A\r\nB\r\nCD\r\nEF\r\n");
    run({EK_BACKSPACE});  // joins with the line above
    EXPECT_EQ(text(), "AB\r\nCD\r\nEF\r\n");
    EXPECT_EQ(column(), 2);
    // Del at the end of a line removes the line end, both bytes of it, and pulls the next line up.
    run({EK_END, EK_DEL});
    EXPECT_EQ(text(), "ABCD\r\nEF\r\n");
    run({EK_DELETE_LINE});
    EXPECT_EQ(text(), "EF\r\n");
    run({EK_INS});
    edit_put_char('X');
    // The overwriting character waits in edit_pending and is not yet in the pages. text() reads
    // the pages, so it would still show the old letter before pending_flush.
    EXPECT_EQ(edit_pending.count, 1);
    pending_flush();
    EXPECT_EQ(text(), "XF\r\n");
    run({EK_END});
    edit_put_char('Y');  // overwrite at the end of a line inserts
    EXPECT_EQ(text(), "XFY\r\n");
    EXPECT_TRUE(edit_file.modified);
}

TEST_F(screen_fixture, KeyBarLayoutsAndHelpVariants)
{
    open("BAR.CNC", "G0\r\n");
    // For each layout: the columns of the dividers, counted from 1, the start of the label row,
    // and whether row 25 names the function keys.
    struct {
        int layout;
        std::vector<int> bars;
        const char* labels;
        bool keys;
    } cases[] = {
        {0, {8, 16, 24, 32, 40, 48, 56, 64, 72}, "  Help", true},
        {1, {8, 16, 24, 32, 40, 48, 56, 64, 72}, "  Help", false},
        {2, {4, 12, 19, 26, 33, 41, 48, 55, 62, 69, 76}, "   \xB3 Help", false},
    };
    for (const auto& c : cases) {
        edit_scr.bar_layout = c.layout;
        show_key_bar();
        for (int col = 1; col <= 80; ++col) {
            bool bar = std::find(c.bars.begin(), c.bars.end(), col) != c.bars.end();
            // In code page 437, C2h is a horizontal line with a stem down, C4h the plain line and
            // B3h the upright one. Checking all 80 columns also catches a divider in a wrong
            // place.
            EXPECT_EQ(ch(23, col), bar ? 0xC2 : 0xC4) << c.layout << " " << col;
            if (bar) {
                EXPECT_EQ(ch(24, col), 0xB3);
                EXPECT_EQ(ch(25, col), 0xB3);
            }
        }
        EXPECT_EQ(row(24).substr(0, std::strlen(c.labels)), c.labels);
        EXPECT_EQ(row(25).find("F10") != std::string::npos, c.keys) << c.layout;
    }

    for (bool pad : {false, true}) {
        edit_scr.keypad_help = pad;
        keys({KW_SPACE});
        show_help();  // drawn, a key, then the editor's screen again
        EXPECT_EQ(row(2), "G0");
    }
    poll_watch w;
    std::vector<std::string> seen;
    // show_help puts the editor's screen back before it returns, so the rows must be copied while
    // it waits for the key. The copy from the last poll is the one that remains.
    w.each = [&] { seen = {row(3), row(5), row(20), row(21), row(23)}; };
    edit_scr.keypad_help = true;
    keys({KW_SPACE});
    show_help();
    EXPECT_EQ(seen[0].substr(0, 16), "\xBA CURSOR CONTROL");
    EXPECT_EQ(seen[1].substr(2, 30), "\x18 arrow       One character up");
    // The sentence has 63 characters, so with 2 before it and 14 blanks after it the frame
    // character lands in column 80. The rest of the sentence wraps to row 21.
    EXPECT_EQ(seen[2].substr(2), "Arrow Direction and Alpha/Numeric State are displayed in screen" + std::string(14, ' ') + "\xBA");
    EXPECT_EQ(seen[3].substr(2, 19), "upper right corner.");
    EXPECT_EQ(seen[4], "Press any key to return to editor screen.");
    edit_scr.keypad_help = false;
    keys({KW_SPACE});
    show_help();
    EXPECT_EQ(seen[1].substr(2, 37), "Ins key       Insert/Overwrite toggle");
    EXPECT_EQ(seen[1].substr(49, 18), "F2 key   Save file");
    EXPECT_EQ(seen[3].substr(49, 26), "Shift+Del              Cut");
}

TEST_F(screen_fixture, FullPathsAndValidNames)
{
    // Writing a file creates the folder C:\WORK, which the cases below change into and name in
    // their paths.
    root_.write("C/WORK/.keep", "");
    const std::string long_name(79, 'A');
    struct {
        const char* cwd;  // current folder of C:
        const char* name;
        const char* full;  // "" when no full path can be formed
        // The result of file_name_valid: 0 for a name that can be used and 1 for one that is
        // refused.
        int valid;
    } cases[] = {
        {"C:\\VARN\\NCFILES", "PROG.CNC", "C:\\VARN\\NCFILES\\PROG.CNC", 0},
        {"C:\\WORK", "prog.cnc", "C:\\WORK\\PROG.CNC", 0},
        {"C:\\WORK", "..\\VARN\\.\\NCFILES\\P.CNC", "C:\\VARN\\NCFILES\\P.CNC", 0},
        {"C:\\VARN\\NCFILES", "ABCDEFGHI.CNC", "C:\\VARN\\NCFILES\\ABCDEFGHI.CNC", 1},
        {"C:\\VARN", "C:\\DIR\\FILE.CNCX", "C:\\DIR\\FILE.CNCX", 1},
        {"C:\\VARN", "C:\\WORK\\FILE.CNCX", "C:\\WORK\\FILE.CNCX", 1},
        {"C:\\VARN", " ", "C:\\VARN\\ ", 1},
        {"C:\\VARN", "A?.CNC", "C:\\VARN\\A?.CNC", 1},
        {"C:\\VARN", "C:\\WORK\\", "C:\\WORK\\", 1},
        {"C:\\VARN", "C:\\MISSING\\X.CNC", "C:\\MISSING\\X.CNC", 1},
        {"C:\\VARN", "C:\\WORK\\X.", "C:\\WORK\\X.", 1},
        {"C:\\VARN", "C:\\WORK\\NOEXTNAME", "C:\\WORK\\NOEXTNAME", 1},
        {"C:\\VARN", "C:\\WORK\\NOEXTNAM", "C:\\WORK\\NOEXTNAM", 0},
        {"C:\\VARN", "C:\\LONGFOLDER\\X.CNC", "C:\\LONGFOLDER\\X.CNC", 1},
        {"C:\\VARN", "\\WORK\\A+B.CNC", "C:\\WORK\\A+B.CNC", 1},
        {"C:\\VARN", "C:\\..", "", 1},
        {"C:\\VARN", long_name.c_str(), "", 1},
    };
    for (const auto& c : cases) {
        // Relative names are completed from the current folder, so it is set for each case.
        ASSERT_EQ(dos_chdir(c.cwd), 0) << c.cwd;
        std::string full;
        bool made = edit_full_path(c.name, &full);
        EXPECT_EQ(made ? full : std::string(), c.full) << c.name;
        // Forming a path and accepting it are separate steps: ABCDEFGHI.CNC gets a full path but
        // is refused, as its base name has nine characters. If no path was formed, 1 stands in and
        // file_name_valid is not called.
        EXPECT_EQ(made ? file_name_valid(full) : 1, c.valid) << c.name;
    }
    std::string cwd;
    // Drive 3 is C:, and the answer carries neither the drive nor a leading backslash. The last
    // case of the table set C:\VARN.
    dos_getcwd(3, &cwd);
    EXPECT_EQ(cwd, "VARN");  // the folder test changes back
}

TEST(ncedit_names, StatusLineNameAndShortening)
{
    // A file directly in the NCFILES folder shows its name alone, in capitals and padded to the
    // width. The next lines expect the same for \VARNT, but the whole path for other folders,
    // including one below NCFILES.
    EXPECT_EQ(status_line_name("C:\\VARN\\NCFILES\\PROG.CNC", 25), "PROG.CNC" + std::string(17, ' '));
    EXPECT_EQ(status_line_name("c:\\varnt\\ncfiles\\prog.cnc", 25), "PROG.CNC" + std::string(17, ' '));
    EXPECT_EQ(status_line_name("C:\\WORK\\PROG.CNC", 25), "C:\\WORK\\PROG.CNC" + std::string(9, ' '));
    EXPECT_EQ(status_line_name("C:\\VARN\\NCFILES\\SUB\\A.CNC", 25), "C:\\VARN\\NCFILES\\SUB\\A.CNC");
    EXPECT_EQ(status_line_name("", 5), "     ");
    const std::string p = "C:\\AAAA\\BBBB\\CCCC\\NAME.CNC";  // 26 characters
    // Folders drop out from the left behind a single "...". Width 25 loses just AAAA, since 26 - 4
    // + 3 = 25. The shortest such form, C:\...\NAME.CNC, needs 15, so at 14 the drive and name
    // alone remain.
    struct {
        int width;
        const char* want;
    } cases[] = {
        {30, "C:\\AAAA\\BBBB\\CCCC\\NAME.CNC"},
        {26, "C:\\AAAA\\BBBB\\CCCC\\NAME.CNC"},
        {25, "C:\\...\\BBBB\\CCCC\\NAME.CNC"},
        {20, "C:\\...\\CCCC\\NAME.CNC"},
        {15, "C:\\...\\NAME.CNC"},
        {14, "C:NAME.CNC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_shorten(p, c.width), c.want) << c.width;
    EXPECT_EQ(path_shorten("c:\\a\\name.cnc", 20), "C:\\A\\NAME.CNC");
}

TEST_F(screen_fixture, CriticalErrorNamesAndAnswers)
{
    const char* names[] = {"write protect", "unknown unit", "drive not ready", "unknown command", "data error (CRC)",
                           "bad request", "seek error", "unknown media type", "sector not found",
                           "printer out of paper", "write fault", "read fault", "general failure", "reserved",
                           "invalid disk change"};
    for (int i = 0; i < 15; ++i)
        EXPECT_STREQ(critical_error_name(i), names[i]) << i;
    // 15 and 200 lie past the fifteen names and get the text of code 12. The handler is called
    // with code 20 below for the same reason.
    EXPECT_STREQ(critical_error_name(15), "general failure");
    EXPECT_STREQ(critical_error_name(200), "general failure");

    open("PROG.CNC", "G0\r\n");
    // A mark in the bottom row, which the handler's message has to overwrite for the check of row
    // 25 to pass.
    con_put_at(1, 25, 'K', 0x1F);
    // With false as the last argument the handler must give its answer without asking, since no
    // key has been stored.
    EXPECT_EQ(critical_error_handler(2, 0, false), DOS_CRIT_FAIL);
    EXPECT_EQ(row(25), "Device error");

    poll_watch w;
    keys({kw('x'), kw('d')});
    // The x is ignored and the d counts as Fail, so more letters than the A, R and F of the prompt
    // are accepted; Q does for Retry below. Drive numbers start at 0 for A:, which makes 1 drive
    // B.
    EXPECT_EQ(critical_error_handler(2, 1, true), DOS_CRIT_FAIL);
    EXPECT_TRUE(w.saw("Error: drive not ready on drive B!     A)bort, R)etry, F)ail:"));
    keys({kw('Q')});
    EXPECT_EQ(critical_error_handler(20, 0, true), DOS_CRIT_RETRY);
    EXPECT_TRUE(w.saw("Error: general failure on drive A!"));
    // Abort asks first: No shows the error line again, Yes aborts.
    keys({kw('b'), kw('n'), kw('1'), kw('y')});
    // The b leads to the question, n returns to the error line, 1 chooses Abort again as b did,
    // and y confirms.
    EXPECT_EQ(critical_error_handler(0, 0, true), DOS_CRIT_ABORT);
    EXPECT_TRUE(w.saw("This will terminate the editor.  Are you sure?"));
    EXPECT_EQ(row(2), "");  // the screen cleared for the end
}

TEST_F(screen_fixture, RetryAfterTheFloppyFolderAppears)
{
    open("PROG.CNC", "G0\r\n");
    // Without its folder drive A: is not ready, so the first attempt to open the file must fail
    // and call the handler.
    std::filesystem::remove_all(root_.host("A"));
    dos_set_critical_handler(critical_error_handler);
    poll_watch w;
    int polls = 0;
    w.each = [&] {
        if (++polls == 1)  // the disk goes in while the question waits
            root_.write("A/X.CNC", "M2\r\n");
    };
    keys({kw('r')});
    std::string full;
    ASSERT_TRUE(edit_full_path("A:\\X.CNC", &full));
    // The retry happens inside this one call: the handler asks, finds the stored r, and its answer
    // makes DOS try again.
    FILE* f = dos_fopen(full.c_str(), "rb");
    ASSERT_NE(f, nullptr);  // the retry found the disk
    std::fclose(f);
    EXPECT_TRUE(w.saw("drive not ready on drive A!"));
}

TEST_F(screen_fixture, FailedSavesLeaveFileAndPages)
{
    const std::string t = "G0 X1\r\nG1 Y2\r\n";
    open("PROG.CNC", t);
    edit_file.kind = EDIT_FILE_CREATED;  // saved in place without a question
    ASSERT_EQ(buf_insert(0, 3, "N5 "), 0);
    const std::string changed = text();

    // Leaves 5 bytes free on drive C:, while the changed text needs 14 + 3 = 17.
    dos_fault_free_space(3, 5);
    poll_watch w;
    keys({KW_SPACE});
    EXPECT_EQ(edit_save_file(), -1);
    EXPECT_TRUE(w.saw("Disk full; save aborted...press any key"));
    EXPECT_EQ(disk("PROG.CNC"), t);
    EXPECT_EQ(text(), changed);
    EXPECT_TRUE(edit_file.modified);
    // Otherwise the next save would stop at the full disk again and never reach the write error.
    dos_fault_clear();

    dos_fault_write_once("PROG.CNC");
    keys({KW_SPACE});
    EXPECT_EQ(edit_save_file(), -1);
    EXPECT_TRUE(w.saw("Disk write error; save aborted...press any key"));
    EXPECT_EQ(disk("PROG.CNC"), t);
    EXPECT_EQ(text(), changed);
    EXPECT_TRUE(edit_file.modified);

    // The write fault was good for one failure, and no key is stored, so this save must go through
    // without a question.
    EXPECT_EQ(edit_save_file(), 0);
    EXPECT_EQ(disk("PROG.CNC"), changed);
    EXPECT_FALSE(edit_file.modified);
    EXPECT_EQ(edit_file.kind, EDIT_FILE_WRITABLE);  // opened again
}

TEST_F(screen_fixture, SaveUnderANewNameReplacesAnExistingFileOnlyWhenWritten)
{
    open("PROG.CNC", "G0\r\n");
    // The new name is typed without a folder, so it is completed from the current one.
    ASSERT_EQ(dos_chdir("C:\\VARN\\NCFILES"), 0);
    root_.write("C/VARN/NCFILES/OLD.CNC", "OLD\r\n");
    ASSERT_EQ(buf_insert(0, 1, "X"), 0);
    // Overwrite PROG.CNC? No; New file: OLD.CNC; Overwrite OLD.CNC? Yes; the write fails.
    dos_fault_write_once("OLD.CNC");
    keys({kw('n'), kw('o'), kw('l'), kw('d'), kw('.'), kw('c'), kw('n'), kw('c'), KW_ENTER, kw('y'), KW_SPACE});
    // The last stored key, the space, dismisses the error message. The second round has no such
    // key because its save succeeds.
    EXPECT_EQ(edit_save_file(), -1);
    EXPECT_EQ(disk("OLD.CNC"), "OLD\r\n");
    // The failed save must not take over the new name, so the next save asks about PROG.CNC again
    // and needs the same answers.
    EXPECT_EQ(edit_file_name, "C:\\VARN\\NCFILES\\PROG.CNC");
    keys({kw('n'), kw('o'), kw('l'), kw('d'), kw('.'), kw('c'), kw('n'), kw('c'), KW_ENTER, kw('y')});
    EXPECT_EQ(edit_save_file(), 0);
    EXPECT_EQ(disk("OLD.CNC"), "XG0\r\n");
    EXPECT_EQ(disk("PROG.CNC"), "G0\r\n");
    EXPECT_EQ(edit_file_name, "C:\\VARN\\NCFILES\\OLD.CNC");
}

TEST_F(screen_fixture, ReplaceAllEqualsTheForwardRewrite)
{
    // The pairs cover text that grows, shrinks and keeps its length, an empty replacement, and
    // replacements that hold the search text or form it anew. BA for AB turns ABAB into BABA,
    // where the new AB must stay.
    struct {
        std::string find, repl;
    } cases[] = {{"X", "XX"}, {"AB", "Q"}, {"AB", "BA"}, {"ABA", ""}, {"B", "ABABAB"}};
    for (const auto& c : cases) {
        std::string t;
        for (int i = 0; i < 3000; ++i)
            t += i % 3 ? "ABAB X\r\n" : "XABA\r\n";
        open("R.CNC", t);
        edit_file.kind = EDIT_FILE_CREATED;
        edit_search_text = c.find;
        edit_replace_text = c.repl;
        // Three lines take 6 + 8 + 8 = 22 bytes, so 1234 = 56 * 22 + 2 falls on the B of an XABA
        // line. The AB and ABA that start one byte earlier must stay, while the B itself is
        // replaced.
        const int32_t from = 1234;
        ASSERT_EQ(edit_replace_all_to_file(from), 0);
        std::string want = t.substr(0, from), rest = t.substr(from);
        for (size_t at = 0;;) {
            size_t hit = rest.find(c.find, at);
            want += rest.substr(at, hit == std::string::npos ? std::string::npos : hit - at);
            if (hit == std::string::npos)
                break;
            want += c.repl;
            // Goes on behind the match in the old text, so the replacement is not searched and
            // matches do not overlap.
            at = hit + c.find.size();
        }
        EXPECT_TRUE(disk("R.CNC") == want) << c.find << " -> " << c.repl;
        EXPECT_TRUE(text() == want) << c.find << " -> " << c.repl;
        EXPECT_FALSE(edit_file.modified);
    }
    const std::string before = disk("R.CNC");
    // Room for the save, not for the growth.
    dos_fault_free_space(3, static_cast<int64_t>(before.size()) + 10);
    // The kind is set again before this run because a successful save opens the file anew as
    // EDIT_FILE_WRITABLE.
    edit_file.kind = EDIT_FILE_CREATED;
    edit_search_text = "X";
    edit_replace_text = "XX";
    poll_watch w;
    keys({KW_SPACE});
    // The 3000 lines hold one X each, so the text would grow by 3000 bytes with 10 to spare. The
    // file must then keep its old content.
    EXPECT_EQ(edit_replace_all_to_file(0), -1);
    EXPECT_TRUE(w.saw("Disk full; search and replace aborted...press any key"));
    EXPECT_TRUE(disk("R.CNC") == before);
}

TEST_F(screen_fixture, ClipboardCutPasteAndAMissingClipboard)
{
    // The clipboard file goes into this folder, given with its closing backslash.
    edit_home_dir = "C:\\VARN\\";
    open("CLIP.CNC", "ABC\r\nDEF\r\n");
    clipboard_delete();
    clipboard_paste();  // nothing there: nothing pasted
    EXPECT_EQ(text(), "ABC\r\nDEF\r\n");
    // The range runs from position 1 up to but not including 6, which makes five bytes.
    ASSERT_EQ(clipboard_cut(1, 6), 0);  // "BC", the line end, "D"
    EXPECT_EQ(root_.read("C/VARN/CLIP_BRD.$$$"), "BC\r\nD");
    EXPECT_EQ(text(), "AEF\r\n");
    view_goto(1, 4, false);
    clipboard_paste();
    EXPECT_EQ(text(), "AEFBC\r\nD\r\n");
    // The cursor ends behind the pasted text, after the D on the second line.
    EXPECT_EQ(edit_scr.top_line + edit_scr.cur_row, 2);
    EXPECT_EQ(column(), 2);
}

TEST_F(screen_fixture, KeypadCornerOnAKeyboardJogConsole)
{
    recording_reporter quiet;
    scoped_reporter use(&quiet);
    cfgfile_reset();
    setup_defaults(0);
    std::snprintf(control_model, sizeof control_model, "%s", "Q-2  9.4\"");
    // Both files go into the folder that edit_home_dir names below, and must be there before
    // load_editor_settings runs.
    save_setup_file("C:\\VARN\\");
    init_setp();
    save_parameter_file("C:\\VARN\\");
    varnsetp_reset();
    kpdriver_reset();
    // The driver has to be in place before the settings are loaded, because loading already makes
    // the call that switches it to alpha mode.
    kpdriver_install();
    edit_home_dir = "C:\\VARN\\";
    load_editor_settings();
    EXPECT_TRUE(edit_scr.keypad);
    EXPECT_EQ(edit_scr.bar_layout, 1);
    EXPECT_TRUE(edit_scr.keypad_help);
    // Gives the BX value of each AX = D007h call since the driver was reset, 1 for alpha and 0 for
    // numeric. The list is never emptied, so each later check repeats the earlier values and adds
    // one.
    auto alpha_sets = [] {
        std::vector<uint16_t> v;
        for (const kpdriver_call& c : kpdriver_calls())
            if (c.ax == 0xD007)
                v.push_back(c.bx);
        return v;
    };
    EXPECT_EQ(alpha_sets(), std::vector<uint16_t>{1});

    open("PROG.CNC", "G0\r\n");
    // The first value gives the arrow and the second the mode: 2 and 1 show as an up arrow (18h)
    // and A, 0 and 0 as a down arrow (19h) and 1.
    kpdriver_set_reported(2, 1);
    keypad_state_show();
    EXPECT_EQ(ch(1, 79), 0x18);
    EXPECT_EQ(ch(1, 80), 'A');
    EXPECT_EQ(attr(1, 80), edit_scr.text_attr);
    kpdriver_set_reported(0, 0);
    keys({KW_ESC});
    edit_goto_line();  // "Line #:" in numeric mode; the corner follows while it waits
    EXPECT_EQ(alpha_sets(), (std::vector<uint16_t>{1, 0}));
    EXPECT_EQ(ch(1, 79), 0x19);
    EXPECT_EQ(ch(1, 80), '1');
    keys({KW_ESC});
    edit_find(1);  // "Search for:" in alpha mode
    EXPECT_EQ(alpha_sets(), (std::vector<uint16_t>{1, 0, 1}));
    // TearDown does not reset the keypad driver or the configuration, so this test does it itself.
    kpdriver_reset();
    cfgfile_reset();
}

namespace {
// The model's lines (without their line ends).
std::vector<std::string> lines_of(const std::string& t)
{
    // Starts with one empty line, so a text that ends in a line end yields an empty last line, as
    // the editor counts it: "A\r\n" gives "A" and "".
    std::vector<std::string> v(1);
    for (char c : t) {
        if (c == '\n')
            v.emplace_back();
        else if (c != '\r')
            v.back() += c;
    }
    return v;
}
}  // namespace

TEST_F(screen_fixture, RandomKeysAgainstAPlainString)
{
    std::string model;
    // A fixed seed, and the raw numbers are used without a distribution, so a failing op number
    // can be reached again.
    std::mt19937 rng(3);
    for (int i = 0; i < 1500; ++i)
        model += std::string(rng() % 110, static_cast<char>('A' + i % 26)) + "\r\n";
    open("MODEL.CNC", model);
    const int moves[] = {EK_LEFT, EK_RIGHT, EK_UP, EK_DOWN, EK_HOME, EK_END, EK_PGUP, EK_PGDN};
    for (int op = 0; op < 4000; ++op) {
        if (bios_kbd_count() == 0)
            keys({kw('y')});  // for an automatic save's "Overwrite ... Y/N?"
        // Taken before the operation, which moves the cursor. The position is an offset into the
        // whole text from 0; column and line count from 1.
        const int32_t pos = cursor_position();
        const int32_t p = column();
        const int32_t line = edit_scr.top_line + edit_scr.cur_row;
        const unsigned r = rng() % 20;
        // Of 20 draws, 8 type a letter, 6 move, and Enter, Del and Backspace get 2 each. Typing
        // skips the flush and the checks, so several letters can be pending when a command
        // follows.
        if (r < 8) {
            char c = static_cast<char>('a' + rng() % 26);
            edit_put_char(c);
            model.insert(static_cast<size_t>(pos), 1, c);
            continue;
        }
        pending_flush();
        if (r < 14) {
            edit_command(moves[rng() % std::size(moves)]);
        } else if (r < 16) {
            edit_command(EK_ENTER);
            model.insert(static_cast<size_t>(pos), "\r\n");
        } else if (r < 18) {
            edit_command(EK_DEL);
            // At the end of the text Del does nothing. A line end goes as a pair, so the model is
            // never left with a lone CR.
            if (pos < static_cast<int32_t>(model.size()))
                model.erase(static_cast<size_t>(pos), model.compare(static_cast<size_t>(pos), 2, "\r\n") == 0 ? 2 : 1);
        } else {
            edit_command(EK_BACKSPACE);
            // In column 1 the two bytes before the cursor are the line end above, and both go. At
            // the very start of the text nothing changes.
            if (p > 1)
                model.erase(static_cast<size_t>(pos - 1), 1);
            else if (line > 1)
                model.erase(static_cast<size_t>(pos - 2), 2);
        }
        ASSERT_EQ(edit_file.text_length, static_cast<int32_t>(model.size())) << "op " << op;
        if (op % 16 != 0)
            continue;
        // The rows show the model.
        size_t from = 0;
        // Steps over top_line - 1 line ends to find where the first visible line starts in the
        // model.
        for (int32_t l = 1; l < edit_scr.top_line; ++l)
            from = model.find('\n', from) + 1;
        // Splits 5000 characters instead of the whole text. The lines start out at no more than
        // 109 characters plus the line end, so 21 rows of them take at most 2331.
        std::vector<std::string> lines = lines_of(model.substr(from, 200 * 25));
        for (int i = 0; i < edit_scr.page_size; ++i) {
            size_t l = static_cast<size_t>(i);
            std::string want = l < lines.size() && edit_scr.top_line + i <= edit_file.line_count ? lines[l] : "";
            // Cuts the line as the view does: offset 6 starts at its sixth character. The model
            // has no blanks, so the trailing ones that row() drops cannot hide a difference.
            want = want.size() >= static_cast<size_t>(edit_scr.h_offset) ? want.substr(static_cast<size_t>(edit_scr.h_offset - 1), 80) : "";
            ASSERT_EQ(row(i + 2), want) << "op " << op << " row " << i + 2;
        }
    }
    pending_flush();
    EXPECT_TRUE(buffer_text() == model);
    EXPECT_GT(edit_autosave_count, 0);  // the pages filled up on the way
}
