// Tests of the softkey bar: layouts per console screen size, outlines at the
// button edges, labels and erasing.
#include "shared/ui/gfx/screen_fixture.h"

namespace {

class SoftkeyTest : public ScreenTest {
protected:
    // The base SetUp writes the font files that start() then loads, so it has to run first. If
    // start() fails its assertion here, GoogleTest skips the test body.
    void SetUp() override
    {
        ScreenTest::SetUp();
        start();
    }
    // Screen row of a bar row.
    static int bar_y(int y) { return softkey_rect.y1 + y; }
    // A null label erases button n instead of drawing it; the erase tests rely on this.
    void draw(int n, const char* label)
    {
        fkey_draw_button(n, label, clr_text, clr_screen_bg, clr_bright_text);
    }
};

// Neighbouring buttons share an edge column: at width 64, F1 covers 0 to 64 and F2 begins at 64.
// F10 ends one column short of that pattern, at 639 rather than 640, and with left 30 and width 58
// at 609 rather than 610.
TEST_F(SoftkeyTest, ButtonSpansByScreenSize)
{
    struct Case {
        int size;
        int width, left, name_row, rounded;
        int f1_x1, f1_x2, f10_x1, f10_x2;
    } cases[] = {
        {0, 64, 0, 9, 1, 0, 64, 576, 639},
        {1, 64, 0, 0, 0, 0, 64, 576, 639},
        {2, 58, 30, 0, 0, 30, 88, 552, 609},
    };
    for (const Case& c : cases) {
        text_links_set_console_screen_size(c.size);
        fkey_layout l = fkey_layout_current();
        EXPECT_EQ(l.width, c.width) << c.size;
        EXPECT_EQ(l.left, c.left) << c.size;
        EXPECT_EQ(l.name_row, c.name_row) << c.size;
        EXPECT_EQ(l.rounded, c.rounded) << c.size;
        int x1, x2;
        fkey_button_span(1, &x1, &x2);
        EXPECT_EQ(x1, c.f1_x1) << c.size;
        EXPECT_EQ(x2, c.f1_x2) << c.size;
        fkey_button_span(10, &x1, &x2);
        EXPECT_EQ(x1, c.f10_x1) << c.size;
        EXPECT_EQ(x2, c.f10_x2) << c.size;
    }
}

TEST_F(SoftkeyTest, PlainOutlinesAtTheButtonEdges)
{
    for (int size : {1, 2}) {
        text_links_set_console_screen_size(size);
        fkey_clear();
        // All ten are drawn before the first check, so a button that damages the column it shares
        // with its neighbour is caught.
        for (int n = 1; n <= 10; ++n)
            draw(n, "Ab");
        for (int n = 1; n <= 10; ++n) {
            int x1, x2;
            fkey_button_span(n, &x1, &x2);
            for (int y = 0; y < FKEY_BAR_HEIGHT; ++y) {
                ASSERT_EQ(px(x1, bar_y(y)), clr_text) << size << " F" << n << " left, row " << y;
                ASSERT_EQ(px(x2, bar_y(y)), clr_text) << size << " F" << n << " right, row " << y;
            }
            for (int x = x1; x <= x2; ++x) {
                ASSERT_EQ(px(x, bar_y(0)), clr_text) << size << " F" << n << " top";
                ASSERT_EQ(px(x, bar_y(44)), clr_text) << size << " F" << n << " bottom";
            }
            // The pixel just inside the corner must be background, which shows that the outline is
            // one pixel thick and the corner is square.
            EXPECT_EQ(px(x1 + 1, bar_y(1)), clr_screen_bg);
        }
        // Size 2 centres the bar: ten buttons of 58 pixels fill columns 30 to 609, and the 30
        // columns on either side must stay free of outline.
        if (size == 2) {
            EXPECT_EQ(count_colour(0, softkey_rect.y1, 29, 479, clr_text), 0) << "left margin";
            EXPECT_EQ(count_colour(610, softkey_rect.y1, 639, 479, clr_text), 0) << "right margin";
        }
    }
}

TEST_F(SoftkeyTest, RoundedOutlineCorners)
{
    text_links_set_console_screen_size(0);
    fkey_clear();
    draw(3, "Ab");
    int x1, x2;
    fkey_button_span(3, &x1, &x2);  // 128 .. 192
    // The rounded outline runs one pixel inside the span, here from 129 to 191. With a cut of 3
    // the top line covers 132 to 188, and with a cut of 7 the bottom line covers 136 to 184.
    const int ix1 = x1 + 1, ix2 = x2 - 1;
    // top row one pixel inside, corners cut by 3; bottom row cut by 7
    EXPECT_EQ(px(ix1 + 2, bar_y(1)), clr_screen_bg);
    EXPECT_EQ(px(ix1 + 3, bar_y(1)), clr_text);
    EXPECT_EQ(px(ix2 - 3, bar_y(1)), clr_text);
    EXPECT_EQ(px(ix2 - 2, bar_y(1)), clr_screen_bg);
    EXPECT_EQ(px(ix1 + 6, bar_y(43)), clr_screen_bg);
    EXPECT_EQ(px(ix1 + 7, bar_y(43)), clr_text);
    EXPECT_EQ(px(ix2 - 7, bar_y(43)), clr_text);
    EXPECT_EQ(px(ix1, bar_y(20)), clr_text);
    EXPECT_EQ(px(ix2, bar_y(20)), clr_text);
    EXPECT_EQ(px(ix1, bar_y(1)), clr_screen_bg);
    // nothing on the bar's edge rows and the shared columns
    EXPECT_EQ(count_colour(x1, bar_y(0), x2, bar_y(0), clr_text), 0);
    // Rows 0 and 44 and the shared column stay empty in this layout, unlike the plain one, where
    // the outline lies on them.
    EXPECT_EQ(count_colour(x1, bar_y(44), x2, bar_y(44), clr_text), 0);
    EXPECT_EQ(count_colour(x1, bar_y(0), x1, bar_y(44), clr_text), 0);
    // the key name in the bright colour in the bottom rows
    EXPECT_GT(count_colour(x1, bar_y(35), x2, bar_y(42), clr_bright_text), 0);
    // The bright colour is confined to the key name, so neither the label nor the outline may use
    // it.
    EXPECT_EQ(count_colour(x1, bar_y(2), x2, bar_y(30), clr_bright_text), 0);
}

// Background 4 differs from the screen background, so a fill that runs past the rounded outline
// shows up in the corners.
TEST_F(SoftkeyTest, CornersOutsideAColouredButtonTakeTheScreenBackground)
{
    text_links_set_console_screen_size(0);
    fkey_clear();
    fkey_draw_button(2, "Ab", clr_text, 4, clr_bright_text);
    int x1, x2;
    fkey_button_span(2, &x1, &x2);
    EXPECT_EQ(px(x1 + 1, bar_y(1)), clr_screen_bg);  // the cut corner
    EXPECT_EQ(px(x1 + 1, bar_y(43)), clr_screen_bg);
    // Column 69 still lies in the bottom cut, because the outline of F2 starts its bottom line at
    // 65 + 7 = 72.
    EXPECT_EQ(px(x1 + 5, bar_y(43)), clr_screen_bg);
    EXPECT_EQ(px(x1 + 10, bar_y(0)), clr_screen_bg);
    // The centred label starts further right, so this pixel shows the fill and not a letter.
    EXPECT_EQ(px(x1 + 10, bar_y(10)), 4);  // inside: the button's background
}

// F4 ends at column 256 and F6 starts at 320, and F5 owns neither column alone. Erasing F5 may
// therefore clear 257 to 319 and must leave both edges standing.
TEST_F(SoftkeyTest, EraseKeepsDrawnNeighbours)
{
    text_links_set_console_screen_size(1);
    fkey_clear();
    draw(4, "Four");
    draw(5, "Five");
    draw(6, "Six");
    int x4a, x4b, x6a, x6b;
    fkey_button_span(4, &x4a, &x4b);
    fkey_button_span(6, &x6a, &x6b);
    draw(5, nullptr);
    // The label table counts from 0, so F5 is entry 4; its text has to go along with its pixels.
    EXPECT_EQ(fkey_labels[4][0], 0);
    for (int y = 0; y < FKEY_BAR_HEIGHT; ++y) {
        ASSERT_EQ(px(x4b, bar_y(y)), clr_text) << "F4 right edge, row " << y;
        ASSERT_EQ(px(x6a, bar_y(y)), clr_text) << "F6 left edge, row " << y;
    }
    EXPECT_EQ(count_colour(x4b + 1, softkey_rect.y1, x6a - 1, 479, clr_text), 0);
    EXPECT_EQ(px(x4a, bar_y(0)), clr_text);
    EXPECT_EQ(px(x6b, bar_y(0)), clr_text);
    // without neighbours the whole span is cleared
    draw(4, nullptr);
    // F3 was never drawn and F5 is already erased, so both edge columns of F4, 192 and 256, are
    // cleared as well.
    EXPECT_EQ(count_colour(0, softkey_rect.y1, x4b, 479, clr_text), 0);
}

TEST_F(SoftkeyTest, LabelsOneAndTwoLinesAndCut)
{
    text_links_set_console_screen_size(1);
    fkey_clear();
    const std::string long_label(45, 'x');
    const char* labels[] = {"\\Toggle\\Axis", "Accept", long_label.c_str(), "Esc", "x\\One"};
    const char* names[] = {"F1", "F2", "F3", "ESC", "F4"};
    // The result counts all five entries, but the one named ESC takes no place in the label table:
    // the fifth entry, named F4, lands in index 3.
    EXPECT_EQ(fkey_set_labels(labels, names, 5, 1), 5);
    EXPECT_STREQ(fkey_labels[0], "\\Toggle\\Axis");
    EXPECT_STREQ(fkey_labels[1], "Accept");
    // A table entry keeps at most 39 bytes of text, so 6 of the 45 letters are dropped.
    EXPECT_EQ(std::string(fkey_labels[2]), std::string(39, 'x'));
    EXPECT_STREQ(fkey_labels[3], "x\\One");
    // two lines: 8-high text at y = 22 - 8 + 1 = 15 and 23; one line at 22 - 4 + 1 = 19
    int x1, x2;
    fkey_button_span(1, &x1, &x2);
    EXPECT_GT(count_colour(x1 + 1, bar_y(15), x2 - 1, bar_y(22), clr_text), 0);
    EXPECT_GT(count_colour(x1 + 1, bar_y(23), x2 - 1, bar_y(30), clr_text), 0);
    // The second line ends at row 30, so nothing may be left between it and the bottom outline.
    EXPECT_EQ(count_colour(x1 + 1, bar_y(31), x2 - 1, bar_y(43), clr_text), 0);
    fkey_button_span(2, &x1, &x2);
    EXPECT_EQ(count_colour(x1 + 1, bar_y(1), x2 - 1, bar_y(18), clr_text), 0);
    EXPECT_GT(count_colour(x1 + 1, bar_y(19), x2 - 1, bar_y(26), clr_text), 0);
    EXPECT_EQ(count_colour(x1 + 1, bar_y(27), x2 - 1, bar_y(43), clr_text), 0);
    // "Accept" centred: 6 letters of 6 in a 65-pixel button start at 64 + 14
    EXPECT_EQ(px(x1 + 13, bar_y(20)), clr_screen_bg);
    // The spare width is 65 - 36 = 29, halved and rounded down to 14, which puts the first letter
    // at column 78.
    EXPECT_EQ(px(x1 + 14, bar_y(20)), clr_text);
    // the too-wide label starts at the left edge and stops at the right one
    fkey_button_span(3, &x1, &x2);
    EXPECT_EQ(count_colour(x2 + 1, bar_y(1), x2 + 20, bar_y(43), clr_text), 0);
    // a cut never splits a character
    std::string accents;
    // Twenty two-byte characters make 40 bytes. A cut at 39 would leave half a character, so the
    // label is cut to 19 whole ones, 38 bytes.
    for (int i = 0; i < 20; ++i)
        accents += "\xC3\xA9";
    draw(7, accents.c_str());
    EXPECT_EQ(strlen(fkey_labels[6]), 38u);
}

TEST_F(SoftkeyTest, StandardSets)
{
    text_links_set_console_screen_size(0);
    // An old label on F1 shows that a standard set replaces the whole bar and does not just add
    // its own button.
    draw(1, "Old");
    fkey_std_set(0);
    EXPECT_STREQ(fkey_labels[9], "@ACCEPT_BUTTON");
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ(fkey_labels[n][0], 0) << n;
    // Column 576 is the left edge of F10, so the empty part ends at 575.
    EXPECT_EQ(count_colour(0, softkey_rect.y1, 575, 479, clr_text), 0);
    EXPECT_GT(count_colour(576, softkey_rect.y1, 639, 479, clr_text), 0);
    fkey_std_set(1);
    EXPECT_STREQ(fkey_labels[9], "@SAVE_BUTTON");
    fkey_std_set(2);
    EXPECT_STREQ(fkey_labels[9], "@SET_BUTTON");
    fkey_esc_exit();
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(fkey_labels[n][0], 0) << n;
    // The pixels are checked besides the table, since either could be emptied without the other.
    EXPECT_EQ(count_colour(0, softkey_rect.y1, 639, 479, clr_text), 0);
}

}  // namespace
