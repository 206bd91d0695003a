// The built varn's backplot screen from the main menu's F8, driven by key
// scripts and read off its screenshots: the fitted square of the job, zoom
// in and out, the right side view, the way back to the top view, a range of
// lines and the main menu after Esc.  The screenshots of the four views and
// of the range and rotate boxes are left in the build folder for a person to
// look at.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/config/varnsetj.h"
#include "shared/config/varnsett.h"
#include "varn_fixture.h"

namespace {

const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";
// A 1-inch square from X0 Y0 at F60 with a dwell after it.
const char* const k_square = "G90 G1 X0 Y0 F60\r\nX1\r\nY1\r\nX0\r\nY0\r\nG4 P5\r\nM99\r\n";

class backplot_screen_test : public varn_run_test {
protected:
    void SetUp() override
    {
        set_param(5, 1);  // homed at start-up
        write_job_program(k_square);
    }
    // The pixels of the graph area (70..624, 20..404 in the standard
    // layout) other than its background (the pixel at its top-left corner).
    struct ink_box {
        int n = 0, x1 = 9999, y1 = 9999, x2 = -1, y2 = -1;
    };
    static ink_box ink(const std::vector<uint32_t>& s)
    {
        ink_box b;
        if (s.empty())
            return b;
        const uint32_t bg = s[22 * 640 + 72];
        for (int y = 21; y < 404; ++y)
            for (int x = 71; x < 624; ++x)
                if (s[y * 640 + x] != bg) {
                    ++b.n;
                    b.x1 = std::min(b.x1, x);
                    b.x2 = std::max(b.x2, x);
                    b.y1 = std::min(b.y1, y);
                    b.y2 = std::max(b.y2, y);
                }
        return b;
    }
    void keep(const std::string& name, const std::string& as) const
    {
        std::error_code ec;
        std::filesystem::copy_file(home(name), std::string(VARN_BUILD_DIR) + "/" + as,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
};

// The fitted square has one scale for both directions and about 2.5 pixels
// to spare at the area's top and bottom (the area is 385 pixels high).
TEST_F(backplot_screen_test, FitZoomViewsRangeAndBack)
{
    const std::string script = std::string("wait 4000\nshot menu0.png\nkey F8\nwait 8000\nshot top.png\n") +
                               "key F7\nwait 4000\nshot in.png\nkey F8\nwait 4000\nshot out.png\n"
                               "key F2\nwait 4000\nshot right.png\nkey F1\nwait 4000\nkey F1\nwait 4000\n"
                               "shot top2.png\nkey F3\nwait 500\nkey 3\nkey Enter\nkey 4\nkey Enter\nwait 4000\n"
                               "shot ranged.png\nkey Esc\nwait 2000\nshot menu.png\n" +
                               k_end;
    run("", script);
    const std::vector<uint32_t> top = png("top.png");
    ASSERT_FALSE(top.empty());
    const ink_box t = ink(top);
    EXPECT_EQ(t.x1, 157);
    EXPECT_EQ(t.x2, 537);
    EXPECT_EQ(t.y1, 22);
    EXPECT_EQ(t.y2, 402);
    // Right of the graph nothing of the main menu is left: the strip is
    // one colour.
    int leftover = 0;
    for (int y = 22; y < 400; ++y)
        for (int x = 626; x < 640; ++x)
            leftover += top[y * 640 + x] != top[300 * 640 + 639];
    EXPECT_EQ(leftover, 0);
    // F7: 1.2 times larger, only the two sides left, cut at the top and
    // bottom of the area.
    const ink_box in = ink(png("in.png"));
    EXPECT_NEAR((in.x2 - in.x1) / double(t.x2 - t.x1), 1.2, 0.01);
    EXPECT_EQ(in.y1, 21);
    EXPECT_EQ(in.y2, 403);
    EXPECT_EQ(in.n, 2 * (403 - 21 + 1));
    // F8 gives the first picture back pixel for pixel.
    EXPECT_EQ(png("out.png"), top);
    // The right view: the square seen from its side, one horizontal line.
    const ink_box right = ink(png("right.png"));
    EXPECT_EQ(right.y1, right.y2);
    EXPECT_NEAR(right.x2 - right.x1, 550, 5);
    EXPECT_EQ(right.n, right.x2 - right.x1 + 1);
    // F1 twice: isometric, then the top view again.
    EXPECT_EQ(png("top2.png"), top);
    // Lines 3 and 4: the right edge (Y1) and the top edge (X0).
    const ink_box ranged = ink(png("ranged.png"));
    EXPECT_EQ(ranged.x1, 157);
    EXPECT_EQ(ranged.x2, 537);
    EXPECT_EQ(ranged.y1, 22);
    EXPECT_EQ(ranged.y2, 402);
    EXPECT_EQ(ranged.n, (537 - 157 + 1) + (402 - 22 + 1) - 1);
    // Esc: the main menu with its ten softkeys as before.
    const std::vector<uint32_t> menu0 = png("menu0.png"), menu = png("menu.png");
    ASSERT_FALSE(menu.empty());
    EXPECT_TRUE(std::equal(menu.begin() + 432 * 640, menu.end(), menu0.begin() + 432 * 640));
    keep("top.png", "varn-backplot-top.png");
    keep("right.png", "varn-backplot-right.png");
    keep("ranged.png", "varn-backplot-range-3-4.png");
}

// The front and isometric views, the rotate box and the range box, for a
// person to look at; the rotate box's Up and Enter turn the view.
TEST_F(backplot_screen_test, FrontIsometricAndTheBoxes)
{
    const std::string script = std::string("wait 4000\nkey F8\nwait 8000\nkey F2\nwait 4000\nkey F2\nwait 4000\n") +
                               "shot front.png\nkey F1\nwait 4000\nshot iso.png\nkey F2\nwait 500\nshot rotate.png\n"
                               "key Up\nkey Up\nkey Left\nkey Enter\nwait 4000\nshot turned.png\n"
                               "key F3\nwait 500\nkey N\nkey 1\nkey Enter\nwait 500\nshot range.png\nkey Esc\n"
                               "wait 500\nkey Esc\nwait 2000\n" +
                               k_end;
    run("", script);
    const ink_box front = ink(png("front.png"));
    EXPECT_EQ(front.y1, front.y2);
    const std::vector<uint32_t> iso = png("iso.png"), rotate = png("rotate.png"), turned = png("turned.png");
    ASSERT_FALSE(iso.empty());
    // The isometric square is a rhombus as wide as the area allows.
    EXPECT_GT(ink(iso).n, 1000);
    EXPECT_NE(turned, iso);
    // The rotate box: 180 by 180 pixels at the middle of the graph area.
    const uint32_t box = rotate[212 * 640 + 262];
    EXPECT_NE(box, iso[212 * 640 + 262]);
    EXPECT_EQ(rotate[(212 - 89) * 640 + 347 - 89], box);
    EXPECT_NE(png("range.png"), iso);
    keep("front.png", "varn-backplot-front.png");
    keep("iso.png", "varn-backplot-isometric.png");
    keep("rotate.png", "varn-backplot-rotate-box.png");
    keep("turned.png", "varn-backplot-isometric-turned.png");
    keep("range.png", "varn-backplot-range-box.png");
}

// The run-time graph of the same square with P150 1: at the job's stop
// point the grey preview inside the narrowed graph area and the tool's disc
// at the square's corner; after the second Alt-S, during the dwell, a trail
// of discs; F7 wipes the trail; F8 gives the G-code view; after the run the
// main menu is back, and nothing said "not available".
TEST_F(backplot_screen_test, RunTimeGraphDuringTheJob)
{
    set_param(150, 1);
    set_param(160, 2);
    set_param(140, 2);
    dos_set_root(root_.path());
    int st = 0;
    load_job_file("C:\\VARN\\", &st);
    ASSERT_EQ(st, 0);
    job_record->tool_in_spindle = 1;
    save_job_file("C:\\VARN\\");
    varnsetj_reset();
    sett_alloc();
    tool_libraries_load("C:\\VARN\\");
    offset_lib->diameter_offset[1] = 0.25f;
    offset_file_save("C:\\VARN\\");
    varnsett_reset();
    const std::string script = std::string("wait 4000\nkey Alt-S\nwait 6000\nshot stop.png\nkey Alt-S\nwait 4500\n") +
                               "shot trail.png\nkey F7\nwait 300\nshot wiped.png\nkey F8\nwait 300\nshot gcode.png\n"
                               "wait 8000\nshot after.png\n" +
                               k_end;
    run("", script);
    const std::vector<uint32_t> stop = png("stop.png"), trail = png("trail.png"), wiped = png("wiped.png"),
                                gcode = png("gcode.png"), after = png("after.png");
    ASSERT_FALSE(stop.empty());
    keep("stop.png", "varn-runtime-graph.png");
    keep("trail.png", "varn-runtime-graph-trail.png");
    // The narrowed graph area (100..634, 20..384): pixels other than its
    // background.
    auto inked = [](const std::vector<uint32_t>& s) {
        const uint32_t bg = s[30 * 640 + 110];
        int n = 0;
        for (int y = 21; y < 384; ++y)
            for (int x = 101; x < 634; ++x)
                n += s[y * 640 + x] != bg;
        return n;
    };
    ASSERT_FALSE(trail.empty());
    ASSERT_FALSE(wiped.empty());
    const int at_stop = inked(stop), trailed = inked(trail), after_f7 = inked(wiped);
    // The preview and one disc; a trail of several discs; F7 back to the
    // preview and one disc.
    EXPECT_GT(at_stop, 1000);
    EXPECT_GT(trailed, 3 * at_stop);
    EXPECT_LT(after_f7, at_stop + 200);
    // The preview's grey (palette colour 7) is the square's outline.
    EXPECT_NE(stop[112 * 640 + 360], stop[30 * 640 + 110]);
    // F8: the G-code view; after the run the main menu.
    EXPECT_NE(gcode, wiped);
    EXPECT_NE(after, wiped);
    EXPECT_EQ(read("MSG_LOG.TXT").find("not available"), std::string::npos);
}

}  // namespace
