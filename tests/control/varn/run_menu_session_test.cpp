// The built varn's run menu and the main menu's hot keys by key scripts on
// a homed machine (P5 bit 0): the part count in VARN.JOB, a search by block
// on the card's trace, the resume after a stop, the screens of the keys.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "support/le_at.h"
#include "varn_fixture.h"

namespace {

const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

class run_menu_session_test : public varn_run_test {
protected:
    void SetUp() override
    {
        set_param(5, 1);    // homed at start-up
        set_param(140, 2);  // the operator messages reach the log
    }
    static std::string start() { return "wait 4000\n"; }
    // Shots 150 ms apart over two blink periods of the message area.
    static constexpr int k_blink_shots = 24;
    static std::string blink_shots()
    {
        std::string s;
        for (int i = 0; i < k_blink_shots; ++i)
            s += "shot blink" + std::to_string(i) + ".png\nwait 150\n";
        return s;
    }
    bool logged(const std::string& text) const { return read("MSG_LOG.TXT").find(text) != std::string::npos; }
    static int find(const std::vector<std::string>& t, const std::string& head, int from = 0)
    {
        for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
            if (t[i].rfind(head, 0) == 0)
                return i;
        return -1;
    }
    // Field n (from 0) of a trace line: 3 the record's line tag, 4 byte 11
    // (bit 7 a feed move).
    static long field(const std::string& line, int n)
    {
        std::istringstream in(line);
        std::string w;
        for (int i = 0; i <= n && in >> w; ++i) {
        }
        return std::stol(w);
    }
    // The X increment (i0) of a move's trace line.
    static long x_increment(const std::string& line) { return field(line, 6); }
    long x_counts_per_unit()
    {
        dos_set_root(root_.path());
        EXPECT_EQ(load_setup_file("C:\\VARN\\"), 0);
        return std::lround(axis_table[0].counts_per_unit);
    }
    void load_job()
    {
        dos_set_root(root_.path());
        job_record_alloc();
        load_job_file("C:\\VARN\\");
    }
};

TEST_F(run_menu_session_test, PartCountStoredInVarnJob)
{
    const std::string script = start() + "key F4\nwait 500\nshot run.png\ntext \"-3\"\nkey Enter\nwait 300\n" +
                               "key Esc\nwait 300\nshot main.png\n" + k_end;
    result r = run("", script);
    ASSERT_EQ(r.code, 66) << r.out;
    load_job();
    EXPECT_EQ(job_record->part_target, -3);
    EXPECT_EQ(job_file.part_count, 3);
    EXPECT_NE(png("run.png"), png("main.png"));
    keep("run.png", "varn-run-menu.png");
}

TEST_F(run_menu_session_test, SearchByBlockSkipsTheFirstMove)
{
    write_job_program("N10 G90 G0 X1\r\nN20 X0.2\r\nM99\r\n");
    const std::string script = start() + "key F4\nwait 500\nkey F2\nwait 300\nshot search.png\ntext \"T201\"\n" +
                               "key Alt-S\nwait 2500\nkey Esc\nwait 300\nkey F2\nwait 300\ntext \"N20\"\n" +
                               "key Alt-S\nwait 2000\nkey Alt-S\nwait 6000\n" + k_end;
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    keep("search.png", "varn-run-menu-search.png");
    long counts = 0;
    for (const std::string& l : lines("trace.txt"))
        if (l.rfind("10 14 ", 0) == 0) {
            counts += x_increment(l);
            EXPECT_NE(field(l, 3), 1) << l;  // no move of N10's line
        }
    EXPECT_EQ(counts, std::lround(0.2 * x_counts_per_unit()));  // X ends at 0.2
    EXPECT_TRUE(logged("Job finished"));
}

TEST_F(run_menu_session_test, StopToResumeOpensTheResumeStateAndAltSResumesThere)
{
    write_job_program("G90 G0 X1\r\nG1 X2 F10\r\nX0 F100\r\nM99\r\n");
    // The cycle start, the job's stop point, the stop.
    const std::string script = start() + "key Alt-S\nwait 2000\n" + "key Alt-S\nwait 2000\n" +
                               "key Alt-O\nwait 3000\n" +
                               blink_shots() + "key Alt-S\nwait 2000\n" +
                               "key Alt-S\nwait 12000\n" + k_end;
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_TRUE(logged("Job stopped by the operator"));
    // The message area blinks: its prompt line comes and goes.
    const std::vector<uint32_t> first_shot = png("blink0.png");
    ASSERT_FALSE(first_shot.empty());
    int differing = 0;
    for (int i = 1; i < k_blink_shots; ++i)
        differing += png("blink" + std::to_string(i) + ".png") != first_shot;
    EXPECT_GT(differing, 0);
    EXPECT_LT(differing, k_blink_shots - 1);
    keep("blink0.png", "varn-run-menu-resume.png");
    // After the stop the moves carry the stopped line (2) and the lines
    // after it, never the first line's: the feed goes on toward X2, then X0.
    const std::vector<std::string> t = lines("trace.txt");
    const int stop = find(t, "mailbox 37");
    ASSERT_GE(stop, 0);
    std::vector<int> tags;
    long feed_toward_x2 = 0;
    for (int i = find(t, "10 14 ", stop); i >= 0; i = find(t, "10 14 ", i + 1)) {
        tags.push_back(field(t[i], 3));
        if (field(t[i], 3) == 2 && (field(t[i], 4) & 128))
            feed_toward_x2 += x_increment(t[i]);
    }
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.front(), 2);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 1), 0);
    EXPECT_EQ(tags.back(), 3);
    EXPECT_GT(feed_toward_x2, 0);
    const std::string job = read("VARN.JOB");
    ASSERT_GE(job.size(), 122u);
    EXPECT_EQ(i16_at(job, 120), 1);  // the part counted
}

TEST_F(run_menu_session_test, HotKeysOfTheMainMenu)
{
    const std::string script = start() + "shot main.png\nkey Backspace\nwait 300\nshot bs.png\nkey q\nwait 100\n" +
                               "shot q.png\nwait 400\nkey Alt-2\nwait 300\nshot a2.png\nkey Alt-1\nwait 300\n" +
                               "shot a1.png\nkey Alt-K\nwait 300\nshot k.png\nwait 2200\nkey Alt-R\nwait 300\n" + k_end;
    result r = run("", script);
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<uint32_t> main = png("main.png");
    ASSERT_FALSE(main.empty());
    EXPECT_EQ(png("bs.png"), main);
    EXPECT_NE(png("q.png"), main);
    EXPECT_NE(png("a2.png"), main);
    EXPECT_EQ(png("a1.png"), main);
    EXPECT_NE(png("k.png"), main);
    // The spindle key is built: it goes to the card, the message area says nothing.
    EXPECT_FALSE(logged("Spindle forward is not available"));
}

}  // namespace
