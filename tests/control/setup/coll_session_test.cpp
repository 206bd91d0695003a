// The axis data collection and the data plotter through the built varn on an
// inch machine whose X has 8,000 counts a revolution and 5 revolutions an
// inch: the servo data file, VARN.JOB's record, the card's traffic, DP.CFG
// and the plotter's screen; the settings' refusals; the ideal card's file.
#include <cstdlib>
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
    const std::string k = to_collection() + "key Left\nwait 100\nshot fields.png\ntext \"TEST\"\nkey Enter\n"
                          "wait 200\nkey Alt-S\nwait 9000\nshot plot.png\nkey Esc\n" + from_pid();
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
    keep("fields.png", "varn-collection-fields.png");
    keep("plot.png", "varn-plot-type0.png");
}

}  // namespace
