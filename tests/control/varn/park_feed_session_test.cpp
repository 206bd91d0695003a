// The built varn's park (main menu F10) and power feed (setup menu F4) by
// key scripts, homed through P5 bit 0, checked on the card's trace and in
// VARN.JOB; pictures of the park prompt, the home prompt and the power feed
// entry for a person.
#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"
#include "varn_fixture.h"

namespace {

const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

class park_feed_session_test : public varn_run_test {
protected:
    void SetUp() override
    {
        make_inch_machine();  // the figures below are inches
        set_param(5, 1);      // homed without homing
    }

    // Field n (from 0) of a trace line: 4 byte 11 (bit 7 a feed move), 6 to
    // 10 the axes' count changes, 11 the rate word.
    static long field(const std::string& line, int n)
    {
        std::istringstream in(line);
        std::string w;
        for (int i = 0; i <= n && in >> w; ++i) {
        }
        return std::stol(w);
    }
    // Whether two screenshots agree below the large read-out (its values
    // change with a move).
    static bool same_below_readout(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        if (a.size() != b.size() || a.empty())
            return false;
        return std::equal(a.begin() + 197 * 640, a.end(), b.begin() + 197 * 640);
    }
    static bool is_move(const std::string& l) { return l.rfind("10 14 ", 0) == 0; }
    // The moves of the trace.
    std::vector<std::string> moves() const
    {
        std::vector<std::string> v;
        for (const std::string& l : lines("trace.txt"))
            if (is_move(l))
                v.push_back(l);
        return v;
    }
    // The sums of the count changes of the moves, per axis.
    static std::vector<long> sums(const std::vector<std::string>& m)
    {
        std::vector<long> s(5, 0);
        for (const std::string& l : m)
            for (int a = 0; a < 5; ++a)
                s[a] += field(l, 6 + a);
        return s;
    }
    static int count(const std::vector<std::string>& t, const std::string& head)
    {
        int n = 0;
        for (const std::string& l : t)
            n += l.rfind(head, 0) == 0;
        return n;
    }
    // Changes the folder's set-up, work coordinates or job file.
    void edit(const std::function<void()>& change)
    {
        dos_set_root(root_.path());
        ASSERT_EQ(load_setup_file("C:\\VARN\\"), 0);
        load_wcs_file("C:\\VARN\\");
        load_job_file("C:\\VARN\\");
        change();
        save_setup_file("C:\\VARN\\");
        save_wcs_file("C:\\VARN\\");
        save_job_file("C:\\VARN\\");
    }
    std::vector<int> home_states()
    {
        dos_set_root(root_.path());
        load_job_file("C:\\VARN\\");
        return {job_file.home_state[0], job_file.home_state[1], job_file.home_state[2], job_file.home_state[3],
                job_file.home_state[4]};
    }
    double param(int n)
    {
        dos_set_root(root_.path());
        EXPECT_EQ(load_parameter_file("C:\\VARN\\"), 0);
        const double v = param_value(n);
        varnsetp_reset();
        return v;
    }
    static std::string to_power_feed() { return "wait 4000\nkey F1\nwait 500\nshot setup.png\nkey F4\nwait 500\n"; }
    static std::string leave_power_feed() { return "key Esc\nwait 300\nshot back.png\nkey Esc\nwait 300\n"; }
    // A feed move from the power feed menu: F1 absolute or F2 incremental,
    // the keys in the entry, then out to the main menu.
    result feed(const std::string& mode_key, const std::string& keys)
    {
        const std::string script = to_power_feed() + "key " + mode_key + "\nwait 500\n" + keys +
                                   "wait 3000\nkey Esc\nwait 300\n" + leave_power_feed() + k_end;
        return run("", script, "VARN_TRACE=trace.txt");
    }
};

TEST_F(park_feed_session_test, ParkPromptEscAndThePark)
{
    const std::vector<int> before = home_states();
    result r = run("", std::string("wait 4000\nshot main.png\nkey F10\nwait 300\nshot prompt.png\nkey Esc\nwait 300\n"
                                   "shot back.png\n") + k_end,
                   "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_TRUE(moves().empty());
    EXPECT_NE(png("prompt.png"), png("main.png"));
    EXPECT_EQ(png("back.png"), png("main.png"));
    keep("prompt.png", "varn-park-prompt.png");
    const int markers = count(lines("trace.txt"), "7 9 ");

    r = run("", std::string("wait 4000\nkey F10\nwait 300\nkey Alt-S\nwait 3000\n") + k_end, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> t = lines("trace.txt");
    std::vector<std::string> first, second;
    int last_move = -1;
    for (int i = 0; i < static_cast<int>(t.size()); ++i) {
        if (!is_move(t[i]))
            continue;
        // Z goes alone until it has its quarter turn; then the rest.
        (sums(first)[2] > -2000 ? first : second).push_back(t[i]);
        last_move = i;
    }
    EXPECT_EQ(sums(first), (std::vector<long>{0, 0, -2000, 0, 0}));
    EXPECT_EQ(sums(second), (std::vector<long>{2000, 2000, 0, -2000, 0}));
    for (const std::string& l : first)
        EXPECT_EQ(field(l, 4) & 128, 0) << l;  // rapid
    ASSERT_GE(last_move, 0);
    int marker_after = -1;
    for (int i = last_move + 1; i < static_cast<int>(t.size()) && marker_after < 0; ++i)
        if (t[i].rfind("7 9 ", 0) == 0)
            marker_after = i;
    EXPECT_GT(marker_after, last_move);  // the end-of-run record
    EXPECT_GT(count(t, "7 9 "), markers);
    EXPECT_EQ(home_states(), before);
}

TEST_F(park_feed_session_test, ParkByTheFolderLimitsReversalAndP94)
{
    const double p94 = param(94);
    set_param(94, static_cast<double>(static_cast<int>(p94) | 8));  // B stays
    edit([] {
        travel_limit_table[0][0] = -1;         // X: a minus limit as well
        axis_table[1].direction_reversed = 1;  // Y: only a plus limit, reversed
    });
    result r = run("", std::string("wait 4000\nkey F10\nwait 300\nkey Alt-S\nwait 3000\n") + k_end,
                   "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(sums(moves()), (std::vector<long>{-2000, -2000, -2000, 0, 0}));

    // Homed by home set where the machine stands (P5 bit 0 off), and Z's
    // minus limit just below home: the park is refused.
    set_param(5, 0);
    edit([] { travel_limit_table[0][2] = -0.01; });
    const std::string home = "wait 4000\nkey Alt-S\nwait 3000\n";
    r = run("", home + "key F10\nwait 300\nkey Alt-S\nwait 3000\n" + k_end, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(home_states(), (std::vector<int>{1, 1, 1, 1, 0}));
    EXPECT_TRUE(moves().empty());
    const int with_park = count(lines("trace.txt"), "7 9 ");
    r = run("", home + "key F10\nwait 300\nkey Esc\nwait 3000\n" + k_end, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    // One marker more: the card taken by the park's run begin; no end-of-run record.
    EXPECT_EQ(with_park, count(lines("trace.txt"), "7 9 ") + 1);
}

TEST_F(park_feed_session_test, PowerFeedMovesOneAxisAtTheFeed)
{
    struct row {
        const char* what;
        const char* mode;
        const char* keys;
        std::vector<long> sums;
    } rows[] = {
        {"incremental 1.5 on X", "F2", "text \"1.5\"\nkey Alt-S\n", {60000, 0, 0, 0, 0}},
        {"incremental 1.5 on Y", "F2", "key F1\nwait 300\ntext \"1.5\"\nkey Alt-S\n", {0, 60000, 0, 0, 0}},
        {"absolute -2 on X", "F1", "text \"-2\"\nkey Alt-S\n", {-80000, 0, 0, 0, 0}},
    };
    for (const row& w : rows) {
        SCOPED_TRACE(w.what);
        result r = feed(w.mode, w.keys);
        ASSERT_EQ(r.code, 66) << r.out;
        const std::vector<std::string> m = moves();
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(sums(m), w.sums);
        for (const std::string& l : m)
            EXPECT_NE(field(l, 4) & 128, 0) << l;  // feed moves
        EXPECT_TRUE(same_below_readout(png("back.png"), png("setup.png")));  // Esc: the setup menu as it was
    }
}

TEST_F(park_feed_session_test, PowerFeedInTheSecondWorkSystemAndATypedFeed)
{
    edit([] { origin_table[1][0] = 1; });
    result r = feed("F1", "key F7\nwait 300\nshot entry.png\ntext \"0\"\nkey Alt-S\n");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(sums(moves()), (std::vector<long>{40000, 0, 0, 0, 0}));
    keep("entry.png", "varn-power-feed.png");

    r = feed("F2", "text \"1.5\"\nkey Alt-S\n");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> full = moves();
    r = feed("F2", "text \"1.5\"\nkey Enter\ntext \"150\"\nkey Alt-S\n");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> half = moves();
    ASSERT_FALSE(full.empty());
    ASSERT_FALSE(half.empty());
    EXPECT_EQ(sums(half), sums(full));
    EXPECT_NEAR(static_cast<double>(field(half[0], 11)) / field(full[0], 11), 0.5, 0.02);
}

TEST_F(park_feed_session_test, PowerFeedFreesAndPowersTheFirstTwoAxes)
{
    const std::string script = to_power_feed() + "key F3\nwait 2500\nkey F4\nwait 2500\n" + leave_power_feed() + k_end;
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    std::vector<std::string> drives;
    for (const std::string& l : lines("trace.txt"))
        if (l.rfind("10 11 ", 0) == 0)
            drives.push_back(l);
    ASSERT_EQ(drives.size(), 3u);  // the start-up's, F3's, F4's
    // Axes 0 and 1 selected, their values 0 (freed) and 1 (powered).
    EXPECT_EQ(drives[1], "10 11 1 0 0 0 0 0 0 0 0 0 1");
    EXPECT_EQ(drives[2], "10 11 1 1 0 0 0 0 0 0 0 1 1");
    EXPECT_EQ(png("back.png"), png("setup.png"));
}

TEST_F(park_feed_session_test, HomePromptPictures)
{
    set_param(5, 0);
    for (int bit1 : {0, 2}) {
        set_param(5, bit1);
        result r = run("", std::string("wait 4000\nshot home.png\n") + k_end);
        ASSERT_EQ(r.code, 66) << r.out;
        keep("home.png", bit1 ? "varn-home-prompt-rhset.png" : "varn-home-prompt-mhset.png");
    }
}

}  // namespace
