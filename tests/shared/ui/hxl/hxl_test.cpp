// Pixel-exact tests of the planar driver and HXL on the emulated card.
#include <cmath>
#include <cstring>
#include <vector>

#include "shared/ui/hxl/fixture.h"

namespace {

// Both ends are included; x1 greater than x2 gives an empty set, so callers pass the lower end
// first.
pixel_set row_span(int x1, int x2, int y)
{
    pixel_set s;
    for (int x = x1; x <= x2; ++x)
        s.insert({x, y});
    return s;
}

std::vector<uint8_t> planes_copy()
{
    // The driver can still hold pixels of the last byte, and a copy taken without the flush would
    // miss them.
    vga_flush();
    const uint8_t* p = &vga_dev.planes[0][0];
    // Copies all planes in one piece, so a comparison also catches stray writes outside the
    // visible part.
    return std::vector<uint8_t>(p, p + sizeof vga_dev.planes);
}

}  // namespace

// Spans -----------------------------------------------------------------------

TEST_F(GraphicsTest, SpansDrawBothEndsInEitherDirection)
{
    // The cases take reversed ends, a single pixel, spans that begin and end on byte borders, the
    // full width, two pixels in one byte, and spans that leave the screen on either side.
    struct span_case {
        int x1, x2, y;
        int lo, hi;  // expected inclusive span
    } cases[] = {
        {10, 20, 5, 10, 20},   {20, 10, 5, 10, 20},  {7, 7, 0, 7, 7},      {8, 23, 9, 8, 23},
        {8, 15, 9, 8, 15},     {0, 639, 479, 0, 639}, {639, 0, 3, 0, 639}, {3, 4, 100, 3, 4},
        {-20, 5, 7, 0, 5},     {630, 900, 7, 630, 639},
    };
    for (const span_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << ".." << c.x2 << " at " << c.y);
        // lit_pixels looks at the whole screen, so each case needs a card without the spans of the
        // earlier ones.
        vgadev_reset();
        vga_driver_reset();
        vga_mode(1);
        vga_set_colour(12);
        vga_hline(c.x1, c.x2, c.y);
        EXPECT_EQ(lit_pixels(), row_span(c.lo, c.hi, c.y));
        // The pixel set only tells zero from non-zero; the two ends are read to check the colour
        // itself.
        EXPECT_EQ(vgadev_pixel_index(c.lo, c.y), 12);
        EXPECT_EQ(vgadev_pixel_index(c.hi, c.y), 12);
    }
}

TEST_F(GraphicsTest, SpansWriteWholeBytesAndMergePixelsOfOneByte)
{
    // Each memory write changes the card's generation once.
    struct write_case {
        // A byte holds 8 pixels. 8..23 fills bytes 1 and 2, so 2 writes; 5..17 has a part of byte
        // 0, all of byte 1 and a part of byte 2, so 3; 3..5 stays in one byte and must take a
        // single write.
        int x1, x2;
        uint32_t writes;
    } cases[] = {{8, 23, 2}, {8, 15, 1}, {0, 639, 80}, {3, 5, 1}, {5, 17, 3}};
    for (const write_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << ".." << c.x2);
        vga_set_colour(3);
        // Whatever the previous case left pending must reach the card before the count starts.
        vga_flush();
        uint32_t before = vga_dev.generation;
        vga_hline(c.x1, c.x2, 40);
        // The last partial byte may still be held back, and without this flush its write would not
        // be counted.
        vga_flush();
        EXPECT_EQ(vga_dev.generation - before, c.writes);
    }
}

TEST_F(GraphicsTest, SpanOutsideTheClipIsDropped)
{
    // The clip includes its edges. The first four spans lie one pixel outside each side in turn,
    // at 99 and 201, and the last one crosses the whole clip and is trimmed to 100..200.
    vga_set_clip(100, 100, 200, 200);
    vga_set_colour(5);
    vga_hline(0, 99, 150);
    vga_hline(201, 300, 150);
    vga_hline(100, 200, 99);
    vga_hline(100, 200, 201);
    EXPECT_TRUE(lit_pixels().empty());
    vga_hline(0, 300, 150);
    EXPECT_EQ(lit_pixels(), row_span(100, 200, 150));
}

// Lines -----------------------------------------------------------------------

TEST_F(GraphicsTest, LinesStopBeforeTheirSecondEndExceptLevelOnes)
{
    // The second end (10, 10) is left out, so lines that share a corner do not draw it twice; this
    // matters for XOR.
    hxl_line(0, 0, 10, 10);
    pixel_set diag;
    for (int i = 0; i < 10; ++i)
        diag.insert({i, i});
    EXPECT_EQ(lit_pixels(), diag);

    // Calling SetUp again gives an empty screen for the next part of the test.
    SetUp();
    hxl_line(0, 5, 10, 5);
    EXPECT_EQ(lit_pixels(), row_span(0, 10, 5));

    SetUp();
    // The ideal y is x / 2, and a half goes to the larger y: x = 1 gives 0.5 and lands on 1, x = 3
    // gives 1.5 and lands on 2. The end (4, 2) is not drawn.
    hxl_line(0, 0, 4, 2);
    EXPECT_EQ(lit_pixels(), (pixel_set{{0, 0}, {1, 1}, {2, 1}, {3, 2}}));
}

TEST_F(GraphicsTest, LinesInAllOctants)
{
    const int cx = 100, cy = 100;
    // One end in each of the eight octants, then two diagonals and two upright lines. Level lines
    // are absent because they do include their second end, which would break the checks below.
    const int ends[][2] = {{140, 110}, {110, 140}, {90, 140}, {60, 110},
                           {60, 90},   {90, 60},   {110, 60}, {140, 90},
                           {140, 140}, {60, 60},   {100, 140}, {100, 60}};
    for (const auto& e : ends) {
        SCOPED_TRACE(testing::Message() << "to " << e[0] << "," << e[1]);
        SetUp();
        hxl_line(cx, cy, e[0], e[1]);
        pixel_set got = lit_pixels();
        const int dx = e[0] - cx, dy = e[1] - cy;
        // The longer of the two distances is the number of steps, 40 for each of these ends, and
        // the second end is not counted.
        const int n = std::max(std::abs(dx), std::abs(dy));
        EXPECT_EQ(static_cast<int>(got.size()), n);
        EXPECT_TRUE(got.count({cx, cy}));
        EXPECT_FALSE(got.count({e[0], e[1]}));
        // One pixel per step of the major axis, each within half a pixel of the line.
        for (const auto& [x, y] : got) {
            // t is the fraction of the way along the longer axis. An upright line takes the dy
            // branch, so dx = 0 is never a divisor. For the end (140, 110), the pixel at x = 120
            // has t = 0.5 and an ideal y of 105.
            double t = std::abs(dx) > std::abs(dy) ? double(x - cx) / dx : double(y - cy) / dy;
            EXPECT_GE(t, 0.0);
            EXPECT_LT(t, 1.0);
            // An exact half is allowed, as where the ideal y is 100.5; the 1e-9 only absorbs
            // floating-point error.
            EXPECT_LE(std::abs(cx + t * dx - x), 0.5 + 1e-9);
            EXPECT_LE(std::abs(cy + t * dy - y), 0.5 + 1e-9);
        }
    }
}

TEST_F(GraphicsTest, LineLeftOfTheScreenLeavesColumnZeroAlone)
{
    hxl_line(-1, 10, -1, 40);
    hxl_line(10, -1, 40, -2);
    // The pixels are (-3, 20), (-2, 21) and (-1, 22). The end (0, 23) is the one left out, so
    // nothing may show on screen.
    hxl_line(-3, 20, 0, 23);  // (-1, 22) must not round onto column 0
    pixel_set got = lit_pixels();
    EXPECT_TRUE(got.empty()) << got.size() << " pixels";
}

// Rectangles, write modes, XOR ------------------------------------------------

TEST_F(GraphicsTest, RectangleOutlineCoversAllCorners)
{
    // The last argument chooses between outline, 0, and filled, 1.
    hxl_rect(10, 20, 15, 24, 0);
    pixel_set want = row_span(10, 15, 20);
    pixel_set bottom = row_span(10, 15, 24);
    want.insert(bottom.begin(), bottom.end());
    for (int y = 20; y <= 24; ++y) {
        want.insert({10, y});
        want.insert({15, y});
    }
    EXPECT_EQ(lit_pixels(), want);

    SetUp();
    // The corners are given in reverse order, and both edges count: 10..15 is 6 pixels wide and
    // 20..24 is 5 high.
    hxl_rect(15, 24, 10, 20, 1);
    EXPECT_EQ(lit_pixels().size(), 6u * 5u);
}

TEST_F(GraphicsTest, EachWriteModeCombinesWithTheScreen)
{
    // The expected values are the bitwise results on the colour index: 5 AND C is 4, 5 OR C is D,
    // 5 XOR C is 9, and F XOR F is 0.
    struct mode_case {
        int32_t mode;
        int colour, background, expect;
    } cases[] = {
        {HXL_COPY, 0x5, 0xC, 0x5}, {HXL_AND, 0x5, 0xC, 0x4}, {HXL_OR, 0x5, 0xC, 0xD},
        {HXL_XOR, 0x5, 0xC, 0x9},  {HXL_XOR, 0xF, 0xF, 0x0},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << " " << c.colour << " on " << c.background);
        SetUp();
        hxl_set_bg_color(c.background);
        hxl_clear_viewport();
        // A single pixel, a span with whole bytes, and a line.
        hxl_put_pixel(3, 3, c.mode | c.colour);
        // Lines take the mode from the HXL state, while the single pixel above carried it in its
        // colour argument.
        hxl_set_write_mode(c.mode);
        hxl_set_color(c.colour);
        // 0..63 covers eight whole bytes. The upright line below ends at y = 29 because its second
        // end is left out, so it is sampled at y = 25.
        hxl_line(0, 10, 63, 10);
        hxl_line(5, 20, 5, 30);
        hxl_set_write_mode(HXL_COPY);
        EXPECT_EQ(hxl_get_pixel(3, 3), c.expect);
        EXPECT_EQ(hxl_get_pixel(0, 10), c.expect);
        EXPECT_EQ(hxl_get_pixel(40, 10), c.expect);
        EXPECT_EQ(hxl_get_pixel(63, 10), c.expect);
        EXPECT_EQ(hxl_get_pixel(5, 25), c.expect);
        // The first pixel after the span and the one next to the single pixel must keep the
        // background, as the masks may not spill over.
        EXPECT_EQ(hxl_get_pixel(64, 10), c.background);
        EXPECT_EQ(hxl_get_pixel(4, 3), c.background);
    }
}

TEST_F(GraphicsTest, XorDrawingTwiceRestoresTheScreen)
{
    // A screen that already has colours on it is needed, since XOR on plain zero would not show
    // that other values come back.
    hxl_set_color(9);
    hxl_rect(50, 50, 300, 200, 1);
    hxl_set_color(4);
    hxl_circle(200, 150, 60, 0);
    const std::vector<uint8_t> before = planes_copy();
    hxl_set_write_mode(HXL_XOR);
    hxl_set_color(7);
    // Each pixel is combined with 7 as often in the second pass as in the first, and any even
    // number of XORs with one value gives back the old one.
    for (int pass = 0; pass < 2; ++pass) {
        hxl_rect(40, 40, 310, 210, 0);
        hxl_line(0, 0, 639, 479);
        hxl_line(5, 300, 600, 301);
        hxl_circle(400, 300, 50, 0);
        hxl_arc_box(100, 250, 200, 350, 30, 300);
        // Without this check the test would also pass if nothing were drawn at all.
        if (pass == 0) {
            EXPECT_NE(planes_copy(), before);
        }
    }
    EXPECT_EQ(planes_copy(), before);
}

// Circles and arcs ------------------------------------------------------------

TEST_F(GraphicsTest, CirclesOfRadiusZeroAndOne)
{
    hxl_circle(50, 60, 0, 0);
    EXPECT_EQ(lit_pixels(), (pixel_set{{50, 60}}));
    SetUp();
    // A negative radius counts as 0 and gives the centre pixel alone, filled or not.
    hxl_circle(50, 60, -3, 1);
    EXPECT_EQ(lit_pixels(), (pixel_set{{50, 60}}));

    SetUp();
    hxl_circle(50, 60, 1, 0);
    // Radius 1 is the full square of eight neighbours, corners included, and an outline leaves the
    // centre dark.
    pixel_set ring;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy)
                ring.insert({50 + dx, 60 + dy});
    EXPECT_EQ(lit_pixels(), ring);

    SetUp();
    hxl_circle(50, 60, 1, 1);
    ring.insert({50, 60});
    EXPECT_EQ(lit_pixels(), ring);
}

TEST_F(GraphicsTest, CirclesAreSymmetricRingsAndDiscs)
{
    // A small, a middle and a larger radius, each drawn first as an outline and then as a disc at
    // the same centre.
    for (int r : {3, 10, 37}) {
        SCOPED_TRACE(r);
        const int cx = 200, cy = 200;
        SetUp();
        hxl_circle(cx, cy, r, 0);
        pixel_set outline = lit_pixels();
        EXPECT_TRUE(outline.count({cx, cy - r}));
        EXPECT_TRUE(outline.count({cx, cy + r}));
        EXPECT_TRUE(outline.count({cx - r, cy}));
        EXPECT_TRUE(outline.count({cx + r, cy}));
        for (const auto& [x, y] : outline) {
            // The mirror of x about the centre is 2 * cx - x, so 190 pairs with 210.
            EXPECT_TRUE(outline.count({2 * cx - x, y}));
            double d = std::hypot(x - cx, y - cy);
            EXPECT_GT(d, r - 1.0);
            EXPECT_LT(d, r + 1.0);
        }
        SetUp();
        hxl_circle(cx, cy, r, 1);
        pixel_set disc = lit_pixels();
        // Filling must not lose any part of the edge that the outline draws.
        for (const auto& p : outline)
            EXPECT_TRUE(disc.count(p));
        for (int y = cy - r - 2; y <= cy + r + 2; ++y)
            for (int x = cx - r - 2; x <= cx + r + 2; ++x) {
                double d = std::hypot(x - cx, y - cy);
                // Between r - 1 and r + 1 either result is accepted. With r = 3, pixels nearer
                // than 2 must be filled and those farther than 4 must be dark.
                if (d < r - 1.0) {
                    EXPECT_TRUE(disc.count({x, y})) << x << "," << y;
                }
                if (d > r + 1.0) {
                    EXPECT_FALSE(disc.count({x, y})) << x << "," << y;
                }
            }
    }
}

TEST_F(GraphicsTest, ArcsRunCounterClockwiseAndEndOnTheirEndAngle)
{
    // Box 100..140 x 100..160: centre (120, 130), radius 20.
    hxl_arc_box(100, 100, 140, 160, 0, 90);
    // The radius comes from the width, 40 / 2, and not from the height of 60, so the arc is round
    // and not an ellipse.
    pixel_set q = lit_pixels();
    EXPECT_TRUE(q.count({140, 130}));  // 0 degrees
    EXPECT_TRUE(q.count({120, 110}));  // 90 degrees, upwards on screen
    // A quarter from 0 to 90 degrees stays right of the centre and above it.
    for (const auto& [x, y] : q) {
        EXPECT_GE(x, 120);
        EXPECT_LE(y, 130);
        EXPECT_NEAR(std::hypot(x - 120, y - 130), 20.0, 1.0);
    }

    SetUp();
    hxl_arc_box(100, 100, 140, 160, 350, 10);  // through 0 degrees
    pixel_set through = lit_pixels();
    EXPECT_TRUE(through.count({140, 130}));
    for (const auto& [x, y] : through) {
        // Screen y grows downwards, so it is negated to make upwards positive. atan2 gives -10
        // rather than 350 for the lower end, so one absolute bound covers both ends.
        double deg = std::atan2(-(y - 130.0), x - 120.0) * 180.0 / M_PI;
        // At radius 20 one pixel spans about 2.9 degrees, hence the 3 degrees of slack.
        EXPECT_LE(std::abs(deg), 10.0 + 3.0) << x << "," << y;
    }
    // Twenty degrees at radius 20 are about 7 pixels long; five is the least that still counts as
    // an arc through 0.
    EXPECT_GE(through.size(), 5u);

    SetUp();
    // The centre is still the middle of the box, (100, 130), and at radius 0 the angles make no
    // difference.
    hxl_arc_box(100, 100, 100, 160, 0, 180);  // no width: radius 0
    EXPECT_EQ(lit_pixels(), (pixel_set{{100, 130}}));
}

// Viewport and clipping -------------------------------------------------------

TEST_F(GraphicsTest, ViewportMovesTheOriginAndClips)
{
    hxl_set_viewport(100, 50, 199, 149);
    // The width is the difference of the edges, 199 - 100 = 99, one less than the number of pixels
    // across.
    EXPECT_EQ(hxl_viewport_width(), 99);
    EXPECT_EQ(hxl_viewport_height(), 99);
    hxl_put_pixel(0, 0, 14);
    vga_flush();
    EXPECT_EQ(vgadev_pixel_index(100, 50), 14);
    EXPECT_EQ(hxl_get_pixel(0, 0), 14);

    // All coordinates are relative to the viewport, and each shape reaches past at least one of
    // its edges.
    hxl_line(-50, -50, 300, 300);
    hxl_rect(-10, 40, 500, 60, 1);
    hxl_circle(99, 99, 30, 1);
    hxl_arc_box(-100, -100, 100, 100, 0, 360);
    hxl_set_bg_color(3);
    hxl_fill_rect(90, -20, 200, 5);
    for (const auto& [x, y] : lit_pixels()) {
        EXPECT_GE(x, 100);
        EXPECT_LE(x, 199);
        EXPECT_GE(y, 50);
        EXPECT_LE(y, 149);
    }
    // Both edges reached.
    EXPECT_NE(vgadev_pixel_index(100, 90), 0);
    // In viewport coordinates the two points are (0, 40) and (99, 50), both inside the filled
    // rectangle, so clipping must keep the edge columns themselves.
    EXPECT_NE(vgadev_pixel_index(199, 100), 0);

    hxl_set_bg_color(2);
    hxl_clear_viewport();
    pixel_set all = lit_pixels();
    // Clearing includes both edges, so 100 columns by 100 rows are lit although the width reads
    // 99.
    EXPECT_EQ(all.size(), 100u * 100u);
    EXPECT_EQ(vgadev_pixel_index(199, 149), 2);
}

TEST_F(GraphicsTest, ClipIsClampedToTheScreen)
{
    // The viewport is returned as it was set; just the drawing is limited to the screen. Were the
    // origin clamped as well, the line below would land on another row.
    hxl_set_viewport(-100, -100, 1000, 1000);
    int x1, y1, x2, y2;
    hxl_get_viewport(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, -100);
    EXPECT_EQ(y2, 1000);
    hxl_rect(0, 0, 2000, 2000, 1);  // absolute -100..1900: the whole screen
    hxl_set_color(3);
    // Relative y = 150 is absolute row 50, where both ends of the line lie far off screen.
    hxl_line(-500, 150, 3000, 150);
    vga_flush();
    EXPECT_EQ(vgadev_pixel_index(639, 479), 15);
    EXPECT_EQ(vgadev_pixel_index(0, 0), 15);
    EXPECT_EQ(vgadev_pixel_index(0, 50), 3);
    EXPECT_EQ(vgadev_pixel_index(639, 50), 3);
}

// Reads -------------------------------------------------------------------------

TEST_F(GraphicsTest, ReadsSeeTheNewestPixelAndGiveZeroOffTheScreen)
{
    vga_set_colour(6);
    vga_put_pixel(17, 3);
    EXPECT_EQ(vga_get_pixel(17, 3), 6);  // pending byte flushed first
    vga_set_colour(11);
    // Pixels 17 and 18 share the byte of 16..23, so a cached read that was not dropped would give
    // 0 here.
    vga_put_pixel(18, 3);  // same byte as the cached read
    EXPECT_EQ(vga_get_pixel(18, 3), 11);
    EXPECT_EQ(vga_get_pixel(17, 3), 6);

    // A span of whole bytes over the cached byte.
    EXPECT_EQ(vga_get_pixel(40, 9), 0);
    vga_set_colour(9);
    // The read just above cached the byte of x = 40 as 0, and drawing whole bytes must make that
    // copy invalid too.
    vga_hline(0, 639, 9);
    EXPECT_EQ(vga_get_pixel(40, 9), 9);

    // With the whole screen at 15, a 0 can only come from the range check and not from empty
    // memory.
    hxl_set_bg_color(15);
    hxl_clear_viewport();
    for (auto [x, y] : {std::pair{-1, 0}, {640, 0}, {0, -1}, {0, 480}, {-100000, 5}, {5, 1 << 30}})
        EXPECT_EQ(vga_get_pixel(x, y), 0) << x << "," << y;
}

TEST_F(GraphicsTest, RegistersAreWrittenOnlyWhenTheirValueChanges)
{
    // The first pixel brings the registers to their drawing values, so that the count taken
    // afterwards starts from a settled state.
    vga_set_colour(5);
    vga_put_pixel(1, 1);
    vga_flush();
    uint32_t writes = vga_dev.gc_port_writes;
    vga_set_colour(5);           // the same colour
    vga_set_colour(5 | 0x1230);  // another value, the same registers
    vga_put_pixel(2, 1);
    vga_put_pixel(3, 1);
    vga_flush();
    // A second flush has nothing pending and must not touch the ports.
    vga_flush();
    vga_hline(0, 200, 7);
    vga_flush();
    EXPECT_EQ(vga_dev.gc_port_writes, writes);

    vga_set_colour(6);  // only set/reset differs
    EXPECT_EQ(vga_dev.gc_port_writes, writes + 1);
    EXPECT_EQ(vga_dev.gc[VGA_GC_SET_RESET], 6);

    // Fills the read cache with the byte of 96..103, which also holds the three pixels read in the
    // loop.
    vga_get_pixel(100, 100);
    writes = vga_dev.gc_port_writes;
    for (int x = 101; x < 104; ++x)
        vga_get_pixel(x, 100);  // same byte: the read cache answers
    // Only the flush before each read puts the mode register back to write
    // mode 3 once; no plane is selected and read again.
    EXPECT_EQ(vga_dev.gc_port_writes, writes + 1);
}

// Palette -----------------------------------------------------------------------

TEST_F(GraphicsTest, PaletteDefaultsAndChangesShowInTheRgbOutput)
{
    // Index 6 is the exception to the regular pattern: its green is halved, which makes it brown
    // instead of dark yellow.
    const uint32_t defaults[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(vgadev_colour_rgb(i), defaults[i]) << i;
    // The palette calls use 6 bits a component, so 0xAA reads as 0x2A, 0x55 as 0x15 and 0xFF as
    // 0x3F.
    EXPECT_EQ(hxl_get_palette(6), 0x2A1500);
    EXPECT_EQ(hxl_get_palette(12), 0x3F1515);

    hxl_put_pixel(10, 10, 6);
    hxl_put_pixel(20, 10, 12);
    vga_flush();
    // The pixels are already on the card. Just their colour changes, because memory holds the
    // index and the palette is applied when the picture is rendered.
    hxl_set_palette(6, 0x3F0000);
    hxl_set_palette(12, 0x00003F);
    std::vector<uint32_t> rgb(VGA_WIDTH * VGA_HEIGHT);
    vgadev_render(rgb.data());
    EXPECT_EQ(rgb[10 * VGA_WIDTH + 10], 0xFF0000u);
    EXPECT_EQ(rgb[10 * VGA_WIDTH + 20], 0x0000FFu);
    EXPECT_EQ(rgb[0], 0x000000u);
    EXPECT_EQ(hxl_get_palette(6), 0x3F0000);
    // Index 6 lives in DAC register 14h and index 12 in 3Ch.
    EXPECT_EQ(vga_dev.dac[0x14][0], 63);
    // Within a register, component 0 is red and component 2 is blue, and 63 is the full 6-bit
    // value.
    EXPECT_EQ(vga_dev.dac[0x3C][2], 63);

    // Entering graphics again brings the BIOS palette back.
    hxl_enable(1);
    EXPECT_EQ(hxl_get_palette(6), 0x2A1500);
}

TEST_F(GraphicsTest, PaletteIndexPastFifteenIsIgnored)
{
    uint8_t dac_before[256][3];
    std::memcpy(dac_before, vga_dev.dac, sizeof dac_before);
    vga_set_palette(16, 63, 63, 63);
    vga_set_palette(-1, 63, 63, 63);
    EXPECT_EQ(std::memcmp(dac_before, vga_dev.dac, sizeof dac_before), 0);
    // Starting from 1 shows that the call really writes zeros for an index out of range.
    int r = 1, g = 1, b = 1;
    vga_get_palette(16, &r, &g, &b);
    EXPECT_EQ(r | g | b, 0);
}

// HXL state, modes and regions --------------------------------------------------

TEST_F(GraphicsTest, ColoursKeepTheirWriteModeByte)
{
    hxl_set_write_mode(HXL_OR);
    // The colour keeps all its low 24 bits, not just the four that the card can show, and the
    // write mode sits in the byte above them.
    hxl_set_color(0x12345B);
    EXPECT_EQ(hxl_get_color(), HXL_OR | 0x12345B);
    // 5 is not one of the modes, so copy is taken instead; the mode byte of the current colour
    // changes with it and reads as 0.
    hxl_set_write_mode(5);
    EXPECT_EQ(hxl_get_write_mode(), HXL_COPY);
    EXPECT_EQ(hxl_get_color(), 0x12345B);

    hxl_state s;
    hxl_set_viewport(10, 20, 30, 40);
    hxl_set_bg_color(4);
    hxl_set_fill(7, 3);
    hxl_state_save(&s);
    // The viewport, the colour and the write mode are all changed so that restoring has something
    // to undo.
    hxl_set_viewport(0, 0, 639, 479);
    hxl_set_color(1);
    hxl_set_write_mode(HXL_XOR);
    hxl_state_restore(&s);
    int x1, y1, x2, y2;
    hxl_get_viewport(&x1, &y1, &x2, &y2);
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(hxl_get_color(), 0x12345B);
    EXPECT_EQ(hxl_get_bg_color(), 4);
    EXPECT_EQ(hxl_get_write_mode(), HXL_COPY);
    EXPECT_TRUE(lit_pixels().empty());  // restoring draws nothing

    int32_t pattern = 0, thickness = 0;
    // The pattern given is not kept: the style reads back as a solid line, one pixel thick.
    hxl_set_line_style(0x5555);
    hxl_get_line_style(&pattern, &thickness);
    EXPECT_EQ(pattern, 0xFFFF);
    EXPECT_EQ(thickness, 1);
}

TEST_F(GraphicsTest, ModeTableAndTextMode)
{
    hxl_mode_record m{};
    hxl_mode_info(0, &m);
    EXPECT_EQ(m.planes * m.bits_per_plane, 4);
    EXPECT_EQ(m.width, 640);
    hxl_mode_info(4, &m);
    EXPECT_EQ(m.width, 1024);
    hxl_mode_record none{};
    // For an unknown mode just the number is filled in, so a width of 0 tells the caller that the
    // mode does not exist.
    hxl_mode_info(9, &none);
    EXPECT_EQ(none.mode_number, 9);
    EXPECT_EQ(none.width, 0);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(colour_number[k], k);

    // Mode 12h is 640 x 480 in 16 colours, entered by SetUp, and mode 3 is the text mode to which
    // hxl_enable(0) returns.
    EXPECT_EQ(bios_video_get_mode(), 0x12);
    hxl_enable(0);
    EXPECT_EQ(bios_video_get_mode(), 0x03);
    hxl_select_mode(0);
    hxl_enable(1);
    EXPECT_EQ(bios_video_get_mode(), 0x12);
}

TEST_F(GraphicsTest, RegionsSaveAndRestorePixels)
{
    hxl_set_color(10);
    hxl_circle(60, 60, 20, 1);
    // Set to show that regions ignore the viewport: the save below uses absolute screen positions
    // and must leave the viewport as it is.
    hxl_set_viewport(5, 5, 100, 100);
    hxl_region r;
    ASSERT_EQ(hxl_region_alloc(&r, 50, 40), 0);
    hxl_region_save(&r, 35, 35);
    int x1, y1, x2, y2;
    hxl_get_viewport(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 5);
    EXPECT_EQ(x2, 100);

    hxl_set_viewport(0, 0, 639, 479);
    hxl_set_bg_color(1);
    hxl_clear_viewport();
    // Restoring at another place on a cleared screen proves that the pixels come from the buffer
    // and not from what was on screen.
    hxl_region_restore(&r, 335, 235);
    vga_flush();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(vgadev_pixel_index(335 + x, 235 + y), r.pixels[y * 50 + x]) << x << "," << y;
    EXPECT_EQ(r.pixels[(60 - 35) * 50 + (60 - 35)], 10);  // the circle's centre
    EXPECT_EQ(r.pixels[0], 0);                            // outside it
    hxl_region_free(&r);
    // The pointer is cleared on free, so a freed region can be told from one that has pixels.
    EXPECT_EQ(r.pixels, nullptr);
}

TEST_F(GraphicsTest, RegionsPastTheEdgeAndWithoutBuffer)
{
    hxl_set_bg_color(13);
    hxl_clear_viewport();
    hxl_region r;
    ASSERT_EQ(hxl_region_alloc(&r, 20, 20), 0);
    // Only x = 630..639 and y = 470..479 are on screen; the rest of the 20 x 20 buffer is filled
    // with 0.
    hxl_region_save(&r, 630, 470);
    EXPECT_EQ(r.pixels[0], 13);
    EXPECT_EQ(r.pixels[19], 0);        // x = 649
    EXPECT_EQ(r.pixels[19 * 20], 0);   // y = 489
    hxl_set_bg_color(0);
    hxl_clear_viewport();
    // Buffer pixel (5, 5) lands on (0, 0), so the first five rows and columns are skipped without
    // shifting the others.
    hxl_region_restore(&r, -5, -5);  // only the on-screen part lands
    vga_flush();
    EXPECT_EQ(vgadev_pixel_index(0, 0), 13);   // from (635, 475)
    EXPECT_EQ(vgadev_pixel_index(5, 5), 0);    // from (640, 480)
    EXPECT_EQ(vgadev_pixel_index(4, 4), 13);

    hxl_region big;
    // The product is 2 to the power 40, which would wrap to 0 in 32 bits and pass for a small
    // request.
    EXPECT_EQ(hxl_region_alloc(&big, 1 << 20, 1 << 20), HXL_NO_MEMORY);
    EXPECT_EQ(big.pixels, nullptr);
    hxl_region_save(&big, 0, 0);  // nothing happens
    hxl_region_restore(&big, 0, 0);
    // A negative size gets the same error as a request that is too large.
    EXPECT_EQ(hxl_region_alloc(&big, -1, 5), HXL_NO_MEMORY);
}
