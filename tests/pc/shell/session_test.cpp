// varnshell with the built varn: key scripts across a restart, the editor's
// hand-over between them.
#include <string>

#include "control/varn/varn_fixture.h"
#include "support/run_program.h"

namespace {

class shell_session_test : public varn_run_test {
protected:
    // varnshell with the built varn, headless, with the key scripts (';'
    // between them); its output, the exit code in code.
    std::string shell(const std::string& scripts, int* code)
    {
        return run_command_output("cd '" + home() + "' && VARN_ROOT='" + root_.path() +
                                      "' VARN_FRONT=headless VARN_BIN='" VARN_BUILD_DIR "' VARN_KEYS='" + scripts +
                                      "' timeout 120 '" VARNSHELL_BIN "' 2>&1",
                                  code);
    }
};

// Two scripts: the editor's run takes the second, the second VARN none (an
// empty script, which ends it at its first wait with the normal exit).
TEST_F(shell_session_test, EditorHandOverAndNormalExit)
{
    write("first.key", "wait 4000\nkey Alt-S\nwait 3000\nkey F6\n");
    write("second.key", "wait 4000\ndown Ctrl\nkey Alt-X\nup Ctrl\n");
    std::string cmd = "cd '" + home() + "' && VARN_ROOT='" + root_.path() + "' VARN_FRONT=headless VARN_BIN='" +
                      VARN_BUILD_DIR "' VARN_KEYS='first.key;second.key' '" VARNSHELL_BIN "' >'" + home("out.txt") +
                      "' 2>&1";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    std::string out = read("out.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    size_t first = out.find("Return code 61\n");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("Return code 66\n", first), std::string::npos) << out;
}

// Three plain scripts, one a run: VARN homes and ends with the edit code, the
// editor leaves at once, the second VARN ends with the exit code.
TEST_F(shell_session_test, ThreePlainScriptsOneARun)
{
    write("varn1.key", "wait 4000\nkey Alt-S\nwait 3000\nkey F6\n");
    write("edit.key", "shot edit.txt\nkey F10\n");
    write("varn2.key", "wait 4000\ndown Ctrl\nkey Alt-X\nup Ctrl\n");
    int code = -1;
    const std::string out = shell("varn1.key;edit.key;varn2.key", &code);
    EXPECT_EQ(code, 0) << out;
    const size_t first = out.find("Return code 61\n");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("Return code 66\n", first), std::string::npos) << out;
    // The editor's screen, between the two.
    EXPECT_EQ(read("edit.txt").rfind("Line 1 ", 0), 0u) << read("edit.txt");
}

// One script that leads to the editor: the editor and the second VARN get
// empty scripts, so the shell ends after the second run of VARN instead of
// starting the same script again and again.
TEST_F(shell_session_test, OneScriptWithTheEditorKeyEnds)
{
    write("only.key", "wait 4000\nkey Alt-S\nwait 3000\nkey F6\n");
    int code = -1;
    const std::string out = run_command_output("cd '" + home() + "' && VARN_ROOT='" + root_.path() +
                                                   "' VARN_FRONT=headless VARN_BIN='" VARN_BUILD_DIR
                                                   "' VARN_KEYS=only.key timeout 120 '" VARNSHELL_BIN "' 2>&1",
                                               &code);
    EXPECT_EQ(code, 0) << out;
    size_t n = 0;
    for (size_t at = out.find("Return code "); at != std::string::npos; at = out.find("Return code ", at + 1))
        ++n;
    EXPECT_EQ(n, 2u) << out;
    const size_t edit = out.find("Return code 61\n");
    ASSERT_NE(edit, std::string::npos) << out;
    EXPECT_NE(out.find("Return code 66\n", edit), std::string::npos) << out;
}

// VARN -> NCEDIT -> VARN: VARN's script ends it with the edit code, VARNEDIT
// starts NCEDIT on the job's program (set by SETJOB) with the second script,
// which saves an edit, and VARN starts again with the third.
TEST_F(shell_session_test, EditorBetweenTwoRunsOfVarn)
{
    const std::string k_program = "G1 X10\r\nM2\r\n";
    root_.write("C/VARN/NCFILES/E2E.CNC", k_program);
    std::string env = "cd '" + home() + "' && VARN_ROOT='" + root_.path() + "' ";
    int code = -1;
    std::string out = run_command_output(env + "'" VARN_BUILD_DIR "/setjob' 'C:\\VARN\\NCFILES\\E2E.CNC' 2>&1", &code);
    ASSERT_EQ(code, 0) << out;

    write("varn1.key", "wait 4000\nkey Alt-S\nwait 3000\nkey F6\n");
    write("edit.key", "text \"G0 \"\nkey F2\nkey y\nkey F10\n");
    write("varn2.key", "wait 4000\ndown Ctrl\nkey Alt-X\nup Ctrl\n");
    out = run_command_output(env + "VARN_FRONT=headless VARN_BIN='" VARN_BUILD_DIR
                                   "' VARN_KEYS='varn1.key;edit.key;varn2.key' timeout 120 '" VARNSHELL_BIN "' 2>&1",
                             &code);
    EXPECT_EQ(code, 0) << out;
    size_t first = out.find("Return code 61\n");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("Return code 66\n", first), std::string::npos) << out;
    EXPECT_EQ(root_.read("C/VARN/NCFILES/E2E.CNC"), "G0 " + k_program);
    // NCEDIT left the edited file the job's program, part count 0.
    std::string job = read("VARN.JOB");
    ASSERT_GE(job.size(), 122u);
    EXPECT_STREQ(job.c_str() + 40, "C:\\VARN\\NCFILES\\E2E.CNC");
    EXPECT_EQ(job[120], 0);
    EXPECT_EQ(job[121], 0);
}

// VARN -> CAM -> VARN: the CAM menu's entry ends VARN with 62, varnshell runs
// varncam.bat through the command interpreter's stand-in, and VARN starts
// again with the second script.
TEST_F(shell_session_test, CamMenuBatchBetweenTwoRunsOfVarn)
{
    set_param(5, 1);  // homed at start
    write("VARNCAMS.TXT", "RUNCAM:Run it\r\n echo CAMRAN\r\n");
    write("varn1.key", "wait 4000\nkey F5\nwait 1000\nkey F2\n");
    write("varn2.key", "wait 4000\ndown Ctrl\nkey Alt-X\nup Ctrl\n");
    int code = -1;
    const std::string out = shell("varn1.key;varn2.key", &code);
    EXPECT_EQ(code, 0) << out;
    const size_t cam = out.find("Return code 62\n");
    ASSERT_NE(cam, std::string::npos) << out;
    const size_t ran = out.find("CAMRAN", cam);
    EXPECT_NE(ran, std::string::npos) << out;
    EXPECT_NE(out.find("Return code 66\n", ran), std::string::npos) << out;
    EXPECT_EQ(read("VARNCAM.BAT"), " echo CAMRAN\r\n");
}

}  // namespace
