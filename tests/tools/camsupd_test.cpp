// CAMSUPD: its arguments, patterns and specifiers, and the three actions on
// VARNCAMS.TXT, which is replaced only by a whole update.
#include <cstring>
#include <filesystem>

#include "tools/camsupd.h"
#include "tools_fixture.h"

namespace {

// Passed as the program's own path, the place argv[0] has on a real command line.
constexpr const char* k_self = "C:\\VARN\\CAMSUPD.EXE";
// Six lines in two entries; the line numbers in the error messages below are counted from this
// text.
const std::string k_cams =
    "CAM1:Example CAM system\r\n setjob /r\r\n cd \\cam1\r\n cam1\r\nCAM2:Other\r\n other\r\n";

// camsupd_main runs inside the test process here, so its output gathers in one console buffer. A
// test that compares the whole output clears that buffer just before the command.
class camsupd : public tools_test {
protected:
    void SetUp() override
    {
        tools_test::SetUp();
        // The base fixture has to be set up first. The default VARNCAMS.TXT and names such as
        // new.bat have no folder, so they are found through this current folder.
        dos_chdir("C:\\VARN");
    }
    std::string cams() { return root.read("C/VARN/VARNCAMS.TXT"); }
    int cmd(std::vector<const char*> args)
    {
        // The vector is taken by value, so putting the program path in front doesn't alter the
        // caller's row.
        args.insert(args.begin(), k_self);
        return run(camsupd_main, args);
    }
};

// Switches may start with / or - and be in either case. A switch short of its arguments gets its
// own message, while an unknown switch, a stray word or no action at all gets the usage text.
TEST_F(camsupd, ArgumentRules)
{
    struct row {
        std::vector<const char*> args;
        int code;
        camsupd_action action;
        const char* message;  // the output's start
    } rows[] = {
        {{"/D", "CAM1:*"}, 0, CAMS_DELETE, ""},
        {{"-d", "CAM1:*"}, 0, CAMS_DELETE, ""},
        {{"/A", "N:T", "f.bat", "/D", "X"}, 0, CAMS_DELETE, ""},  // a later action replaces an earlier one
        {{"/D", "X", "/r", "a:*", "b:c"}, 0, CAMS_RENAME, ""},
        {{"/R", "a:*", "b:c", "new.bat"}, 0, CAMS_RENAME, ""},
        {{"/A", "N:T"}, 1, CAMS_NONE, "CAMSUPD:  Add arguments not specified\n"},
        {{"/A"}, 1, CAMS_NONE, "CAMSUPD:  Add arguments not specified\n"},
        {{"/D"}, 1, CAMS_NONE, "CAMSUPD:  Delete arguments not specified\n"},
        {{"/D", "/I"}, 1, CAMS_NONE, "CAMSUPD:  Delete arguments not specified\n"},
        {{"/R", "a:*"}, 1, CAMS_NONE, "CAMSUPD:  Rename arguments not specified\n"},
        {{"/D", "X", "/P"}, 1, CAMS_NONE, "CAMSUPD:  Path not specified\n"},
        {{"/D", "X", "/P", std::string(80, 'p').c_str()}, 1, CAMS_NONE, "CAMSUPD:  Path too long\n"},
        {{"/?"}, 1, CAMS_NONE, "CAMSUPD v. 8.23 - Velmar VARNCAMS.TXT update utility\n"},
        {{"-?"}, 1, CAMS_NONE, "CAMSUPD v. 8.23"},
        {{}, 1, CAMS_NONE, "CAMSUPD v. 8.23"},
        {{"/I"}, 1, CAMS_NONE, "CAMSUPD v. 8.23"},
        {{"/X", "a"}, 1, CAMS_NONE, "CAMSUPD v. 8.23"},
        {{"/DD", "a"}, 1, CAMS_NONE, "CAMSUPD v. 8.23"},
        {{"stray"}, 1, CAMS_NONE, "CAMSUPD v. 8.23"},
    };
    std::string long_path(80, 'p');
    // The pointer in row 11 came from a temporary string that ended with the table's
    // initialization, so it is replaced before the row is used. Both indexes must follow if rows
    // are added above or arguments are put before the path.
    rows[11].args[3] = long_path.c_str();
    for (const row& r : rows) {
        tools_console().clear();
        std::vector<const char*> args{"CAMSUPD"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        // A fresh set of options for each row, so nothing set by one row can carry over into the
        // next.
        camsupd_opts o;
        EXPECT_EQ(camsupd_args("CAMSUPD", static_cast<int>(args.size()), args.data(), &o), r.code) << args.size();
        if (r.code == 0) {
            EXPECT_EQ(o.action, r.action);
        }
        // An empty message matches any output, so rows that succeed are judged by code and action
        // alone.
        EXPECT_EQ(out().substr(0, std::strlen(r.message)), r.message);
    }
    camsupd_opts o;
    // /I and /P come before the action and the batch file after the two specifiers; each value
    // must land in its own option.
    const char* a[] = {"C", "/I", "/P", "c:\\x\\cams.txt", "/R", "o:*", "n:*", "n.bat"};
    ASSERT_EQ(camsupd_args("C", 8, a, &o), 0);
    EXPECT_TRUE(o.ignore_case);
    EXPECT_EQ(o.path, "c:\\x\\cams.txt");
    EXPECT_EQ(o.file, "n.bat");
    std::string w;
    // The work name is the CAM file's name in capitals with TMP as its extension, in the same
    // folder. A name without a dot has no extension to replace and is refused.
    ASSERT_TRUE(cams_work_name(o.path, &w));
    EXPECT_EQ(w, "C:\\X\\CAMS.TMP");
    EXPECT_FALSE(cams_work_name("NODOT", &w));
}

// The pattern must cover the whole line, and a star stands for any run of characters, even none.
// In CAM1*CAM*tem the first piece is tied to the start, the last to the end, and the middle one is
// found between them.
TEST_F(camsupd, PatternsAndSpecifiers)
{
    struct row {
        const char* pattern;
        const char* line;
        // The expected answers without and with /I. Folding case can turn a miss into a match, as
        // cam1:* shows.
        bool exact, folded;
    } rows[] = {
        {"CAM1:*", "CAM1:Example CAM system", true, true},
        {"cam1:*", "CAM1:Example CAM system", false, true},
        {"*system", "CAM1:Example CAM system", true, true},
        {"*SYSTEM", "CAM1:Example CAM system", false, true},
        {"*:Ex*CAM*", "CAM1:Example CAM system", true, true},
        {"CAM1*system", "CAM1:Example CAM system", true, true},
        {"CAM1*CAM*tem", "CAM1:Example CAM system", true, true},
        {"CAM1:Example CAM system", "CAM1:Example CAM system", true, true},
        {"CAM1:Example", "CAM1:Example CAM system", false, false},
        {"CAM2:*", "CAM1:Example CAM system", false, false},
        {"*", "", true, true},
        {"*", "anything", true, true},
        {"**", "x", true, true},
        {"AB*BC", "ABC", false, false},  // the ends may not overlap
        {"A*X*B", "AB", false, false},
        {"*x*", "CAM1", false, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(cams_name_matches(r.pattern, r.line, false), r.exact) << r.pattern << " / " << r.line;
        EXPECT_EQ(cams_name_matches(r.pattern, r.line, true), r.folded) << r.pattern << " / " << r.line;
    }
    std::string k, t;
    // The key is cut to 6 characters, so CAMSYS12 becomes CAMSYS.
    ASSERT_TRUE(cams_split_spec("CAMSYS12:X", &k, &t));
    EXPECT_EQ(k, "CAMSYS");
    EXPECT_EQ(t, "X");
    // The first colon divides key from title; a later one belongs to the title.
    ASSERT_TRUE(cams_split_spec("A:b:c", &k, &t));
    EXPECT_EQ(k, "A");
    EXPECT_EQ(t, "b:c");
    // An empty key is accepted, and a title of 60 characters is cut to 49.
    ASSERT_TRUE(cams_split_spec(":" + std::string(60, 't'), &k, &t));
    EXPECT_EQ(k, "");
    EXPECT_EQ(t, std::string(49, 't'));
    EXPECT_FALSE(cams_split_spec("nocolon", &k, &t));
}

TEST_F(camsupd, DeleteEntries)
{
    root.write("C/VARN/VARNCAMS.TXT", k_cams);
    // A pattern that fits no entry is no error: exit code 0 and the same file.
    EXPECT_EQ(cmd({"/D", "NOPE"}), 0);
    EXPECT_EQ(cams(), k_cams);
    EXPECT_EQ(cmd({"/D", "CAM1:*"}), 0);
    EXPECT_EQ(cams(), "CAM2:Other\r\n other\r\n");
    EXPECT_FALSE(root.exists("C/VARN/VARNCAMS.TMP"));

    // A command line of 200 characters is one line, whatever entry is dropped.
    std::string long_line = " " + std::string(199, 'L');
    // The long line belongs to the first entry. Dropping the second must keep it whole and
    // dropping the first must take all of it; if it were read in pieces, the later piece would
    // lack the space that begins a command line.
    std::string with_long = "CAM1:One\r\n" + long_line + "\r\nCAM2:Two\r\n two\r\n";
    root.write("C/VARN/VARNCAMS.TXT", with_long);
    EXPECT_EQ(cmd({"/D", "CAM2:*"}), 0);
    EXPECT_EQ(cams(), "CAM1:One\r\n" + long_line + "\r\n");
    // Written again because the command above has already removed CAM2.
    root.write("C/VARN/VARNCAMS.TXT", with_long);
    EXPECT_EQ(cmd({"/D", "CAM1:*"}), 0);
    EXPECT_EQ(cams(), "CAM2:Two\r\n two\r\n");
}

// A star in the new specifier keeps the old part: *:Newtitle keeps the key CAM1, NEW:* keeps the
// title Other, and *:* keeps both, which leaves only the commands to be replaced by the batch
// file. A pattern in the wrong case changes nothing without /I, yet still ends with 0.
TEST_F(camsupd, RenameEntries)
{
    struct row {
        std::vector<const char*> args;
        std::string result;
    } rows[] = {
        {{"/R", "CAM1:*", "*:Newtitle"},
         "CAM1:Newtitle\r\n setjob /r\r\n cd \\cam1\r\n cam1\r\nCAM2:Other\r\n other\r\n"},
        {{"/R", "CAM1:*", "CAMSYS12:X"}, "CAMSYS:X\r\n setjob /r\r\n cd \\cam1\r\n cam1\r\nCAM2:Other\r\n other\r\n"},
        {{"/I", "/R", "cam1:*", "*:T"}, "CAM1:T\r\n setjob /r\r\n cd \\cam1\r\n cam1\r\nCAM2:Other\r\n other\r\n"},
        {{"/R", "cam1:*", "*:T"}, k_cams},
        {{"/R", "CAM2:*", "NEW:*"}, "CAM1:Example CAM system\r\n setjob /r\r\n cd \\cam1\r\n cam1\r\nNEW:Other\r\n other\r\n"},
        {{"/R", "CAM1:*", "*:*", "new.bat"}, "CAM1:Example CAM system\r\n a\r\n b\r\nCAM2:Other\r\n other\r\n"},
    };
    // Its lines have no leading space; the update adds one to each, so that they read as commands
    // and not as headers.
    root.write("C/VARN/NEW.BAT", "a\r\nb\r\n");
    for (const row& r : rows) {
        root.write("C/VARN/VARNCAMS.TXT", k_cams);
        EXPECT_EQ(cmd(r.args), 0);
        EXPECT_EQ(cams(), r.result) << r.args[1];
        EXPECT_FALSE(root.exists("C/VARN/VARNCAMS.TMP"));
    }
}

TEST_F(camsupd, FailuresLeaveTheFile)
{
    struct row {
        std::string cams;
        std::vector<const char*> args;
        std::string message;
    } rows[] = {
        {std::string(150, 'H') + "\r\n", {"/R", "CAM1:*", "*:T"}, "CAMSUPD:  line 1 too long\n"},
        {k_cams + std::string(150, 'H') + "\r\n", {"/R", "CAM1:*", "*:T"}, "CAMSUPD:  line 7 too long\n"},
        {k_cams, {"/R", "CAM1", "*:T"}, "CAMSUPD:  CAM1 rename specifier formatted incorrectly\n"},
        {k_cams, {"/R", "CAM1:*", "T"}, "CAMSUPD:  T rename specifier formatted incorrectly\n"},
        {k_cams, {"/R", "CAM1:*", "*:T", "missing.bat"}, "CAMSUPD:  Error opening missing.bat\n"},
        {k_cams, {"/A", "N:T", "missing.bat"}, "CAMSUPD:  Add batch file path missing.bat is not readable\n"},
    };
    for (const row& r : rows) {
        // The whole output is compared below, so text from the row before must be gone.
        tools_console().clear();
        root.write("C/VARN/VARNCAMS.TXT", r.cams);
        EXPECT_EQ(cmd(r.args), 1);
        EXPECT_EQ(out(), r.message);
        EXPECT_EQ(cams(), r.cams);
        EXPECT_FALSE(root.exists("C/VARN/VARNCAMS.TMP"));
    }
    // 149 characters are a header still.
    std::string h149 = "K:" + std::string(147, 'h');
    // The key, the colon and 147 letters make 149, one less than the refused header above.
    root.write("C/VARN/VARNCAMS.TXT", h149 + "\r\n");
    EXPECT_EQ(cmd({"/R", "K:*", "*:T"}), 0);
    EXPECT_EQ(cams(), "K:T\r\n");

    // A write fault while the work file is written: the CAM file stays.
    root.write("C/VARN/VARNCAMS.TXT", k_cams);
    // The fault hits one write to the work file and is then used up. The CAM file survives because
    // it is replaced only once the work file is complete.
    dos_fault_write_once("VARNCAMS.TMP");
    tools_console().clear();
    EXPECT_EQ(cmd({"/D", "CAM2:*"}), 1);
    EXPECT_EQ(out(), "CAMSUPD:  Error writing to VARNCAMS.TMP\n");
    EXPECT_EQ(cams(), k_cams);
    EXPECT_FALSE(root.exists("C/VARN/VARNCAMS.TMP"));
}

TEST_F(camsupd, AddAndAccess)
{
    root.write("C/VARN/NEW.BAT", "new1\r\nnew2\r\n");
    EXPECT_EQ(cmd({"/A", "NEW:New CAM", "new.bat"}), 0);
    EXPECT_EQ(cams(), "NEW:New CAM\r\n new1\r\n new2\r\n");
    // The same file, now named by its full path: the new entry goes after the existing ones.
    EXPECT_EQ(cmd({"/A", "N2:Two", "new.bat", "/P", "C:\\VARN\\VARNCAMS.TXT"}), 0);
    EXPECT_EQ(cams(), "NEW:New CAM\r\n new1\r\n new2\r\nN2:Two\r\n new1\r\n new2\r\n");

    tools_console().clear();
    // /A can start a new CAM file, but /D needs one that is already there.
    EXPECT_EQ(cmd({"/D", "X", "/P", "C:\\VARN\\NONE.TXT"}), 1);
    EXPECT_EQ(out(), "CAMSUPD:  C:\\VARN\\NONE.TXT is not readable/writable\n");
    dos_set_attr("VARNCAMS.TXT", DOS_ATTR_READONLY);
    std::string before = cams();
    tools_console().clear();
    // The pattern would match an entry, so only the read-only attribute can be what stops the
    // update.
    EXPECT_EQ(cmd({"/D", "NEW:*"}), 1);
    EXPECT_EQ(out(), "CAMSUPD:  VARNCAMS.TXT is not readable/writable\n");
    EXPECT_EQ(cams(), before);
    // The attribute is lifted so that nothing later meets a file it can't write.
    dos_set_attr("VARNCAMS.TXT", 0);

    root.write("C/VARN/NODOT", k_cams);
    tools_console().clear();
    // The file exists and can be read, so the refusal comes from its name: without an extension
    // there is no work file name.
    EXPECT_EQ(cmd({"/D", "X", "/P", "NODOT"}), 1);
    EXPECT_EQ(out(), "CAMSUPD:  NODOT is not a valid filename\n");
}

}  // namespace
