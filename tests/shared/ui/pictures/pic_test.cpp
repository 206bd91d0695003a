// Pictures: the BMP subset, the colour mapping, sampling, the drawing modes
// and alignments, the cache and the container, pixel by pixel against the
// generated fixtures.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>

#include "shared/ui/pictures/pic.h"
#include "shared/config/le_io.h"
#include "shared/ui/text/text_fixture.h"
#include "support/toolkit_fixture.h"

namespace {

// Draws BMP files and entries of a picture container onto the emulated 640-pixel-wide screen and
// compares the result pixel by pixel. SetUp gives each test its own copies of the fixtures, a
// painted test pattern and a snapshot of that pattern in `before`; a test draws, calls grab() to
// fill `now`, then reads at() for what is there and was() for what was there. Comparing the two
// shows that pixels outside a picture, or its transparent ones, were left alone. grab() must
// follow the last draw, and a test that repaints the pattern has to retake `before`.
class PicTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        pic_reset();
        for (const auto& e : std::filesystem::directory_iterator(BMP_FIXTURE_DIR))
            std::filesystem::copy_file(e.path(), root.host("C/VARN/" + e.path().filename().string()),
                                       std::filesystem::copy_options::overwrite_existing);
        // The container calls pass a bare entry name without a path, while varn.pic lies in this
        // directory.
        std::snprintf(home_dir, sizeof home_dir, "C:\\VARN\\");
        // The order matters: the pattern is painted, the viewport opened to the whole screen, and
        // only then is the snapshot taken, so `before` holds exactly what a draw starts from.
        fill_pattern();
        gr_set_viewport(&screen_rect);
        before = screen();
    }
    void TearDown() override
    {
        pic_reset();
        // The monochrome test switches the display type to 1; left that way, the colour mapping of
        // later tests would change.
        text_set_display_type_param(0);
        ToolkitTest::TearDown();
    }
    // Reads the test's own copy under the temporary root, so a file that a test has overwritten
    // comes back in its changed form.
    std::string fixture(const char* name) { return root.read(std::string("C/VARN/") + name); }
    // A patched copy of a fixture as C:\VARN\BAD.BMP (or another name).
    void patch(const char* from, const std::function<void(std::string&)>& change,
               const char* to = "BAD.BMP")
    {
        // The source is read afresh on every call, so changes from successive calls do not add up
        // as long as `to` differs from `from`.
        std::string bytes = fixture(from);
        change(bytes);
        root.write(std::string("C/VARN/") + to, bytes);
    }
    // Overwrites four bytes in place, low byte first: 5000 (0x1388) becomes 88 13 00 00. The
    // string must already reach at + 3.
    static void put32(std::string& s, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    // Screen snapshots are row by row, 640 to a row, so (3, 2) is element 1283. Nothing checks the
    // range: x = 640 would read the first pixel of the next row.
    int at(int x, int y) { return now[y * 640 + x]; }
    int was(int x, int y) { return before[y * 640 + x]; }
    void grab() { now = screen(); }
    std::vector<int> before, now;
};

TEST_F(PicTest, IndexedPixelsTakeTheSwapAndEveryDepthDecodes)
{
    pic_cache_entry* p = pic_get("C:\\VARN\\IDX3.BMP");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 3);
    EXPECT_EQ(p->height, 1);
    EXPECT_EQ(p->byte_size, 12);
    EXPECT_EQ(pic_pixel_get(p, 0, 0), 4);
    EXPECT_EQ(pic_pixel_get(p, 1, 0), 1);
    EXPECT_EQ(pic_pixel_get(p, 2, 0), 2);
    // Width 3 ends at column 2. A coordinate outside the picture, on either side, reads as -1,
    // which cannot be mistaken for a colour index.
    EXPECT_EQ(pic_pixel_get(p, 3, 0), -1);
    EXPECT_EQ(pic_pixel_get(p, 0, -1), -1);
    // INT_MAX as the far corner asks for the picture's natural size, so columns 100 to 102 are
    // drawn and 103 keeps the pattern.
    ASSERT_EQ(draw_picture("C:\\VARN\\IDX3.BMP", 100, 100, INT_MAX, INT_MAX, 0), 0);
    grab();
    EXPECT_EQ(at(100, 100), 4);
    EXPECT_EQ(at(101, 100), 1);
    EXPECT_EQ(at(102, 100), 2);
    EXPECT_EQ(at(103, 100), was(103, 100));

    struct depth_case {
        const char* name;
        int middle, odd;
    } cases[] = {{"C:\\VARN\\DEPTH1.BMP", 4, 0}, {"C:\\VARN\\DEPTH2.BMP", 2, 6},
                 {"C:\\VARN\\DEPTH8.BMP", 13, 9}};
    // The three points lie on different rows, so the row stride counts here as well as the
    // unpacking of the bits.
    for (const auto& c : cases) {
        pic_cache_entry* d = pic_get(c.name);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(pic_pixel_get(d, 0, 0), 0) << c.name;
        EXPECT_EQ(pic_pixel_get(d, 4, 1), c.middle) << c.name;
        EXPECT_EQ(pic_pixel_get(d, 2, 2), c.odd) << c.name;
    }
    // The write changes the decoded record, not the file. Reading 9 back through a second pic_get
    // shows that the same name yields the existing entry instead of a new decode.
    pic_pixel_set(p, 1, 0, 9);
    EXPECT_EQ(pic_pixel_get(pic_get("C:\\VARN\\IDX3.BMP"), 1, 0), 9);  // the cached copy
}

TEST_F(PicTest, SamplingIntoSmallerAndLargerBoxes)
{
    pic_cache_entry* big = pic_get("C:\\VARN\\GRID16.BMP");
    ASSERT_NE(big, nullptr);
    // Box corners are inclusive, so 200 to 207 is eight columns. Each box pixel takes the single
    // source pixel at twice its offset, with no averaging: offset (3, 1) shows source (6, 2).
    ASSERT_EQ(pic_draw(big, 200, 50, 207, 57, PIC_OPAQUE), 0);
    grab();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(at(200 + x, 50 + y), pic_pixel_get(big, 2 * x, 2 * y)) << x << "," << y;
    EXPECT_EQ(at(208, 50), was(208, 50));

    pic_cache_entry* four = pic_get("C:\\VARN\\FOUR.BMP");
    ASSERT_NE(four, nullptr);
    // Enlarging spreads the source pixels out and does not repeat them. Source (3, 3) lands at
    // offset (6, 6), and the odd rows and columns keep the background, which leaves 4 x 4 = 16
    // drawn pixels.
    ASSERT_EQ(pic_draw(four, 300, 60, 307, 67, PIC_OPAQUE), 0);
    grab();
    int drawn = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            if (x % 2 == 0 && y % 2 == 0) {
                EXPECT_EQ(at(300 + x, 60 + y), pic_pixel_get(four, x / 2, y / 2));
                ++drawn;
            } else {
                EXPECT_EQ(at(300 + x, 60 + y), was(300 + x, 60 + y)) << x << "," << y;
            }
        }
    EXPECT_EQ(drawn, 16);
}

TEST_F(PicTest, ModesKeyOnTheTopLeftPixel)
{
    pic_cache_entry* p = pic_get("C:\\VARN\\BLUEKEY.BMP");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(pic_pixel_get(p, 0, 0), 1);
    // The four modes are drawn side by side, 20 columns apart for a picture 8 wide, so they cannot
    // overlap and one grab serves them all.
    struct mode_case {
        int mode;
        int x;
    } cases[] = {{PIC_OPAQUE, 20}, {PIC_ERASE_BOX, 40}, {PIC_TRANSPARENT, 60}, {PIC_ERASE_SHAPE, 80}};
    for (const auto& c : cases)
        ASSERT_EQ(pic_draw(p, c.x, 300, INT_MAX, INT_MAX, c.mode), 0);
    grab();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Colour 1, taken from the top-left pixel, is the key. Opaque copies it like any other
            // colour, and erasing the box ignores the picture's pixels and fills with HXL's
            // current background. Transparent and erase-shape both skip key pixels; the latter
            // paints the rest in clr_screen_bg, a separate setting from HXL's background.
            int px = pic_pixel_get(p, x, y);
            EXPECT_EQ(at(20 + x, 300 + y), px);
            EXPECT_EQ(at(40 + x, 300 + y), hxl_get_bg_color());
            EXPECT_EQ(at(60 + x, 300 + y), px == 1 ? was(60 + x, 300 + y) : px);
            EXPECT_EQ(at(80 + x, 300 + y), px == 1 ? was(80 + x, 300 + y) : clr_screen_bg);
        }
}

TEST_F(PicTest, AlignmentsPlaceTheNaturalSizeInTheBox)
{
    // WIDE.BMP is 12 x 4; the box (100, 100)-(139, 119).
    struct align_case {
        int h, v;
        // Right and bottom count back from the inclusive corner: 139 - 12 + 1 = 128 and 119 - 4 +
        // 1 = 116. Centring starts from the rounded-down midpoint: (100 + 139) / 2 = 119, less
        // half the width, gives 113; vertically 109 - 2 = 107.
        int x1, y1, x2, y2;  // where the picture lands
    } cases[] = {
        {PIC_ALIGN_LEFT, PIC_ALIGN_TOP, 100, 100, 111, 103},
        {PIC_ALIGN_CENTRE, PIC_ALIGN_CENTRE, 113, 107, 124, 110},
        {PIC_ALIGN_RIGHT, PIC_ALIGN_BOTTOM, 128, 116, 139, 119},
        {9, 9, 100, 100, 139, 119},  // the box's own size: sampled
    };
    for (const auto& c : cases) {
        // All cases share one box, so the pattern is repainted and the snapshot retaken; otherwise
        // the previous picture would show up in the checks around the edges.
        fill_pattern();
        gr_set_viewport(&screen_rect);
        before = screen();
        ASSERT_EQ(pic_draw_file_aligned("C:\\VARN\\WIDE.BMP", 100, 100, 139, 119, PIC_OPAQUE, c.h, c.v), 0);
        grab();
        EXPECT_EQ(at(c.x1, c.y1), 4) << c.h;  // the red top-left
        EXPECT_EQ(at(c.x2, c.y2), 15) << c.h;
        if (c.h != 9) {
            EXPECT_EQ(at(c.x2 + 1, c.y2), was(c.x2 + 1, c.y2)) << c.h;
            EXPECT_EQ(at(c.x1, c.y2 + 1), was(c.x1, c.y2 + 1)) << c.h;
            EXPECT_EQ(at(c.x1 - 1, c.y1), was(c.x1 - 1, c.y1)) << c.h;
            EXPECT_EQ(at(c.x1, c.y1 - 1), was(c.x1, c.y1 - 1)) << c.h;
        }
    }
    EXPECT_EQ(pic_draw_aligned(nullptr, 0, 0, 10, 10, 0, 0, 0), -1);
    EXPECT_EQ(pic_draw_file_aligned("C:\\VARN\\NONE.BMP", 0, 0, 10, 10, 0, 0, 0), -1);
    int32_t w = -1, h = -1;
    pic_size("C:\\VARN\\WIDE.BMP", &w, &h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 4);
    // w and h still hold 12 and 4 from the call before, so the zeros show that a failed load
    // writes both results instead of leaving them.
    pic_size("C:\\VARN\\NONE.BMP", &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(PicTest, TheCacheKeepsWhatFitsTheBudget)
{
    ASSERT_EQ(draw_picture("C:\\VARN\\IDX3.BMP", 0, 0, INT_MAX, INT_MAX, 0), 0);
    ASSERT_EQ(draw_picture("C:\\VARN\\FOUR.BMP", 0, 0, INT_MAX, INT_MAX, 0), 0);
    ASSERT_NE(pic_cache_first(), nullptr);
    EXPECT_STREQ(pic_cache_first()->name, "C:\\VARN\\FOUR.BMP");
    // A hit moves the entry to the head of the list, which keeps it in order of last use.
    pic_get("C:\\VARN\\IDX3.BMP");
    EXPECT_STREQ(pic_cache_first()->name, "C:\\VARN\\IDX3.BMP");
    // Cache names are compared with their case, so the lower-case spelling gets a second record
    // for the same file. Container entries, by contrast, are found in any case.
    EXPECT_EQ(pic_get("c:\\varn\\idx3.bmp"), pic_get("c:\\varn\\idx3.bmp"));  // its own record
    EXPECT_EQ(pic_get("C:\\VARN\\IDX3.BMP")->next->name, std::string("c:\\varn\\idx3.bmp"));

    // These pictures are large enough that the budget has no room for anything beside the latest
    // one: after FULL2 the small entries and FULL1 are all gone.
    ASSERT_EQ(draw_picture("C:\\VARN\\FULL1.BMP", 0, 0, INT_MAX, INT_MAX, 0), 0);
    ASSERT_EQ(draw_picture("C:\\VARN\\FULL2.BMP", 0, 0, INT_MAX, INT_MAX, 0), 0);
    ASSERT_NE(pic_cache_first(), nullptr);
    EXPECT_STREQ(pic_cache_first()->name, "C:\\VARN\\FULL2.BMP");
    EXPECT_EQ(pic_cache_first()->next, nullptr);
    grab();
    EXPECT_EQ(at(639, 479), 3);

    // pic_load hands back a record that is not in the list. Adding puts it at the head, and
    // removing only unlinks it, so the caller still has to free it, after the unlinking so that
    // the list keeps no pointer to it.
    pic_cache_entry* p = pic_load("C:\\VARN\\IDX3.BMP");
    pic_list_add(p);
    EXPECT_EQ(pic_cache_first(), p);
    pic_list_remove(p);
    EXPECT_STREQ(pic_cache_first()->name, "C:\\VARN\\FULL2.BMP");
    pic_free(p);
    pic_cache_trim(PIC_CACHE_BUDGET - 1);  // the most recent alone is too large
    EXPECT_EQ(pic_cache_first(), nullptr);
}

TEST_F(PicTest, NearestColourAndTheMonochromeRule)
{
    // The second argument is the colour depth. Depth 4 gives a palette index, 24 gives an RGB
    // value, and 16 is not handled and gives 0. With the standard VGA greys 0x808080 is a close
    // call: 128 is 42 away from 170 (index 7) and 43 from 85 (index 8).
    EXPECT_EQ(pic_nearest_colour(0xFF0000, 4), 4);
    EXPECT_EQ(pic_nearest_colour(0xFF5555, 4), 12);
    EXPECT_EQ(pic_nearest_colour(0xFFFFFF, 4), 15);
    EXPECT_EQ(pic_nearest_colour(0x808080, 4), 7);
    EXPECT_EQ(pic_nearest_colour(0x000001, 4), 0);
    EXPECT_EQ(pic_nearest_colour(0x123456, 24), 0x123456);
    EXPECT_EQ(pic_nearest_colour(0x123456, 16), 0);
    pic_cache_entry* p = pic_get("C:\\VARN\\RED24.BMP");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pic_pixel_get(p, 0, 0), 4);
    EXPECT_EQ(pic_pixel_get(p, 1, 0), 12);
    EXPECT_EQ(pic_pixel_get(p, 2, 0), 15);
    EXPECT_EQ(pic_pixel_get(p, 0, 1), 8);
    EXPECT_EQ(pic_pixel_get(p, 1, 1), 2);

    text_set_display_type_param(1);
    EXPECT_EQ(pic_nearest_colour(0xFF0000, 4), 8);  // only the greys are usable
    EXPECT_EQ(pic_nearest_colour(0x00AA00, 4), 8);
    EXPECT_EQ(pic_nearest_colour(0xFFFFFF, 4), 15);
    EXPECT_EQ(pic_nearest_colour(0x0000FF, 24), 0x555555);  // (0 + 0 + 255 + 1) / 3
    // RED24.BMP was cached while the colour display type was set. Without the reset pic_get would
    // return that record with its old index 4.
    pic_reset();
    p = pic_get("C:\\VARN\\RED24.BMP");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pic_pixel_get(p, 0, 0), 8);
    EXPECT_EQ(pic_pixel_get(p, 2, 0), 15);
}

TEST_F(PicTest, UnreadableFilesGiveMinusOneAndDrawNothing)
{
    // The offsets are those of the BMP header: 10 start of the pixels, 18 width, 22 height, 28
    // bits per pixel, 30 compression. Cutting to 60 bytes leaves 6 after the 54 header bytes, one
    // and a half palette entries. A negative height, which in BMP means rows stored top-down, is
    // refused too.
    struct bad_case {
        const char* what;
        std::function<void(std::string&)> change;
    } cases[] = {
        {"not BM", [](std::string& s) { s[1] = 'X'; }},
        {"compressed", [](std::string& s) { put32(s, 30, 1); }},
        {"16 bits", [](std::string& s) { s[28] = 16; }},
        {"short file", [](std::string& s) { s.resize(s.size() - 3); }},
        {"no palette", [](std::string& s) { s.resize(60); }},
        {"width 0", [](std::string& s) { put32(s, 18, 0); }},
        {"width 5000", [](std::string& s) { put32(s, 18, 5000); }},
        {"height -4", [](std::string& s) { put32(s, 22, static_cast<uint32_t>(-4)); }},
        {"height 4097", [](std::string& s) { put32(s, 22, 4097); }},
        {"pixels past the end", [](std::string& s) { put32(s, 10, 0x7FFFFFF0); }},
    };
    // Every case reuses the name BAD.BMP, so a failed load must not leave a record behind that
    // would answer for the next case.
    for (const auto& c : cases) {
        patch("GRID16.BMP", c.change);
        EXPECT_EQ(pic_load("C:\\VARN\\BAD.BMP"), nullptr) << c.what;
        EXPECT_EQ(pic_get("C:\\VARN\\BAD.BMP"), nullptr) << c.what;
        EXPECT_EQ(draw_picture("C:\\VARN\\BAD.BMP", 10, 10, INT_MAX, INT_MAX, 0), -1) << c.what;
        EXPECT_EQ(pic_draw_file_aligned("C:\\VARN\\BAD.BMP", 10, 10, 50, 50, 0, 1, 3), -1) << c.what;
    }
    EXPECT_EQ(draw_picture("C:\\VARN\\MISSING.BMP", 10, 10, INT_MAX, INT_MAX, 0), -1);
    EXPECT_EQ(draw_picture(std::string(300, 'A').c_str(), 10, 10, INT_MAX, INT_MAX, 0), -1);
    // SetUp emptied the cache, so an empty list here means that none of the failures above added
    // an entry.
    EXPECT_EQ(pic_cache_first(), nullptr);
    grab();
    EXPECT_EQ(now, before);
}

TEST_F(PicTest, ContainerEntriesDrawFromTheFile)
{
    // XMove.BMP: 6 x 4 white, a red line on row 2, a black top-left pixel.
    ASSERT_EQ(draw_pic_entry("xmove.bmp", 10, 10, INT_MAX, INT_MAX, 0), 0);
    ASSERT_EQ(draw_pic_entry("LOWER.BMP", 30, 10, INT_MAX, INT_MAX, 0), 0);
    ASSERT_EQ(draw_pic_entry("Colour24.bmp", 50, 10, INT_MAX, INT_MAX, 0), 0);
    ASSERT_EQ(draw_pic_entry("KEYED.BMP", 70, 10, INT_MAX, INT_MAX, 1), 0);
    ASSERT_EQ(draw_pic_entry("last.bmp", 90, 10, 93, 13, 0), 0);  // 2 x 2 spread into 4 x 4
    grab();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(at(10 + x, 10 + y), x == 0 && y == 0 ? 0 : y == 2 ? 4 : 15) << x << "," << y;
    EXPECT_EQ(at(16, 10), was(16, 10));
    EXPECT_EQ(at(30, 10), 4);
    EXPECT_EQ(at(31, 10), 1);
    EXPECT_EQ(at(32, 10), 2);
    EXPECT_EQ(at(50, 10), 4);
    EXPECT_EQ(at(51, 10), 15);
    EXPECT_EQ(at(51, 11), 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Only (1, 1) and (2, 2) differ from the key colour; -1 marks the pixels where mode 1
            // must let the pattern through.
            int c = x == 1 && y == 1 ? 14 : x == 2 && y == 2 ? 12 : -1;
            EXPECT_EQ(at(70 + x, 10 + y), c < 0 ? was(70 + x, 10 + y) : c) << x << "," << y;
        }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(at(90 + x, 10 + y), x % 2 == 0 && y % 2 == 0 ? 9 : was(90 + x, 10 + y));
    EXPECT_EQ(pic_cache_first(), nullptr);  // never cached
}

TEST_F(PicTest, DamagedContainersGiveMinusOneAndDrawNothing)
{
    std::string good = fixture("varn.pic");
    // Starts from the intact bytes each time, so each case carries just its own damage. `good` has
    // to be read before the first call, which overwrites varn.pic.
    auto with = [&](const std::function<void(std::string&)>& change) {
        std::string s = good;
        change(s);
        root.write("C/VARN/varn.pic", s);
    };
    // The table: 5 entries of 92 bytes from byte 12; XMove.BMP first.
    size_t first_image = 12 + 5 * 92;
    // An entry's name starts at its byte 0 and its image offset at byte 88, so the first offset
    // lies at 12 + 88 = 100. The cut of three bytes is tested with LAST.BMP because its rows are
    // the ones at the end of the file.
    struct bad_case {
        const char* what;
        std::function<void(std::string&)> change;
        const char* name;
    } cases[] = {
        {"magic", [](std::string& s) { s[0] = 'B'; }, "XMOVE.BMP"},
        {"count 0", [](std::string& s) { put32(s, 4, 0); }, "XMOVE.BMP"},
        {"count -1", [](std::string& s) { put32(s, 4, static_cast<uint32_t>(-1)); }, "XMOVE.BMP"},
        {"count past the table", [](std::string& s) { put32(s, 4, 99); }, "NOT THERE"},
        {"name absent", [](std::string&) {}, "YMOVE.BMP"},
        {"image not BM", [&](std::string& s) { s[first_image] = 'X'; }, "XMOVE.BMP"},
        {"image compressed", [&](std::string& s) { put32(s, first_image + 30, 1); }, "XMOVE.BMP"},
        {"offset past the end", [](std::string& s) { put32(s, 12 + 88, 0x7FFFFF00); }, "XMOVE.BMP"},
        {"cut inside the rows", [](std::string& s) { s.resize(s.size() - 3); }, "LAST.BMP"},
    };
    for (const auto& c : cases) {
        with(c.change);
        EXPECT_EQ(draw_pic_entry(c.name, 10, 10, INT_MAX, INT_MAX, 0), -1) << c.what;
    }
    // Fills 80 bytes of the first name without a NUL, so the comparison has to stop by length. A
    // name of exactly 80 characters still matches, again in any case.
    with([](std::string& s) { std::memset(&s[12], 'N', 80); });
    EXPECT_EQ(draw_pic_entry(std::string(80, 'n').c_str(), 10, 10, INT_MAX, INT_MAX, 0), 0);
    // The draw just above succeeded and changed the screen. The pattern and snapshot are renewed
    // and the damaged files run again, this time to show that they draw nothing.
    fill_pattern();
    gr_set_viewport(&screen_rect);
    before = screen();
    for (const auto& c : cases) {
        with(c.change);
        draw_pic_entry(c.name, 10, 10, INT_MAX, INT_MAX, 0);
    }
    std::filesystem::remove(root.host("C/VARN/varn.pic"));
    EXPECT_EQ(draw_pic_entry("XMOVE.BMP", 10, 10, INT_MAX, INT_MAX, 0), -1);
    root.write("C/VARN/varn.pic", fixture("EMPTY.PIC"));
    EXPECT_EQ(draw_pic_entry("XMOVE.BMP", 10, 10, INT_MAX, INT_MAX, 0), -1);
    grab();
    EXPECT_EQ(now, before);
}

}  // namespace

namespace {

// The project's pictures: every picture the screens name, at the size of its
// box, drawn from the container with the colours its own indexes give.
TEST_F(PicTest, TheProjectsPicturesHoldEveryNamedPictureAtItsSize)
{
    // Replaces the small fixture container with the built one, so it must come before varn.pic is
    // read.
    copy_built_pictures(root);
    struct named {
        const char* name;
        int width, height;
    } entries[] = {
        {"XMove.BMP", 151, 131},     {"YMove.BMP", 151, 131},     {"ZMove.BMP", 151, 131},
        {"rottable.bmp", 151, 131},  {"toolheight1.bmp", 155, 180}, {"tooldiam1.bmp", 80, 140},
        {"SetXLft.BMP", 181, 181},   {"SetXRgt.BMP", 181, 181},   {"SetXCtr.BMP", 181, 181},
        {"SetYFnt.BMP", 181, 181},   {"SetYBck.BMP", 181, 181},   {"SetYCtr.BMP", 181, 181},
        {"setZPos.bmp", 181, 181},   {"SetRTNeg.bmp", 181, 181},  {"SetRTPos.bmp", 181, 181},
        {"SetRTZro.bmp", 181, 181},  {"digmenu1.bmp", 186, 136},  {"digmenu2.bmp", 186, 136},
        {"digmenu3.bmp", 121, 136},  {"digmenu4.bmp", 101, 136},
    };
    std::string pic = root.read("C/VARN/varn.pic");
    ASSERT_GE(pic.size(), 12u);
    ASSERT_EQ(pic.substr(0, 4), "bmps");
    // After the four magic bytes come the entry count and the base of the image data. With 20
    // entries the base is 12 + 92 * 20 = 1852.
    le_reader head(pic.data() + 4, 8);
    int32_t count = head.i32(), base = head.i32();
    ASSERT_EQ(count, static_cast<int32_t>(std::size(entries)));
    ASSERT_EQ(base, 12 + 92 * count);
    for (int i = 0; i < count; ++i) {
        const auto& e = entries[i];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(pic.data() + 12 + 92 * i, e.name);  // as the screens spell it
        le_reader offset(pic.data() + 12 + 92 * i + 88, 4);
        // Image offsets count from the base, not from the start of the file. The piece runs to the
        // end of the container, so later images trail behind it; the loader accepts the extra
        // bytes.
        std::string image = pic.substr(static_cast<size_t>(base + offset.i32()));
        root.write("C/VARN/ENTRY.BMP", image);
        // Each image is written under the same name, and the cache would otherwise answer with the
        // previous one.
        pic_reset();
        pic_cache_entry* p = pic_get("C:\\VARN\\ENTRY.BMP");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->width, e.width);
        EXPECT_EQ(p->height, e.height);
        EXPECT_EQ(pic_pixel_get(p, 0, 0), 15);  // white, black ink
        fill_pattern();
        gr_set_viewport(&screen_rect);
        before = screen();
        ASSERT_EQ(draw_pic_entry(e.name, 10, 10, INT_MAX, INT_MAX, 0), 0);
        grab();
        // Mismatches are counted instead of checked one by one, so a wrong picture gives one
        // failure and not up to 151 x 131 = 19781 of them. `p` stays usable across the draw
        // because container pictures do not enter the cache.
        int mismatched = 0;
        for (int y = 0; y < e.height; ++y)
            for (int x = 0; x < e.width; ++x)
                mismatched += at(10 + x, 10 + y) != pic_pixel_get(p, x, y);
        EXPECT_EQ(mismatched, 0);
        EXPECT_EQ(at(10 + e.width, 10), was(10 + e.width, 10));
        EXPECT_EQ(at(10, 10 + e.height), was(10, 10 + e.height));
    }
    struct file {
        const char* name;
        int width, height, top_left;
    } files[] = {{"C:\\VARN\\BMPS\\M_RHSET.BMP", 210, 160, 0}, {"C:\\VARN\\BMPS\\M_MHSET.BMP", 210, 160, 0},
                 {"C:\\VARN\\GEN_AD.BMP", 381, 216, 0}, {"C:\\VARN\\GEN_LOGO.BMP", 65, 65, 1}};
    for (const auto& f : files) {
        int32_t w = 0, h = 0;
        pic_size(f.name, &w, &h);
        EXPECT_EQ(w, f.width) << f.name;
        EXPECT_EQ(h, f.height) << f.name;
        EXPECT_EQ(pic_pixel_get(pic_get(f.name), 0, 0), f.top_left) << f.name;
    }
}

}  // namespace
