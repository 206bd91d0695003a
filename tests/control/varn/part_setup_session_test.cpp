// The built varn's part set-up (setup menu F1) and probing menu by key
// scripts on an inch machine homed through P5 bit 0, with a workpiece: the
// tip diameter typed in the probing menu, an edge probed with F4, a bore
// through the probing menu, the rotation from a turned block's face;
// checked in VARN.WCS, VARN.JOB, varn.ol and MSG_LOG.TXT, with pictures of
// the screens for a person.
#include <cmath>
#include <numbers>
#include <string>

#include "shared/config/varnsetj.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "varn_fixture.h"

namespace {

// Each test prepares a machine folder with a workpiece, runs varn on one key script and then
// judges the files and pictures the run left behind. The scripts are built from pieces that each
// expect the menu the piece before ended on: the probe is placed by MDI from the main menu, then
// come the part set-up, the keys under test, the way back out and Alt-X. The exit code 66 is
// asserted before any result is read, so a run that ended otherwise is not judged by its
// leftovers. Results come back either through the shared loaders into global tables or as raw
// bytes of VARN.JOB.
const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

class part_setup_session_test : public varn_run_test {
protected:
    void SetUp() override
    {
        make_inch_machine();  // the figures below are inches
        // Pairs of parameter number and value. P12 = 1 makes tool 1 the probe, which is why the
        // tip test looks up tool 1's D number.
        const double params[][2] = {{5, 1},  {11, 5}, {12, 1},  {13, 0.05}, {14, 10},
                                    {15, 2}, {16, 2}, {18, 0}, {71, 0},    {140, 2}};
        for (const auto& p : params)
            set_param(static_cast<int>(p[0]), p[1]);
        // The tests' start points and expected figures depend on this geometry. The first block
        // spans X 6 to 8, Y 4 to 6 and Z -2 to -1; the bore is centred on X 3 Y 5; the last block
        // is turned by 10 degrees. The tip radius 0.0625 is half the diameter 0.125 that the tests
        // type.
        root_.write("workpiece.txt",
                    "probe input 5 touch off radius 0.0625\n"
                    "block 6 4 -2 8 6 -1\n"
                    "block 1.5 3.5 -2 4.5 6.5 -1\n"
                    "bore 3 5 -3 0 0.5\n"
                    "block 10 4 -2 12 6 -1 turn 10\n");
    }
    // The probe placed by MDI: the line's X and Y at Z 0, then down to Z.
    static std::string place(double x, double y, double z)
    {
        char xy[80], down[40];
        std::snprintf(xy, sizeof xy, "G0 X%g Y%g", x, y);
        std::snprintf(down, sizeof down, "G0 Z%g", z);
        // X and Y are run before Z because the blocks' tops are at Z -1: the probe crosses above
        // them and only then goes down beside or into one. Each line is entered, started with
        // Alt-S and given time to finish, since a script has no other way to wait for the move.
        // The last Esc leaves MDI for the main menu.
        return std::string("key F3\nwait 1000\n") + "text \"" + xy + "\"\nkey Enter\nwait 300\nkey Alt-S\nwait 10000\n" +
               "text \"" + down + "\"\nkey Enter\nwait 300\nkey Alt-S\nwait 6000\nkey Esc\nwait 1000\n";
    }
    static std::string to_part_setup() { return "key F1\nwait 500\nkey F1\nwait 500\n"; }
    static std::string leave() { return "key Esc\nwait 500\nkey Esc\nwait 500\n"; }
    void load_folder()
    {
        // The loaders read C: paths, so the root has to point at this test's folder first. They
        // fill this process's own globals, which must be loaded again after a run to show what
        // varn saved.
        dos_set_root(root_.path());
        load_job_file("C:\\VARN\\");
        load_wcs_file("C:\\VARN\\");
    }
    int16_t job_word(size_t offset) const
    {
        // Reads the word from the file's bytes, low byte first, without the job loader. The bytes
        // go through uint8_t so that a byte above 127 is not sign-extended into the other half: FF
        // FF gives -1. A file too short for both bytes gives -999, which no test expects.
        const std::string job = read("VARN.JOB");
        if (job.size() < offset + 2)
            return -999;
        return static_cast<int16_t>(static_cast<uint8_t>(job[offset]) | (static_cast<uint8_t>(job[offset + 1]) << 8));
    }
    bool logged(const std::string& text) const { return read("MSG_LOG.TXT").find(text) != std::string::npos; }
};

TEST_F(part_setup_session_test, TipDiameterThenAnEdgeProbedWithF4)
{
    // The probe starts half an inch short of the face at X 6, midway along it in Y and between the
    // block's top and bottom in Z.
    const std::string script = "wait 4000\n" + place(5.5, 5, -1.5) + to_part_setup() + "shot part.png\n" +
                               "key F5\nwait 500\nshot menu.png\ntext \"0.125\"\nkey Enter\nwait 500\nkey Esc\n"
                               "wait 500\nkey Right\nkey Right\nkey Space\nwait 300\nkey F4\nwait 300\n"
                               "key Alt-S\nwait 8000\nshot accepted.png\n" +
                               leave() + k_end;
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    keep("part.png", "part-setup.png");
    keep("menu.png", "probing-menu.png");
    load_folder();
    // The tip's centre stands at 6 - 0.0625 = 5.9375 when it touches the face, so an origin of 6.0
    // shows that the typed diameter was allowed for.
    EXPECT_NEAR(origin_table[0][0], 6.0, 1e-4);
    EXPECT_NEAR(job_file.edge_finder_diameter, 0.125, 1e-6);
    EXPECT_EQ(job_word(124), -1);
    // The tool tables must be allocated before the libraries are loaded into them. This loader
    // reports success with 1, not 0.
    sett_alloc();
    ASSERT_EQ(tool_libraries_load("C:\\VARN\\"), 1);
    const int d = (*mill_tools)[1].d_number;
    // The D number is used as an index below; a negative one cast to size_t would run far outside
    // the offset table.
    ASSERT_GE(d, 0);
    EXPECT_NEAR(offset_lib->diameter_offset[static_cast<size_t>(d)], 0.125, 1e-6);
}

TEST_F(part_setup_session_test, ABoreThroughTheProbingMenuCentresXAndY)
{
    // The start point is inside the bore but 0.1 off its centre in Y. The long wait covers the
    // whole probing cycle; the Enter after it closes the result screen, which the comparison of
    // the two pictures relies on.
    const std::string script = "wait 4000\n" + place(3, 5.1, -1.5) + to_part_setup() +
                               "key F5\nwait 500\ntext \"0.125\"\nkey Enter\nwait 500\nkey F1\nwait 500\nshot bore.png\nkey Alt-S\nwait 120000\n"
                               "shot result.png\nkey Enter\nwait 500\nshot back.png\n" +
                               leave() + k_end;
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    keep("bore.png", "probe-bore-screen.png");
    keep("result.png", "probe-result.png");
    EXPECT_NE(png("result.png"), png("back.png"));
    EXPECT_TRUE(logged("Probing finished")) << read("MSG_LOG.TXT");
    // Both words are 0 after centring in a bore, where the edge test finds -1 in the first.
    EXPECT_EQ(job_word(124), 0);
    EXPECT_EQ(job_word(126), 0);
}

TEST_F(part_setup_session_test, TheBossScreensOrientationIsKeptInTheJob)
{
    // F1 twice on the boss screen (four orientations, from 0), then the
    // cycle start; the boss's record is the second at VARN.JOB 6455.
    const std::string script = "wait 4000\n" + place(7, 5, -0.5) + to_part_setup() +
                               "key F5\nwait 500\nkey F2\nwait 500\ntext \"3\"\nkey Enter\nkey F1\nwait 300\n"
                               "key F1\nwait 300\nshot boss.png\nkey Alt-S\nwait 60000\nshot after.png\nkey Enter\n"
                               "wait 500\nkey Esc\nwait 500\nkey Esc\nwait 500\n" +
                               leave() + k_end;
    // The word must be 0 beforehand, or the 2 after the run would not prove that the two F1
    // presses (0 to 1 to 2) were stored.
    ASSERT_EQ(job_word(6455 + 22), 0);
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    keep("boss.png", "probe-boss-screen.png");
    keep("after.png", "probe-boss-after.png");
    EXPECT_EQ(job_word(6455 + 22), 2);
    load_folder();
    EXPECT_NEAR(job_file.probe[1].size, 3.0, 1e-9);
}

TEST_F(part_setup_session_test, TheRotationFromATurnedBlocksFace)
{
    const std::string script = "wait 4000\n" + place(9.5, 4.5, -1.5) + to_part_setup() +
                               "key F8\nwait 500\ntext \"1\"\nkey Enter\ntext \"0.5\"\nkey Enter\nwait 300\n"
                               "key Alt-S\nwait 30000\nkey Esc\nwait 500\nkey Esc\nwait 500\n" +
                               leave() + k_end;
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    load_folder();
    // The table holds radians: the block's 10 degrees are 0.17453. The tolerance of 1e-4 is about
    // 0.006 degrees.
    EXPECT_NEAR(rotation_table[0], 10 * std::numbers::pi / 180, 1e-4);
}

TEST_F(part_setup_session_test, AnInvalidProbeToolAndARefusedEntry)
{
    set_param(12, 0);  // (P12's limit keeps it within 0 to 200)
    const std::string script = "wait 4000\n" + to_part_setup() + "key F5\nwait 500\nshot menu.png\n"
                               "text \"5\"\nkey Enter\nwait 1500\nshot after.png\nkey F2\nwait 500\n"
                               "text \"0\"\nkey Enter\nwait 500\nshot refused.png\nwait 4000\nkey Esc\n"
                               "wait 500\nkey Esc\nwait 500\n" +
                               leave() + k_end;
    // Read after the parameter change and before the run, so the byte comparison covers just what
    // the session did.
    const std::string ol = read("varn.ol");
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("varn.ol"), ol);  // no diameter taken
    keep("menu.png", "probing-menu-no-tool.png");
    // The menu looks the same before and after the 5 is typed, so the entry left no trace on
    // screen. The refused 0 on the boss screen is then told by a picture that differs.
    EXPECT_EQ(png("menu.png"), png("after.png"));
    EXPECT_NE(png("refused.png"), png("after.png"));
    load_folder();
    EXPECT_NEAR(job_file.probe[1].size, 1.0, 1e-9);  // the boss diameter kept
}

TEST_F(part_setup_session_test, TheRotationScreensZeroTheCurrentAndEveryRotation)
{
    // No probe placing here: these keys only clear stored rotations, so nothing has to be touched.
    const std::string to_rotation = "wait 4000\n" + to_part_setup() + "key F8\nwait 500\n";
    struct row {
        const char* keys;
        double first, second;  // the rotations of WCS 1 and 2 afterwards
    } rows[] = {
        {"key F3\nwait 300\nkey N\nwait 300\n", 0.1, 0.2},
        {"key F3\nwait 300\nkey Y\nwait 300\n", 0.0, 0.2},
        {"key F4\nwait 300\nkey Y\nwait 300\n", 0.0, 0.0},
    };
    for (const row& w : rows) {
        SCOPED_TRACE(w.keys);
        // The file is loaded before it is changed so that saving keeps its other contents, and
        // every row starts again from 0.1 and 0.2. Two different values other than zero show which
        // system was cleared: F3 with Y clears the first alone, F4 with Y both, and N leaves them.
        load_folder();
        rotation_table[0] = 0.1;
        rotation_table[1] = 0.2;
        save_wcs_file("C:\\VARN\\");
        result r = run("", to_rotation + w.keys + "key Esc\nwait 500\n" + leave() + k_end, "VARN_TRACE=trace.txt");
        ASSERT_EQ(r.code, 66) << r.out;
        load_folder();
        EXPECT_NEAR(rotation_table[0], w.first, 1e-9);
        EXPECT_NEAR(rotation_table[1], w.second, 1e-9);
    }
}

}  // namespace
