// formdemo run headless with key scripts in a prepared home folder, as a new
// user would run it: what it prints and what its screenshots show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "front/front.h"
#include "pc/vga/vgadev.h"
#include "support/text_lines.h"

namespace {

namespace fs = std::filesystem;

// The demo's form: rows 16 pixels high from y 20 of the work area, left of
// the status window; the softkey bar's 45 rows at the bottom.
constexpr int ROW_7_Y = 116;
// Each row adds 16 to the start at y 20: row 7 begins at 20 + 6 * 16 = 116 and row 8 at 20 + 7 *
// 16 = 132.
constexpr int ROW_8_Y = 132;
// Last x compared, inclusive, so a band from x 0 is 346 pixels wide.
constexpr int FORM_RIGHT = 345;
constexpr int BAR_TOP = 480 - 45;

// Pixels lie row by row from the top left, so px holds width * height values. Equality looks at
// the pixels and not at the dimensions.
struct picture {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
    // In a picture 640 wide, (2, 1) is element 642. There is no range check, so x and y must lie
    // inside the picture.
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
    bool operator==(const picture& o) const { return px == o.px; }
    // The pixels of a rectangle, row by row.
    std::vector<uint32_t> band(int x1, int y1, int x2, int y2) const
    {
        // Both corners are included: band(257, 435, 318, 479) gives 62 * 45 = 2790 pixels.
        std::vector<uint32_t> v;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                v.push_back(at(x, y));
        return v;
    }
};

class FormDemo : public ::testing::Test {
protected:
    // Runs once, before the first test, because preparing the home folder is shared by the whole
    // suite. The process id in the folder name keeps test processes running at the same time out
    // of each other's files.
    static void SetUpTestSuite()
    {
        root = new fs::path(fs::temp_directory_path() / ("varn_formdemo_" + std::to_string(::getpid())));
        // A folder left behind by an earlier process with the same id would mix its files with the
        // new ones.
        fs::remove_all(*root);
        fs::create_directories(*root);
        const std::string cmd = "VARN_ROOT='" + root->string() + "' '" VARN_SOURCE_DIR "/scripts/prepare-machine' '" +
                                std::string(VARN_BINARY_DIR) + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // The expected colours come from vgadev in the test process, while the demo draws in a
        // process of its own, so this side's palette is put in its reset state before colour() is
        // asked.
        vgadev_reset();
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*root);
        delete root;
        root = nullptr;
    }
    fs::path home() const { return *root / "C" / "VARN"; }

    // Runs formdemo with a key script; its lines in out, stderr in err.
    int run(const std::string& script)
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the script before the demo is started to read it.
        std::ofstream(home() / "demo.keys") << script;
        const std::string cmd = "cd '" + home().string() + "' && VARN_ROOT='" + root->string() +
                                "' VARN_FRONT=headless VARN_KEYS=demo.keys VARN_CARD=none '" FORMDEMO_PATH
                                "' > out.txt 2> err.txt";
        // This is the raw status from system(); 0 means that the demo ended normally with exit
        // code 0. The exit key is read from its output instead.
        const int rc = std::system(cmd.c_str());
        out = text_lines(read_text(home() / "out.txt"));
        err = read_text(home() / "err.txt");
        return rc;
    }
    picture shot(const std::string& name) const
    {
        picture p;
        // EXPECT is needed because ASSERT can't be used in a function that returns a value. The
        // picture is therefore returned after a failed read too.
        EXPECT_EQ(front_read_png((home() / name).string(), &p.width, &p.height, &p.px), 0) << name;
        // An unreadable shot becomes 640 by 480 zero pixels, so that later at() and band() calls
        // have something to index and the test ends with a plain failure.
        if (p.px.empty())
            p.px.assign(640 * 480, 0), p.width = 640, p.height = 480;
        return p;
    }
    static std::string read_text(const fs::path& p)
    {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    static uint32_t colour(int index) { return vgadev_colour_rgb(index); }

    // What a dialog drew above the softkey bar (the pixels of up that differ
    // from base) lies inside its frame: the rectangle around them has the
    // frame's colour all round, and the screen holds it.
    static void expect_framed(const picture& base, const picture& up, const std::string& what)
    {
        // The rectangle starts inside out, so the first differing pixel sets all four sides. If
        // none differs, x2 stays -1, and the assertion below returns before the edge loops would
        // use those coordinates.
        int x1 = up.width, y1 = BAR_TOP, x2 = -1, y2 = -1;
        // The comparison stops at row 434, since the softkey bar may change along with the dialog.
        for (int y = 0; y < BAR_TOP; ++y)
            for (int x = 0; x < up.width; ++x)
                if (up.at(x, y) != base.at(x, y)) {
                    x1 = std::min(x1, x), x2 = std::max(x2, x);
                    y1 = std::min(y1, y), y2 = std::max(y2, y);
                }
        ASSERT_GE(x2, 0) << what << ": no dialog";
        EXPECT_GT(x1, 0) << what;
        EXPECT_LT(x2, up.width - 1) << what;
        // A stray pixel outside the frame widens the rectangle, so its edges then run through
        // pixels that lack the frame's colour. Corners are counted twice, which doesn't matter
        // because the expected count is 0.
        int off_frame = 0;
        for (int x = x1; x <= x2; ++x)
            off_frame += (up.at(x, y1) != colour(15)) + (up.at(x, y2) != colour(15));
        for (int y = y1; y <= y2; ++y)
            off_frame += (up.at(x1, y) != colour(15)) + (up.at(x2, y) != colour(15));
        EXPECT_EQ(off_frame, 0) << what << ": drawn outside the frame, around " << x1 << "," << y1 << " - "
                                << x2 << "," << y2;
    }

    static fs::path* root;
    std::vector<std::string> out;
    std::string err;
};

fs::path* FormDemo::root = nullptr;

TEST_F(FormDemo, NumberExpressionTextAndChoiceThenAccept)
{
    // The digit replaces the count and Enter moves to the feed, where "=" opens expression entry
    // and 2*(3+4) gives 14. Enter there leaves the cursor in place, hence the extra Down to reach
    // the name. After xyz, Enter moves to coolant, Space steps it to 7, and F10 leaves with key
    // 324.
    ASSERT_EQ(run("text \"5\"\nkey Enter\ntext \"=\"\ntext \"2*(3+4)\"\nkey Enter\nkey Down\n"
                  "text \"xyz\"\nkey Enter\nkey Space\nkey F10\n"),
              0)
        << err;
    EXPECT_EQ(out, (std::vector<std::string>{"exit 324", "count=5 feed=14.0000 name=xyz coolant=7 live=0"}));
}

TEST_F(FormDemo, EscInTheEditorAndTheInvalidKeyBoxLeaveTheScreenAsItWas)
{
    // The first Esc ends just the edit of 99, and the last one ends the form with 27, so count is
    // still 7. The wait of 360 outlasts the invalid-key box, which s4.png must no longer show.
    ASSERT_EQ(run("shot s0.png\ntext \"99\"\nshot s1.png\nkey Esc\nshot s2.png\n"
                  "key F7\nshot s3.png\nwait 360\nshot s4.png\nkey Esc\n"),
              0)
        << err;
    const picture before = shot("s0.png");
    EXPECT_FALSE(shot("s1.png") == before);  // the editor shows 99
    EXPECT_TRUE(shot("s2.png") == before);
    const picture box = shot("s3.png");
    int box_pixels = 0;
    // Counting one colour over the whole screen shows that a box is up without tying the test to
    // its exact place.
    for (uint32_t p : box.px)
        box_pixels += p == colour(8);
    EXPECT_GT(box_pixels, 1000) << "the invalid-key box";
    EXPECT_TRUE(shot("s4.png") == before);
    EXPECT_EQ(out, (std::vector<std::string>{"exit 27", "count=7 feed=2.5000 name=ABC coolant=9 live=0"}));
}

TEST_F(FormDemo, TheDialogAnswersAndLeavesTheScreenAsItWas)
{
    const std::vector<std::string> answers = {"text \"y\"", "text \"n\"", "key Esc", "key F1",
                                              "key F2", "text \"N\"", "text \"Y\""};
    std::string script = "shot base.png\n";
    // Each round opens the dialog with F4, presses a digit that must be ignored, then gives one
    // answer. The file names carry the index, so the pictures can be matched with their answers
    // after the single run.
    for (size_t i = 0; i < answers.size(); ++i) {
        script += "key F4\nshot up" + std::to_string(i) + ".png\nkey 5\nshot digit" + std::to_string(i) +
                  ".png\n" + answers[i] + "\nshot after" + std::to_string(i) + ".png\n";
    }
    script += "key Esc\n";
    ASSERT_EQ(run(script), 0) << err;
    // One line per answer, in order: y, F1 and Y give 1, n, F2 and N give 0, and Esc gives -1.
    // That Esc closes the dialog alone; the one appended after the loop ends the form.
    EXPECT_EQ(out, (std::vector<std::string>{"dialog 1", "dialog 0", "dialog -1", "dialog 1", "dialog 0",
                                             "dialog 0", "dialog 1", "exit 27",
                                             "count=7 feed=2.5000 name=ABC coolant=9 live=0"}));
    const picture base = shot("base.png");
    for (size_t i = 0; i < answers.size(); ++i) {
        const std::string n = std::to_string(i);
        const picture up = shot("up" + n + ".png");
        // Three pixels one below the other at x 320: a line of colour 8 between two of colour 15.
        // This pins the dialog's height on the screen, which expect_framed leaves open.
        EXPECT_EQ(up.at(320, 224), colour(15)) << answers[i];
        EXPECT_EQ(up.at(320, 225), colour(8)) << answers[i];
        EXPECT_EQ(up.at(320, 226), colour(15)) << answers[i];
        EXPECT_TRUE(shot("digit" + n + ".png") == up) << "a digit changes nothing: " << answers[i];
        EXPECT_TRUE(shot("after" + n + ".png") == base) << answers[i];
        expect_framed(base, up, answers[i]);
    }
}

// A question wider than 8/10 of the screen is wrapped inside a box that the
// screen holds, and the box goes without a trace.
TEST_F(FormDemo, ALongQuestionWrapsInsideItsFrame)
{
    ASSERT_EQ(run("shot base.png\nkey F6\nshot up.png\ntext \"y\"\nshot after.png\nkey Esc\n"), 0) << err;
    EXPECT_EQ(out, (std::vector<std::string>{"long dialog 1", "exit 27",
                                             "count=7 feed=2.5000 name=ABC coolant=9 live=0"}));
    const picture base = shot("base.png"), up = shot("up.png");
    expect_framed(base, up, "long");
    EXPECT_TRUE(shot("after.png") == base);
}

TEST_F(FormDemo, F2HidesRowSevenAndShowsItAgain)
{
    ASSERT_EQ(run("shot h0.png\nkey F2\nshot h1.png\nkey F2\nshot h2.png\nkey Esc\n"), 0) << err;
    const picture shown = shot("h0.png"), hidden = shot("h1.png");
    // With row 7 hidden, row 8 moves up into its place, pixel for pixel, and its old place is left
    // as 346 * 16 = 5536 pixels of colour 1.
    EXPECT_EQ(hidden.band(0, ROW_7_Y, FORM_RIGHT, ROW_7_Y + 15), shown.band(0, ROW_8_Y, FORM_RIGHT, ROW_8_Y + 15));
    EXPECT_EQ(hidden.band(0, ROW_8_Y, FORM_RIGHT, ROW_8_Y + 15),
              std::vector<uint32_t>((FORM_RIGHT + 1) * 16, colour(1)));
    EXPECT_TRUE(shot("h2.png") == shown);
}

TEST_F(FormDemo, TheNameFieldShowsItsOwnF5Button)
{
    ASSERT_EQ(run("shot count.png\nkey Down\nkey Down\nshot name.png\nkey Down\nshot coolant.png\nkey Esc\n"), 0)
        << err;
    // Cuts the F5 button out of the softkey bar, so that other buttons can't affect the result.
    auto f5 = [&](const std::string& png) { return shot(png).band(257, BAR_TOP, 318, 479); };
    // The button must differ on the name field and return to its former look once the cursor has
    // moved on to coolant.
    EXPECT_NE(f5("name.png"), f5("count.png"));
    EXPECT_EQ(f5("coolant.png"), f5("count.png"));
}

TEST_F(FormDemo, TheLiveHookFeedsTheLiveField)
{
    // Two presses of F3 give live=2 although the form is left with Esc, which keeps the other
    // values at their start.
    ASSERT_EQ(run("key F3\nkey F3\nkey Esc\n"), 0) << err;
    EXPECT_EQ(out, (std::vector<std::string>{"exit 27", "count=7 feed=2.5000 name=ABC coolant=9 live=2"}));
}

}  // namespace
