// The built varn's auxiliary keys by key scripts on the sample console (ten
// aux keys): Ctrl-F1 and the console's keys (PLC inputs 49 and up) running
// the functions the parameters give them, checked through the trace's
// "panel N" lines, VARN.WCS, VARN.JOB and the moves sent to the card.
#include <cmath>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"
#include "varn_fixture.h"

namespace {

const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

class aux_keys_session_test : public varn_run_test {
protected:
    void SetUp() override
    {
        set_param(5, 1);    // homed at start-up
        set_param(140, 2);  // the operator messages reach the log
    }
    // The X, Y and Z origins of the first work system in VARN.WCS.
    std::vector<double> wcs_origins() const
    {
        dos_set_root(root_.path());
        varnsetw_reset();
        EXPECT_EQ(load_wcs_file("C:\\VARN\\"), 0);
        return {origin_table[0][0], origin_table[0][1], origin_table[0][2]};
    }
    void set_wcs_origins(double x, double y, double z) const
    {
        dos_set_root(root_.path());
        varnsetw_reset();
        ASSERT_EQ(load_wcs_file("C:\\VARN\\"), 0);
        origin_table[0][0] = x;
        origin_table[0][1] = y;
        origin_table[0][2] = z;
        int st = 0;
        save_wcs_file("C:\\VARN\\", &st);
        ASSERT_EQ(st, 0);
    }
    std::string job_program() const
    {
        dos_set_root(root_.path());
        varnsetj_reset();
        EXPECT_EQ(load_job_file("C:\\VARN\\"), 0);
        return job_file.program_path;
    }
    std::vector<std::string> panel_lines() const
    {
        std::vector<std::string> v;
        for (const std::string& line : lines("trace.txt"))
            if (line.rfind("panel ", 0) == 0)
                v.push_back(line);
        return v;
    }
};

TEST_F(aux_keys_session_test, CtrlF1SetsXYZWhereTheMachineStands)
{
    set_param(188, 16);
    set_wcs_origins(5, 6, 7);
    result r = run("", "wait 4000\nkey Ctrl-F1\nwait 2000\n" + std::string(k_end), "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(panel_lines(), (std::vector<std::string>{"panel 88", "panel 24"}));
    EXPECT_EQ(wcs_origins(), (std::vector<double>{0, 0, 0}));
}

TEST_F(aux_keys_session_test, AMacroKeyRunsVarnM11AsAJob)
{
    set_param(188, 1111);
    set_wcs_origins(0, 0, 0);
    write("VARN.M11", "G0 X1\r\n");
    result r = run("", "wait 4000\nkey Ctrl-F1\nwait 3000\nkey Alt-S\nwait 4000\n" + std::string(k_end),
                   "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    dos_set_root(root_.path());
    ASSERT_EQ(load_setup_file("C:\\VARN\\"), 0);
    EXPECT_EQ(traced_counts("trace.txt")[0], std::lround(axis_table[0].counts_per_unit));
}

TEST_F(aux_keys_session_test, ConsoleKeysEnterAPartZeroAndAPlcBitSetsXYZ)
{
    // Key 1 part zero of Y, key 2 the absolute entry key; PLC bit 52 X, Y
    // and Z set.  Y stands at machine 0.
    set_param(188, 2);
    set_param(189, 4);
    set_wcs_origins(5, 6, 7);
    result r = run("", "wait 4000\nplc 49 on\nwait 500\ntext \"2.5\"\nwait 200\nplc 50 on\nwait 1500\n"
                       "plc 49 off\nplc 50 off\nwait 500\n" + std::string(k_end));
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(wcs_origins(), (std::vector<double>{5, -2.5, 7}));

    set_param(124, 5216);
    r = run("", "wait 4000\nplc 52 on\nwait 2000\n" + std::string(k_end));
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(wcs_origins(), (std::vector<double>{0, 0, 0}));
}

TEST_F(aux_keys_session_test, AOneShotLeftWithoutPostingKeepsTheJobsProgram)
{
    set_param(188, 7);
    const std::string before = job_program();
    ASSERT_FALSE(before.empty());
    // No one-shot part file in the module's folder: it opens on its file
    // screen, whose Esc asks to leave (F1 yes); the main menu comes back.
    result r = run("", "wait 4000\nshot menu.png\nkey Ctrl-F1\nwait 2000\nshot oneshot.png\nkey Esc\nwait 1000\n"
                       "key F1\nwait 1000\nshot back.png\n" + std::string(k_end));
    ASSERT_EQ(r.code, 66) << r.out;
    keep("oneshot.png", "varn-oneshot.png");
    const std::vector<uint32_t> menu = png("menu.png"), in = png("oneshot.png"), back = png("back.png");
    ASSERT_FALSE(menu.empty() || in.empty() || back.empty());
    auto softkeys = [](const std::vector<uint32_t>& px) { return std::vector<uint32_t>(px.begin() + 440 * 640, px.end()); };
    EXPECT_NE(softkeys(in), softkeys(menu));
    EXPECT_EQ(softkeys(back), softkeys(menu));
    EXPECT_EQ(job_program(), before);
}

}  // namespace
