// SETJOB: its arguments, the remembered list's records, the newest-file rule
// and the job it sets.

#include <cstring>

#include "support/le_at.h"
#include "tools/setjob.h"
#include "tools_fixture.h"

namespace {

constexpr const char* k_self = "C:\\VARN\\SETJOB.EXE";

// setjob_main runs inside the test process, and the tests read its result back from the files.
// VARN.JOB holds the program name from byte 40 and a 16-bit number at byte 120.
class setjob : public tools_test {
protected:
    // A host file of the machine root with a modification time (seconds after 2020-01-01).
    void put(const std::string& rel, const std::string& bytes, long at) { put_file_at(root, rel, bytes, at); }
    std::string job_program(const char* rel = "C/VARN/VARN.JOB")
    {
        std::string b = root.read(rel);
        // A missing or short job file gives an empty name, which fails a comparison with a real
        // path.
        return b.size() > 120 ? std::string(b.c_str() + 40) : "";
    }
    int16_t job_parts(const char* rel = "C/VARN/VARN.JOB")
    {
        return i16_at(root.read(rel), 120);
    }
};

TEST_F(setjob, ArgumentRules)
{
    struct row {
        std::vector<const char*> args;
        bool ok;
        setjob_action action;
        const char* file_dir;
        const char* setup_dir;
        bool recurse;
    } rows[] = {
        {{"x", "prog"}, true, SETJOB_FILE, "C:\\VARN\\NCFILES\\", "", false},
        {{"x", "a", "b"}, false, SETJOB_NONE, "", "", false},
        {{"x", "/?"}, false, SETJOB_NONE, "", "", false},
        {{"x", "-?"}, false, SETJOB_NONE, "", "", false},
        {{"x"}, false, SETJOB_NONE, "", "", false},
        {{"x", "/S"}, false, SETJOB_NONE, "", "", false},
        {{"x", "/R", "/O"}, false, SETJOB_NONE, "", "", false},
        {{"x", "/r", "-d", "/o", "c:\\camout"}, true, SETJOB_REMEMBER, "C:\\CAMOUT\\", "", true},
        {{"x", "-N", "/S", "c:\\setup\\"}, true, SETJOB_NEWEST, "C:\\VARN\\NCFILES\\", "C:\\SETUP\\", false},
        {{"x", "/R", "/N"}, true, SETJOB_NEWEST, "C:\\VARN\\NCFILES\\", "", false},
        {{"x", "/N", "/R"}, true, SETJOB_REMEMBER, "C:\\VARN\\NCFILES\\", "", false},
        {{"x", "/R", "file"}, false, SETJOB_NONE, "", "", false},
        {{"x", "/Xyz", "/N"}, true, SETJOB_NEWEST, "C:\\VARN\\NCFILES\\", "", false},
        {{"x", "/O", "", "/N"}, true, SETJOB_NEWEST, "", "", false},
    };
    for (const row& r : rows) {
        setjob_args a;
        bool ok = setjob_read_args(static_cast<int>(r.args.size()), r.args.data(), &a);
        ASSERT_EQ(ok, r.ok) << r.args.size();
        // After a refusal only the result counts; the fields expected in such a row are
        // placeholders.
        if (!ok)
            continue;
        EXPECT_EQ(a.action, r.action);
        EXPECT_STREQ(a.file_dir, r.file_dir);
        EXPECT_STREQ(a.setup_dir, r.setup_dir);
        EXPECT_EQ(a.recurse, r.recurse);
    }
    // Arguments longer than 80 characters are refused, 80 are kept whole.
    std::string p80(80, 'a'), p81(81, 'a');
    setjob_args a;
    const char* ok80[] = {"x", p80.c_str()};
    ASSERT_TRUE(setjob_read_args(2, ok80, &a));
    EXPECT_EQ(std::string(a.file), std::string(80, 'A'));
    // The same 81 characters are tried as the file itself, as the output folder and as the setup
    // folder.
    for (const char* sw : {"", "/O", "/S"}) {
        setjob_args b;
        std::vector<const char*> args{"x"};
        if (*sw)
            args.push_back(sw);
        // After a switch a file name is added as well, so the command would be complete and the
        // length is the one reason left to refuse it.
        args.push_back(p81.c_str());
        if (*sw)
            args.push_back("file");
        EXPECT_FALSE(setjob_read_args(static_cast<int>(args.size()), args.data(), &b)) << sw;
    }
    // A folder of 80 characters has no room for its backslash.
    char d[82];
    copy_upper_path(d, p80.c_str(), true);
    EXPECT_EQ(std::strlen(d), 80u);
    copy_upper_path(d, "c:\\x", true);
    EXPECT_STREQ(d, "C:\\X\\");
    // An empty folder stays empty; a backslash on its own would mean the root of the drive.
    copy_upper_path(d, "", true);
    EXPECT_STREQ(d, "");
}

TEST_F(setjob, UsageWithTheProgramsName)
{
    // The program is given by its full path, but the usage text shows the bare name SETJOB.
    EXPECT_EQ(run(setjob_main, {k_self, "a", "b"}), 1);
    EXPECT_EQ(out().substr(0, out().find('\n')), "SETJOB v. 8.23 - Set current CNC job");
    EXPECT_NE(out().find("Usage:  SETJOB [/S dir] file\n        SETJOB /R [/D] [/O dir]\n"), std::string::npos);
    EXPECT_NE(out().find("                     (where G code files are stored)\n"), std::string::npos);
}

TEST_F(setjob, FileInAnotherSetupFolder)
{
    std::filesystem::create_directories(root.host("C/SETUP"));
    write_job("C:\\VARN\\");
    // Both folders get a job file, so a write to the wrong one would show in the comparison with
    // varn_before.
    write_job("C:\\SETUP\\");
    root.write("C/VARN/PROG", "M2\r\n");
    // prog is found in the current folder; /S chooses only which VARN.JOB is changed.
    ASSERT_EQ(dos_chdir("C:\\VARN"), 0);
    std::string varn_before = root.read("C/VARN/VARN.JOB");
    EXPECT_EQ(run(setjob_main, {k_self, "/S", "C:\\SETUP", "prog"}), 0);
    EXPECT_EQ(job_program("C/SETUP/VARN.JOB"), "C:\\VARN\\PROG");
    EXPECT_EQ(job_parts("C/SETUP/VARN.JOB"), 0);
    EXPECT_EQ(root.read("C/VARN/VARN.JOB"), varn_before);
    // The whole output is compared, so a successful run prints this line and nothing else.
    EXPECT_EQ(out(), "Loading job information.\n");
}

// A name is set as VARN will open it: its full DOS path from the current
// folder; a name that is no file gives a message and exit 1 and leaves
// VARN.JOB byte for byte.
TEST_F(setjob, FileNamesResolvedAndChecked)
{
    write_job("C:\\VARN\\");
    root.write("C/VARN/NCFILES/DRILL.CNC", "M2\r\n");
    root.write("C/PARTS/P1.CNC", "M2\r\n");
    // The good rows reach their file by a relative path, by .. to the parent, from the root of the
    // drive and by a full path. The refused ones are a missing file, a folder, a drive that isn't
    // there, and a .. that climbs above the root, which has no full path to report and so gets a
    // message of its own.
    struct row {
        const char* cwd;
        const char* name;
        const char* program;  // null: refused with the message
        const char* message;
    } rows[] = {
        {"C:\\VARN", "NCFILES\\DRILL.CNC", "C:\\VARN\\NCFILES\\DRILL.CNC", ""},
        {"C:\\VARN\\NCFILES", "drill.cnc", "C:\\VARN\\NCFILES\\DRILL.CNC", ""},
        {"C:\\VARN", "..\\PARTS\\P1.CNC", "C:\\PARTS\\P1.CNC", ""},
        {"C:\\PARTS", "\\VARN\\NCFILES\\DRILL.CNC", "C:\\VARN\\NCFILES\\DRILL.CNC", ""},
        {"C:\\", "C:\\PARTS\\P1.CNC", "C:\\PARTS\\P1.CNC", ""},
        {"C:\\VARN", "NOSUCH.CNC", nullptr, "SETJOB: could not find C:\\VARN\\NOSUCH.CNC\n"},
        {"C:\\VARN", "NCFILES", nullptr, "SETJOB: could not find C:\\VARN\\NCFILES\n"},
        {"C:\\VARN", "Q:\\X.CNC", nullptr, "SETJOB: could not find Q:\\X.CNC\n"},
        {"C:\\", "..\\X.CNC", nullptr, "SETJOB: invalid file name ..\\X.CNC\n"},
    };
    for (const row& r : rows) {
        // The job file is written anew for each row, so a name left by an earlier row can't pass
        // for this one's result.
        write_job("C:\\VARN\\");
        const std::string before = root.read("C/VARN/VARN.JOB");
        ASSERT_EQ(dos_chdir(r.cwd), 0) << r.cwd;
        tools_console().clear();
        const int code = run(setjob_main, {k_self, r.name});
        if (r.program) {
            EXPECT_EQ(code, 0) << r.name;
            EXPECT_EQ(job_program(), r.program) << r.name;
            EXPECT_EQ(job_parts(), 0) << r.name;
        } else {
            EXPECT_EQ(code, 1) << r.name;
            EXPECT_EQ(out(), r.message) << r.name;
            EXPECT_EQ(root.read("C/VARN/VARN.JOB"), before) << r.name;
        }
    }
}

TEST_F(setjob, JobFileThatCannotBeReadOrWritten)
{
    root.write("C/VARN/PROG", "M2\r\n");
    ASSERT_EQ(dos_chdir("C:\\VARN"), 0);
    // The program file exists, so the missing VARN.JOB is the only cause of the failure; SETJOB
    // must not create one.
    EXPECT_EQ(run(setjob_main, {k_self, "prog"}), 1);
    EXPECT_FALSE(root.exists("C/VARN/VARN.JOB"));
    EXPECT_EQ(out(), "Loading job information.\n(OPEN) Error loading job info!\n");
    write_job("C:\\VARN\\");
    const std::string before = root.read("C/VARN/VARN.JOB");
    // One write to VARN.JOB fails, and the old job has to be there afterwards, unharmed.
    dos_fault_write_once("VARN.JOB");
    EXPECT_EQ(run(setjob_main, {k_self, "prog"}), 1);
    EXPECT_EQ(root.read("C/VARN/VARN.JOB"), before);
}

TEST_F(setjob, RememberWritesTheRecords)
{
    put("C/CAMOUT/A.CNC", "0123456789", 100);
    put("C/CAMOUT/B.CNC", "b", 200);
    EXPECT_EQ(run(setjob_main, {k_self, "/R", "/O", "C:\\CAMOUT"}), 0);
    std::string mem = root.read("C/VARN/SETJOB.MEM");
    ASSERT_EQ(mem.size(), 184u);
    // The records follow in path order: A.CNC with 10 bytes at offset 0, B.CNC with 1 byte at 92.
    expect_list_record(mem, 0, "C:\\CAMOUT\\A.CNC", 10);
    expect_list_record(mem, 92, "C:\\CAMOUT\\B.CNC", 1);
}

TEST_F(setjob, RememberThenNewest)
{
    write_job("C:\\VARN\\");
    put("C/CAMOUT/A.CNC", "0123456789", 100);
    put("C/CAMOUT/B.CNC", "b", 200);
    // This run must succeed before /N means anything, so the test stops here if it doesn't.
    ASSERT_EQ(run(setjob_main, {k_self, "/R", "/O", "C:\\CAMOUT"}), 0);
    // Nothing new: VARN.JOB byte for byte.
    std::string before = root.read("C/VARN/VARN.JOB");
    EXPECT_EQ(run(setjob_main, {k_self, "/N", "/O", "C:\\CAMOUT"}), 0);
    EXPECT_EQ(root.read("C/VARN/VARN.JOB"), before);
    // A new C.CNC, B.CNC changed later, an empty new file later still.
    put("C/CAMOUT/C.CNC", "c", 300);
    // The remembered record of B.CNC no longer fits, so it is a candidate along with C.CNC, and
    // 400 is later than 300. E.CNC is later than both but empty.
    put("C/CAMOUT/B.CNC", "bb", 400);
    put("C/CAMOUT/E.CNC", "", 500);
    EXPECT_EQ(run(setjob_main, {k_self, "/N", "/O", "C:\\CAMOUT"}), 0);
    EXPECT_EQ(job_program(), "C:\\CAMOUT\\B.CNC");
    EXPECT_EQ(job_parts(), 0);
}

TEST_F(setjob, NewestWithoutMemoryAndRecursion)
{
    write_job("C:\\VARN\\");
    put("C/CAMOUT/A.CNC", "a", 100);
    put("C/CAMOUT/B.CNC", "b", 300);
    put("C/CAMOUT/Z.CNC", "", 900);
    put("C/CAMOUT/SUB/D.CNC", "d", 600);
    // Without a list all files count as new. Z.CNC at 900 is empty and D.CNC at 600 lies in a
    // sub-folder, which leaves B.CNC at 300.
    EXPECT_EQ(run(setjob_main, {k_self, "/N", "/O", "C:\\CAMOUT"}), 0);
    EXPECT_NE(out().find("SETJOB: could not open C:\\VARN\\SETJOB.MEM\n"), std::string::npos);
    EXPECT_EQ(job_program(), "C:\\CAMOUT\\B.CNC");
    // The same files with /D: now the sub-folder counts and D.CNC wins.
    EXPECT_EQ(run(setjob_main, {k_self, "/N", "/D", "/O", "C:\\CAMOUT"}), 0);
    EXPECT_EQ(job_program(), "C:\\CAMOUT\\SUB\\D.CNC");
    ASSERT_EQ(run(setjob_main, {k_self, "/R", "/D", "/O", "C:\\CAMOUT"}), 0);
    std::string mem = root.read("C/VARN/SETJOB.MEM");
    // Four files, four records: the empty Z.CNC is remembered too, although it can't be chosen as
    // a job.
    ASSERT_EQ(mem.size(), 4 * SETJOB_RECORD_SIZE);
    EXPECT_EQ(std::string(mem.c_str() + 2 * 92), "C:\\CAMOUT\\SUB\\D.CNC");  // path order
}

TEST_F(setjob, CandidateRule)
{
    auto rec = [](const char* p, uint16_t date, uint16_t time, int32_t size) {
        setjob_file_record r;
        // snprintf cuts a path to the field and always closes it with a NUL.
        std::snprintf(r.path, sizeof r.path, "%s", p);
        r.date = date;
        r.time = time;
        r.size = size;
        return r;
    };
    // The date decides first and the time only between equal dates, so date 2 at time 0 is newer
    // than date 1 at time 9. Two equal stamps are not newer either way, which is what keeps the
    // first of them in place.
    EXPECT_TRUE(file_is_newer(rec("a", 2, 0, 1), rec("a", 1, 9, 1)));
    EXPECT_TRUE(file_is_newer(rec("a", 1, 2, 1), rec("a", 1, 1, 1)));
    EXPECT_FALSE(file_is_newer(rec("a", 1, 1, 1), rec("a", 1, 1, 1)));
    EXPECT_FALSE(file_is_newer(rec("a", 1, 9, 1), rec("a", 2, 0, 1)));

    setjob_list cur, mem;
    // Added out of order, the records are kept sorted by path: A, B, C, D at 0 to 3. B has the
    // latest date but no bytes, so it can't be picked.
    for (auto r : {rec("C", 5, 5, 1), rec("A", 5, 5, 1), rec("B", 9, 9, 0), rec("D", 1, 1, 1)})
        add_file_record(&cur, r);
    ASSERT_STREQ(cur[0].path, "A");
    EXPECT_EQ(pick_newest_new_file(cur, mem), 0);  // same date and time: first in path order
    add_file_record(&mem, rec("A", 5, 5, 1));
    add_file_record(&mem, rec("C", 5, 5, 1));
    EXPECT_EQ(pick_newest_new_file(cur, mem), 3);  // D, the only new non-empty file
    add_file_record(&mem, rec("D", 1, 1, 1));
    // With A, C and D remembered only the empty B is left, and -1 says that there is no candidate.
    EXPECT_EQ(pick_newest_new_file(cur, mem), -1);
}

TEST_F(setjob, LongPathsAndAFailedSave)
{
    std::string deep = "C/" + std::string(8, 'D');
    std::string dos = "C:\\" + std::string(8, 'D');
    // The drive, the first folder and seven more make 74 characters; a backslash and the 12 of
    // LONGNAME.CNC bring the path to 87.
    for (int i = 0; i < 7; ++i) {
        deep += "/" + std::string(8, 'E');
        dos += "\\" + std::string(8, 'E');
    }
    put(deep + "/LONGNAME.CNC", "x", 10);  // 87 characters
    // Nine characters less is the parent folder, where A.CNC has a path of 71 characters that does
    // fit.
    put(deep.substr(0, deep.size() - 9) + "/A.CNC", "x", 10);
    std::string odir = dos.substr(0, dos.size() - 9);
    // A path that is too long is reported and left out, but the run still ends with 0 and the
    // other file is saved as the single record of 92 bytes.
    EXPECT_EQ(run(setjob_main, {k_self, "/R", "/D", "/O", odir.c_str()}), 0);
    EXPECT_NE(out().find("SETJOB: path too long: " + dos + "\\LONGNAME.CNC\n"), std::string::npos);
    EXPECT_EQ(root.read("C/VARN/SETJOB.MEM").size(), 92u);

    std::string kept = root.read("C/VARN/SETJOB.MEM");
    // The next write of the list fails; this time the exit code is 1 and the list saved above must
    // still be there in full.
    dos_fault_write_once("SETJOB.MEM");
    tools_console().clear();
    EXPECT_EQ(run(setjob_main, {k_self, "/R", "/O", "C:\\VARN\\"}), 1);
    EXPECT_EQ(out(), "SETJOB: error writing to archive file\n");
    EXPECT_EQ(root.read("C/VARN/SETJOB.MEM"), kept);
}

}  // namespace
