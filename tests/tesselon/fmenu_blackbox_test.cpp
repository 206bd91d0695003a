// The file menu and the clipboard from outside: the built varn, headless, in
// a machine folder prepared as `make run` prepares it (homed through P5 bit
// 0), the module entered through the CAM menu (F5, the built-in entry),
// driven by key scripts and checked through the files on the drives,
// VARN.JOB and the crash backup.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "support/prepared_machine.h"
#include "tesselon/tsl_file.h"
#include "tesselon/tsl_fixture.h"
#include "tesselon/tsl_op.h"
#include "tesselon/tsl_state.h"

namespace {

namespace fs = std::filesystem;

const char* const k_enter = "wait 4000\nkey F5\nwait 2000\n";
const char* const k_end = "wait 1000\ndown Ctrl\nkey Alt-X\nup Ctrl\n";
// Out of an unchanged part's editor and the module, and out of VARN.
const std::string k_leave = std::string("wait 500\nkey Esc\nwait 1000\nkey Y\nwait 2000\n") + k_end;

const tsl_point ZH{0, 0, TSL_Z_HOME};

std::string linear(tsl_point from, tsl_point to)
{
    rec_bytes lin(116);
    lin.f64(TF_LINEAR_END_X, to.x).f64(TF_LINEAR_END_Y, to.y).f64(TF_LINEAR_END_Z, to.z);
    lin.f64(TF_LINEAR_FEED, 10).i16(TF_LINEAR_FEED_MODE, 1);
    return stored_op(OP_LINEAR, lin.b, false, from, to);
}

// A Header, n Linears, the End.
std::string part(const char* name, int n = 1)
{
    std::string ops = stored_op(OP_HEADER, rec_bytes(172).text(TF_HEADER_NAME, name).b, false, {}, ZH);
    tsl_point at = ZH;
    for (int i = 0; i < n; ++i) {
        const tsl_point to{1.0 + i, 2, TSL_Z_HOME};
        ops += linear(at, to);
        at = to;
    }
    ops += stored_op(OP_END_PROGRAM, "", false, at, at);
    return part_file("81", ops);
}

// 10 Header, 20 and 30 Linear, 40 Repeat of 20 to 30, 50 End.
std::string repeat_part()
{
    std::string ops = stored_op(OP_HEADER, rec_bytes(172).text(TF_HEADER_NAME, "REP").b, false, {}, ZH);
    const tsl_point a{1, 0, 0.1}, b{2, 0, 0.1};
    ops += linear(ZH, a) + linear(a, b);
    rec_bytes rep(static_cast<size_t>(tsl_record_size(OP_REPEAT)));
    rep.i16(TF_REPEAT_START_BLOCK, 20).i16(TF_REPEAT_END_BLOCK, 30).f64(TF_REPEAT_INCREMENT_X, 3);
    rep.f64(TF_REPEAT_CLEARANCE, 0.1).f64(TF_REPEAT_PLUNGE, 5).i16(TF_REPEAT_COPIES, 1);
    ops += stored_op(OP_REPEAT, rep.b, false, b, b);
    ops += stored_op(OP_END_PROGRAM, "", false, b, b);
    return part_file("81", ops);
}

class FileMenuOutside : public prepared_machine_test {
protected:
    void SetUp() override
    {
        dos_set_root(root_.path());
        ASSERT_EQ(load_parameter_file("C:\\VARN\\"), 0);
        param_set(machine_info.get(), 5, 1);  // homed at start
        save_parameter_file("C:\\VARN\\");
        varnsetp_reset();
        fs::create_directories(root_.host("C/TESSELON"));
        fs::create_directories(root_.host("C/VARN/NCFILES"));
        put("C/TESSELON/A.TSL", part("A"));
        job("C:\\TESSELON\\A.TSL");
    }
    void job(const char* program)
    {
        ASSERT_EQ(load_job_file("C:\\VARN\\"), 0);
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", program);
        save_job_file("C:\\VARN\\");
    }
    void put(const std::string& rel, const std::string& bytes) { root_.write(rel, bytes); }
    std::string get(const std::string& rel) { return root_.read(rel); }
    bool exists(const std::string& rel) { return fs::exists(root_.host(rel)); }
    std::string home(const std::string& name = "") const { return root_.host("C/VARN/" + name); }
    // The part path VARN.JOB holds (at byte 5994).
    std::string job_part()
    {
        const std::string j = get("C/VARN/VARN.JOB");
        if (j.size() < 5994 + 80)
            return "(short VARN.JOB)";
        return std::string(j.c_str() + 5994);
    }
    // varn through the module's entry with the keys; its exit code.
    int run(const std::string& keys, const std::string& env = "")
    {
        std::ofstream(home("keys.txt"), std::ios::binary) << k_enter << keys;
        const std::string cmd = "cd '" + home() + "' && VARN_ROOT='" + root_.path() +
                                "' VARN_FRONT=headless VARN_KEYS=keys.txt " + env + " '" VARN_BIN "' >'" +
                                home("out.txt") + "' 2>&1";
        const int status = std::system(cmd.c_str());
        out = get("C/VARN/out.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void keep(const std::string& name, const std::string& as) const
    {
        std::error_code ec;
        fs::copy_file(home(name), std::string(VARN_BUILD_DIR) + "/" + as, fs::copy_options::overwrite_existing, ec);
    }
    // The operations of a part file (or the backup): type and, for a
    // repeat, its range.
    std::vector<std::string> ops_of(const std::string& dos_path)
    {
        tsl_op_reset();
        tsl_slots_init();
        tsl_part_path_set(dos_path.c_str());
        tsl_read_program(0, TSL_NO_LIMIT);
        std::vector<std::string> v;
        if (!tsl_error_text.empty())
            v.push_back("error " + tsl_error_text);
        for (tsl_op_node* p = tsl_slot(0)->next; p != tsl_slot(0); p = p->next) {
            std::string s = std::to_string(p->type);
            if (p->type == OP_REPEAT)
                s += " " + std::to_string(op_rec_i16(p, TF_REPEAT_START_BLOCK)) + "-" +
                     std::to_string(op_rec_i16(p, TF_REPEAT_END_BLOCK));
            v.push_back(s);
        }
        tsl_slot_clear(0);
        tsl_part_path_set("");
        return v;
    }
    std::string out;
};

std::string text(const std::string& t)
{
    std::string s = "text \"";
    for (char c : t)
        s += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return s + "\"\n";
}

}  // namespace

// The TSL_PATH line of the job's program names the part; on the eleventh
// line, or naming a path of 85 characters, the part is the program's own
// name in the module's folder.
TEST_F(FileMenuOutside, TheJobsProgramNamesItsPart)
{
    fs::create_directories(root_.host("C/PARTS"));
    put("C/PARTS/B.TSL", part("B"));
    const std::string long_path = "C:\\PARTS\\" + std::string(85 - 13, 'L') + ".TSL";
    struct Case {
        const char* what;
        std::string program;
        const char* part;
    } cases[] = {
        {"line 1", "; TSL_PATH = C:\\PARTS\\B.TSL\r\nG0 X0\r\n", "C:\\PARTS\\B.TSL"},
        {"line 11", std::string(10, '\n') + "; TSL_PATH = C:\\PARTS\\B.TSL\n", "C:\\TESSELON\\A.TSL"},
        {"85 characters", "; TSL_PATH = " + long_path + "\n", "C:\\TESSELON\\A.TSL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("C/VARN/NCFILES/A.CNC", c.program);
        job("C:\\VARN\\NCFILES\\A.CNC");
        EXPECT_EQ(run(k_leave), 66) << out;
        EXPECT_EQ(job_part(), c.part) << out;
    }
}

// New Part: nothing on disk until it is saved (F1, F3); over an existing
// file, leaving without a save keeps that file as it was.
TEST_F(FileMenuOutside, NewPartIsWrittenOnlyWhenSaved)
{
    // The Header's form and then the insert menu open: Esc, Esc.
    const std::string make = "key F1\nwait 500\nkey F1\n" + text("NEWP") + "key Enter\nwait 1500\nkey Esc\nwait 1000\n"
                             "key Esc\nwait 1000\n";
    EXPECT_EQ(run(make + "shot fmenu-new.png\n" + k_leave), 66) << out;
    EXPECT_FALSE(exists("C/TESSELON/NEWP.TSL"));
    EXPECT_EQ(run(make + "key F1\nwait 500\nkey F3\nwait 1500\n" + k_leave), 66) << out;
    ASSERT_TRUE(exists("C/TESSELON/NEWP.TSL"));
    EXPECT_EQ(ops_of("C:\\TESSELON\\NEWP.TSL"), (std::vector<std::string>{"25", "26"}));
    EXPECT_NE(get("C/TESSELON/NEWP.TSL").find("NEWP"), std::string::npos);
    EXPECT_EQ(job_part(), "C:\\TESSELON\\NEWP.TSL");

    put("C/TESSELON/OLD.TSL", part("OLD", 3));
    const std::string old = get("C/TESSELON/OLD.TSL");
    EXPECT_EQ(run("key F1\nwait 500\nkey F1\n" + text("OLD") + "key Enter\nwait 500\nkey Y\nwait 1500\nkey Esc\n"
                  "wait 1000\nkey Esc\nwait 1000\n" + k_leave),
              66)
        << out;
    EXPECT_TRUE(get("C/TESSELON/OLD.TSL") == old);
    EXPECT_EQ(job_part(), "C:\\TESSELON\\OLD.TSL");
}

// Load from the floppy copies the part to the module's folder and goes on
// with the copy; Delete removes a file.
TEST_F(FileMenuOutside, LoadFromTheFloppyAndDelete)
{
    fs::create_directories(root_.host("A"));
    put("A/X.TSL", part("X", 4));
    EXPECT_EQ(run("key F1\nwait 500\nkey F2\nwait 2000\nshot fmenu-load.png\nkey F1\nwait 500\n" + text("A:\\X") +
                  "key Enter\nwait 2000\n" + k_leave),
              66)
        << out;
    ASSERT_TRUE(exists("C/TESSELON/X.TSL"));
    EXPECT_EQ(ops_of("C:\\TESSELON\\X.TSL"), (std::vector<std::string>{"25", "2", "2", "2", "2", "26"}));
    EXPECT_EQ(job_part(), "C:\\TESSELON\\X.TSL");
    keep("fmenu-load.png", "fmenu-load.png");

    put("C/TESSELON/OLD.TSL", part("OLD"));
    EXPECT_EQ(run("key F1\nwait 500\nkey F9\nwait 1500\nshot fmenu-grid.png\nkey F5\nwait 500\n" + text("OLD") +
                  "key Enter\nwait 500\nkey Y\nwait 1500\nkey Esc\nwait 500\nkey Esc\nwait 500\n" + k_leave),
              66)
        << out;
    EXPECT_FALSE(exists("C/TESSELON/OLD.TSL"));
    EXPECT_TRUE(exists("C/TESSELON/A.TSL"));
    keep("fmenu-grid.png", "fmenu-grid.png");
}

// Save with the part file's write failing: the file stays as it was, no
// temporary is left, and VARN still ends in order.
TEST_F(FileMenuOutside, AFailedSaveKeepsThePartFile)
{
    const std::string before = get("C/TESSELON/A.TSL");
    // The Linear copied and pasted (the part modified), then F1, F3; the
    // part stays modified after the failure: No to "Save & post changes?".
    const std::string keys = "key Down\nkey F6\nwait 300\nkey F5\nwait 500\nkey F1\nwait 500\nkey F3\nwait 2500\n"
                             "key Esc\nwait 500\nkey Esc\nwait 1000\nkey N\nwait 1000\nkey Y\nwait 2000\n" +
                             std::string(k_end);
    EXPECT_EQ(run(keys, "VARN_FAULT=write=A.TSL"), 66) << out;
    EXPECT_TRUE(get("C/TESSELON/A.TSL") == before);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root_.host("C/TESSELON")))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"A.TSL"}));
    // Without the fault the same keys save the pasted Linear.
    EXPECT_EQ(run(keys), 66) << out;
    EXPECT_EQ(ops_of("C:\\TESSELON\\A.TSL"), (std::vector<std::string>{"25", "2", "2", "26"}));
}

// The copy dialog copies blocks 20 to 40 in front of the End (the Repeat's
// copy naming the copies); F6 twice and F5 twice put two Linears in front
// of the Repeat.  Checked through the crash backup.
TEST_F(FileMenuOutside, CopyAndPasteInTheBackup)
{
    put("C/TESSELON/A.TSL", repeat_part());
    const std::string to_end = "key Down\nkey Down\nkey Down\nkey Down\n";
    // Out of VARN with the part modified: the backup stays.
    EXPECT_EQ(run(to_end + "key F7\nwait 500\nkey F1\nwait 500\n" + text("20") + "key Enter\n" + text("40") +
                  "key Enter\nshot copy-dialog.png\nkey F10\nwait 1500\n" + k_end),
              66)
        << out;
    keep("copy-dialog.png", "copy-dialog.png");
    ASSERT_TRUE(exists("C/TESSELON/$BACKUP$.TBK")) << out;
    EXPECT_EQ(ops_of("C:\\TESSELON\\$BACKUP$.TBK"),
              (std::vector<std::string>{"25", "2", "2", "32 20-30", "2", "2", "32 50-60", "26"}));

    fs::remove(root_.host("C/TESSELON/$BACKUP$.TBK"));
    put("C/TESSELON/A.TSL", repeat_part());
    EXPECT_EQ(run("key Down\nkey F6\nwait 300\nkey F6\nwait 300\nkey F5\nwait 300\nkey F5\nwait 1000\n" +
                  std::string(k_end)),
              66)
        << out;
    ASSERT_TRUE(exists("C/TESSELON/$BACKUP$.TBK")) << out;
    EXPECT_EQ(ops_of("C:\\TESSELON\\$BACKUP$.TBK"),
              (std::vector<std::string>{"25", "2", "2", "2", "2", "32 20-30", "26"}));
}
