// The file selector over a temporary folder: marks, moves by entry, column
// and page, the view scrolling by columns, its messages and what it leaves.
#include <gtest/gtest.h>

#include <cstdio>

#include "shared/dirlist.h"
#include "shared/ui/files/fselect.h"
#include "support/toolkit_fixture.h"

namespace {

// Drives the file selector with key scripts over files created in the fixture's folder, then
// checks the marks it leaves, the boxes it shows and the pixels on the screen. The directory list
// is shared state that outlives a call: select() runs the selector and then walks that list for
// the marks, and the set-up and tear-down both free it. The expected positions are computed from
// the text metrics, so the tests follow a change of font or work area as long as the selector uses
// the same formulas.
class FileSelectTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        dir_free();
    }
    void TearDown() override
    {
        dir_free();
        // 0 turns the forced allocation failure off, so a test that stopped early cannot pass it
        // on to the next one.
        dir_fail_alloc_at(0);
        ToolkitTest::TearDown();
    }
    void files(int n)
    {
        for (int i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "C/VARN/F%03d.CNC", i);
            root.write(name, "G0\n");
        }
    }
    // The indexes of the marked entries.
    static std::vector<int> marked()
    {
        std::vector<int> v;
        if (dir_is_empty())
            return v;
        // Goes to the first entry; the loop then steps by one until dir_move no longer returns 1.
        // The current entry is tested before the step, which is why an empty list has to return
        // earlier. The list's position is moved by this.
        dir_move(1, 0);
        int i = 0;
        do {
            if (dir_is_marked())
                v.push_back(i);
            ++i;
        } while (dir_move(0, 1) == 1);
        return v;
    }
    std::vector<int> select(const std::string& script, int multi, int no_ext = 0,
                            const char* pattern = "C:\\VARN\\*.CNC")
    {
        // Esc follows when the script runs out, so a script without a closing key still ends the
        // selector, and leaves no marks.
        operator_script(script);
        file_select(pattern, "Choose", multi, no_ext, 0);
        return marked();
    }
    // The layout the selector computes.
    static int rows()
    {
        // The space between the two heading lines and the prompt, divided by the row height, less
        // one row. With text 8 high in both fonts and the prompt at 200: (200 - 18) / 11 is 16, so
        // 15 rows.
        return (work_prompt_y - (2 * text_height_in(0) + 2)) / (text_height_in(1) + 3) - 1;
    }
    static int columns(int no_ext = 0)
    {
        int X = text_char_width_in(1, 'X');
        int w = X * ((no_ext ? 8 : 12) + 2), gap = 3 * X;
        // The last column needs no gap after it, so one gap is added to the width before dividing.
        // With X at 6 a cell is 84 and a gap 18: 594 usable pixels give 612 / 102 = 6 columns,
        // where 594 / 102 would give 5.
        return (work_rect.x2 - work_rect.x1 + 1 + gap - 2 * prompt_x) / (w + gap);
    }
    static std::vector<std::string> box_texts(const box_recorder& rec)
    {
        std::vector<std::string> v;
        // Leaves out events with value 0 or -1, such as the message shown while the directory is
        // read, and keeps the timed boxes.
        for (const auto& e : rec.events)
            if (e.value != 0 && e.value != -1)
                v.push_back(e.text + "/" + std::to_string(e.value));
        return v;
    }
};

TEST_F(FileSelectTest, MarksAndTheirKeys)
{
    files(4);
    // Enter takes the entry under the cursor only if nothing is marked. Space toggles a mark, F1
    // marks as well, F2 marks all, F3 clears all, and Esc drops the marks. Up and Down stop at the
    // ends of the list.
    struct mark_case {
        const char* script;
        int multi;
        std::vector<int> marked;
    } cases[] = {
        {"key Down\nkey Enter\n", 1, {1}},
        {"key Down\nkey F10\n", 0, {1}},
        {"key Space\nkey Down\nkey Down\nkey F1\nkey Enter\n", 1, {0, 2}},
        {"key Space\nkey Down\nkey Space\nkey Esc\n", 1, {}},
        {"key F2\nkey Enter\n", 1, {0, 1, 2, 3}},
        {"key F2\nkey F3\nkey Down\nkey Enter\n", 1, {1}},
        {"key F2\nkey Down\nkey Space\nkey Enter\n", 1, {0, 2, 3}},
        {"key Up\nkey Enter\n", 1, {0}},
        {"key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n", 0, {3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(select(c.script, c.multi), c.marked) << c.script;

    box_recorder rec;
    // With multi 0, Space and F2 are refused just like x. Each wait of 400 outlasts the box's 300,
    // so the next key comes after it.
    EXPECT_EQ(select("key Space\nwait 400\nkey F2\nwait 400\nkey x\nwait 400\nkey Enter\n", 0),
              std::vector<int>{0});
    EXPECT_EQ(box_texts(rec), std::vector<std::string>(3, "@ERR_INVALID_KEY/300"));
}

TEST_F(FileSelectTest, ColumnsAndPages)
{
    int r = rows(), c = columns();
    ASSERT_GT(r, 2);
    ASSERT_GT(c, 1);
    // Two full pages and three entries more; with r > 2 and c > 1 the third page is never full, so
    // the last PgDn has to stop at the final entry.
    files(r * c * 2 + 3);
    std::string rights;
    for (int i = 0; i < c; ++i)
        rights += "key Right\n";
    // Right past the last visible column: the view scrolls by a column.
    EXPECT_EQ(select(rights + "key Enter\n", 0), std::vector<int>{c * r});
    EXPECT_EQ(select("key PgDn\nkey Enter\n", 0), std::vector<int>{r * c});
    EXPECT_EQ(select("key PgDn\nkey PgDn\nkey PgDn\nkey Enter\n", 0), std::vector<int>{r * c * 2 + 2});
    // A page moves the cursor by r * c entries and keeps its row: 0, r * c, r * c + 1, then 1.
    EXPECT_EQ(select("key PgDn\nkey Down\nkey PgUp\nkey Enter\n", 0), std::vector<int>{1});
    EXPECT_EQ(select("key Right\nkey Left\nkey Left\nkey Enter\n", 0), std::vector<int>{0});
}

TEST_F(FileSelectTest, TheCursorStaysInTheLastColumnWhenTheViewScrolls)
{
    int r = rows(), c = columns();
    // Makes c + 1 full columns and one entry beyond, so moving right c times reaches a column that
    // was out of view.
    files(r * c + r + 1);
    std::string rights;
    for (int i = 0; i < c; ++i)
        rights += "key Right\n";
    // Esc after the script: the cells stay as the last key found them.
    EXPECT_TRUE(select(rights, 0).empty());
    std::vector<int> s = screen();
    int X = text_char_width_in(1, 'X');
    int width = X * 14, step = width + 3 * X;
    int y = work_rect.y1 + 2 * text_height_in(0) + 2;
    // The names here are 8 characters in a cell of 14, so its rightmost pixel shows the cell's
    // background and not a letter. The cursor is on entry c * r, the top of its column, which is
    // why the first row is sampled.
    auto cell_right_edge = [&](int col) { return s[y * 640 + work_rect.x1 + prompt_x + col * step + width - 1]; };
    EXPECT_EQ(cell_right_edge(c - 1), clr_text);  // the cursor, inverse
    for (int col = 0; col < c - 1; ++col)
        EXPECT_EQ(cell_right_edge(col), clr_screen_bg) << col;
}

TEST_F(FileSelectTest, MessagesAndWhatItLeaves)
{
    box_recorder rec;
    EXPECT_TRUE(select("", 1, 0, "C:\\VARN\\*.XYZ").empty());
    EXPECT_EQ(box_texts(rec), std::vector<std::string>{"@NO_FILES_FOUND_MESSAGE/2000"});
    rec.events.clear();
    files(5);
    // Makes the reading of the five files fail: the list must end empty rather than partly filled,
    // with the reading message shown before the error.
    dir_fail_alloc_at(3);
    EXPECT_TRUE(select("", 1).empty());
    EXPECT_TRUE(dir_is_empty());
    EXPECT_EQ(box_texts(rec), std::vector<std::string>{"@OUT_OF_MEMORY/2000"});
    EXPECT_EQ(rec.events.front().text, "@READING_DIR_MSG");
    dir_fail_alloc_at(0);

    rec.events.clear();
    EXPECT_EQ(select("key Enter\n", 1), std::vector<int>{0});
    for (const auto& l : fkey_labels)
        EXPECT_STREQ(l, "");
    std::vector<int> s = screen();
    // work_prompt_y is relative to the work area, while the screen vector is indexed from the top
    // left of the screen.
    int y0 = work_rect.y1 + work_prompt_y;
    int n = 0;
    for (int y = y0; y < y0 + text_height_in(1); ++y)
        for (int x = 0; x < 640; ++x)
            n += s[y * 640 + x] != clr_screen_bg;
    EXPECT_EQ(n, 0);
    n = 0;
    for (int y = softkey_rect.y1; y <= softkey_rect.y2; ++y)
        for (int x = 0; x < 640; ++x)
            n += s[y * 640 + x] != s[softkey_rect.y1 * 640];
    // Compared with the area's own first pixel, so one uniform colour passes, whatever it is.
    EXPECT_EQ(n, 0);
}

TEST_F(FileSelectTest, NamesWithoutExtensionAreNarrower)
{
    files(3);
    // A full 8.3 name of 12 characters, the widest a cell has to hold; without its extension 8
    // remain.
    root.write("C/VARN/LONGNAME.CNC", "G0\n");
    EXPECT_GT(columns(1), columns(0));
    select("key End\n", 1, 1);  // invalid; Esc follows
    std::vector<int> with_cut = screen();
    // The same script as before, so the screens can differ only through the extension setting.
    select("key End\n", 1, 0);
    std::vector<int> full = screen();
    EXPECT_NE(with_cut, full);
}

}  // namespace
