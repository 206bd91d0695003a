// Tests of the command interpreter's stand-in with a recording program runner.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "pc/dos/command.h"
#include "pc/dos/dos.h"
#include "support/temp_root.h"

namespace {

// Feeds command lines to dos_command and checks its result, the console text, the current folder
// and the files left on the host. No real program is started: capture collects the console text in
// g_console, while record notes a program start in g_runs and returns g_code as the exit code. The
// fixture clears these globals and fills a fresh temporary root before each test. Where a table is
// walked, either its rows build on each other or the loop rebuilds the files they share.
std::string g_console;
std::vector<std::string> g_runs;  // "program arg arg @ host folder"
int g_code = 0;

void capture(const char* text) { g_console += text; }

// The arguments are joined with single spaces, so the record shows their text and order but not
// where one ends and the next begins. The host folder follows after the @.
int record(const std::string& program, const std::vector<std::string>& args, const std::string& cwd)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name is kept whole.
    std::string run = program.substr(program.rfind('/') + 1);
    for (const std::string& a : args)
        run += " " + a;
    g_runs.push_back(run + " @ " + cwd);
    return g_code;
}

// The console sink and the program runner are global settings, so SetUp installs them for each
// test. root is a member and is therefore built before SetUp writes into it and destroyed after
// TearDown has run.
struct CommandTest : ::testing::Test {
    temp_root root;
    void SetUp() override
    {
        g_console.clear();
        g_runs.clear();
        g_code = 0;
        dos_set_console(capture);
        dos_set_program_runner(record);
        // Programs of the build: varnconv and ncedit are there, setjob is not.
        root.write("BIN/varnconv", "");
        root.write("BIN/ncedit", "");
        ::chmod(root.host("BIN/varnconv").c_str(), 0755);
        ::chmod(root.host("BIN/ncedit").c_str(), 0755);
        // Only two programs are put into this folder, which is why SETJOB /S is a bad command in
        // the table below.
        dos_set_program_folder(root.host("BIN"));
        // A drive exists only while its host folder does, so the A: rows need this.
        std::filesystem::create_directories(root.host("A"));
    }
    void TearDown() override
    {
        dos_command_reset();
        dos_set_console(nullptr);
    }
};

TEST_F(CommandTest, LinesOfTheStandIn)
{
    root.write("C/VARN/PART.CNC", "");
    // The rows run in order and share the current folder: CD.. undoes the CD NCFILES two rows
    // earlier, and c: finds C:\VARN again because A: has a folder of its own.
    struct Case {
        const char* line;
        int result;
        const char* console;
        const char* cwd;  // the current folder afterwards
    } cases[] = {
        {"CD NCFILES", 0, "", "C:\\VARN\\NCFILES"},
        {"cd", 0, "C:\\VARN\\NCFILES\n", "C:\\VARN\\NCFILES"},
        {"CD..", 0, "", "C:\\VARN"},
        {"CD NOWHERE", 1, "Invalid directory\n", "C:\\VARN"},
        {"A:", 0, "", "A:\\"},
        {"c:", 0, "", "C:\\VARN"},
        {"Q:", 1, "Invalid drive\n", "C:\\VARN"},
        {"IF EXIST PART.CNC ECHO yes", 0, "yes\n", "C:\\VARN"},
        {"IF EXIST P*.CNC ECHO wild", 0, "wild\n", "C:\\VARN"},
        {"IF EXIST NONE.CNC ECHO yes", 0, "", "C:\\VARN"},
        {"IF NOT EXIST NONE.CNC ECHO none", 0, "none\n", "C:\\VARN"},
        {"IF NOT EXIST PART.CNC ECHO none", 0, "", "C:\\VARN"},
        {"  @ECHO OFF", 0, "", "C:\\VARN"},
        {"@REM > nothing", 0, "", "C:\\VARN"},
        {"ECHO", 0, "ECHO is off\n", "C:\\VARN"},
        {"ECHO $(touch X) ; `id` & rm -rf", 0, "$(touch X) ; `id` & rm -rf\n", "C:\\VARN"},
        {"FROBNICATE now", 1, "Bad command or file name\n", "C:\\VARN"},
        {"SETJOB /S", 1, "Bad command or file name\n", "C:\\VARN"},
        {"ECHO hi > X.TXT", 1, "Redirection is not supported: ECHO hi > X.TXT\n", "C:\\VARN"},
        {"DIR | MORE", 1, "Redirection is not supported: DIR | MORE\n", "C:\\VARN"},
    };
    for (const Case& c : cases) {
        g_console.clear();
        EXPECT_EQ(dos_command(c.line), c.result) << c.line;
        EXPECT_EQ(g_console, c.console) << c.line;
        std::string cwd;
        dos_getcwd(0, &cwd);
        // dos_getcwd gives the folder without drive or leading backslash, and drives count from 1
        // for A:, so drive 3 with VARN becomes C:\VARN and the root of A: becomes A:\.
        EXPECT_EQ(std::string(1, static_cast<char>('A' + dos_get_drive() - 1)) + ":\\" + cwd, c.cwd) << c.line;
    }
    EXPECT_TRUE(g_runs.empty());
    // The refused redirection must leave no X.TXT, and a file X would show that the echoed touch
    // had been executed.
    EXPECT_FALSE(root.exists("C/VARN/X.TXT"));
    EXPECT_FALSE(root.exists("C/VARN/X"));
}

TEST_F(CommandTest, SystemProgramsRunWithTheirArgumentsAndCode)
{
    g_code = 3;
    EXPECT_EQ(dos_command("VARNCONV -dp VARN.PRM"), 3);
    g_code = 0;
    EXPECT_EQ(dos_command("c:\\varn\\varnconv.exe -dj"), 0);
    ASSERT_EQ(dos_command("CD NCFILES"), 0);
    // The semicolon and the backquotes have no meaning here and reach the runner as they stand.
    // The CD before this line changes the host folder the runner gets.
    EXPECT_EQ(dos_command("NCEDIT.COM ; `x`"), 0);
    EXPECT_EQ(dos_command("VARNCONV.BAT"), 1);  // a .BAT that is not there
    std::string home = root.host("C/VARN");
    std::vector<std::string> want = {
        "varnconv -dp VARN.PRM @ " + home,
        "varnconv -dj @ " + home,
        "ncedit ; `x` @ " + home + "/NCFILES",
    };
    EXPECT_EQ(g_runs, want);
}

TEST_F(CommandTest, BatchFiles)
{
    // %1 is VARN.PRM and %2 is b, %3 has no argument and becomes empty, and %% is one percent
    // sign, so the ECHO line prints FIRST b, two spaces and 100%. NOSUCH and the redirection fail
    // without ending the batch file. SECOND is started without CALL, so control does not come back
    // and ECHO never is not reached.
    root.write("C/VARN/FIRST.BAT",
               "@echo off\r\nrem the first\r\nVARNCONV -dp %1\r\nNOSUCH %2\r\nECHO %0 %2 %3 100%%\r\n"
               "echo bad > X.TXT\r\nSECOND two\r\nECHO never\r\n");
    root.write("C/VARN/SECOND.BAT", "ECHO second %1\nVARNCONV -dt\n");
    g_code = 5;
    // A batch file's result is that of the last command run, here VARNCONV -dt in SECOND.BAT with
    // code 5, and not the 1 of the failed lines before it.
    EXPECT_EQ(dos_command("FIRST VARN.PRM b"), 5);
    EXPECT_EQ(g_console,
              "Bad command or file name\nFIRST b  100%\nRedirection is not supported: echo bad > X.TXT\n"
              "second two\n");
    std::string home = root.host("C/VARN");
    std::vector<std::string> want = {"varnconv -dp VARN.PRM @ " + home, "varnconv -dt @ " + home};
    EXPECT_EQ(g_runs, want);
    EXPECT_FALSE(root.exists("C/VARN/X.TXT"));

    // Named with its extension, and through IF inside a batch file.
    root.write("C/VARN/THIRD.BAT", "IF EXIST SECOND.BAT SECOND.BAT 3\nECHO never\n");
    g_console.clear();
    // SECOND.BAT gets 3 as its %1 and takes over control from inside the IF, so the ECHO after it
    // in THIRD.BAT is not run.
    EXPECT_EQ(dos_command("third.bat"), 5);
    EXPECT_EQ(g_console, "second 3\n");
}

// COPY: each row starts from C:\PLC\VARN.SRC, C:\PLC\PC.SRC and C:\PLC\NOTE.TXT,
// an A: folder and C:\VARN the current folder.
TEST_F(CommandTest, CopyBuiltIn)
{
    struct Case {
        const char* line;
        const char* fault;  // "", "nofloppy", "diskfull" or a file whose next write fails
        int result;
        const char* console;
        std::vector<std::pair<const char*, const char*>> files;  // host file, bytes ("" = absent)
    } cases[] = {
        {"copy c:\\plc\\VARN.SRC a:\\", "", 0, "        1 file(s) copied\n", {{"A/VARN.SRC", "varn\r\n"}}},
        {"COPY C:\\PLC\\VARN.SRC A:", "", 0, "        1 file(s) copied\n", {{"A/VARN.SRC", "varn\r\n"}}},
        {"COPY \\PLC\\VARN.SRC \\PLC\\SAVED", "", 0, "        1 file(s) copied\n",
         {{"C/PLC/SAVED/VARN.SRC", "varn\r\n"}}},  // an existing folder
        {"COPY \\PLC\\VARN.SRC NEW.SRC /V", "", 0, "        1 file(s) copied\n", {{"C/VARN/NEW.SRC", "varn\r\n"}}},
        {"COPY \\PLC\\VARN.SRC OLD.SRC", "", 0, "        1 file(s) copied\n", {{"C/VARN/OLD.SRC", "varn\r\n"}}},
        {"copy c:\\plc\\*.SRC a:\\", "", 0, "c:\\plc\\PC.SRC\nc:\\plc\\VARN.SRC\n        2 file(s) copied\n",
         {{"A/PC.SRC", "pc\r\n"}, {"A/VARN.SRC", "varn\r\n"}, {"A/NOTE.TXT", ""}}},
        {"COPY C:\\PLC A:\\", "", 0,
         "C:\\PLC\\NOTE.TXT\nC:\\PLC\\PC.SRC\nC:\\PLC\\VARN.SRC\n        3 file(s) copied\n",
         {{"A/NOTE.TXT", "note"}, {"A/SAVED", ""}}},  // a folder's files, not its folders
        {"COPY ..\\PLC\\V?RN.* A:\\", "", 0, "..\\PLC\\VARN.SRC\n        1 file(s) copied\n",
         {{"A/VARN.SRC", "varn\r\n"}}},
        {"copy c:\\plc\\MAIN.SRC a:\\", "", 1, "File not found - c:\\plc\\MAIN.SRC\n        0 file(s) copied\n",
         {{"A/MAIN.SRC", ""}}},
        {"COPY C:\\PLC\\*.BAK A:\\", "", 1, "File not found - C:\\PLC\\*.BAK\n        0 file(s) copied\n", {}},
        {"copy c:\\plc\\VARN.SRC a:\\", "nofloppy", 1, "File creation error - a:\\VARN.SRC\n",
         {{"A/VARN.SRC", ""}}},
        {"COPY C:\\PLC\\VARN.SRC C:\\NOPE\\", "", 1, "File creation error - C:\\NOPE\\VARN.SRC\n",
         {{"C/NOPE", ""}}},
        {"COPY C:\\PLC\\VARN.SRC C:\\NOPE\\X.SRC", "", 1, "File creation error - C:\\NOPE\\X.SRC\n", {}},
        {"COPY C:\\PLC\\VARN.SRC OLD.SRC", "diskfull", 1, "File creation error - OLD.SRC\n",
         {{"C/VARN/OLD.SRC", "old"}, {"C/VARN/OLD.SRC.tmp~", ""}}},
        {"COPY C:\\PLC\\VARN.SRC OLD.SRC", "OLD.SRC", 1, "File creation error - OLD.SRC\n",
         {{"C/VARN/OLD.SRC", "old"}}},
        {"COPY C:\\PLC\\VARN.SRC RO.SRC", "", 1, "File creation error - RO.SRC\n", {{"C/VARN/RO.SRC", "ro"}}},
        {"COPY C:\\PLC\\VARN.SRC C:\\PLC", "", 1, "File cannot be copied onto itself\n",
         {{"C/PLC/VARN.SRC", "varn\r\n"}}},
        {"COPY ..\\plc\\varn.src c:\\PLC\\VARN.SRC", "", 1, "File cannot be copied onto itself\n",
         {{"C/PLC/VARN.SRC", "varn\r\n"}}},
        {"COPY C:\\PLC\\*.SRC ALL.SRC", "", 1, "Combining files is not supported\n", {{"C/VARN/ALL.SRC", ""}}},
        {"COPY \\PLC\\VARN.SRC+\\PLC\\PC.SRC ALL.SRC", "", 1, "Combining files is not supported\n",
         {{"C/VARN/ALL.SRC", ""}}},
        {"COPY \\PLC\\VARN.SRC + \\PLC\\PC.SRC ALL.SRC /B", "", 1, "Combining files is not supported\n",
         {{"C/VARN/ALL.SRC", ""}}},
        {"COPY", "", 1, "Required parameter missing\n", {}},
        {"COPY A B C", "", 1, "Too many parameters - C\n", {}},
        {"COPY C:\\PLC\\VARN.SRC A:\\ /Z", "", 1, "Invalid switch - /Z\n", {{"A/VARN.SRC", ""}}},
        {"COPY C:\\PLC\\VARN.SRC A:\\ > LOG", "", 1, "Redirection is not supported: COPY C:\\PLC\\VARN.SRC A:\\ > LOG\n",
         {{"A/VARN.SRC", ""}}},
    };
    // COPY changes the folders, so each row starts from files made anew. A: and C:\PLC are removed
    // whole; in C:\VARN only the four names used as targets go.
    for (const Case& c : cases) {
        std::filesystem::remove_all(root.host("A"));
        std::filesystem::remove_all(root.host("C/PLC"));
        std::filesystem::create_directories(root.host("C/PLC/SAVED"));
        root.write("C/PLC/VARN.SRC", "varn\r\n");
        root.write("C/PLC/PC.SRC", "pc\r\n");
        root.write("C/PLC/NOTE.TXT", "note");
        // RO.SRC was made read-only by the row before, so it is removed and not written over;
        // removing needs write permission on its folder, not on the file.
        for (const char* f : {"NEW.SRC", "OLD.SRC", "RO.SRC", "ALL.SRC"})
            std::filesystem::remove(root.host(std::string("C/VARN/") + f));
        root.write("C/VARN/OLD.SRC", "old");
        root.write("C/VARN/RO.SRC", "ro");
        ::chmod(root.host("C/VARN/RO.SRC").c_str(), 0444);
        std::string fault = c.fault;
        if (fault != "nofloppy")
            std::filesystem::create_directories(root.host("A"));
        // A full disk lasts until dos_fault_clear at the end of the row, while a named fault hits
        // one write to that file. The test against nofloppy below keeps that word from being taken
        // as a file name.
        if (fault == "diskfull")
            dos_fault_disk_full(true);
        else if (!fault.empty() && fault != "nofloppy")
            dos_fault_write_once(c.fault);
        // Targets such as NEW.SRC name no drive or folder, so they land in C:\VARN only with both
        // set.
        dos_set_drive(3);
        dos_chdir("C:\\VARN");
        g_console.clear();
        EXPECT_EQ(dos_command(c.line), c.result) << c.line;
        EXPECT_EQ(g_console, c.console) << c.line;
        for (const auto& [file, bytes] : c.files) {
            // An empty string asks for absence, so a row cannot expect an existing file of zero
            // bytes.
            if (*bytes) {
                EXPECT_EQ(root.read(file), bytes) << c.line << ": " << file;
            } else {
                EXPECT_FALSE(root.exists(file)) << c.line << ": " << file;
            }
        }
        dos_fault_clear();
    }
    EXPECT_TRUE(g_runs.empty());
}

// A copy keeps its source's modification time, as DOS's COPY does.
TEST_F(CommandTest, CopyKeepsTheFileTime)
{
    root.write("C/PLC/VARN.SRC", "varn\r\n");
    // Two days back, so that a copy stamped with the present time would differ in its DOS date;
    // between two fresh files the difference could be too small to show.
    std::filesystem::last_write_time(root.host("C/PLC/VARN.SRC"),
                                     std::filesystem::last_write_time(root.host("C/PLC/VARN.SRC")) -
                                         std::chrono::hours(48));
    ASSERT_EQ(dos_command("COPY C:\\PLC\\VARN.SRC A:\\"), 0);
    uint16_t d1 = 0, t1 = 0, d2 = 0, t2 = 0;
    ASSERT_EQ(dos_get_ftime("C:\\PLC\\VARN.SRC", &d1, &t1), 0);
    ASSERT_EQ(dos_get_ftime("A:\\VARN.SRC", &d2, &t2), 0);
    EXPECT_EQ(d2, d1);
    EXPECT_EQ(t2, t1);
}

// The search along the current folder and the PATH (C:\VARN): real files
// anywhere, and the system's programs in C:\VARN under their DOS names even
// where the build lacks them (setjob here), the mill control as VARNM.EXE too.
TEST_F(CommandTest, SearchAlongThePath)
{
    struct Case {
        const char* file;  // a real file made first ("dir:" a folder), or null
        const char* name;
        const char* found;  // null: not found
    } cases[] = {
        {nullptr, "VARNM.EXE", "C:\\VARN\\VARNM.EXE"},
        {nullptr, "varn.exe", "C:\\VARN\\VARN.EXE"},
        {nullptr, "PLCBUILD.EXE", "C:\\VARN\\PLCBUILD.EXE"},
        {nullptr, "SETJOB.COM", "C:\\VARN\\SETJOB.COM"},
        {nullptr, "VARNT.EXE", nullptr},
        {nullptr, "VARN", nullptr},
        {nullptr, "VARN.BAT", nullptr},
        {nullptr, "\\PLC\\VARN.EXE", nullptr},
        {"dir:C/PLC/VARNT.EXE", "VARNT.EXE", nullptr},
        {"C/VARN/VARNT.EXE", "VARNT.EXE", "C:\\VARN\\VARNT.EXE"},
        {"C/PLC/VARNT.EXE", "VARNT.EXE", "C:\\PLC\\VARNT.EXE"},
        {"C/PLC/VARNM.EXE", "VARNM.EXE", "C:\\PLC\\VARNM.EXE"},
        {"C/VARN/NOTES.TXT", "NOTES.TXT", "C:\\VARN\\NOTES.TXT"},
        {"C/PLC/TOOL.EXE", "\\PLC\\TOOL.EXE", "C:\\PLC\\TOOL.EXE"},
    };
    for (const Case& c : cases) {
        // The current folder C:\PLC is searched before C:\VARN, so a file left there would hide
        // the one a later row expects. VARNT.EXE may lie in either place and is removed from both.
        std::filesystem::remove_all(root.host("C/PLC"));
        std::filesystem::remove(root.host("C/VARN/VARNT.EXE"));
        std::filesystem::create_directories(root.host("C/PLC"));
        // A std::string cannot be built from a null pointer, so null becomes empty and no file is
        // made.
        const std::string file = c.file ? c.file : "";
        // rfind with position 0 tests for the prefix alone. dir:C/PLC/VARNT.EXE makes a folder of
        // that name, which must not count as found.
        if (file.rfind("dir:", 0) == 0)
            std::filesystem::create_directories(root.host(file.substr(4)));
        else if (!file.empty())
            root.write(file, "");
        dos_set_drive(3);
        ASSERT_EQ(dos_chdir("C:\\PLC"), 0);
        std::string full;
        EXPECT_EQ(dos_search_path(c.name, &full), c.found != nullptr) << c.name;
        if (c.found) {
            EXPECT_EQ(full, c.found) << c.name;
        }
    }
}

}  // namespace

