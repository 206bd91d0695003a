// msgdemo run headless with key scripts in a prepared home folder, as a new
// user would run it.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "support/demo_run.h"
#include "support/screen_pattern.h"

namespace {

// Runs the demo program through DemoRun with a key script and an argument string, then judges it
// by what it leaves behind: printed lines, reported rectangles, a log file and screenshots. A run
// replaces out and err, so the helpers that read them speak for the latest run and have to follow
// it. Screenshots are compared pixel by pixel or reduced to the rectangle that differs, whose
// right and bottom edges are inclusive. Several tests also copy a screenshot to the build folder
// under a fixed name, overwriting the previous one.
struct area {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class MsgDemo : public DemoRun {
protected:
    int run(const std::string& script, const std::string& args) { return DemoRun::run(MSGDEMO_PATH, script, args); }
    // A rectangle the demo reports on standard error ("NAME x1 y1 x2 y2").
    area reported(const std::string& name) const
    {
        // Stays all zeros if err has no such line; if there are several, the last one wins, since
        // each scan overwrites the fields.
        area a;
        for (const std::string& l : demo_lines(err, name + " "))
            std::sscanf(l.c_str() + name.size(), "%d %d %d %d", &a.x1, &a.y1, &a.x2, &a.y2);
        return a;
    }
    static area differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        view_rect r = screen_difference(a, b);
        return area{r.x1, r.y1, r.x2, r.y2};
    }
    static int box_ms(const std::string& line)
    {
        // A line of another form, such as "key 97", leaves -1, which fails even the lower bound of
        // 0 in the tests.
        int n = -1;
        std::sscanf(line.c_str(), "box %d ms", &n);
        return n;
    }
};

TEST_F(MsgDemo, TimedBoxForItsTimeEscEndsItKeysLost)
{
    // The first Enter opens a box that runs out during the wait, so s2 shows the screen after it.
    // The second box swallows X, is ended early by Esc, and only A reaches the demo's own loop:
    // two box lines and one key line.
    ASSERT_EQ(run("shot s0.png\nkey Enter\nshot s1.png\nwait 1000\nshot s2.png\nkey Enter\nkey X\nkey Esc\nkey A\n",
                  "box Hello 1000"),
              0)
        << err;
    std::vector<std::string> lines = demo_lines(out);
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_GE(box_ms(lines[0]), 1000);
    EXPECT_LE(box_ms(lines[0]), 1100);
    EXPECT_GE(box_ms(lines[1]), 0);
    EXPECT_LT(box_ms(lines[1]), 100);
    EXPECT_EQ(lines[2], "key 97");
    std::vector<uint32_t> s0 = shot("s0.png"), s1 = shot("s1.png"), s2 = shot("s2.png");
    ASSERT_FALSE(s0.empty() || s1.empty() || s2.empty());
    // (16 + 2) x 1 + 18 = 36 rows centred on (320, 256).
    area d = differ(s0, s1);
    // Both edges are inclusive: rows 238 to 273 are 36 rows.
    EXPECT_EQ(d.y1, 256 - 18);
    EXPECT_EQ(d.y2, 256 + 17);
    // Inclusive edges centred on 320 add up to 639, for example 300 and 339; the tolerance of 1
    // admits an odd width.
    EXPECT_NEAR(d.x1 + d.x2, 2 * 320 - 1, 1);
    // The box must put back exactly what it covered.
    EXPECT_EQ(s2, s0);
    std::filesystem::copy_file(home / "s1.png", std::filesystem::path(VARN_BINARY_DIR) / "message-box.png",
                               std::filesystem::copy_options::overwrite_existing);
}

TEST_F(MsgDemo, ConsoleBoxOutsideGraphics)
{
    ASSERT_EQ(run("", "console Hello 1000"), 0) << err;
    EXPECT_EQ(out, "Hello\r\n");
    // The quoted empty text still counts as an argument; without it argc would be 3 and the demo
    // would return 2 from usage().
    ASSERT_EQ(run("", "console '' 1000"), 0) << err;
    EXPECT_EQ(out, "");
    ASSERT_EQ(run("", "console Hello -1"), 0) << err;
    EXPECT_EQ(out, "");
}

TEST_F(MsgDemo, EditRows)
{
    const struct {
        const char* args;
        const char* script;
        const char* want;
    } cases[] = {
        {"edit '#####' 12", "key End\nkey 3\nkey Enter\n", "end 13 text '  123'"},
        {"edit AAA ''", "key b\nkey 1\nkey c\nkey Enter\n", "end 13 text 'BC'"},
        {"edit '!XXX' ''", "text \"abcd\"\nkey Enter\n", "end 13 text 'Abcd'"},
        {"edit XXX ABC", "key Home\nkey Right\nkey Ins\ntext \"X\"\nkey Enter\n", "end 13 text 'AXC'"},
        {"edit XXX ABC", "key Home\nkey Backspace\nkey End\nkey Del\nkey Enter\n", "end 13 text 'ABC'"},
        {"edit XX ''", "text \"abc\"\nkey Enter\n", "end 13 text 'ab'"},
        {"edit XXX ABC", "key Esc\n", "end 27 text 'ABC'"},
        {"edit XXX ABC", "key F5\n", "end 319 text 'ABC'"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run(c.script, c.args), 0) << err;
        EXPECT_EQ(demo_lines(out), std::vector<std::string>{c.want}) << c.args << " with " << c.script;
    }
}

TEST_F(MsgDemo, HelpScreensInTheirBox)
{
    // An id that gives -1 supplies the baseline picture; the two good screens are measured by how
    // they differ from it.
    ASSERT_EQ(run("shot p.png\n", "help 4711"), 0) << err;
    EXPECT_EQ(demo_lines(out), std::vector<std::string>{"help 4711 result -1"});
    const std::vector<uint32_t> pattern = shot("p.png");
    ASSERT_FALSE(pattern.empty());
    for (int id : {8001, 8002}) {
        ASSERT_EQ(run("shot h.png\n", "help " + std::to_string(id)), 0) << err;
        EXPECT_EQ(demo_lines(out), std::vector<std::string>{"help " + std::to_string(id) + " result 0"});
        // Taken from err of the run just made, so it belongs to the same picture as h.png.
        area w = reported("work_rect");
        std::vector<uint32_t> h = shot("h.png");
        ASSERT_FALSE(h.empty());
        area d = differ(pattern, h);
        // Bounds rather than exact edges, because outer pixels of the help box may happen to match
        // the pattern beneath. The 160 x 140 box ends at offsets 159 and 139.
        EXPECT_GE(d.x1, w.x1 + 30);
        EXPECT_GE(d.y1, w.y1 + 90);
        EXPECT_LE(d.x2, w.x1 + 30 + 159);
        EXPECT_LE(d.y2, w.y1 + 90 + 139);
        std::set<uint32_t> colours;
        for (int y = w.y1 + 90; y < w.y1 + 90 + 140; ++y)
            for (int x = w.x1 + 30; x < w.x1 + 30 + 160; ++x)
                colours.insert(h[y * 640 + x]);
        EXPECT_GE(colours.size(), 2u) << id;  // ink and background
        std::filesystem::copy_file(home / "h.png", std::filesystem::path(VARN_BINARY_DIR) /
                                                       ("help-" + std::to_string(id) + ".png"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(MsgDemo, MessageAreaShowsAndLogs)
{
    // The repeated 401 must leave one entry in the log and one line on the screen.
    ASSERT_EQ(run("shot a.png\n", "area '401 Lube low' '401 Lube low' '402 Air low'"), 0) << err;
    std::vector<std::string> log = demo_lines(demo_read_file(home / "MSG_LOG.TXT"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("401 Lube low"), std::string::npos);
    EXPECT_NE(log[1].find("402 Air low"), std::string::npos);
    area m = reported("message_rect");
    std::vector<uint32_t> a = shot("a.png");
    ASSERT_FALSE(a.empty());
    for (int x = m.x1; x <= m.x2; ++x)
        ASSERT_EQ(a[(m.y1 + 75) * 640 + x], a[(m.y1 + 75) * 640 + m.x1]) << x;
    // Counts the colours in 16 rows from y. Columns x1 + 2 to x2 - 2 are used, so the area's side
    // edges cannot add a colour.
    auto colours_in_band = [&](int y) {
        std::set<uint32_t> c;
        for (int yy = m.y1 + y; yy < m.y1 + y + 16; ++yy)
            for (int x = m.x1 + 2; x < m.x2 - 1; ++x)
                c.insert(a[yy * 640 + x]);
        return c.size();
    };
    // Lines are 17 rows apart with the newest lowest: 402 at 56, 401 at 39. The bands at 22 and 5
    // hold one colour only because the repeat took no line.
    EXPECT_GE(colours_in_band(56), 2u);
    EXPECT_GE(colours_in_band(39), 2u);
    EXPECT_EQ(colours_in_band(22), 1u);
    EXPECT_EQ(colours_in_band(5), 1u);
    std::filesystem::copy_file(home / "a.png", std::filesystem::path(VARN_BINARY_DIR) / "message-area.png",
                               std::filesystem::copy_options::overwrite_existing);
}

TEST_F(MsgDemo, BlankerBlanksAfterItsTimeAndAKeyOnlyWakes)
{
    // The wait outlasts the blank time by a second. X then brings the picture back and is used up
    // by that, so only Y, code 121, is printed.
    const std::string script = "shot b0.png\nwait 61000\nshot b1.png\nkey X\nshot b2.png\nkey Y\n";
    ASSERT_EQ(run(script, "blank 60000"), 0) << err;
    EXPECT_EQ(demo_lines(out), std::vector<std::string>{"key 121"});
    std::vector<uint32_t> b0 = shot("b0.png"), b1 = shot("b1.png"), b2 = shot("b2.png");
    ASSERT_FALSE(b0.empty() || b1.empty() || b2.empty());
    for (uint32_t p : b1)
        ASSERT_EQ(p, 0u);
    EXPECT_EQ(b2, b0);

    // A blank time of 0 turns blanking off: the same wait changes nothing and X arrives as an
    // ordinary key, code 120.
    ASSERT_EQ(run(script, "blank 0"), 0) << err;
    EXPECT_EQ(demo_lines(out), (std::vector<std::string>{"key 120", "key 121"}));
    EXPECT_EQ(shot("b1.png"), shot("b0.png"));
}

}  // namespace
