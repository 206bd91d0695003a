// The program file cache: where it is used, the freshness check by DOS
// stamps, writing through the copy, the state file across a restart, and
// the failures (a copy that cannot be made, a write-back that fails).
#include <chrono>
#include <filesystem>
#include <string>

#include "control/run/run_fixture.h"
#include "control/run/varnfc.h"
#include "pc/dos/dos.h"

namespace {

namespace fs = std::filesystem;

const char* const COPY = "C/VARN/NCFILES/_VARNFC.TMP";
const char* const STATE = "C/VARN/NCFILES/_VARNFC.ST";

std::string read_all(FILE* f)
{
    std::string s;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        s.push_back(static_cast<char>(c));
    return s;
}

}  // namespace

class fc_test : public run_test {
protected:
    void SetUp() override
    {
        run_test::SetUp();
        fc_reset();
        p4(2);
    }
    void TearDown() override
    {
        fc_reset();
        run_test::TearDown();
    }
    static void p4(double v) { machine_info->p[4] = v; }
    bool copy_exists() const { return fs::exists(root.host(COPY)); }
    // Moves a file's modification time by the given number of minutes.
    void age(const std::string& rel, int minutes)
    {
        fs::last_write_time(root.host(rel), fs::last_write_time(root.host(rel)) + std::chrono::minutes(minutes));
    }
    void same_time(const std::string& rel, const std::string& as)
    {
        fs::last_write_time(root.host(rel), fs::last_write_time(root.host(as)));
    }
    // What a read through the cache gives.
    std::string read_through(const char* path)
    {
        FILE* f = fc_fopen(path, "rb");
        if (!f)
            return "<none>";
        std::string s = read_all(f);
        EXPECT_EQ(fc_fclose(f), 0);
        return s;
    }
};

TEST_F(fc_test, UsedOnlyWhereItIsOnAndTheDriveIsCached)
{
    root.write("A/PART.CNC", "a\n");
    root.write("C/VARN/PART.CNC", "c\n");
    root.write("F/PART.CNC", "f\n");
    struct row {
        double p4;
        const char* path;
        const char* text;
        bool copied;
    } rows[] = {
        {0, "A:\\PART.CNC", "a\n", false}, {0, "C:\\VARN\\PART.CNC", "c\n", false}, {0, "F:\\PART.CNC", "f\n", false},
        {1, "A:\\PART.CNC", "a\n", false}, {1, "C:\\VARN\\PART.CNC", "c\n", false}, {1, "F:\\PART.CNC", "f\n", false},
        {2, "A:\\PART.CNC", "a\n", false}, {2, "C:\\VARN\\PART.CNC", "c\n", false}, {2, "F:\\PART.CNC", "f\n", true},
        {2.4, "f:/part.cnc", "f\n", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.p4) + " " + r.path);
        fc_discard();
        p4(r.p4);
        EXPECT_EQ(fc_enabled(), r.p4 >= 1.5 && r.p4 < 2.5);
        EXPECT_EQ(fc_mode1(), r.p4 == 1);
        EXPECT_EQ(read_through(r.path), r.text);
        EXPECT_EQ(copy_exists(), r.copied);
        if (r.copied) {
            EXPECT_EQ(root.read(COPY), r.text);
            EXPECT_EQ(root.read(STATE), std::string(r.path) + "\r\n");
        }
    }
    EXPECT_TRUE(is_cached_drive("d:\\X"));
    EXPECT_FALSE(is_cached_drive("b:\\X"));
    EXPECT_FALSE(is_cached_drive("\\X"));
    EXPECT_FALSE(is_cached_drive(""));
    EXPECT_FALSE(is_cached_drive(nullptr));
}

TEST_F(fc_test, ANewerSourceReloadsTheCopyAnOlderOrEqualOneKeepsIt)
{
    root.write("F/PART.CNC", "first\n");
    EXPECT_EQ(fc_path_for("F:\\PART.CNC"), "C:\\VARN\\NCFILES\\_varnfc.tmp");
    EXPECT_EQ(root.read(COPY), "first\n");
    EXPECT_EQ(root.read(STATE), "F:\\PART.CNC\r\n");
    // Newer: copied again.
    root.write("F/PART.CNC", "second\n");
    age("F/PART.CNC", 60);
    fc_path_for("F:\\PART.CNC");
    EXPECT_EQ(root.read(COPY), "second\n");
    // Older: the copy stays.
    root.write("F/PART.CNC", "third\n");
    age("F/PART.CNC", -24 * 60);
    fc_path_for("F:\\PART.CNC");
    EXPECT_EQ(root.read(COPY), "second\n");
    // Equal stamps: the copy stays.
    root.write("F/PART.CNC", "fourth\n");
    same_time("F/PART.CNC", COPY);
    fc_path_for("f:\\part.cnc");
    EXPECT_EQ(root.read(COPY), "second\n");
    // Another source: never the copy of the first one.
    root.write("G/OTHER.CNC", "other\n");
    age("G/OTHER.CNC", -24 * 60);
    EXPECT_EQ(fc_path_for("G:\\OTHER.CNC"), "C:\\VARN\\NCFILES\\_varnfc.tmp");
    EXPECT_EQ(root.read(COPY), "other\n");
    EXPECT_EQ(root.read(STATE), "G:\\OTHER.CNC\r\n");
}

TEST_F(fc_test, AFileWrittenThroughTheCacheReachesItsSourceWhenClosed)
{
    fs::create_directories(root.host("F"));
    FILE* f = fc_fopen("F:\\OUT.DIG", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("G1 X1\n", f);
    std::fflush(f);
    EXPECT_FALSE(fs::exists(root.host("F/OUT.DIG")));
    EXPECT_EQ(root.read(COPY), "G1 X1\r\n");
    EXPECT_EQ(fc_fclose(f), 0);
    EXPECT_EQ(root.read("F/OUT.DIG"), "G1 X1\r\n");
    EXPECT_EQ(fc_state.cached_file, nullptr);
    EXPECT_FALSE(fc_state.copy_dirty);
    // A read does not write back.
    root.write("F/OUT.DIG", "kept\n");
    age("F/OUT.DIG", 60);
    f = fc_fopen("F:\\OUT.DIG", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(fc_state.copy_dirty);
    EXPECT_EQ(fc_fclose(f), 0);
    EXPECT_EQ(root.read("F/OUT.DIG"), "kept\n");
}

TEST_F(fc_test, AfterARestartTheRecordedCopyIsUsedWithoutReloading)
{
    root.write("F/PART.CNC", "source\n");
    age("F/PART.CNC", -60);
    fc_path_for("F:\\PART.CNC");
    root.write(COPY, "copy\n");  // newer than the source
    fc_init();                  // the next start-up
    EXPECT_EQ(fc_state.source_path, "F:\\PART.CNC");
    EXPECT_TRUE(fc_state.copy_valid);
    EXPECT_EQ(fc_path_for("F:\\PART.CNC"), "C:\\VARN\\NCFILES\\_varnfc.tmp");
    EXPECT_EQ(root.read(COPY), "copy\n");
    // With the cache off nothing is taken up.
    p4(0);
    fc_init();
    EXPECT_EQ(fc_state.source_path, "");
}

TEST_F(fc_test, StateFileWithoutAUsablePath)
{
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", "F:\\JOB.CNC");
    for (const std::string& text : {std::string(""), std::string(" \r\n"), "F:\\" + std::string(300, 'X') + "\r\n"}) {
        root.write(STATE, text);
        fc_init();
        EXPECT_EQ(fc_state.source_path, "");
        EXPECT_TRUE(fc_state.use_source);  // the job lies on a cached drive
    }
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", "C:\\VARN\\JOB.CNC");
    fc_init();
    EXPECT_FALSE(fc_state.use_source);
    root.write(STATE, "F:\\A.CNC trailing words\r\n");
    fc_init();
    EXPECT_EQ(fc_state.source_path, "F:\\A.CNC");
}

TEST_F(fc_test, DiscardRemovesTheCopyAndTheStateFile)
{
    root.write("F/PART.CNC", "x\n");
    fc_path_for("F:\\PART.CNC");
    ASSERT_TRUE(copy_exists());
    fc_discard();
    EXPECT_FALSE(copy_exists());
    EXPECT_FALSE(fs::exists(root.host(STATE)));
    EXPECT_EQ(fc_state.source_path, "");
    fc_discard();  // nothing left to remove
}

TEST_F(fc_test, ACopyThatCannotBeMadeOpensTheSourceItself)
{
    root.write("F/A.CNC", "aaa\n");
    root.write("F/B.CNC", "bbb\n");
    fc_path_for("F:\\A.CNC");
    ASSERT_EQ(root.read(COPY), "aaa\n");
    // The path to run is B itself, never the copy of A.
    dos_fault_write_once("_VARNFC.TMP");
    EXPECT_EQ(fc_path_for("F:\\B.CNC"), "F:\\B.CNC");
    EXPECT_TRUE(fc_state.use_source);
    // The next request makes the copy after all.
    EXPECT_EQ(fc_path_for("F:\\B.CNC"), "C:\\VARN\\NCFILES\\_varnfc.tmp");
    EXPECT_EQ(root.read(COPY), "bbb\n");

    // An "a" open whose load fails writes the source itself, and closing it
    // copies nothing back.
    fc_path_for("F:\\A.CNC");
    dos_fault_write_once("_VARNFC.TMP");
    FILE* f = fc_fopen("F:\\B.CNC", "ab");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fc_state.cached_file, nullptr);
    EXPECT_FALSE(fc_state.copy_dirty);
    std::fputs("more\n", f);
    EXPECT_EQ(fc_fclose(f), 0);
    EXPECT_EQ(root.read("F/B.CNC"), "bbb\nmore\n");
    EXPECT_EQ(root.read("F/A.CNC"), "aaa\n");
    EXPECT_EQ(root.read(COPY), "aaa\n");
    // A read whose load fails reads the source.
    dos_fault_write_once("_VARNFC.TMP");
    EXPECT_EQ(read_through("F:\\B.CNC"), "bbb\nmore\n");
}

TEST_F(fc_test, AFailedWriteBackIsReportedAndTheCopyKept)
{
    root.write("F/OUT.DIG", "old\n");
    FILE* f = fc_fopen("F:\\OUT.DIG", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new\n", f);
    dos_fault_write_once("OUT.DIG");
    EXPECT_NE(fc_fclose(f), 0);
    EXPECT_EQ(root.read("F/OUT.DIG"), "old\n");
    EXPECT_EQ(root.read(COPY), "new\n");
    ASSERT_EQ(messages.count(recording_reporter::AREA, "@FC_WRITE_BACK_FMT"), 1);
    EXPECT_EQ(messages.entries.back().args, report_args{"F:\\OUT.DIG"});
    // The copy is newer than its source: the next read keeps it.
    EXPECT_EQ(fc_path_for("F:\\OUT.DIG"), "C:\\VARN\\NCFILES\\_varnfc.tmp");
    EXPECT_EQ(root.read(COPY), "new\n");
}

TEST_F(fc_test, AppendStandsAtTheEndOnceAndASeekBackWritesInPlace)
{
    for (double p : {2.0, 0.0}) {
        SCOPED_TRACE(p);
        p4(p);
        fc_discard();
        root.write("F/SCAN.DIG", "TIME 0000\r\nG1 X1\r\n");
        FILE* f = fc_fopen("F:\\SCAN.DIG", "at");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::ftell(f), 18);
        std::fputs("G1 X2\n", f);
        ASSERT_EQ(std::fseek(f, 5, SEEK_SET), 0);
        std::fputs("1234", f);
        EXPECT_EQ(fc_fclose(f), 0);
        EXPECT_EQ(root.read("F/SCAN.DIG"), "TIME 1234\r\nG1 X1\r\nG1 X2\r\n");
        // "a" on a file that is not there yet makes it.
        f = fc_fopen("F:\\NEW.DIG", "a");
        ASSERT_NE(f, nullptr);
        std::fputs("N1\n", f);
        EXPECT_EQ(fc_fclose(f), 0);
        EXPECT_EQ(root.read("F/NEW.DIG"), "N1\r\n");
        fs::remove(root.host("F/NEW.DIG"));
    }
}
