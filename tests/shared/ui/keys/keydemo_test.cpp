// keydemo run headless with key scripts in a prepared home folder, as a new
// user would run it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "front/front.h"
#include "glyph_check.h"
#include "support/demo_run.h"

namespace {

// Each test runs the demo once and then judges what that run left behind: the lines in out and
// err, and the screenshots in the home folder. So run has to come before status_corner and shows.
class KeyDemo : public DemoRun {
protected:
    int run(const std::string& script, const std::string& args, const std::string& env = "")
    {
        // The qualified name is needed: this run hides the base's, so a plain call would not reach
        // the four-argument one.
        return DemoRun::run(KEYDEMO_PATH, script, args, env);
    }

    // The status window's corner from the demo's own report.
    void status_corner(int* x, int* y) const
    {
        // The demo prints x1 y1 x2 y2 and only the first two are read. When no line matches, x and
        // y keep the caller's values and the test is marked failed but runs on.
        for (const std::string& l : demo_lines(err, "status_rect "))
            if (std::sscanf(l.c_str(), "status_rect %d %d", x, y) == 2)
                return;
        ADD_FAILURE() << "no status_rect line in " << err;
    }

    // Whether the screenshot shows the glyph of a font of the home folder
    // at (x, y).
    ::testing::AssertionResult shows(const std::string& png, const char* font, int code, int x, int y) const
    {
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        if (front_read_png((home / png).string(), &w, &h, &px) != 0)
            return ::testing::AssertionFailure() << "cannot read " << png;
        // Pixels lie row by row, so (x, y) is at y * w + x, and the glyph must lie wholly inside
        // the picture. Widening to int64_t keeps every colour non-negative, apart from the -1 that
        // glyph_shown uses for no ink yet.
        return glyph_shown((home / font).string(), code, x, y,
                           [&](int px_x, int px_y) { return int64_t{px[px_y * w + px_x]}; });
    }

};

TEST_F(KeyDemo, KeysInOrderNoneLost)
{
    // Ten keys, twice what the queue's five slots hold, so some would be missing if all arrived
    // before get_key took any. Keys without a character come out as scan code plus 256: F1 is 59 +
    // 256 = 315.
    ASSERT_EQ(run("key F1\nkey Alt-S\nkey Shift-Tab\ntext \"yNa9\"\nkey Esc\nkey Ctrl-F1\nkey Down\n", "0 0"), 0)
        << err;
    EXPECT_EQ(demo_lines(out), (std::vector<std::string>{
                                 "key 315 yes 0 no 0 third 0",
                                 "key 287 yes 0 no 0 third 0",
                                 "key 271 yes 0 no 0 third 0",
                                 "key 121 yes 1 no 0 third 0",
                                 "key 78 yes 0 no 1 third 0",
                                 "key 97 yes 0 no 0 third 1",
                                 "key 57 yes 0 no 0 third 0",
                                 "key 27 yes 0 no 0 third 0",
                                 "key 350 yes 0 no 0 third 0",
                                 "key 336 yes 0 no 0 third 0",
                             }));
}

TEST_F(KeyDemo, SpanishAnswerKeysOnAPanelCode4ConsoleWithoutDriver)
{
    // P9 1.9 counts as language 1, so s, n and d answer, and on row 19 also 7, 5 and 2, while y
    // means nothing.
    ASSERT_EQ(run("text \"s7yn5d2\"\n", "19 1.9"), 0) << err;
    const std::string warning = "The console keypad driver is not loaded: the keypad cannot be used";
    EXPECT_EQ(demo_lines(out, warning).size(), 1u) << out;
    // The prefix leaves out the warning, which is printed to the same output.
    EXPECT_EQ(demo_lines(out, "key "), (std::vector<std::string>{
                                         "key 115 yes 1 no 0 third 0",
                                         "key 55 yes 1 no 0 third 0",
                                         "key 121 yes 0 no 0 third 0",
                                         "key 110 yes 0 no 1 third 0",
                                         "key 53 yes 0 no 1 third 0",
                                         "key 100 yes 0 no 0 third 1",
                                         "key 50 yes 0 no 0 third 1",
                                     }));
}

TEST_F(KeyDemo, KeypadIndicatorFollowsTheDriver)
{
    // F3 steps the arrow mode by one, modulo 4, so s1 is one step after s0 and s3 is three steps
    // after. F4 then turns alpha on without touching the arrow mode.
    ASSERT_EQ(run("shot s0.png\nkey F3\nshot s1.png\nkey F3\nkey F3\nshot s3.png\nkey F4\nshot s4.png\n", "19",
                  "VARN_KEYPAD=1"),
              0)
        << err;
    // These words are part of the missing-driver warning, so their absence shows that the driver
    // was found.
    EXPECT_EQ(out.find("keypad driver"), std::string::npos) << out;
    int x = 0, y = 0;
    status_corner(&x, &y);
    EXPECT_TRUE(shows("s0.png", "VARNMENU.HXF", 0x19, x + 270, y + 1));
    EXPECT_TRUE(shows("s0.png", "VARNPARM.HXF", '1', x + 279, y + 1));
    EXPECT_TRUE(shows("s1.png", "VARNMENU.HXF", 0x1B, x + 270, y + 1));
    EXPECT_TRUE(shows("s3.png", "VARNMENU.HXF", 0x1A, x + 270, y + 1));
    EXPECT_TRUE(shows("s3.png", "VARNPARM.HXF", '1', x + 279, y + 1));
    // Alpha changes only the right-hand sign, from 1 to A; the arrow beside it must stay as in s3.
    EXPECT_TRUE(shows("s4.png", "VARNPARM.HXF", 'A', x + 279, y + 1));
    EXPECT_TRUE(shows("s4.png", "VARNMENU.HXF", 0x1A, x + 270, y + 1));
}

TEST_F(KeyDemo, RawModeUntilEscIsReleased)
{
    // Up and KP8 share scan code 72, but the raw handler reports Up as 72 + 128 = 200. Esc going
    // down is reported and does not end the mode; its release does, so b is read by get_key again.
    ASSERT_EQ(run("key F2\ndown Up\nup Up\ndown KP8\nup KP8\nkey Esc\ntext \"b\"\n", "0"), 0) << err;
    EXPECT_EQ(demo_lines(out), (std::vector<std::string>{
                                 "key 316 yes 0 no 0 third 0",
                                 "raw 200 1",
                                 "raw 200 0",
                                 "raw 72 1",
                                 "raw 72 0",
                                 "raw 1 1",
                                 "raw 1 0",
                                 "key 98 yes 0 no 0 third 0",
                             }));
}

}  // namespace
