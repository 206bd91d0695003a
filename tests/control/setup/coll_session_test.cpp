// The axis data collection and the data plotter through the built varn on an
// inch machine whose X has 8,000 counts a revolution and 5 revolutions an
// inch: the servo data file, VARN.JOB's record, the card's traffic, DP.CFG
// and the plotter's screen; the settings' refusals; the ideal card's file.
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "setup_session.h"
#include "support/le_at.h"

namespace {

class coll_session_test : public setup_session_test {
protected:
    void SetUp() override
    {
        setup_session_test::SetUp();
        root_.write("plant.txt", "");
        inch_machine();
        load_cfg();
        axis_info& x = axis_table[0];
        x.encoder_counts = 8000;
        x.motor_revs_per_unit = 5;
        x.counts_per_unit = 40000;
        x.max_rate = 300;
        save_setup_file("C:\\VARN\\");
        load_job();
        capture_info& c = job_file.capture;
        c.axis = 1;
        c.density = 2;
        c.type = 0;
        std::snprintf(c.moves[0], sizeof c.moves[0], "G91 G1 X1 F20");
        save_job();
    }
    // The configuration menu, F4 (the PID screen), F3 (the collection).
    static std::string to_collection() { return to_config() + "key F4\nwait 500\nkey F3\nwait 300\n"; }
    // From the PID screen out.
    static std::string from_pid() { return "wait 500\nkey Esc\nwait 300\n" + out(); }
    result session(const std::string& keys, const std::string& env = "")
    {
        return run("", keys, "VARN_TRACE=trace.txt " + env);
    }
    const capture_info& job_capture()
    {
        load_job();
        return job_file.capture;
    }
    // The numbers of a sample line.
    static std::vector<long> numbers(const std::string& line)
    {
        std::istringstream in(line);
        std::vector<long> v;
        long n;
        while (in >> n)
            v.push_back(n);
        return v;
    }
    static int find(const std::vector<std::string>& t, const std::string& head, int from = 0)
    {
        for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
            if (t[i].rfind(head, 0) == 0)
                return i;
        return -1;
    }
    // The sample lines of a data file (after its column headings).
    std::vector<std::vector<long>> samples(const std::string& name)
    {
        const std::vector<std::string> t = lines(name);
        std::vector<std::vector<long>> out;
        const int head = find(t, "Count  Time");
        for (int i = head + 1; head >= 0 && i < static_cast<int>(t.size()); ++i)
            out.push_back(numbers(t[i]));
        return out;
    }
};

TEST_F(coll_session_test, CollectionWritesTheServoDataFileAndOpensThePlotter)
{
    // The file field (Left from the axis), TEST, Enter; Alt-S; the plotter
    // shows the file; its Ranges form with X max 5000 and Accept; Esc.
    const std::string k = to_collection() + "key Left\nwait 100\ntext \"TEST\"\nshot fields.png\nkey Enter\n"
                          "wait 200\nkey Alt-S\nwait 9000\nshot plot.png\nkey F3\nwait 300\nshot ranges.png\n"
                          "text \"5000\"\nkey Enter\nkey F10\nwait 500\nkey Esc\n" + from_pid();
    result r = session(k);
    ASSERT_EQ(r.code, 66) << r.out;
    ASSERT_TRUE(exists("TEST.PID"));
    const std::vector<std::string> t = lines("TEST.PID");
    ASSERT_GT(t.size(), 2000u);
    EXPECT_EQ(t[0], "    1 G91 G1 X1 F20");
    EXPECT_EQ(t[5], "X axis data collection, density, type =   2, 0");
    EXPECT_EQ(t[6], " Max. rate =   300.0000  Accel. time = 0.5000");
    EXPECT_EQ(t[7], " Screw pitch (revs/in) =   5.00000");
    EXPECT_EQ(t[8], " Encoder counts/rev =  8000");
    EXPECT_NE(find(t, " \"Kp =   1.000\""), -1);
    const int head = find(t, "Count  Time  Abs_E(n)");
    ASSERT_GT(head, 0);
    EXPECT_EQ(t[head - 1], "");
    const std::vector<std::vector<long>> s = samples("TEST.PID");
    ASSERT_EQ(s.size(), 2000u);
    bool following = false, at_speed = false;
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(s[i].size(), 11u) << i;
        if (i < 4 || i >= 1996) {
            EXPECT_EQ(s[i][9], 0) << i;
            EXPECT_EQ(s[i][10], 0) << i;
        }
        if (std::labs(s[i][10] - 20) <= 1) {
            at_speed = true;
            following = following || s[i][3] != 0;
        }
    }
    EXPECT_TRUE(at_speed);
    EXPECT_TRUE(following) << "the following error while X runs at F20";
    EXPECT_LE(std::labs(s[1999][7] - (s[0][7] + 40000)), 20) << s[0][7] << " " << s[1999][7];
    EXPECT_EQ(std::string(job_capture().extension, 3), "PID");
    // The PID packet: the capture axis 1 and (density - 1) | type << 5 = 1.
    bool packet = false;
    for (const std::string& l : lines("trace.txt"))
        packet = packet || l.rfind("8 1 1 ", 0) == 0;
    EXPECT_TRUE(packet);
    // The plot: ink of more than one colour in the graph area.
    const std::vector<uint32_t> px = png("plot.png");
    ASSERT_FALSE(px.empty());
    std::set<uint32_t> inks;
    for (int y = 30; y < 400; ++y)
        for (int x = 80; x < 600; ++x)
            inks.insert(px[y * 640 + x]);
    EXPECT_GT(inks.size(), 2u);
    // DP.CFG of the Ranges form's Accept.
    const std::string b = read("DP.CFG");
    ASSERT_EQ(b.size(), 200u);
    EXPECT_EQ(i16_at(b, 0), 0);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(i16_at(b, 2 + 20 * i + 10), 1) << i;
        EXPECT_EQ(f32_at(b, 2 + 20 * i + 12), 1.0f) << i;
        EXPECT_EQ(f32_at(b, 2 + 20 * i + 16), 0.0f) << i;
    }
    EXPECT_EQ(i32_at(b, 182), 5000);
    EXPECT_EQ(i32_at(b, 186), 0);
    EXPECT_EQ(i32_at(b, 190), 200);
    EXPECT_EQ(i32_at(b, 194), -200);
    EXPECT_EQ(i16_at(b, 198), 0);
    keep("fields.png", "varn-collection-fields.png");
    keep("plot.png", "varn-plot-type0.png");
    keep("ranges.png", "varn-plot-ranges.png");
    // A second collection; the plotter's F3 with X max typed as X min's 0
    // is refused and leaves DP.CFG as it was.
    r = session(to_collection() + "key Left\ntext \"TEST\"\nkey Enter\nkey Alt-S\nwait 9000\nkey F3\nwait 300\ntext \"0\"\nkey Enter\nkey F10\n"
                "wait 2500\nkey Esc\nwait 300\nkey Right\nkey Right\nwait 100\nshot cursor.png\nkey Esc\nkey F2\nwait 300\n"
                "shot data.png\nkey Esc\nwait 300\nkey F4\nwait 300\nshot info.png\nkey F10\nwait 300\nkey Esc\n" +
                from_pid());
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("DP.CFG"), b);
    keep("cursor.png", "varn-plot-cursor.png");
    keep("data.png", "varn-plot-data-form.png");
    keep("info.png", "varn-plot-info-form.png");
}

// The settings' refusals: density 33 (VARN.JOB keeps 2), Alt-S without a
// file name (nothing written); "TEST.DAT" becomes TEST.PID (Enter moves on
// to the axis field, Right to the density).
TEST_F(coll_session_test, SettingsRefusedAndTheFileNameRule)
{
    result r = session(to_collection() + "key Right\ntext \"33\"\nkey Enter\nwait 2500\nkey Esc\nkey Esc\n"
                       "wait 300\nkey F3\nwait 300\nkey Alt-S\nwait 2500\nkey Esc\nkey Esc\n" + from_pid());
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(job_capture().density, 2);
    for (const auto& e : std::filesystem::directory_iterator(home()))
        EXPECT_NE(e.path().extension(), ".PID") << e.path();
    r = session(to_collection() + "key Left\ntext \"TEST.DAT\"\nkey Enter\nkey Right\ntext \"1\"\n"
                "key Enter\nkey Alt-S\nwait 9000\nkey Esc\n" + from_pid());
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_TRUE(exists("TEST.PID"));
    EXPECT_FALSE(exists("TEST.DAT"));
    EXPECT_EQ(job_capture().type, 0);
    EXPECT_EQ(job_capture().density, 1);
}

// The ideal card (no plant file): the following error is 0 throughout.
TEST_F(coll_session_test, IdealCardFollowsExactly)
{
    std::filesystem::remove(root_.host("plant.txt"));
    result r = session(to_collection() + "key Left\ntext \"IDEAL\"\nkey Enter\nkey Alt-S\nwait 9000\nkey Esc\n" +
                       from_pid());
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::vector<long>> s = samples("IDEAL.PID");
    ASSERT_EQ(s.size(), 2000u);
    for (const std::vector<long>& v : s)
        ASSERT_EQ(v[3], 0);
    EXPECT_EQ(s[1999][7], s[0][7] + 40000);
}

}  // namespace

namespace {

// screenrun plot NAME on files made by hand.
class plot_session_test : public setup_session_test {
protected:
    static std::string three_sets(const std::string& tail)
    {
        return " a file made by hand\n\nCount Time A B C\n1 0 10 20 30\n2 4 -10 -20 -30\n3 8 50 60 70\n" + tail;
    }
};

TEST_F(plot_session_test, HandMadeFilesAndDpCfg)
{
    // A last line blank: the row is refused and the plotter ends (Esc at the
    // job loading that a first use opens after its failed trial).
    write("BLANK.PID", three_sets("\n"));
    result r = screen("plot BLANK.PID", "wait 4000\nwait 2000\nkey Esc\nwait 2000\n");
    EXPECT_EQ(r.code, 66) << r.out;
    // A DP.CFG of 100 bytes is kept aside; the plot draws with the defaults
    // (F9: the X range of the data).
    write("HAND.PID", three_sets(""));
    write("DP.CFG", std::string(100, '\x01'));
    r = screen("plot HAND.PID", "wait 4000\nwait 1000\nkey F9\nwait 300\nshot hand.png\nkey Esc\nwait 500\n");
    EXPECT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("DPCFG.BAD"), std::string(100, '\x01'));
    EXPECT_FALSE(exists("DP.CFG"));
    const std::vector<uint32_t> px = png("hand.png");
    ASSERT_FALSE(px.empty());
    std::set<uint32_t> inks;
    for (int y = 30; y < 400; ++y)
        for (int x = 80; x < 600; ++x)
            inks.insert(px[y * 640 + x]);
    EXPECT_GT(inks.size(), 2u) << "the curves of the three data sets";
    keep("hand.png", "varn-plot-hand-made.png");
    // The Data form's Accept writes DP.CFG; one that cannot be written stays missing.
    r = screen("plot HAND.PID", "wait 4000\nwait 1000\nkey F2\nwait 300\nkey F10\nwait 1500\nkey Esc\nwait 500\n",
               "VARN_FAULT=write=DP.CFG");
    EXPECT_EQ(r.code, 66) << r.out;
    EXPECT_FALSE(exists("DP.CFG"));
    r = screen("plot HAND.PID", "wait 4000\nwait 1000\nkey F2\nwait 300\nkey F10\nwait 1500\nkey Esc\nwait 500\n");
    EXPECT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("DP.CFG").size(), 200u);
}

}  // namespace
