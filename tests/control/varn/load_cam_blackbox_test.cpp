// The built varn's load screen (main menu F2) and CAM menu (F5) driven by
// key scripts on a machine homed through P5 bit 0: VARN.JOB, the files on
// the drives, the exit code, and pictures of the screens under the build.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "varn_fixture.h"

namespace {

const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";
const char* const k_nc = "C/VARN/NCFILES/";

class load_cam_test : public varn_run_test {
protected:
    void SetUp() override
    {
        set_param(5, 1);  // homed at start
        std::filesystem::remove_all(root_.host(k_nc));  // only the files of each test
        std::filesystem::create_directories(root_.host(k_nc));
        set_job("C:\\VARN\\NCFILES\\OLD.CNC", 5, 7);
        root_.write(std::string(k_nc) + "OLD.CNC", "G0 X0\r\nM2\r\n");
        root_.write(std::string(k_nc) + "A.CNC", "G0 X1\r\nM2\r\n");
    }
    struct job_state {
        std::string path;
        int part_count = -1;
        int part_target = -1;
    };
    job_state job()
    {
        dos_set_root(root_.path());
        job_state j;
        if (load_job_file("C:\\VARN\\") == 0) {
            j.path = job_file.program_path;
            j.part_count = job_file.part_count;
            j.part_target = job_record ? job_record->part_target : -1;
        }
        return j;
    }
    void set_job(const char* path, int count, int target)
    {
        dos_set_root(root_.path());
        ASSERT_EQ(load_job_file("C:\\VARN\\"), 0);
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", path);
        job_file.part_count = static_cast<int16_t>(count);
        job_record->part_target = static_cast<int16_t>(target);
        save_job_file("C:\\VARN\\");
    }
    // The load screen opened, then the keys, then Ctrl-Alt-X.
    result load(const std::string& keys, const std::string& env = "")
    {
        return run("", "wait 4000\nkey F2\nwait 1000\n" + keys + "wait 3000\n" + k_end, env);
    }
    // The RS232 directory of the set-up.
    void set_rs232_dir(const char* dir)
    {
        dos_set_root(root_.path());
        ASSERT_EQ(load_parameter_file("C:\\VARN\\"), 0);
        ASSERT_EQ(load_setup_file("C:\\VARN\\"), 0);
        std::snprintf(nc_files_dir, sizeof nc_files_dir, "%s", dir);
        save_setup_file("C:\\VARN\\");
        varnsetp_reset();
    }
    void keep(const std::string& name, const std::string& as) const
    {
        std::error_code ec;
        std::filesystem::copy_file(home(name), std::string(VARN_BUILD_DIR) + "/" + as,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
};

TEST_F(load_cam_test, TypedNameOfAnExistingFileLoadsAtOnce)
{
    std::filesystem::create_directories(root_.host("C/VARN/NCFILES/SUB"));
    root_.write("C/TESSELON/$BACKUP$.TBK", "crash backup");
    const result r = load("shot list.png\ntext \"A.CNC\"\nkey Enter\n");
    ASSERT_EQ(r.code, 66) << r.out;
    const job_state j = job();
    EXPECT_EQ(j.path, "C:\\VARN\\NCFILES\\A.CNC");
    EXPECT_EQ(j.part_count, 0);
    EXPECT_EQ(j.part_target, 0);
    EXPECT_FALSE(root_.exists("C/TESSELON/$BACKUP$.TBK"));  // a new job has no crash backup
    ASSERT_FALSE(png("list.png").empty());
    keep("list.png", "varn-load-screen.png");
}

TEST_F(load_cam_test, FloppyProgramCopiedToTheHardDrive)
{
    const std::string program = "G0 X5\r\nG1 X6 F100\r\nM2\r\n";
    root_.write("A/P.CNC", program);
    const result r = load("key F1\nwait 1000\nkey Enter\nwait 2000\n");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(root_.read(std::string(k_nc) + "P.CNC"), program);
    EXPECT_EQ(job().path, "C:\\VARN\\NCFILES\\P.CNC");
}

TEST_F(load_cam_test, FloppyCopyNameClash)
{
    const std::string k_new = "G0 X5\r\n" + std::string(100, ';') + "\r\nM2\r\n";  // more than 10 bytes
    struct row {
        const char* name;
        const char* answer;
        const char* env;
        bool read_only;
        const char* job;     // afterwards
        std::string q_file;  // Q.CNC's content afterwards ("" none)
    };
    const row rows[] = {
        {"Esc keeps the old job", "key Esc\n", "", false, "C:\\VARN\\NCFILES\\OLD.CNC", ""},
        {"a new name", "key R\nwait 500\ntext \"Q.CNC\"\nkey Enter\nwait 2000\n", "", false,
         "C:\\VARN\\NCFILES\\Q.CNC", k_new},
        {"overwrite on a full drive", "key M\nwait 3000\nkey Esc\n", "VARN_FAULT=free=C:10", false,
         "C:\\VARN\\NCFILES\\OLD.CNC", ""},
        {"overwrite of a read-only file", "key M\nwait 3000\nkey Esc\n", "", true, "C:\\VARN\\NCFILES\\OLD.CNC",
         ""},
    };
    for (const row& w : rows) {
        set_job("C:\\VARN\\NCFILES\\OLD.CNC", 5, 7);
        root_.write("A/P.CNC", k_new);
        const std::string there = root_.host(std::string(k_nc) + "P.CNC");
        ::chmod(there.c_str(), 0644);
        root_.write(std::string(k_nc) + "P.CNC", "old file");
        if (w.read_only)
            ::chmod(there.c_str(), 0444);
        std::filesystem::remove(root_.host(std::string(k_nc) + "Q.CNC"));
        const result r = load(std::string("key F1\nwait 1000\nkey Enter\nwait 500\nshot clash.png\n") + w.answer +
                                  "wait 500\nkey Esc\n",
                              w.env);
        ASSERT_EQ(r.code, 66) << w.name << r.out;
        EXPECT_EQ(root_.read(std::string(k_nc) + "P.CNC"), "old file") << w.name;
        const job_state j = job();
        EXPECT_EQ(j.path, w.job) << w.name;
        EXPECT_EQ(root_.read(std::string(k_nc) + "Q.CNC"), w.q_file) << w.name;
        if (std::string(w.job).find("OLD") != std::string::npos) {
            EXPECT_EQ(j.part_count, 5) << w.name;  // nothing loaded: the job untouched
        }
        if (std::string(w.name) == "a new name")
            keep("clash.png", "varn-load-clash.png");
    }
}

// What the screen keeps and lists, seen through the file that Enter then
// loads (the first entry of the listing shown).
TEST_F(load_cam_test, ListingsKeptAndChanged)
{
    root_.write("C/JOBS/X.CNC", "G0\r\n");
    set_rs232_dir("E:\\VARN\\NCFILES\\");
    struct row {
        const char* name;
        const char* keys;
        bool e_drive;
        const char* job;
    };
    const row rows[] = {
        {"a pattern matching nothing", "text \"*.XYZ\"\nkey Enter\nwait 3000\nkey Enter\n", false,
         "C:\\VARN\\NCFILES\\A.CNC"},
        {"a typed folder", "text \"C:\\\\JOBS\"\nkey Enter\nwait 1000\nkey Enter\n", false, "C:\\JOBS\\X.CNC"},
        {"F3 without the RS232 drive", "key F3\nwait 3000\nkey Enter\n", false, "C:\\VARN\\NCFILES\\A.CNC"},
        {"F3 with the RS232 drive", "key F3\nwait 1000\nshot rs232.png\nkey Enter\n", true,
         "E:\\VARN\\NCFILES\\R.CNC"},
        {"F4 without P4 at 2", "shot f4.png\nkey F4\nwait 1000\nkey Enter\n", false, "C:\\VARN\\NCFILES\\A.CNC"},
    };
    for (const row& w : rows) {
        set_job("C:\\VARN\\NCFILES\\OLD.CNC", 5, 7);
        std::filesystem::remove(root_.host(std::string(k_nc) + "OLD.CNC"));  // A.CNC first
        if (w.e_drive)
            root_.write("E/VARN/NCFILES/R.CNC", "G0\r\n");
        else
            std::filesystem::remove_all(root_.host("E"));
        const result r = load(w.keys + std::string("wait 1000\n"));
        ASSERT_EQ(r.code, 66) << w.name << r.out;
        EXPECT_EQ(job().path, w.job) << w.name;
    }
    const std::vector<uint32_t> f4 = png("f4.png");
    ASSERT_FALSE(f4.empty());
    EXPECT_TRUE(button_blank(f4, 4));
    EXPECT_FALSE(button_blank(f4, 3));
    EXPECT_FALSE(button_blank(f4, 5));
}

// With the program cache (P4 at 2) a program of a drive beyond C: stays the
// job where it is, read through the cache's copy, and F4 has its label.
TEST_F(load_cam_test, SlowDriveThroughTheProgramCache)
{
    set_param(4, 2);
    set_rs232_dir("E:\\VARN\\NCFILES\\");
    const std::string program = "G0 X2\r\nM2\r\n";
    root_.write("E/VARN/NCFILES/R.CNC", program);
    const result r = load("shot cache.png\nkey F3\nwait 1000\nkey Enter\nwait 1000\n");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(job().path, "E:\\VARN\\NCFILES\\R.CNC");
    EXPECT_EQ(root_.read(std::string(k_nc) + "_VARNFC.TMP"), program);
    EXPECT_FALSE(root_.exists(std::string(k_nc) + "R.CNC"));
    const std::vector<uint32_t> px = png("cache.png");
    ASSERT_FALSE(px.empty());
    EXPECT_FALSE(button_blank(px, 4));
}

TEST_F(load_cam_test, TesselonPartUsedInPlace)
{
    // No part file of the module: its message, then the file menu left
    // with Esc and Yes to "Exit Tesselon?".
    root_.write(std::string(k_nc) + "PART.TSL", "part");
    const result r =
        load("text \"PART.TSL\"\nkey Enter\nwait 500\nshot tsl.png\nwait 4000\nkey Esc\nwait 1000\nkey Y\n");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(job().path, "C:\\VARN\\NCFILES\\PART.TSL");
    EXPECT_FALSE(png("tsl.png").empty());
}

TEST_F(load_cam_test, CamMenuFileAndBatch)
{
    // No menu file and nothing installed: an empty file, the module's box.
    result r = run("", std::string("wait 4000\nkey F5\nwait 3000\n") + k_end);
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_TRUE(exists("VARNCAMS.TXT"));
    EXPECT_EQ(read("VARNCAMS.TXT"), "");

    // With C:\NC\NCCONFIG.DAT: the ten lines.
    remove("VARNCAMS.TXT");
    root_.write("C/NC/NCCONFIG.DAT", "");
    r = run("", std::string("wait 4000\nkey F5\nwait 1000\nshot cam.png\nkey Esc\nwait 500\n") + k_end);
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("VARNCAMS.TXT"),
              "MCAM:Mastercam\r\n setjob /r\r\n cd \\nc\r\n \\nc\\drivers\\mcload\r\n \\nc\\drivers\\tridvga\r\n"
              " if exist cam386.exe cam386\r\n if exist cam3.exe cam3\r\n \\nc\\drivers\\mcunload\r\n"
              " cd \\varn\r\n setjob /n\r\n");
    keep("cam.png", "varn-cam-menu.png");

    // One outside entry on F2: exit 62 with its two lines.
    write("VARNCAMS.TXT", "MYCAM:My CAM\r\n  run one\r\n\tcd \\x\r\n");
    r = run("", "wait 4000\nkey F5\nwait 1000\nkey F2\nwait 1000\n");
    EXPECT_EQ(r.code, 62) << r.out;
    EXPECT_EQ(read("VARNCAM.BAT"), "  run one\r\n\tcd \\x\r\n");
}

}  // namespace
