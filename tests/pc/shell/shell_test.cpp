// Tests of varnshell against a stand-in for VARN that ends with given codes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "pc/shell/shell.h"
#include "support/run_program.h"
#include "support/temp_root.h"

namespace {

struct ShellTest : ::testing::Test {
    temp_root root;
    void SetUp() override
    {
        std::filesystem::create_directories(root.host("BIN"));
        // The shell finds its programs here through VARN_BIN. No varnedit is linked, so a return
        // code 61 meets a missing program until a test adds the link.
        std::filesystem::create_symlink(VARN_DOUBLE_BIN, root.host("BIN/varn"));
        std::filesystem::create_symlink(VARNCONV_BIN, root.host("BIN/varnconv"));
    }
    std::string env(const std::string& codes, const char* keys = nullptr) const
    {
        // A prefix for a host shell command, hence the space at its end. env -u drops a VARN_KEYS
        // inherited from the caller, so that null keys really mean unset. The values stand in
        // single quotes and must not contain one.
        std::string e = "cd '" + root.host("C/VARN") + "' && env -u VARN_KEYS VARN_ROOT='" + root.path() +
                        "' VARN_BIN='" + root.host("BIN") + "' VARN_DOUBLE_CODES='" + codes + "' ";
        if (keys)
            e += "VARN_KEYS='" + std::string(keys) + "' ";
        return e;
    }
    // varnshell's output; *code its exit code.
    std::string run(const std::string& codes, const std::string& args, int* code, const char* keys = nullptr) const
    {
        // args go in unquoted and the host shell parses them first, so a test must escape whatever
        // varnshell itself is to see.
        std::string cmd = env(codes, keys) + "'" + VARNSHELL_BIN + "' " + args + " 2>&1";
        return run_command_output(cmd, code);
    }
    std::string runs() const { return root.read("C/VARN/VARNRUNS.LOG"); }
};

TEST(ShellTexts, ExitTextsAndKeyScripts)
{
    EXPECT_STREQ(varnshell_exit_text(60), "Exiting VARN...Loading Utilities");
    EXPECT_STREQ(varnshell_exit_text(67), "Exiting VARN due to unknown error");
    EXPECT_STREQ(varnshell_exit_text(12), "Exiting VARN");
    EXPECT_EQ(varnshell_keys_for("a.key;b.key", 0), "a.key");
    EXPECT_EQ(varnshell_keys_for("a.key;b.key", 1), "b.key");
    // The index counts from 0; past the last script the answer is /dev/null, not the last script
    // again.
    EXPECT_EQ(varnshell_keys_for("a.key;b.key", 2), "/dev/null");
    EXPECT_EQ(varnshell_keys_for("only.key", 3), "/dev/null");
}

TEST_F(ShellTest, ActsOnTheExitCodes)
{
    int code = 0;
    // 61: without a VARNEDIT in the build the stand-in says so and VARN starts
    // again; VARNEDIT's run took the second script all the same.
    std::string out = run("61,66", "X", &code, "one.key;two.key;three.key");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "Return code 61\nBad command or file name\nReturn code 66\n");
    EXPECT_EQ(runs(), "X | one.key\nX | three.key\n");

    // The n-th run of VARN or VARNEDIT takes the n-th script, every later
    // run an empty one (here the stand-in plays VARNEDIT too and ends with 0).
    std::filesystem::create_symlink(VARN_DOUBLE_BIN, root.host("BIN/varnedit"));
    struct Keys {
        const char* codes;
        const char* keys;
        const char* runs;
    } keys[] = {
        {"61,0,66", "one.key;two.key;three.key", "X | one.key\n | two.key\nX | three.key\n"},
        {"61,0,61,0,66", "one.key;two.key", "X | one.key\n | two.key\nX | /dev/null\n | /dev/null\nX | /dev/null\n"},
        {"60,61,0,66", "a;b;c;d;e", "X | a\nX UTILMENU | b\n | c\nX | d\n"},
        {"61,0,66", "only.key", "X | only.key\n | /dev/null\nX | /dev/null\n"},
    };
    for (const Keys& k : keys) {
        // The starts of one run add up in the log, so it has to go before the next run is
        // compared.
        std::filesystem::remove(root.host("C/VARN/VARNRUNS.LOG"));
        run(k.codes, "X", &code, k.keys);
        EXPECT_EQ(code, 0) << k.codes;
        EXPECT_EQ(runs(), k.runs) << k.codes << " " << k.keys;
    }
    // The run of 60,61,66 below needs VARNEDIT missing again: with the link in place VARNEDIT
    // would take the 66 meant for the third start of VARN.
    std::filesystem::remove(root.host("BIN/varnedit"));

    // 62: varncam.bat of the home folder runs VARNCONV.
    std::filesystem::remove(root.host("C/VARN/VARNRUNS.LOG"));
    root.write("C/VARN/VARNCAM.BAT", "@ECHO OFF\r\nCD NCFILES\r\nVARNCONV -dp\r\n");
    out = run("62,66", "", &code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(out.find("Return code 62\n"), std::string::npos) << out;
    // This message shows that the batch file got as far as VARNCONV. Its failure does not keep
    // VARN from starting again, as the two log lines show.
    EXPECT_NE(out.find("Could not open VARN.PRM"), std::string::npos) << out;
    EXPECT_EQ(runs(), " | -\n | -\n");

    // 60: one start with UTILMENU, its 66 ends with 0.
    std::filesystem::remove(root.host("C/VARN/VARNRUNS.LOG"));
    out = run("60,66", "NOMPX5", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(runs(), "NOMPX5 | -\nNOMPX5 UTILMENU | -\n");
    std::filesystem::remove(root.host("C/VARN/VARNRUNS.LOG"));
    out = run("60,61,66", "", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(runs(), " | -\nUTILMENU | -\n | -\n");

    // Endings after which VARN is not started again. The shell passes the code on as its own,
    // except that death by a signal becomes 67; 33 has no exit text.
    struct Case {
        const char* codes;
        int code;
        const char* out;
    } ends[] = {
        {"63", 63, "Return code 63\nExiting VARN due to a known error\n"},
        {"65", 65, "Return code 65\nExiting VARN due to a configuration error\n"},
        {"67", 67, "Return code 67\nExiting VARN due to unknown error\n"},
        {"12", 12, "Return code 12\nExiting VARN\n"},
        {"33", 33, "Return code 33\n"},
        {"kill", 67, "VARN ended by signal 9\nExiting VARN due to unknown error\n"},
    };
    for (const Case& c : ends) {
        std::filesystem::remove(root.host("C/VARN/VARNRUNS.LOG"));
        EXPECT_EQ(run(c.codes, "", &code), c.out) << c.codes;
        EXPECT_EQ(code, c.code) << c.codes;
        EXPECT_EQ(runs(), " | -\n") << c.codes;  // no restart
    }
}

TEST_F(ShellTest, OneCommandLine)
{
    int code = 0;
    root.write("C/VARN/PART.CNC", "");
    root.write("C/VARN/GO.BAT", "ECHO %1 first\nIF EXIST PART.CNC ECHO there\nVARNCONV -dp\n");
    std::string out = run("66", "/C GO arg", &code);
    EXPECT_EQ(code, 7);
    // rfind with position 0 matches only at the start, so this also shows that the batch lines are
    // not echoed before their output.
    EXPECT_EQ(out.rfind("arg first\nthere\n", 0), 0u) << out;
    EXPECT_NE(out.find("Could not open VARN.PRM"), std::string::npos) << out;
    // After C++ and the host shell have removed the backslashes, varnshell gets $(touch Y) and
    // `touch Z` literally. It must print them; had a host shell run them, the files Y and Z
    // checked below would exist.
    EXPECT_EQ(run("66", "/C \"ECHO \\$(touch Y) ; \\`touch Z\\` &\"", &code), "$(touch Y) ; `touch Z` &\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(run("66", "/C ECHO x \\> X.TXT", &code), "Redirection is not supported: ECHO x > X.TXT\n");
    EXPECT_EQ(run("66", "/C NOSUCH", &code), "Bad command or file name\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(run("66", "/C CD NCFILES", &code), "");
    // COPY's combining form is refused whole: nothing written.
    root.write("C/VARN/A1.TXT", "one\r\n");
    root.write("C/VARN/A2.TXT", "two\r\n");
    EXPECT_EQ(run("66", "/C \"COPY A1.TXT+A2.TXT OUT.TXT\"", &code), "Combining files is not supported\n");
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(root.exists("C/VARN/OUT.TXT"));
    EXPECT_FALSE(root.exists("C/VARN/X.TXT"));
    EXPECT_FALSE(root.exists("C/VARN/Y"));
    EXPECT_FALSE(root.exists("C/VARN/Z"));
    EXPECT_FALSE(root.exists("C/VARN/VARNRUNS.LOG"));  // VARN never started
}

TEST_F(ShellTest, SigintIgnoredSigtermPassedOn)
{
    std::string out_file = root.host("OUT.TXT");
    // Forked by hand because the test needs the shell's pid to signal it while it runs.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        FILE* out = std::fopen(out_file.c_str(), "w");
        // A failed child leaves by _exit, so it runs none of the test's destructors on the folder
        // it shares with the parent.
        if (!out || ::chdir(root.host("C/VARN").c_str()) != 0)
            ::_exit(127);
        ::dup2(fileno(out), 1);
        ::dup2(fileno(out), 2);
        ::unsetenv("VARN_KEYS");
        ::setenv("VARN_ROOT", root.path().c_str(), 1);
        ::setenv("VARN_BIN", root.host("BIN").c_str(), 1);
        ::setenv("VARN_DOUBLE_CODES", "wait", 1);
        ::execl(VARNSHELL_BIN, "varnshell", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 500 && !root.exists("C/VARN/VARN.RDY"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(root.exists("C/VARN/VARN.RDY"));
    ::kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int status = 0;
    // With WNOHANG, 0 means the child has not ended; had SIGINT killed it, its pid would come
    // back.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0);  // still running
    ::kill(pid, SIGTERM);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Tells an exit of the shell's own from death by SIGTERM.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(runs(), " | -\norderly exit\n");
    EXPECT_EQ(root.read("OUT.TXT"), "Return code 66\n");
}

}  // namespace
