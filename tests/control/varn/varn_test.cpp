// VARN in-process: the command line, the math-fault report, the PLC
// display's cursor, the exit's card commands, the home prompt's lines and
// main-menu passes.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varnhome.h"
#include "proto/dpram_proto.h"
#include "shared/config/varnsetf.h"
#include "shared/msg/varnlog.h"
#include "shared/pathm.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "support/run_program.h"
#include "support/temp_root.h"

namespace {

// Calls parts of VARN directly inside the test program and compares texts, return codes and global
// switches with what is expected. The pieces keep their state in globals, so the fixture resets
// them and loads the message catalogue and the paths before each test. The command line tests then
// parse switches over those loaded paths. The exit test replaces the final step of cnc_exit with a
// function that throws this struct, so the exit code can be caught and the test program lives on.
struct exit_called {
    int code;
};
// Throwing leaves cnc_exit without a return and without ending the process; the code travels in
// the exception to the catch in the exit test.
void throwing_end(int code) { throw exit_called{code}; }

class VarnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        varn_reset();
        varncfg_reset();
        services_reset();
        msgbox_reset();
        keyqueue_reset();
        varnlog_reset();
        // home_dir has to be filled before load_paths, which is given it as the folder to load
        // from.
        std::snprintf(home_dir, sizeof home_dir, "C:\\VARN\\");
        ASSERT_EQ(tmsg_load_main_buffer(project_catalogue(), "LANGUAGE.MSG", 0), 0);
        load_paths(home_dir);
    }
    void TearDown() override
    {
        varn_reset();
        dpram_reset();
        tmsg_reset();
    }
    // Puts a program path in front so that the switches start at index 1, as in a real argv. The
    // vector is passed by value, so the insert changes only this copy. dp2 may stay null when a
    // test has no interest in that switch.
    int parse(std::vector<const char*> args, bool* dp2 = nullptr)
    {
        args.insert(args.begin(), "C:\\VARN\\VARN.EXE");
        return command_line_parse(static_cast<int>(args.size()), args.data(), dp2);
    }
    temp_root root;
};

TEST_F(VarnTest, CommandLineSwitchesWithoutRegardToCase)
{
    // The text is taken before the parse so that the comparison after it shows whether /i reached
    // the file.
    const std::string pathm = root.read("C/VARN/PATHM.INI");
    bool dp2 = false;
    EXPECT_EQ(parse({"/i", "c:\\", "nostall", "Dp2", "utilmenu", "NoMpx5"}, &dp2), 0);
    EXPECT_STREQ(path_settings[PATH_TESSELON], "C:\\");
    EXPECT_EQ(stall_detection_on, 0);
    EXPECT_TRUE(dp2);
    EXPECT_EQ(utilmenu_switch, 1);
    EXPECT_EQ(nompx5_switch, 1);
    // The directories of this run are not written back.
    EXPECT_EQ(root.read("C/VARN/PATHM.INI"), pathm);

    // A '\' only where the path does not end in one; /O replaces the post folder.
    EXPECT_EQ(parse({"/O", "c:\\nc\\"}), 0);
    // The argument already ends in a backslash, so none is added; c:\cam in the next call gets one
    // and becomes C:\CAM\.
    EXPECT_STREQ(path_settings[PATH_TSL_POST], "C:\\NC\\");
    EXPECT_EQ(parse({"/o", "c:\\cam"}), 0);
    EXPECT_STREQ(path_settings[PATH_TSL_POST], "C:\\CAM\\");
    // The last argument: ignored.
    const std::string before = path_settings[PATH_TSL_POST];
    // With no word after it, /o is no error: the parse still returns 0 and the folder keeps its
    // value from the call before.
    EXPECT_EQ(parse({"/o"}), 0);
    EXPECT_EQ(path_settings[PATH_TSL_POST], before);
}

TEST_F(VarnTest, UnsupportedSwitchEndsWithAKnownError)
{
    testing::internal::CaptureStdout();
    // FOO stands between two known switches, and the captured output must be exactly the one line
    // naming it.
    EXPECT_EQ(parse({"nostall", "FOO", "DP2"}), EXIT_KNOWN_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unsupported command line switch - FOO\n");
}

TEST_F(VarnTest, MathFaultReports)
{
    // The three numbers differ so that a swap would show: 12 is the parse line, 34 the exec line
    // and 56 the current state line.
    EXPECT_EQ(fpe_report_text(127, 12, 34, 56, false),
              "Integer divide by zero\n parse line # = 12, exec line # = 34, current state line # = 56\n");
    // Only the first line is compared: 13 is the length of the expected text with its line feed,
    // and 15 that of the stack text below.
    EXPECT_EQ(fpe_report_text(0, 1, 2, 3, false).substr(0, 13), "Int overflow\n");
    EXPECT_EQ(fpe_report_text(200, 1, 2, 3, false).substr(0, 15), "Stack overflow\n");
    EXPECT_NE(fpe_report_text(131, 1, 2, 3, true).find("\nThis exception occurred while doing a background task\n"),
              std::string::npos);
    // Maps the si_code of a SIGFPE to the subcode that the report takes. The last row shows the
    // fallback: a code of 0 gives 128.
    const struct {
        int si_code, subcode;
    } table[] = {{FPE_INTOVF, 126}, {FPE_INTDIV, 127}, {FPE_FLTINV, 129}, {FPE_FLTDIV, 131},
                 {FPE_FLTOVF, 132}, {FPE_FLTUND, 133}, {FPE_FLTRES, 134}, {0, 128}};
    for (const auto& row : table)
        EXPECT_EQ(fpe_subcode(row.si_code), row.subcode) << row.si_code;
}

TEST_F(VarnTest, PlcCursorWrapsOverThreeOrFourRows)
{
    struct step {
        uint32_t plcrun;
        int row, col, key, want_row, want_col;
    };
    // With plcrun 0 the rows run from 0 to 2, with 1 from 0 to 3, so Down from row 2 goes to 0 in
    // the first case and to 3 in the second. Columns wrap between 0 and 79. F1 moves nothing.
    const step table[] = {
        {0, 2, 0, KEY_DOWN, 0, 0},   {0, 0, 0, KEY_UP, 2, 0},    {0, 1, 5, KEY_DOWN, 2, 5},
        {1, 2, 0, KEY_DOWN, 3, 0},   {1, 3, 0, KEY_DOWN, 0, 0},  {1, 0, 0, KEY_UP, 3, 0},
        {0, 1, 0, KEY_LEFT, 1, 79},  {0, 1, 79, KEY_RIGHT, 1, 0}, {0, 1, 40, KEY_RIGHT, 1, 41},
        {0, 1, 40, KEY_F1, 1, 40},
    };
    for (const step& s : table) {
        plcrun_base = s.plcrun;
        plc_cursor_row = s.row;
        plc_cursor_col = s.col;
        // The key comes back unchanged whether or not it moved the cursor, so the caller can still
        // act on it.
        EXPECT_EQ(plc_cursor_move(s.key), s.key);
        EXPECT_EQ(plc_cursor_row, s.want_row) << s.row << " " << s.key;
        EXPECT_EQ(plc_cursor_col, s.want_col) << s.col << " " << s.key;
    }
    plcrun_base = 0;
}

TEST_F(VarnTest, ExitTextsAndNoCardCommandsAfterAMailboxTimeOut)
{
    // The last row holds a code without a text of its own, which gives the bare "Exiting VARN".
    const struct {
        int code;
        const char* text;
    } table[] = {{61, "Exiting VARN...Loading Editor"},
                 {62, "Exiting VARN...Loading CAM"},
                 {63, "Exiting VARN due to a known error"},
                 {64, "Exiting VARN due to a math error"},
                 {65, "Exiting VARN due to a configuration error"},
                 {66, "Exiting VARN...Normal Exit"},
                 {33, "Exiting VARN"}};
    for (const auto& row : table)
        EXPECT_STREQ(exit_code_text(row.code), row.text);

    // A window whose motion state reads 254: neither 8 nor 17 is sent.
    static uint8_t window[1024];
    // A zeroed window makes the later mailbox check meaningful: a command written there would
    // leave something other than 0.
    std::memset(window, 0, sizeof window);
    window[DP_MOTION_STATE] = MSTATE_FAILED;
    dp_use_window(window);
    cnc_exit_set_end(throwing_end);
    testing::internal::CaptureStdout();
    try {
        cnc_exit(66);
        FAIL() << "cnc_exit came back";
    } catch (const exit_called& e) {
        EXPECT_EQ(e.code, 66);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Return code 66\n");
    EXPECT_EQ(window[DP_MAILBOX], 0);
    EXPECT_TRUE(cnc_exit_running());
}

TEST_F(VarnTest, HomePromptLinesByHomeType)
{
    const char* lines[4];
    char storage[4][200];
    // Home type 1 gives three lines and names the homing program; types 0 and 2 give four, with
    // jogging as step 1 and setting home as step 2.
    ASSERT_EQ(home_prompt_lines(1, false, "CYCLE START", lines, storage), 3);
    EXPECT_STREQ(lines[2], "Press CYCLE START to run the homing program");
    ASSERT_EQ(home_prompt_lines(0, false, "CYCLE START", lines, storage), 4);
    EXPECT_STREQ(lines[0], "The machine is not homed.");
    EXPECT_STREQ(lines[2], "1) Jog all axes to their home positions");
    EXPECT_STREQ(lines[3], "2) Press CYCLE START to set home");
    ASSERT_EQ(home_prompt_lines(2, false, "CYCLE START", lines, storage), 4);
    EXPECT_STREQ(lines[2], "1) Jog all axes to line up reference marks");
    // With the flag true, step 1 names Alt-J as the way to jog. The start key's name is the
    // caller's text, so step 2 says Alt-S here.
    ASSERT_EQ(home_prompt_lines(0, true, "Alt-S", lines, storage), 4);
    EXPECT_STREQ(lines[2], "1) Press Alt-J to jog all axes to their home positions");
    EXPECT_STREQ(lines[3], "2) Press Alt-S to set home");
    ASSERT_EQ(home_prompt_lines(2, true, "Alt-S", lines, storage), 4);
    EXPECT_STREQ(lines[2], "1) Press Alt-J to jog all axes to line up reference marks");
}

TEST_F(VarnTest, HotKeysOfTheControl)
{
    for (int32_t k : {KEY_BACKSPACE, KEY_ALT_Z}) {
        int32_t key = k;
        varn_hot_key(&key, 28, nullptr);
        // A key set to 0 means the hot key handler has taken it; F1 below is not a hot key and
        // keeps its value.
        EXPECT_EQ(key, 0);
    }
    int32_t key = KEY_PANEL_START;
    varn_hot_key(&key, 28, nullptr);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(cycle_start_flags[0], 1);
    key = KEY_F1;
    varn_hot_key(&key, 28, nullptr);
    EXPECT_EQ(key, KEY_F1);
    EXPECT_EQ(varn_is_hot_key(KEY_ALT_S), 1);
    EXPECT_EQ(varn_is_hot_key('q'), 0);
    EXPECT_STREQ(version_string("VARN"), "VARN v8.23");
}

}  // namespace
