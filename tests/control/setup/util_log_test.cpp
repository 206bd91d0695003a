// The log viewer in-process: its pages by the geometry (a file of exactly
// one page, a short last page bottom-up, more pages than the index holds),
// the keys that move and the ones that draw nothing new, the reverse
// toggle's numbering, the erase answered yes and no; the export's cancel.
#include <string>
#include <vector>

#include "control/setup/util_log.h"
#include "control/setup/utilmenu.h"
#include "pc/dos/dos.h"
#include "shared/msg/tmsg.h"
#include "support/varn_screen_fixture.h"

namespace {

class LogViewTest : public VarnScreenTest {
protected:
    void SetUp() override
    {
        VarnScreenTest::SetUp();
        utilmenu_reset();
        util_log_reset();
        log_view_observer = [this](const log_view_page& p) { drawn.push_back(p); };
        g = log_view_layout();
        ASSERT_GT(g.lines, 6);
    }
    void TearDown() override
    {
        util_log_reset();
        VarnScreenTest::TearDown();
    }
    void write_lines(int n)
    {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "line " + std::to_string(i) + "\n";
        root.write("C/VARN/MSG_LOG.TXT", text);
    }
    void view(const std::string& keys, int reverse)
    {
        drawn.clear();
        operator_script(keys);
        log_view("C:\\VARN\\MSG_LOG.TXT", "heading", reverse);
        front_close();
    }
    static std::string line(int i) { return "line " + std::to_string(i); }
    log_view_geometry g;
    std::vector<log_view_page> drawn;
};

TEST_F(LogViewTest, GeometryFromTheFontsAndTheWorkArea)
{
    EXPECT_EQ(g.line_height, text_font_height_in(0) + 2);
    EXPECT_EQ(g.header, 2 * g.line_height);
    EXPECT_EQ(g.lines, (work_rect.y2 - work_rect.y1 - g.header - 20) / g.line_height - 1);
    EXPECT_EQ(g.chars, (work_rect.x2 - work_rect.x1 - 2) / text_char_width_in(1, 'X'));
}

TEST_F(LogViewTest, OnePageOfLinesIsPageOneOfTwo)
{
    write_lines(g.lines);
    view("key F4\nkey F4\n", 0);
    ASSERT_EQ(drawn.size(), 2u);  // the second F4 on the last page draws nothing
    EXPECT_EQ(drawn[0].shown, 1);
    EXPECT_EQ(drawn[0].pages, 2);
    EXPECT_EQ(drawn[0].rows.front(), line(0));
    EXPECT_EQ(drawn[0].rows.back(), line(g.lines - 1));
    EXPECT_EQ(drawn[1].shown, 2);
    for (const std::string& r : drawn[1].rows)
        EXPECT_TRUE(r.empty());
    // Previous on page 0 draws nothing new either.
    view("key F3\nkey PgUp\n", 0);
    EXPECT_EQ(drawn.size(), 1u);
}

TEST_F(LogViewTest, ReverseOpensOnTheLastPageBottomUp)
{
    write_lines(g.lines + 5);
    view("", 1);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].shown, 1);
    const std::vector<std::string>& rows = drawn[0].rows;
    for (int r = 0; r < g.lines - 5; ++r)
        EXPECT_TRUE(rows[static_cast<size_t>(r)].empty()) << r;
    EXPECT_EQ(rows[static_cast<size_t>(g.lines - 5)], line(g.lines + 4));  // the newest line on top
    EXPECT_EQ(rows.back(), line(g.lines));
}

TEST_F(LogViewTest, ToggleKeepsThePageWithItsNumberInTheOtherOrder)
{
    write_lines(g.lines * 10 - 1);  // ten pages, the last one short
    view("key F4\nkey F4\nkey F1\nkey F8\nkey F7\n", 0);
    ASSERT_EQ(drawn.size(), 6u);
    EXPECT_EQ(drawn[2].shown, 3);
    EXPECT_EQ(drawn[3].shown, 8);
    EXPECT_EQ(drawn[3].pages, 10);
    EXPECT_EQ(drawn[3].rows.back(), line(2 * g.lines));  // bottom-up
    EXPECT_EQ(drawn[4].shown, 10);                       // bottom: page 0
    EXPECT_EQ(drawn[4].rows.back(), line(0));
    EXPECT_EQ(drawn[5].shown, 1);                        // top: the last page
}

TEST_F(LogViewTest, MoreThanTheIndexHoldsShowsTheFirstPages)
{
    write_lines(g.lines * (LOG_VIEW_PAGES + 3));
    view("key End\n", 0);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].pages, LOG_VIEW_PAGES);
    EXPECT_EQ(drawn[1].rows.front(), line(g.lines * (LOG_VIEW_PAGES - 1)));
}

TEST_F(LogViewTest, EraseAnsweredYesEmptiesTheFileAndNoKeepsIt)
{
    write_lines(3);
    view("key Shift-F2\nkey n\n", 0);
    EXPECT_FALSE(root.read("C/VARN/MSG_LOG.TXT").empty());
    view("key Shift-F2\nkey y\n", 0);
    EXPECT_TRUE(root.read("C/VARN/MSG_LOG.TXT").empty());
    // A file that does not exist opens no viewer.
    drawn.clear();
    EXPECT_EQ(log_view("C:\\VARN\\NONE.TXT", "", 0), 0);
    EXPECT_TRUE(drawn.empty());
}

TEST_F(LogViewTest, ExportCancelledByF1CopiesNothing)
{
    std::snprintf(home_dir, sizeof home_dir, "%s", "C:\\VARN\\");
    write_lines(3);
    root.write("A/.keep", "");
    box_recorder rec;
    operator_script("key F1\n");
    EXPECT_EQ(log_export(), 0);
    front_close();
    EXPECT_EQ(box_texts(rec), (std::vector<std::string>{tmsg("@LOG_EXPORT_CANCELED_MSG")}));
    EXPECT_FALSE(root.exists("A/MSG_LOG.TXT"));
}

}  // namespace
