// The module frame: the window stack, the header, the redraw of what is
// visible, the row ids and the axis keys.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/config/varnsetf.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/forms/menuloop.h"
#include "support/toolkit_fixture.h"
#include "tesselon/tesselon.h"
#include "tesselon/tsl_state.h"

namespace {

struct FrameTest : ToolkitTest {
    void SetUp() override
    {
        ToolkitTest::SetUp();
        tsl_state_reset();
        tesselon_frame_reset();
    }
    void TearDown() override
    {
        tesselon_frame_reset();
        tsl_state_reset();
        ToolkitTest::TearDown();
    }
    // A form in a slot with one field; its before-draw hook counts.
    static void open_form(int slot, form_hook_fn before_draw)
    {
        menu_select(slot);
        const view_rect v = module_body_rect;
        menu_init(&v, 2, 2, 0, 0, clr_module_bg);
        menu_add_row(1);
        menu_add_field(1, 60, FA_LEFT, 0x30);
        menu_set_before_draw_hook(before_draw);
        form_slots[slot].open = 1;
    }
};

std::vector<int> drawn;
template <int Id>
void note_draw()
{
    drawn.push_back(Id);
}

}  // namespace

TEST_F(FrameTest, StackPushFindPop)
{
    tsl_window_push(TSL_WIN_LIST, TSL_PANE_LEFT);
    tsl_window_push(TSL_WIN_TOOLS, TSL_PANE_RIGHT);
    EXPECT_EQ(form_slot_current, TSL_WIN_TOOLS);
    EXPECT_EQ(tsl_window_find(TSL_PANE_LEFT), TSL_WIN_LIST);
    EXPECT_EQ(tsl_window_find(TSL_PANE_RIGHT), TSL_WIN_TOOLS);
    EXPECT_EQ(tsl_window_find(TSL_WHOLE_AREA), -1);

    tsl_window_push(TSL_WIN_FILE, TSL_WHOLE_AREA);
    EXPECT_EQ(tsl_window_find(TSL_PANE_LEFT), -1) << "a whole-area window hides the panes";
    EXPECT_EQ(tsl_window_find(TSL_WHOLE_AREA), TSL_WIN_FILE);
    tsl_window_pop(TSL_WIN_FILE);
    EXPECT_EQ(form_slot_current, TSL_WIN_TOOLS);

    // A pop from the middle: the entries above move down, the top's slot current.
    tsl_window_push(TSL_WIN_FORM, TSL_PANE_RIGHT);
    menu_select(3);
    tsl_window_pop(TSL_WIN_TOOLS);
    ASSERT_EQ(tsl_window_count, 2);
    EXPECT_EQ(tsl_windows[1].id, TSL_WIN_FORM);
    EXPECT_EQ(form_slot_current, TSL_WIN_FORM);

    // An id not on the stack changes nothing.
    menu_select(3);
    tsl_window_pop(TSL_WIN_TEACH);
    EXPECT_EQ(tsl_window_count, 2);
    EXPECT_EQ(form_slot_current, 3);

    // A window pushed again stands once, on top.
    tsl_window_push(TSL_WIN_LIST, TSL_PANE_LEFT);
    ASSERT_EQ(tsl_window_count, 2);
    EXPECT_EQ(tsl_windows[0].id, TSL_WIN_FORM);
    EXPECT_EQ(tsl_windows[1].id, TSL_WIN_LIST);
    tsl_window_reset();
    EXPECT_EQ(tsl_window_find(TSL_PANE_LEFT), -1);
}

TEST_F(FrameTest, RedrawTopAndFirstPaneOfTheOtherKindDownToAWholeAreaWindow)
{
    struct {
        std::vector<std::pair<int, int>> stack;
        std::vector<int> drawn;
    } cases[] = {
        // The top and the first left pane below it; the older left pane stays.
        {{{12, TSL_PANE_LEFT}, {5, TSL_PANE_LEFT}, {13, TSL_PANE_RIGHT}, {6, TSL_PANE_RIGHT}}, {5, 6}},
        // A whole-area window stops the walk.
        {{{5, TSL_PANE_LEFT}, {11, TSL_WHOLE_AREA}, {6, TSL_PANE_RIGHT}}, {6}},
        // A whole-area window on top: itself only.
        {{{5, TSL_PANE_LEFT}, {13, TSL_PANE_RIGHT}, {11, TSL_WHOLE_AREA}}, {11}},
    };
    open_form(5, note_draw<5>);
    open_form(6, note_draw<6>);
    open_form(11, note_draw<11>);
    open_form(12, note_draw<12>);
    open_form(13, note_draw<13>);
    for (const auto& c : cases) {
        tsl_window_reset();
        for (auto [id, kind] : c.stack)
            tsl_window_push(id, kind);
        menu_select(2);
        drawn.clear();
        tsl_redraw(MENU_FULL);
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(form_slot_current, 2) << "the slot current before comes back";
    }
}

TEST_F(FrameTest, HeaderDrawsTitleAndPartAndOnlyAgainWhenThePathChanged)
{
    const view_rect& r = module_title_rect;
    auto ink = [&](int x1, int x2) {
        int n = 0;
        for (int y = r.y1; y < r.y2; ++y)
            for (int x = r.x1 + x1; x <= r.x1 + x2; ++x)
                n += hxl_get_pixel(x, y) != clr_module_bg;
        return n;
    };
    const int w = r.x2 - r.x1;
    hxl_set_viewport(screen_rect.x1, screen_rect.y1, screen_rect.x2, screen_rect.y2);
    tsl_part_path_set("C:\\TESSELON\\brackett.tsl");
    tsl_header(4);
    hxl_set_viewport(screen_rect.x1, screen_rect.y1, screen_rect.x2, screen_rect.y2);
    EXPECT_GT(ink(0, 60), 0) << "the title";
    EXPECT_GT(ink(w - 60, w), 0) << "the current part";

    // Unchanged path: mode 4 draws nothing; mode 2 draws again.
    hxl_set_bg_color(clr_module_bg);
    hxl_set_viewport(r.x1, r.y1, r.x2, r.y2);
    hxl_clear_viewport();
    tsl_header(4);
    hxl_set_viewport(screen_rect.x1, screen_rect.y1, screen_rect.x2, screen_rect.y2);
    EXPECT_EQ(ink(0, w), 0);
    tsl_header(MENU_FULL);
    hxl_set_viewport(screen_rect.x1, screen_rect.y1, screen_rect.x2, screen_rect.y2);
    EXPECT_GT(ink(0, 60), 0);

    // No part: no text at the right.
    hxl_set_viewport(r.x1, r.y1, r.x2, r.y2);
    hxl_clear_viewport();
    tsl_part_path_set("");
    tsl_header(4);
    hxl_set_viewport(screen_rect.x1, screen_rect.y1, screen_rect.x2, screen_rect.y2);
    EXPECT_GT(ink(0, 60), 0);
    EXPECT_EQ(ink(w - 60, w), 0);
}

TEST_F(FrameTest, RowIdsCountFromTheReset)
{
    tsl_row_id_next();
    tsl_row_id_next_neg();
    tsl_row_ids_reset();
    EXPECT_EQ(tsl_row_id_next(), 10009);
    EXPECT_EQ(tsl_row_id_next(), 10019);
    EXPECT_EQ(tsl_row_id_next_neg(), -10009);
    EXPECT_EQ(tsl_row_id_next_neg(), -10019);
}

namespace {
int checks = 0, watched = 0, done = 0;
void count_check(int32_t, int32_t) { ++checks; }
void count_done(int32_t, int32_t) { ++done; }
void count_watch(int32_t, int32_t) { ++watched; }
}  // namespace

TEST_F(FrameTest, AxisKeyPastesThePartPositionIntoARealFieldOnly)
{
    double value = 7;
    char text[20] = "AB";
    const auto saved_axes = axis_table;
    const char labels[] = {'X', 'Y', 'Z', 'N'};
    for (int i = 0; i < 4; ++i)
        axis_table[i].label = labels[i];
    menu_select(6);
    const view_rect v = module_body_rect;
    menu_init(&v, 2, 2, 0, 0, clr_module_bg);
    menu_add_row(1);
    menu_add_field(1, 80, FA_LEFT, 0);
    menu_field_double(&value, 10, 4);
    menu_field_check_hook(count_check);
    menu_field_done_hook(count_done);
    menu_add_row(2);
    menu_add_field(2, 80, FA_LEFT, 0);
    menu_field_string(text, 19);
    menu_watch_field(1, 1, count_watch);
    tsl_axis_keys_register();
    form_slots[6].open = 1;

    // X on the real field: the simulated X (0 at the start) in part coordinates.
    menu_goto_field(1, 1);
    checks = watched = done = 0;
    menu_post_key('x');
    menu_dispatch_key();
    EXPECT_EQ(menu_pending_key(), 0);
    EXPECT_DOUBLE_EQ(menu_get_double(1, 1), 0.0);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(watched, 1);
    EXPECT_EQ(done, 1);

    // On a text field the key stays for the form.
    menu_goto_field(2, 2);
    checks = 0;
    menu_post_key('X');
    int32_t f = 0, r = 0;
    menu_current_field(&f, &r);
    ASSERT_EQ(menu_get_type(f, r), FT_TEXT);
    tsl_axis_key_paste('X');
    EXPECT_EQ(menu_pending_key(), 'X');
    EXPECT_EQ(checks, 0);
    axis_table = saved_axes;
}
