// The built varn's read-out on its screen: dashes before homing and values
// after it; during a short job the moving axis's row changes while the others
// stand, and the screenshots of the job and the main menu after it are left in
// the build folder for a person to look at.
#include <filesystem>
#include <string>
#include <vector>

#include "front/front.h"
#include "varn_fixture.h"

namespace {

const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

// The read-out's rows in the normal layout: 45 pixels apart from y 20, the
// values from x 52 to the area's right edge (x 336), 32 pixels high.
constexpr int k_row_y = 20, k_pitch = 45, k_row_h = 32, k_value_x = 52, k_right = 336;

class readout_test : public varn_run_test {
protected:
    // The pixels of the value of row n.
    static std::vector<uint32_t> row(const std::vector<uint32_t>& s, int n)
    {
        std::vector<uint32_t> v;
        const int y0 = k_row_y + n * k_pitch;
        for (int y = y0; y < y0 + k_row_h; ++y)
            for (int x = k_value_x; x <= k_right; ++x)
                v.push_back(s[y * 640 + x]);
        return v;
    }
    // The first column of row n's value that differs from the background
    // (the pixel left of the value); -1 none.
    static int first_ink(const std::vector<uint32_t>& s, int n)
    {
        const int y0 = k_row_y + n * k_pitch;
        const uint32_t bg = s[y0 * 640 + k_value_x - 1];
        for (int x = k_value_x; x <= k_right; ++x)
            for (int y = y0; y < y0 + k_row_h; ++y)
                if (s[y * 640 + x] != bg)
                    return x;
        return -1;
    }
    // The pixels of an area (x1, y1)-(x2, y2) other than the screen's
    // background (the gap left of the status window).
    static int ink(const std::vector<uint32_t>& s, int x1, int y1, int x2, int y2)
    {
        const uint32_t bg = s[5 * 640 + 341];
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                n += s[y * 640 + x] != bg;
        return n;
    }
    // The lines of the message area below the status window, as the pixel
    // bands between blank rows, top first.
    static std::vector<std::vector<uint32_t>> message_lines(const std::vector<uint32_t>& s)
    {
        constexpr int x1 = 347, y1 = 92, x2 = 634, y2 = 164;
        const uint32_t bg = s[y1 * 640 + x1 + 1];
        std::vector<std::vector<uint32_t>> lines;
        bool in_line = false;
        for (int y = y1 + 1; y < y2; ++y) {
            bool inked = false;
            for (int x = x1 + 1; x < x2 && !inked; ++x)
                inked = s[y * 640 + x] != bg;
            if (inked && !in_line)
                lines.emplace_back();
            if (inked)
                lines.back().insert(lines.back().end(), s.begin() + y * 640 + x1 + 1, s.begin() + y * 640 + x2);
            in_line = inked;
        }
        return lines;
    }
    // The pixels of the function key bar.
    static std::vector<uint32_t> key_bar(const std::vector<uint32_t>& s)
    {
        return std::vector<uint32_t>(s.begin() + 432 * 640, s.end());
    }
};

TEST_F(readout_test, DashesBeforeHomingAndAValueAfterIt)
{
    result r = run("", std::string("wait 4000\nshot a.png\nkey Alt-S\nwait 3000\nshot b.png\n") + k_end);
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<uint32_t> a = png("a.png"), b = png("b.png");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // "------.----" begins with its first character, "    +0.0000" four
    // characters (13 pixels each) later.
    const int dashes = first_ink(a, 0), value = first_ink(b, 0);
    EXPECT_GE(dashes, k_value_x);
    EXPECT_LT(dashes, k_value_x + 13);
    EXPECT_GE(value, k_value_x + 4 * 13);
    EXPECT_NE(row(a, 0), row(b, 0));
}

TEST_F(readout_test, ShortJobMovesTheXRowOnly)
{
    // The sample job's program: G0 X1, a feed to X2 of three seconds, M99
    // (it ends at X2).
    write_job_program("G90 G0 X1\r\nG1 X2 F20\r\nM99\r\n");
    set_param(140, 9);
    set_param(143, 8);  // the small read-out beside the program lines
    // Home set where the machine stands, the cycle start, and the start at
    // the job's stop point; two shots while X feeds, one after the job.
    result r = run("", std::string("wait 4000\nkey Alt-S\nwait 3000\nshot homed.png\nkey Alt-S\nwait 2000\n"
                                   "key Alt-S\nwait 2000\nshot j1.png\nwait 800\nshot j2.png\nwait 8000\n"
                                   "shot after.png\n") +
                           k_end);
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<uint32_t> homed = png("homed.png"), j1 = png("j1.png"), j2 = png("j2.png"),
                                after = png("after.png");
    ASSERT_FALSE(homed.empty());
    ASSERT_FALSE(j1.empty());
    ASSERT_FALSE(j2.empty());
    ASSERT_FALSE(after.empty());
    keep("j1.png", "varn-readout-job.png");
    keep("after.png", "varn-readout-after-job.png");
    EXPECT_NE(row(j1, 0), row(j2, 0));
    EXPECT_EQ(row(j1, 1), row(j2, 1));
    EXPECT_NE(row(homed, 0), row(after, 0));
    EXPECT_EQ(row(homed, 1), row(after, 1));
    // The status window (346, 0)-(635, 90) and the message area below it
    // carry text; with P140 at 9 the log holds the motion's message.
    EXPECT_GT(ink(j1, 346, 0, 635, 90), 500);
    EXPECT_GT(ink(j1, 347, 92, 634, 164), 200);
    EXPECT_NE(read("MSG_LOG.TXT").find("Moving"), std::string::npos) << read("MSG_LOG.TXT");
}

// A script written as an operator acts, in the folder as prepared: each key
// and a plain wait after it for what the key starts.  The home set, the job's
// start and its continue at the stop point, and the job's end meet the
// screens they are meant for, with a short or a long wait after the home set
// (the idle main menu lets its time pass at once).
TEST_F(readout_test, PlainWaitsMeetTheScreensTheyAreMeantFor)
{
    set_param(140, 9);  // the log holds the motion's messages too
    write_job_program("G90 G0 X1\r\nG1 X2 F20\r\nM99\r\n");
    for (const char* after_home : {"3000", "30000"}) {
        SCOPED_TRACE(after_home);
        remove("MSG_LOG.TXT");
        result r = run("", std::string("wait 4000\nkey Alt-S\nwait ") + after_home +
                               "\nshot a.png\nkey Alt-S\nwait 2000\nkey Alt-S\nwait 1500\nshot b.png\n"
                               "wait 8000\nshot c.png\n" + k_end);
        ASSERT_EQ(r.code, 66) << r.out;
        const std::vector<uint32_t> a = png("a.png"), b = png("b.png"), c = png("c.png");
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        ASSERT_FALSE(c.empty());
        // Homed: values, not dashes.
        EXPECT_GE(first_ink(a, 0), k_value_x + 4 * 13);
        // Moving: X between where it started and where it ends, Y standing.
        EXPECT_NE(row(b, 0), row(a, 0));
        EXPECT_NE(row(b, 0), row(c, 0));
        EXPECT_NE(row(c, 0), row(a, 0));
        EXPECT_EQ(row(b, 1), row(a, 1));
        EXPECT_EQ(row(c, 1), row(a, 1));
        // The log's last two messages are the motion's and the end's; b shows
        // the first as its latest line, c both, and c is the main menu again.
        const std::string log = read("MSG_LOG.TXT");
        const size_t moving = log.rfind("Moving"), finished = log.rfind("Job finished");
        ASSERT_NE(moving, std::string::npos) << log;
        ASSERT_NE(finished, std::string::npos) << log;
        EXPECT_LT(moving, finished);
        const auto b_lines = message_lines(b), c_lines = message_lines(c);
        ASSERT_GE(b_lines.size(), 1u);
        ASSERT_GE(c_lines.size(), 2u);
        EXPECT_EQ(b_lines.back(), c_lines[c_lines.size() - 2]);
        EXPECT_NE(b_lines.back(), c_lines.back());
        EXPECT_NE(key_bar(b), key_bar(a));
        EXPECT_EQ(key_bar(c), key_bar(a));
    }
}

}  // namespace
