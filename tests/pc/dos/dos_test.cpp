// Tests of the DOS stand-in on a temporary machine root.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sys/stat.h>

#include "pc/bios/machine.h"
#include "pc/dos/dos.h"
#include "support/temp_root.h"

namespace {

// Checks path names, file modes, attributes, searches, faults and the critical error handler of
// the DOS layer against real host files. A test that touches files builds its own temp_root first,
// writes through it with host names, works on the files under DOS names and often reads the bytes
// back from the host. Faults, the critical handler and g_crit are shared by the whole process, so
// the order in which a test sets and clears them matters.
std::string read_all(FILE* f)
{
    std::string s;
    int c;
    // c is an int so that EOF stays distinct from the byte 0xFF.
    while ((c = fgetc(f)) != EOF)
        s.push_back(static_cast<char>(c));
    return s;
}

// Collects the names in the order the search gives them, so callers can check the sorting too; a
// first search that finds nothing yields an empty list. f carries the search from dos_findfirst to
// dos_findnext and must stay the same record.
std::vector<std::string> find_all(const char* pattern, uint8_t mask)
{
    std::vector<std::string> out;
    dos_find f;
    for (int r = dos_findfirst(pattern, mask, &f); r == 0; r = dos_findnext(&f))
        out.push_back(f.name);
    return out;
}

TEST(DosPaths, FullPathNormalises)
{
    temp_root root;
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"c:/varn/../varn/ncfiles/a.cnc", "C:\\VARN\\NCFILES\\A.CNC"},
        {"a.cnc", "C:\\VARN\\A.CNC"},
        {"\\x\\.\\y", "C:\\X\\Y"},
        {"e:foo", "E:\\FOO"},
        {"C:\\", "C:\\"},
    };
    // A bare a.cnc takes the current folder C:\VARN, while \x\.\y takes only the current drive.
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(dos_full_path(c.in, &out)) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
    std::string out;
    EXPECT_FALSE(dos_full_path("C:\\..", &out));
}

TEST(DosPaths, CaseInsensitiveOpenOfLowerCaseHostFile)
{
    temp_root root;
    root.write("C/jobs/week1/part1.cnc", "G0 X1\n");
    FILE* f = dos_fopen("C:\\JOBS\\Week1\\PART1.CNC", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "G0 X1\n");
    fclose(f);
}

TEST(DosPaths, NewNamesAreUpperCase)
{
    temp_root root;
    FILE* f = dos_fopen("c:\\varn\\new.txt", "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(root.exists("C/VARN/NEW.TXT"));
    ASSERT_EQ(dos_mkdir("c:\\varn\\sub"), 0);
    EXPECT_TRUE(root.exists("C/VARN/SUB"));
}

TEST(DosPaths, UpperCaseHostNameWinsOverItsLowerCaseTwin)
{
    temp_root root;
    // The two names need a host file system that tells upper from lower case. Asking for a.txt
    // still gives the contents of A.TXT, and the search lists the pair once.
    root.write("C/VARN/a.txt", "lower");
    root.write("C/VARN/A.TXT", "upper");
    FILE* f = dos_fopen("C:\\VARN\\a.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "upper");
    fclose(f);
    EXPECT_EQ(find_all("C:\\VARN\\*.TXT", 0), std::vector<std::string>{"A.TXT"});
}

TEST(DosPaths, LongHostNamesGetShortAliases)
{
    temp_root root;
    root.write("C/VARN/longfilename.text", "one");
    root.write("C/VARN/longfilesecond.text", "two");
    root.write("C/VARN/LONGFI~1.TEX", "real");  // a real name that an alias must skip
    // An alias here is six letters, ~ and a number, with the extension cut to three.
    // longfilename.text would be LONGFI~1.TEX, but a host file holds that name, so the numbers
    // start at 2.
    auto names = find_all("C:\\VARN\\LONGFI*.TEX", 0);
    std::set<std::string> got(names.begin(), names.end());
    EXPECT_EQ(got, (std::set<std::string>{"LONGFI~1.TEX", "LONGFI~2.TEX", "LONGFI~3.TEX"}));
    for (const auto& n : names)
        EXPECT_LE(n.size(), 12u);
    FILE* f = dos_fopen("C:\\VARN\\LONGFI~2.TEX", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "one");  // sorted long names: longfilename before longfilesecond
    fclose(f);
    // A safe save through the alias lands on the long host name.
    ASSERT_EQ(dos_safe_save("C:\\VARN\\LONGFI~3.TEX", std::string("new")), 0);
    EXPECT_EQ(root.read("C/VARN/longfilesecond.text"), "new");
}

TEST(DosFiles, TextModeReadsCrLfAndStopsAtCtrlZ)
{
    temp_root root;
    // A lone LF ends a line just as CR LF does, and the byte 0x1A ends the text, so junk is not
    // read.
    root.write("C/VARN/T.TXT", std::string("one\r\ntwo\nthree\r\n\x1a" "junk"));
    FILE* f = dos_fopen("C:\\VARN\\T.TXT", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "one\ntwo\nthree\n");
    fclose(f);
    std::vector<std::string> lines;
    ASSERT_TRUE(dos_read_text_file("C:\\VARN\\T.TXT", &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(DosFiles, TextModeWritesCrLf)
{
    temp_root root;
    FILE* f = dos_fopen("C:\\VARN\\W.TXT", "w");
    ASSERT_NE(f, nullptr);
    fputs("a\nb\n", f);
    fclose(f);
    EXPECT_EQ(root.read("C/VARN/W.TXT"), "a\r\nb\r\n");
}

TEST(DosFiles, AttributesComeFromTheHostFile)
{
    temp_root root;
    root.write("C/VARN/RO.DAT", "x");
    uint8_t a = 0;
    ASSERT_EQ(dos_get_attr("C:\\VARN\\RO.DAT", &a), 0);
    EXPECT_EQ(a, DOS_ATTR_ARCHIVE);
    ASSERT_EQ(dos_set_attr("C:\\VARN\\RO.DAT", DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE), 0);
    ASSERT_EQ(dos_get_attr("C:\\VARN\\RO.DAT", &a), 0);
    EXPECT_EQ(a, DOS_ATTR_ARCHIVE | DOS_ATTR_READONLY);
    ASSERT_EQ(dos_get_attr("C:\\VARN", &a), 0);
    EXPECT_EQ(a & DOS_ATTR_DIRECTORY, DOS_ATTR_DIRECTORY);
    // A safe save keeps the read-only attribute as it was.
    ASSERT_EQ(dos_safe_save("C:\\VARN\\RO.DAT", std::string("yy")), 0);
    ASSERT_EQ(dos_get_attr("C:\\VARN\\RO.DAT", &a), 0);
    EXPECT_TRUE(a & DOS_ATTR_READONLY);
    EXPECT_EQ(root.read("C/VARN/RO.DAT"), "yy");
}

// The archive attribute is a clear owner execute bit: cleared by set_attr,
// given back by every write through the layer, reported by find-first.
TEST(DosFiles, ArchiveAttributeFollowsTheOwnerExecuteBit)
{
    temp_root root;
    root.write("A/LASER.LIN", "x");
    uint8_t a = 0;
    ASSERT_EQ(dos_get_attr("A:\\LASER.LIN", &a), 0);
    EXPECT_EQ(a, DOS_ATTR_ARCHIVE);
    ASSERT_EQ(dos_set_attr("A:\\LASER.LIN", 0), 0);
    ASSERT_EQ(dos_get_attr("A:\\LASER.LIN", &a), 0);
    EXPECT_EQ(a, 0);
    struct stat st;
    ASSERT_EQ(::stat(root.host("A/LASER.LIN").c_str(), &st), 0);
    // The bit is inverted: attributes of 0 set the owner execute bit, while ARCHIVE has it clear.
    // Write permission is separate and stays, as READONLY was not asked for.
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_TRUE(st.st_mode & S_IWUSR);  // not read-only
    dos_find f;
    ASSERT_EQ(dos_findfirst("A:\\*.LIN", 0, &f), 0);
    EXPECT_EQ(f.attrib, 0);
    // A file opened for writing, a safe save and a new file are archived.
    FILE* w = dos_fopen("A:\\LASER.LIN", "a");
    ASSERT_NE(w, nullptr);
    // Nothing has been written: opening the file to append is enough to give the attribute back.
    fclose(w);
    ASSERT_EQ(dos_get_attr("A:\\LASER.LIN", &a), 0);
    EXPECT_EQ(a, DOS_ATTR_ARCHIVE);
    // READONLY alone clears ARCHIVE. The save must then succeed on the read-only file, keep that
    // attribute and add ARCHIVE.
    ASSERT_EQ(dos_set_attr("A:\\LASER.LIN", DOS_ATTR_READONLY), 0);
    ASSERT_EQ(dos_safe_save("A:\\LASER.LIN", std::string("y")), 0);
    ASSERT_EQ(dos_get_attr("A:\\LASER.LIN", &a), 0);
    EXPECT_EQ(a, DOS_ATTR_ARCHIVE | DOS_ATTR_READONLY);
    ASSERT_EQ(dos_safe_save("A:\\NEW.LIN", std::string("y")), 0);
    ASSERT_EQ(dos_get_attr("A:\\NEW.LIN", &a), 0);
    EXPECT_EQ(a, DOS_ATTR_ARCHIVE);
    // A directory keeps none.
    ASSERT_EQ(dos_set_attr("C:\\VARN", DOS_ATTR_ARCHIVE), 0);
    ASSERT_EQ(dos_get_attr("C:\\VARN", &a), 0);
    EXPECT_EQ(a, DOS_ATTR_DIRECTORY);
}

TEST(DosFind, MasksAndDotEntries)
{
    temp_root root;
    root.write("C/VARN/NCFILES/B.CNC", "b");
    root.write("C/VARN/NCFILES/A.CNC", "a");
    root.write("C/VARN/NCFILES/NOEXT", "n");
    std::filesystem::create_directories(root.host("C/VARN/NCFILES/SUBDIR"));
    EXPECT_EQ(find_all("C:\\VARN\\NCFILES\\*.*", 0), (std::vector<std::string>{"A.CNC", "B.CNC", "NOEXT"}));
    // The directory bit adds folders to the plain files and does not select them alone; .. comes
    // first and . is not given.
    EXPECT_EQ(find_all("C:\\VARN\\NCFILES\\*.*", DOS_ATTR_DIRECTORY),
              (std::vector<std::string>{"..", "A.CNC", "B.CNC", "NOEXT", "SUBDIR"}));
    // A pattern without a dot asks for an empty extension, so A.CNC does not match.
    EXPECT_EQ(find_all("C:\\VARN\\NCFILES\\*", 0), (std::vector<std::string>{"NOEXT"}));
    EXPECT_EQ(find_all("C:\\VARN\\NCFILES\\?.CNC", 0), (std::vector<std::string>{"A.CNC", "B.CNC"}));
    EXPECT_TRUE(find_all("C:\\*.*", DOS_ATTR_DIRECTORY) == std::vector<std::string>{"VARN"});  // no ".." at a root
    EXPECT_TRUE(find_all("C:\\VARN\\NCFILES\\*.XYZ", 0).empty());
    dos_find f;
    ASSERT_EQ(dos_findfirst("C:\\VARN\\NCFILES\\A.CNC", 0, &f), 0);
    EXPECT_EQ(f.size, 1);
    EXPECT_NE(f.wr_date, 0);
}

TEST(DosFind, NameMatching)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "A.CNC", true},     {"*.*", "NOEXT", true},      {"*.CNC", "A.CNC", true},
        {"*.CNC", "A.TXT", false},  {"O????.CNC", "O1234.CNC", true}, {"O????.CNC", "O12.CNC", true},
        {"O????.CNC", "O123456.CNC", false}, {"A*", "ABC", true}, {"A*", "ABC.D", false},
        {"*.C*", "X.CNC", true},    {"*.*", "..", true},         {"*.CNC", "..", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos_name_matches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(DosFiles, KeepAsideNeverOverwrites)
{
    temp_root root;
    // Each round makes a new VARN.PRM and moves it away. The kept name joins VARN and PRM and
    // takes .BAD; once that exists, the last letter becomes 1, then 2.
    for (int i = 0; i < 3; ++i) {
        root.write("C/VARN/VARN.PRM", "bad" + std::to_string(i));
        std::string kept;
        ASSERT_EQ(dos_keep_aside("C:\\VARN\\VARN.PRM", &kept), 0);
        const char* want[] = {"C:\\VARN\\VARNPRM.BAD", "C:\\VARN\\VARNPRM.BA1", "C:\\VARN\\VARNPRM.BA2"};
        EXPECT_EQ(kept, want[i]);
    }
    EXPECT_EQ(root.read("C/VARN/VARNPRM.BAD"), "bad0");
    EXPECT_EQ(root.read("C/VARN/VARNPRM.BA2"), "bad2");
    EXPECT_FALSE(root.exists("C/VARN/VARN.PRM"));
    root.write("C/VARN/varn.tl", "t");
    std::string kept;
    ASSERT_EQ(dos_keep_aside("C:\\VARN\\VARN.TL", &kept), 0);
    EXPECT_EQ(kept, "C:\\VARN\\VARNTL.BAD");
}

TEST(DosFiles, FailedSaveLeavesTheOldFile)
{
    temp_root root;
    root.write("C/VARN/VARN.CFG", "old");
    // The fault is armed for one write to this file and used up by it, unlike the full disk below,
    // which lasts until it is cleared.
    dos_fault_write_once("VARN.CFG");
    EXPECT_EQ(dos_safe_save("C:\\VARN\\VARN.CFG", std::string("new contents")), -1);
    EXPECT_FALSE(dos_last_write_disk_full());  // a file's own fault is no full disk
    EXPECT_EQ(root.read("C/VARN/VARN.CFG"), "old");
    EXPECT_FALSE(root.exists("C/VARN/VARN.CFG.tmp~"));
    // The fault was used up: the next save works.
    EXPECT_EQ(dos_safe_save("C:\\VARN\\VARN.CFG", std::string("new")), 0);
    EXPECT_EQ(root.read("C/VARN/VARN.CFG"), "new");
    dos_fault_disk_full(true);
    EXPECT_EQ(dos_safe_save("C:\\VARN\\VARN.CFG", std::string("x")), -1);
    EXPECT_TRUE(dos_last_write_disk_full());
    EXPECT_EQ(dos_disk_free_bytes(3), 0);
    EXPECT_EQ(root.read("C/VARN/VARN.CFG"), "new");
    // A plain stream keeps it too: a binary file's failed close, then a
    // text file's failed write.
    dos_fault_clear();
    dos_fault_disk_full(true);
    FILE* f = dos_fopen("C:\\VARN\\PLAIN.DAT", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("data", f);
    // The four bytes wait in the stream's buffer, so the failure shows only when fclose writes
    // them; the result of fputs would not tell.
    EXPECT_NE(std::fclose(f), 0);
    EXPECT_TRUE(dos_last_write_disk_full());
    dos_fault_clear();
    dos_fault_write_once("PLAIN.TXT");
    f = dos_fopen("C:\\VARN\\PLAIN.TXT", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("line\n", f);
    EXPECT_NE(std::fclose(f), 0);
    EXPECT_FALSE(dos_last_write_disk_full());
}

TEST(DosDrives, CurrentFolderAndDrives)
{
    temp_root root;
    // Drives count from 1 for A:, so 3 is C:. dos_getcwd also takes 0 for the current drive.
    EXPECT_EQ(dos_get_drive(), 3);
    std::string cwd;
    ASSERT_EQ(dos_getcwd(0, &cwd), 0);
    EXPECT_EQ(cwd, "VARN");
    ASSERT_EQ(dos_chdir("NCFILES"), 0);
    ASSERT_EQ(dos_getcwd(3, &cwd), 0);
    EXPECT_EQ(cwd, "VARN\\NCFILES");
    EXPECT_EQ(dos_chdir("C:\\NOPE"), -1);
    EXPECT_FALSE(dos_drive_exists(1));
    EXPECT_EQ(dos_set_drive(1), -1);
    std::filesystem::create_directories(root.host("A"));
    EXPECT_TRUE(dos_drive_exists(1));
    EXPECT_GT(dos_disk_free_bytes(3), 0);
    EXPECT_EQ(dos_disk_free_bytes(5), -1);
}

}  // namespace

namespace {

// Holds both the script and the record of crit_handler. A test assigns a fresh crit_log, puts at
// least one entry into answers and, when make_folder_on_retry is set, points root at its
// temp_root, before the layer can call the handler.
struct crit_log {
    int calls = 0;
    int error = -1, drive = -1;
    bool disk = false;
    std::vector<int> answers;  // given in turn, the last one repeated
    temp_root* root = nullptr;
    bool make_folder_on_retry = false;
};
crit_log g_crit;

int crit_handler(int error, int drive, bool disk)
{
    g_crit.error = error;
    g_crit.drive = drive;
    g_crit.disk = disk;
    // calls still counts the earlier calls here, so it serves as the index: with one answer, the
    // second call takes min(1, 0) = 0 and repeats it.
    int a = g_crit.answers[std::min<size_t>(static_cast<size_t>(g_crit.calls), g_crit.answers.size() - 1)];
    ++g_crit.calls;
    // calls has been raised already, so the second call is the first to write A/X.CNC, which also
    // makes the folder of A:.
    if (a == DOS_CRIT_RETRY && g_crit.make_folder_on_retry && g_crit.calls >= 2)
        g_crit.root->write("A/X.CNC", "G0");
    return a;
}

}  // namespace

TEST(DosCritical, AFloppyWithoutItsFolderAsksTheHandler)
{
    temp_root root;
    // Without a handler the operation fails as before.
    EXPECT_EQ(dos_fopen("A:\\X.CNC", "rb"), nullptr);

    g_crit = crit_log{};
    g_crit.answers = {DOS_CRIT_FAIL};
    dos_set_critical_handler(crit_handler);
    EXPECT_EQ(dos_fopen("A:\\X.CNC", "rb"), nullptr);
    EXPECT_EQ(g_crit.calls, 1);
    EXPECT_EQ(g_crit.error, DOS_CRIT_NOT_READY);
    // The handler counts drives from 0 for A:, unlike dos_get_drive, which counts from 1.
    EXPECT_EQ(g_crit.drive, 0);
    EXPECT_TRUE(g_crit.disk);
    EXPECT_FALSE(dos_is_dir("B:\\"));
    EXPECT_EQ(g_crit.drive, 1);

    // Retry repeats until the disk is there; then the operation succeeds.
    g_crit = crit_log{};
    g_crit.answers = {DOS_CRIT_RETRY};
    g_crit.root = &root;
    g_crit.make_folder_on_retry = true;
    // The first question is answered with retry while the folder is still missing. The second
    // creates the file before it answers, and the third attempt opens it, hence two calls.
    FILE* f = dos_fopen("A:\\X.CNC", "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(g_crit.calls, 2);

    // A hard disk never asks.
    g_crit = crit_log{};
    g_crit.answers = {DOS_CRIT_FAIL};
    EXPECT_EQ(dos_fopen("C:\\NONE\\X.CNC", "rb"), nullptr);
    EXPECT_EQ(g_crit.calls, 0);
    dos_set_critical_handler(nullptr);
}

TEST(DosCriticalDeath, AbortEndsTheProgramWithExitCodeZero)
{
    temp_root root;
    // The block runs in a child process, so its handler and g_crit do not touch this one. Abort
    // must end the program inside dos_fopen with code 0; coming back would reach exit(9) and fail
    // the test.
    EXPECT_EXIT(
        {
            g_crit = crit_log{};
            g_crit.answers = {DOS_CRIT_ABORT};
            dos_set_critical_handler(crit_handler);
            dos_fopen("A:\\X.CNC", "rb");
            std::exit(9);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DosDrives, FreeSpaceSetFromOutside)
{
    temp_root root;
    EXPECT_GT(dos_disk_free_bytes(3), 0);
    dos_fault_free_space(3, 1234);
    EXPECT_EQ(dos_disk_free_bytes(3), 1234);
    EXPECT_EQ(dos_disk_free_bytes(0), 1234);  // C: is current
    ::setenv("VARN_FAULT", "write=X.DAT;free=a:10;heap=80000", 1);
    ::setenv("VARN_ROOT", root.path().c_str(), 1);
    // dos_init takes the faults and the root from the environment, so both are set before it and
    // removed after. The faults start anew: the 1234 for C: is gone, A: gets 10 bytes and the
    // largest free block becomes 80000.
    dos_init();
    ::unsetenv("VARN_FAULT");
    ::unsetenv("VARN_ROOT");
    root.write("A/.keep", "");
    EXPECT_EQ(dos_disk_free_bytes(1), 10);
    EXPECT_GT(dos_disk_free_bytes(3), 1234);
    EXPECT_EQ(dpmi_largest_free_block(), 80000u);
    bios_machine_reset();
}

// A host folder in front of the name is dropped, and the rest becomes upper case with .EXE added:
// ./setjob turns into SETJOB.EXE in C:\VARN.
TEST(DosProgram, ThePathOfEachProgramIsItsDosNameInTheHomeFolder)
{
    EXPECT_EQ(dos_program_path("ncedit"), "C:\\VARN\\NCEDIT.EXE");
    EXPECT_EQ(dos_program_path("/work/build/test/varnconv"), "C:\\VARN\\VARNCONV.EXE");
    EXPECT_EQ(dos_program_path("./setjob"), "C:\\VARN\\SETJOB.EXE");
}
