// The grid menu against scripted keys, a recording owner (its scroll
// callback) and a recording hot-key handler.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "shared/config/varnsetj.h"
#include "shared/ui/grid/demo_table.h"
#include "support/toolkit_fixture.h"

namespace {

// One call to the owner's scroll callback together with the answer it gave, so a test can compare
// the whole sequence at once.
struct scroll_call {
    int direction, rows, scrolled;
    bool operator==(const scroll_call& o) const
    {
        return direction == o.direction && rows == o.rows && scrolled == o.scrolled;
    }
};

// These are globals because the callbacks are free functions with no fixture to write to; SetUp
// empties them before each test.
std::vector<scroll_call> g_scrolls;
std::vector<std::pair<int32_t, int>> g_hot;
int g_top = 1;  // the owner's first data row shown, 1 to 21 of 30

// Moves the top as a tool table does: by up to that many rows, 1 when it moved.
void owner_scroll(int direction, int rows, int32_t* scrolled)
{
    // Direction 101 moves down and anything else moves up, held within 1 to 21. From top 1 a
    // request for 300 rows gives 21 and answers 1; a further request for 1 row leaves 21 and
    // answers 0.
    int top = g_top;
    g_top = direction == 101 ? std::min(21, g_top + rows) : std::max(1, g_top - rows);
    *scrolled = g_top != top ? 1 : 0;
    g_scrolls.push_back({direction, rows, *scrolled});
}

// The key is recorded before the default handler runs, because that handler gets a pointer to it
// and could change it.
void recording_hot_key(int32_t* key, int context, int32_t* flag)
{
    g_hot.push_back({*key, context});
    services_defaults().hot_key(key, context, flag);
}

class GridTest : public ToolkitTest {
protected:
    // The services are replaced after the base SetUp so that the replacements stay in force. One
    // owner stands behind all three scroll services, so a request is recorded whichever of them a
    // grid kind uses.
    void SetUp() override
    {
        ToolkitTest::SetUp();
        varnmenu_reset();
        job_record_alloc();
        g_scrolls.clear();
        g_hot.clear();
        g_top = 1;
        services().hot_key = recording_hot_key;
        services().tool_table_display = owner_scroll;
        services().offset_grid_callback = owner_scroll;
        services().manual_laser_scroll = owner_scroll;
    }
    // The demo's table: Row (skipped), Value (editable "#####"), State
    // (toggle), Note (editable "XXXXXXXXXX").
    void fill(int kind, int rows)
    {
        // This clears the whole grid record, so the cells have to be filled after it. Row r then
        // holds 10 times its number in column 2, right-aligned to five characters, as in "   10".
        demo_table_columns(kind, rows);
        for (int r = 0; r < rows; ++r) {
            std::snprintf(grid_state.cell[0][r], GRID_CELL_SIZE, "R%02d", r + 1);
            std::snprintf(grid_state.cell[1][r], GRID_CELL_SIZE, "%5d", 10 * (r + 1));
            std::snprintf(grid_state.cell[2][r], GRID_CELL_SIZE, "Off");
        }
        demo_table_draw();
    }
    // What the caller of the grid gets back: the closing event, the cell it refers to, counted
    // from 1, and the text of that cell.
    struct result {
        int32_t event, row, col;
        std::string text;
    };
    // Event, row and column go in and come back through the same variables. Calling this without
    // the set-up event continues the grid where the last call left it.
    result run(int32_t event, int32_t row = 0, int32_t col = 0)
    {
        char text[GRID_CELL_SIZE + 10] = {};
        grid_menu_run(text, &row, &col, &event);
        return {event, row, col, text};
    }
    // Loads the keys and enters the grid afresh. When the script runs out the operator sends Esc,
    // so a grid still waiting then ends with event 1.
    result first(const std::string& script)
    {
        operator_script(script);
        return run(GRID_EV_SETUP);
    }
    // Turns the recorded boxes into "text/value" strings, so that one comparison covers both their
    // order and their content.
    std::vector<std::string> boxes(const box_recorder& rec)
    {
        std::vector<std::string> v;
        for (const auto& e : rec.events)
            v.push_back(e.text + "/" + std::to_string(e.value));
        return v;
    }
};

// Column 1 is skipped, so the grid starts at row 1, column 2. Left from there goes to the last
// cell, row 3, column 4, and Right from the last cell comes back to the start.
TEST_F(GridTest, CursorMovesByKind)
{
    struct move_case {
        int kind, rows;
        const char* script;
        int event, row, col;
    } cases[] = {
        {12, 3, "key Down\nkey Down\nkey End\nkey Right\nkey F10\n", 0, 1, 2},  // wraps to row 1
        {12, 3, "key Left\nkey F10\n", 0, 3, 4},                                 // before the first
        {12, 3, "key Up\nkey F10\n", 0, 3, 2},
        {12, 3, "key PgDn\nkey F10\n", 0, 3, 2},
        {12, 3, "key End\nkey Home\nkey F10\n", 0, 1, 2},
        {12, 3, "key Right\nkey Right\nkey F10\n", 0, 1, 4},
        {12, 3, "key Enter\nkey F10\n", 0, 1, 2},                                // edit, then F10: 7
        {7, 10, "key Down\nkey Down\nkey Down\nkey Esc\n", 1, 4, 2},
        {15, 3, "key F10\n", 0, 1, 2},
    };
    for (const auto& c : cases) {
        fill(c.kind, c.rows);
        result r = first(c.script);
        // Scripts that begin with Enter and F10 expect 7 whatever the table says, because F10
        // pressed inside the editor ends the grid with 7 and not with 0.
        int expected = std::string(c.script).rfind("key Enter\nkey F10", 0) == 0 ? 7 : c.event;
        EXPECT_EQ(r.event, expected) << c.script;
        EXPECT_EQ(r.row, c.row) << c.script;
        EXPECT_EQ(r.col, c.col) << c.script;
    }
}

TEST_F(GridTest, ScrollingKindsAskTheirOwner)
{
    fill(7, 10);
    // End asks for 300 rows, more than the owner has, to reach its last page. Down and PgDn then
    // get the answer 0 because the top already stands at 21. Home, Up and PgUp do the same in the
    // other direction.
    first("key End\nkey Down\nkey PgDn\nkey Home\nkey Up\nkey PgUp\nkey Esc\n");
    EXPECT_EQ(g_scrolls, (std::vector<scroll_call>{{101, 300, 1}, {101, 1, 0}, {101, 10, 0},
                                                   {100, 300, 1}, {100, 1, 0}, {100, 10, 0}}));
    g_scrolls.clear();
    // Word 3 of the job record gives kind 7 its starting row. From row 10 the first Down leaves
    // the grid, so the owner is asked and moves its top from 1 to 2.
    job_record->edit_rows[3] = 10;
    fill(7, 10);
    result r = first("key Down\nkey Esc\n");
    EXPECT_EQ(r.row, 10);  // the cursor stays on the last row
    EXPECT_EQ(g_scrolls, (std::vector<scroll_call>{{101, 1, 1}}));
    for (int kind : {6, 14}) {
        g_scrolls.clear();
        g_top = 1;
        fill(kind, 10);
        first("key Up\nkey Down\nkey Esc\n");
        // Up on the first row asks the owner, which cannot move, while the Down after it stays
        // inside the grid and makes no call.
        EXPECT_EQ(g_scrolls, (std::vector<scroll_call>{{100, 1, 0}})) << kind;
    }
    g_scrolls.clear();
    fill(12, 3);
    first("key PgDn\nkey End\nkey Up\nkey Esc\n");
    EXPECT_TRUE(g_scrolls.empty());
}

// Kinds 10 and 11 are covered too: kind 6 uses word 1, kinds 7 and 10 share word 3, and kind 11
// uses word 5. The grid starts on the kept row 3, and Down writes 4 back.
TEST_F(GridTest, TheJobRecordKeepsTheRowOfKinds6And7)
{
    struct kept_case {
        int kind, word;
    } cases[] = {{6, 1}, {7, 3}, {10, 3}, {11, 5}};
    for (const auto& c : cases) {
        job_record->edit_rows[c.word] = 3;
        fill(c.kind, 10);
        result r = first("key Down\nkey Esc\n");
        EXPECT_EQ(r.row, 4) << c.kind;
        EXPECT_EQ(job_record->edit_rows[c.word], 4) << c.kind;
    }
    job_record->edit_rows[3] = 99;  // clamped
    fill(7, 10);
    EXPECT_EQ(first("key Esc\n").row, 10);
    fill(12, 3);
    // Kind 12 does not take its row from the record: it starts at 1 although the words above hold
    // other rows.
    EXPECT_EQ(first("key Esc\n").row, 1);
}

// The first keypad driver call of a grid sets the arrow mode: 3 with a single row, where up and
// down have nowhere to go, and 0 with more rows.
TEST_F(GridTest, OneRowSetsTheKeypadArrowMode3)
{
    kpdriver_install();
    cfg_general.console = 19;
    // The driver has to be found before the grid is entered, or there would be no calls to look
    // at.
    ASSERT_EQ(kb_tsr_check(), 1);
    for (int rows : {1, 3}) {
        // Calls from the installation or the previous round would otherwise stand at index 0.
        kpdriver_clear_calls();
        fill(12, rows);
        first("key Esc\n");
        ASSERT_FALSE(kpdriver_calls().empty());
        EXPECT_EQ(kpdriver_calls()[0].ax, 0xD006);
        EXPECT_EQ(kpdriver_calls()[0].bx, rows == 1 ? 3 : 0);
    }
}

TEST_F(GridTest, TypingTogglingAndTheToggleColumn)
{
    box_recorder rec;
    fill(12, 3);
    result r = first("key 5\nkey Enter\n");
    EXPECT_EQ(r.event, 3);
    // The typed key opens the editor and is its first character: nothing but blanks may precede
    // the 5, so the old "10" is gone.
    EXPECT_EQ(r.text.find_first_not_of(' '), r.text.find('5'));
    EXPECT_NE(r.text.find('5'), std::string::npos);

    // A letter is refused in the toggle column. The wait of 400 outlasts the box's 300, so that
    // Space reaches the grid and not the box.
    r = first("key Right\nkey x\nwait 400\nkey Space\n");
    EXPECT_EQ(boxes(rec), std::vector<std::string>{"@ERR_INVALID_KEY/300"});
    EXPECT_EQ(r.event, 3);
    EXPECT_EQ(r.row, 1);
    EXPECT_EQ(r.col, 3);
    // The cell's area is cleared for the owner's new value.
    gr_set_viewport(&screen_rect);
    std::vector<int> s = screen();
    // Positions are relative to the grid's rectangle and the arrays count from 0, so index 2 is
    // the column reported as 3.
    int x = grid_state.rect.x1 + grid_state.column_x[2], y = grid_state.rect.y1 + grid_state.row_y[0];
    for (int dx = 0; dx < 10; ++dx)
        EXPECT_EQ(s[y * 640 + x + dx], clr_screen_bg);
    // The owner redraws and calls again: the cursor is still there.
    r = run(3);  // Esc from the operator's end
    EXPECT_EQ(r.event, 1);
    EXPECT_EQ(r.col, 3);
}

TEST_F(GridTest, TheTogglePromptShowsOnlyInToggleColumns)
{
    fill(12, 3);
    // Counts what is not background in the last 20 rows of the work area, rows 415 to 434.
    auto prompt_pixels = [&]() {
        std::vector<int> s = screen();
        int n = 0;
        for (int y = work_rect.y2 - 19; y <= work_rect.y2; ++y)
            for (int x = 0; x < 640; ++x)
                n += s[y * 640 + x] != clr_screen_bg;
        return n;
    };
    first("key F10\n");
    EXPECT_EQ(prompt_pixels(), 0);
    first("key Right\nkey F8\n");  // F8: nothing in kind 12; Esc after the script
    EXPECT_EQ(prompt_pixels(), 0);  // cleared on leaving
    // The flag has to agree with the pixels, or a later call would misjudge whether there is a
    // prompt to clear.
    EXPECT_EQ(grid_menu.prompt_shown, 0);
    operator_script("key Right\n");
    result r = run(3);
    (void)r;
    EXPECT_EQ(grid_menu.prompt_shown, 0);
    fill(12, 3);
    first("key Right\nkey Space\n");
    EXPECT_EQ(grid_menu.prompt_shown, 1);  // an event 3 leaves it up
    EXPECT_GT(prompt_pixels(), 0);
}

// The row reported is where the edited cell stands after scrolling, and the kept cell is where the
// next call starts. With kind 7 on row 10, Down scrolls the owner by one, so the edited row is
// reported as 9 while the cursor stays on 10. With the top already at 21 nothing moves, and both
// are 10.
TEST_F(GridTest, EditorEndKeys)
{
    struct end_case {
        int kind, job_row, top;
        const char* script;
        int event, row, col;
        const char* text;
        int kept_row, kept_col;  // where the next call starts
    } cases[] = {
        {12, 1, 1, "key Enter\ntext \"42\"\nkey Enter\n", 3, 1, 2, "42", 1, 3},
        {12, 1, 1, "key Down\nkey Enter\nkey Up\n", 3, 2, 2, "20", 1, 2},
        {12, 1, 1, "key Enter\nkey Down\n", 3, 1, 2, "10", 2, 2},
        {12, 1, 1, "key Right\nkey Right\nkey Enter\ntext \"ab\"\nkey F10\n", 7, 1, 4, "ab", 1, 4},
        {12, 1, 1, "key Enter\nkey F8\nkey End\ntext \"7\"\nkey Enter\n", 3, 1, 2, "107", 1, 3},
        {7, 10, 1, "key Right\nkey Right\nkey Enter\nkey Enter\n", 3, 9, 4, "", 10, 2},
        {7, 10, 1, "key Enter\nkey Down\n", 3, 9, 2, "100", 10, 2},
        {7, 10, 21, "key Enter\nkey Down\n", 3, 10, 2, "100", 10, 2},  // nothing scrolled
        {7, 1, 5, "key Enter\nkey Up\n", 3, 2, 2, "10", 1, 2},
    };
    for (const auto& c : cases) {
        // The owner's top and the kept row have to be in place before the set-up event, which
        // reads the starting row.
        g_top = c.top;
        job_record->edit_rows[3] = static_cast<int16_t>(c.job_row);
        fill(c.kind, c.kind == 7 ? 10 : 3);
        result r = first(c.script);
        EXPECT_EQ(r.event, c.event) << c.script;
        EXPECT_EQ(r.row, c.row) << c.script;
        EXPECT_EQ(r.col, c.col) << c.script;
        std::string t = r.text;
        // Strips the padding. For a text of blanks alone the first erase removes everything, and
        // the second then starts at npos + 1, which is 0, on an empty string.
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        EXPECT_EQ(t, c.text) << c.script;
        EXPECT_EQ(grid_menu.remembered_row, c.kept_row) << c.script;
        EXPECT_EQ(grid_menu.remembered_col, c.kept_col) << c.script;
    }
    // Esc keeps the cell and stays in the grid.
    fill(12, 3);
    result r = first("key Enter\ntext \"9\"\nkey Esc\nkey F10\n");
    EXPECT_EQ(r.event, 0);
    EXPECT_STREQ(grid_state.cell[1][0], "   10");
    // The untouched cell comes back with its padding, and the typed 9 is lost.
    EXPECT_EQ(r.text, "   10");
}

TEST_F(GridTest, MeasureColumnOfTheOffsetTables)
{
    box_recorder rec;
    fill(7, 10);
    result r = first("key Down\nkey Down\nkey Down\nkey F2\n");
    EXPECT_EQ(r.event, 12);
    EXPECT_EQ(r.row, 4);
    EXPECT_EQ(r.col, 2);
    // In column 3 the measuring keys are refused with a box. Each wait of 2100 outlasts its 2000,
    // so the next key is not swallowed by the box.
    r = first("key Right\nkey F2\nwait 2100\nkey F3\nwait 2100\nkey Shift-F3\nwait 2100\nkey Esc\n");
    EXPECT_EQ(r.event, 1);
    EXPECT_EQ(boxes(rec), std::vector<std::string>(3, "@ERR_MEAS_DIA_OFFSET/2000"));
    rec.events.clear();
    fill(10, 10);
    r = first("key Right\nkey F3\nwait 2100\nkey Left\nkey Shift-F3\n");
    EXPECT_EQ(boxes(rec), std::vector<std::string>{"@ERR_MEAS_NO_AXIS/2000"});
    EXPECT_EQ(r.event, 25);
    // No advance is set yet, so the cursor stays on the measured row.
    EXPECT_EQ(grid_menu.remembered_row, r.row);

    // With the advance on, the cursor moves to the next row while the result still names the
    // measured one: row 1 is reported and row 2 kept.
    offset_measure_advance[2] = 1;
    job_record->edit_rows[3] = 1;
    fill(7, 10);
    r = first("key F3\n");
    EXPECT_EQ(r.event, 24);
    EXPECT_EQ(r.row, 1);
    EXPECT_EQ(grid_menu.remembered_row, 2);
    job_record->edit_rows[3] = 10;
    fill(7, 10);
    r = first("key F2\n");
    EXPECT_EQ(r.event, 12);
    EXPECT_EQ(r.row, 9);  // the owner scrolled: the measured row now stands at 9
    EXPECT_EQ(grid_menu.remembered_row, 10);
}

// The same key gives different events by kind: F1 gives 11 in kind 7 and 13 in kind 8. Where a
// kind has no use for the key, as with F1 in kind 12, the grid goes on and ends with 1 from the
// closing Esc.
TEST_F(GridTest, FunctionKeyEventsByKind)
{
    struct fkey_case {
        int kind;
        const char* key;
        int event;
    } cases[] = {
        {7, "F1", 11},   {10, "F1", 11},  {8, "F1", 13},   {9, "F1", 13},   {14, "F1", 13},
        {7, "F4", 318},  {8, "F4", 24},   {7, "F5", 319},  {11, "F5", 319}, {8, "F5", 27},
        {10, "F6", 320}, {9, "F6", 14},   {11, "F7", 321}, {8, "F7", 15},   {8, "F8", 322},
        {1, "F9", 9},    {5, "F9", 9},    {8, "F9", 23},   {11, "F2", 316}, {12, "F1", 1},
        {3, "F9", 1},    {12, "F10", 0},
    };
    for (const auto& c : cases) {
        fill(c.kind, 10);
        operator_script(std::string("key ") + c.key + "\n");
        result r = run(GRID_EV_SETUP);
        // The set-up call of these two kinds reads no key, so the script is still waiting for the
        // second call.
        if (c.kind == 1 || c.kind == 5)
            r = run(5);  // they return at once from the set-up
        EXPECT_EQ(r.event, c.event) << c.kind << " " << c.key;
    }
    // Kind 6: F1-F3 in column 2 only.
    fill(6, 10);
    EXPECT_EQ(first("key F2\n").event, 32);
    // In column 3 the F1 is ignored and Esc ends the grid.
    EXPECT_EQ(first("key Right\nkey F1\nkey Esc\n").event, 1);
    // F9 while editing in kinds 1 and 5.
    fill(1, 3);
    run(GRID_EV_SETUP);
    operator_script("key Enter\nkey F9\n");
    // F9 inside the editor ends kind 1 with 10 and kind 5 with 7, whereas outside it both give 9.
    EXPECT_EQ(run(5).event, 10);
    fill(5, 3);
    run(GRID_EV_SETUP);
    operator_script("key Enter\ntext \"3\"\nkey F9\n");
    result r = run(5);
    EXPECT_EQ(r.event, 7);
    EXPECT_NE(r.text.find('3'), std::string::npos);
}

TEST_F(GridTest, CycleStartInKind9AndTheLoop)
{
    fill(9, 3);
    // Alt-S gives 2 from the grid and 21 from the editor, where the typed text is returned as
    // well. The request flag has to be down again afterwards, or the start would be asked for
    // twice.
    result r = first("key Alt-S\n");
    EXPECT_EQ(r.event, 2);
    EXPECT_EQ(cycle_start_flags[0], 0);
    r = first("key F1\n");
    EXPECT_EQ(r.event, 13);
    r = first("text \"7\"\nkey Alt-S\n");
    EXPECT_EQ(r.event, 21);
    EXPECT_NE(r.text.find('7'), std::string::npos);
    r = first("key Enter\nkey F1\n");
    EXPECT_EQ(r.event, 13);

    // Other kinds clear the request and go on.
    fill(12, 3);
    r = first("key Alt-S\nkey F10\n");
    EXPECT_EQ(r.event, 0);
    EXPECT_EQ(cycle_start_flags[0], 0);

    // The loop calls again after 2 and 21.
    fill(9, 3);
    g_hot.clear();
    // The first Alt-S gives 2 and the loop enters the grid again; the 4 opens the editor and the
    // second Alt-S gives 21; after another entry F10 ends the loop with 0.
    operator_script("key Alt-S\ntext \"4\"\nkey Alt-S\nkey F10\n");
    char text[40] = {};
    int32_t row = 0, col = 0, event = GRID_EV_SETUP;
    grid_menu_loop(text, &row, &col, &event);
    EXPECT_EQ(event, 0);
    size_t hot_keys = 0;
    for (const auto& h : g_hot) {
        EXPECT_EQ(h.second, 29);
        hot_keys += h.first == KEY_ALT_S;
    }
    // Two and not more: a key handled by the grid or by the editor passes the handler once.
    EXPECT_EQ(hot_keys, 2u);
}

TEST_F(GridTest, EveryKeyPassesTheHotKeyHandler)
{
    fill(12, 3);
    first("key Down\nkey x\nkey F10\n");
    EXPECT_EQ(g_hot, (std::vector<std::pair<int32_t, int>>{{KEY_DOWN, 29}, {'x', 29}, {KEY_F10, 29}}));
    // A consumed key goes no further: no invalid-key message.
    box_recorder rec;
    // Setting the key to 0 is how a handler consumes it.
    services().hot_key = [](int32_t* key, int context, int32_t*) {
        g_hot.push_back({*key, context});
        if (*key == 'x')
            *key = 0;
    };
    first("key x\nkey F10\n");
    EXPECT_TRUE(rec.events.empty());
    // The F10 arrives after the consumed x, so the grid went on reading keys.
    EXPECT_EQ(g_hot.back().first, KEY_F10);
}

// The cell is changed in the record but not on the screen. The redraw may then alter pixels only
// from row 2 of column 4 on, because the other cells are drawn again with the same content.
TEST_F(GridTest, Event6RedrawsTheCellsAndReturns)
{
    fill(12, 3);
    std::snprintf(grid_state.cell[3][1], GRID_CELL_SIZE, "WWWW");
    gr_set_viewport(&screen_rect);
    std::vector<int> a = screen();
    result r = run(GRID_EV_REDRAW, 2, 2);
    EXPECT_EQ(r.event, GRID_EV_REDRAW);
    view_rect changed_area = changed(a, screen());
    EXPECT_GE(changed_area.x1, grid_state.rect.x1 + grid_state.column_x[3]);
    EXPECT_GE(changed_area.y1, grid_state.rect.y1 + grid_state.row_y[1]);
    // No key reached the handler, so the call returned without waiting for the operator.
    EXPECT_TRUE(g_hot.empty());
}

TEST_F(GridTest, LayoutByKind)
{
    grid_row_gaps_clear();
    fill(12, 3);
    EXPECT_EQ(grid_state.rect.x1, 100);
    EXPECT_EQ(grid_state.rect.y1, work_rect.y1 + text_height_in(0));
    int W = text_char_width_in(1, 'W');
    // The left margin is 2 characters, and half of the 3 spare characters centres "R01" in its
    // width of 6.
    EXPECT_EQ(grid_state.column_x[0], 2 * W + (6 - 3) * W / 2);     // "R01" centred
    // The column starts after the margin and the first column, 2 + 6 = 8. The 5 is the length of
    // "#####", so the place does not depend on the value in the cell.
    EXPECT_EQ(grid_state.column_x[1], 8 * W + (8 - 5) * W / 2);     // the mask's length
    EXPECT_EQ(grid_state.row_y[0], text_height_in(0));
    EXPECT_EQ(grid_state.row_y[2], 3 * text_height_in(0));
    // The extra gap of 7 pixels belongs to the second row and appears as the last term of its
    // expected position below.
    grid_state.row_gap[1] = 7;
    const char* heads[] = {"Row", "", "State", "Note"};
    const char* second[] = {"a", "b", "c", "d"};
    grid_state.kind = 2;
    grid_menu_draw(nullptr, 0, heads, second, nullptr);
    EXPECT_EQ(grid_state.rect.x2, 380);
    int h = text_height_in(0);
    EXPECT_EQ(grid_state.rect.y1, work_rect.y1 + h + 5 + 6 * h + 8);
    EXPECT_EQ(grid_state.row_y[1], h + 2 + 2 * h + 7);
    grid_row_gaps_clear();
    // Gaps persist in the grid record from one drawing to the next until they are cleared.
    EXPECT_EQ(grid_state.row_gap[1], 0);
    // Counts outside 1 to 10 read nothing past the arrays.
    grid_state.rows = 40;
    grid_state.columns = -3;
    grid_state.kind = 0;
    grid_menu_draw(nullptr, 0, heads, nullptr, nullptr);
    operator_script("key Down\nkey F10\n");
    // With 40 rows and -3 columns the grid still takes keys and ends normally on F10.
    EXPECT_EQ(run(GRID_EV_SETUP).event, 0);
}

}  // namespace
