// Drawing a form, pixel by pixel on the VGA stand-in with the tiny fonts
// (every character a solid block 6 wide, a blank 3 wide, 8 high): rows that
// hide and show, joined frames, overflowing texts, the cursor, colours,
// softkeys from bindings, live fields, the height and closing.
#include "loop_fixture.h"

#include "shared/ui/gfx/varnfunc.h"

namespace {

// The form's rows are 8 pixels high from y 10; fields start at x 10.
constexpr int TOP = 10;
constexpr int LINE = 8;

int row_y(int k)
{
    return TOP + LINE * (k - 1);
}

class FormDraw : public FormLoopTest {
protected:
    void SetUp() override
    {
        FormLoopTest::SetUp();
        clr_field_bg = 3;  // apart from the screen's background, to tell them apart
    }
    // The pixels of a band of rows, x 0 .. 200.
    static std::vector<int> band(const std::vector<int>& screen, int y, int h = LINE)
    {
        return std::vector<int>(screen.begin() + y * 640, screen.begin() + (y + h) * 640);
    }
};

TEST_F(FormDraw, HidingARowMovesTheRowsBelowUpAndShowingMovesThemBack)
{
    form_open();
    for (int k = 1; k <= 4; ++k) {
        menu_add_row(k);
        form_label(1, 60, std::string(static_cast<size_t>(k), 'A').c_str());
        form_label(2, 60, "BB");
    }
    menu_refresh(MENU_FULL, MENU_PART_FIELDS);
    const std::vector<int> shown = screen();
    menu_set_flags(MENU_ANY, 2, FF_HIDDEN);
    menu_refresh(MENU_UPDATE, MENU_PART_FIELDS);
    const std::vector<int> hidden = screen();
    EXPECT_EQ(band(hidden, row_y(1)), band(shown, row_y(1)));
    EXPECT_EQ(band(hidden, row_y(2)), band(shown, row_y(3)));
    EXPECT_EQ(band(hidden, row_y(3)), band(shown, row_y(4)));
    EXPECT_EQ(band(hidden, row_y(4)), std::vector<int>(640 * LINE, clr_screen_bg));
    EXPECT_EQ(menu_form_height(), 3 * LINE);

    // One field hidden of two keeps the row's height.
    menu_clear_flags(MENU_ANY, 2, FF_HIDDEN);
    menu_refresh(MENU_UPDATE, MENU_PART_FIELDS);
    EXPECT_EQ(screen(), shown);
    menu_set_flags(2, 3, FF_HIDDEN);
    menu_refresh(MENU_UPDATE, MENU_PART_FIELDS);
    EXPECT_EQ(menu_form_height(), 4 * LINE);
    EXPECT_EQ(band(screen(), row_y(4)), band(shown, row_y(4)));
}

TEST_F(FormDraw, AdjacentFramedFieldsFormOneBox)
{
    form_open();
    menu_add_row(1);
    for (int32_t id = 1; id <= 3; ++id)
        form_label(id, 20, "A", FF_LABEL | FF_NO_SELECT | FF_FRAMED, FA_CENTRE);
    form_label(4, 20, "B");
    menu_refresh(MENU_FULL, MENU_PART_FIELDS);
    const int mid = row_y(1) + 4;
    // Top and bottom lines from x 10 to 69, edges only at 10 and 69.
    for (int x = 10; x < 70; ++x) {
        EXPECT_EQ(px(x, row_y(1)), clr_text) << x;
        EXPECT_EQ(px(x, row_y(1) + LINE - 1), clr_text) << x;
    }
    EXPECT_EQ(px(10, mid), clr_text);
    EXPECT_EQ(px(69, mid), clr_text);
    for (int x : {29, 30, 49, 50})
        EXPECT_EQ(px(x, mid), clr_screen_bg) << x;
    EXPECT_EQ(px(80, row_y(1)), clr_screen_bg) << "the unframed neighbour";
}

TEST_F(FormDraw, ATextWiderThanItsBoxLiesOverItsNeighbours)
{
    form_open();
    menu_add_row(1);
    form_label(1, 20, "XXXXXXXXXX", FF_LABEL | FF_NO_SELECT | FF_HIGHLIGHT);  // 60 wide
    form_label(2, 40, "BB");
    menu_refresh(MENU_FULL, MENU_PART_FIELDS);
    const int mid = row_y(1) + 4;
    for (int x = 10; x < 70; ++x)
        EXPECT_EQ(px(x, mid), clr_highlight_text) << x;
    // Short again: the overflow goes and the neighbour shows.
    menu_set_string(1, 1, "X");
    menu_refresh(MENU_UPDATE, MENU_PART_FIELDS);
    EXPECT_EQ(px(12, mid), clr_highlight_text);
    EXPECT_EQ(px(20, mid), clr_screen_bg);
    EXPECT_EQ(px(31, mid), clr_text);
    EXPECT_EQ(px(45, mid), clr_screen_bg);
    EXPECT_EQ(px(65, mid), clr_screen_bg);
}

int32_t g_values[5] = {1, 2, 3, 4, 0};
int16_t g_choice = 1;

TEST_F(FormDraw, ColoursByFlagsAndEditabilityAndTheCursor)
{
    form_open();
    struct {
        int32_t flags;
        int fg, bg;
    } cases[] = {
        {0, clr_text, clr_field_bg},                            // editable
        {FF_HIGHLIGHT, clr_highlight_text, clr_screen_bg},      // highlighted: not editable
        {FF_INVERSE, clr_field_bg, clr_text},                   // inverse
        {FF_NO_SELECT, clr_text, clr_screen_bg},                // not selectable: not editable
    };
    int k = 0;
    for (const auto& c : cases) {
        menu_add_row(k + 1);
        menu_add_field(1, 30, FA_LEFT, c.flags);
        menu_field_int(&g_values[k], 1);
        ++k;
    }
    menu_add_row(9);
    menu_add_field(1, 30, FA_LEFT, 0);
    menu_choice_short(&g_choice);
    menu_add_choice_short(1, "C");
    menu_refresh(MENU_FULL, MENU_PART_FIELDS);
    for (int i = 0; i < k; ++i) {
        EXPECT_EQ(px(12, row_y(i + 1) + 4), cases[i].fg) << "row " << i + 1;
        EXPECT_EQ(px(30, row_y(i + 1) + 4), cases[i].bg) << "row " << i + 1;
    }
    EXPECT_EQ(px(30, row_y(5) + 4), clr_screen_bg) << "a choice field is not edited";

    // The cursor: inverse, and gone at the next update.
    const std::vector<int> before = screen();
    menu_draw(1, 1, MENU_DRAW_INVERSE, MENU_FULL);
    EXPECT_EQ(px(12, row_y(1) + 4), clr_field_bg);
    EXPECT_EQ(px(30, row_y(1) + 4), clr_text);
    menu_refresh(MENU_UPDATE, MENU_PART_FIELDS);
    EXPECT_EQ(screen(), before);
}

void no_op(key_code)
{
    menu_clear_key();
}

TEST_F(FormDraw, SoftkeysFollowTheCurrentFieldsBindings)
{
    form_open();
    menu_add_row(1);
    menu_add_field(1, 30, FA_LEFT, 0);
    menu_field_int(&g_values[0], 2);
    menu_field_bind_key(KEY_F10, "\\Field\\Ten", no_op);
    menu_add_row(2);
    menu_add_field(1, 30, FA_LEFT, 0);
    menu_field_int(&g_values[1], 2);
    menu_bind_key(KEY_F10, "Accept", no_op);
    menu_bind_key(KEY_F3, "", no_op);  // an empty label shows nothing
    menu_goto_field(1, 2);
    menu_refresh(MENU_FULL, MENU_PART_ALL);
    EXPECT_STREQ(fkey_labels[9], "Accept");
    EXPECT_STREQ(fkey_labels[2], "");
    const std::vector<int> on_form = screen();
    menu_goto_field(1, 1);
    menu_refresh(MENU_UPDATE, MENU_PART_SOFTKEYS);
    EXPECT_STREQ(fkey_labels[9], "\\Field\\Ten");
    EXPECT_NE(band(screen(), softkey_rect.y1, 45), band(on_form, softkey_rect.y1, 45));
    menu_goto_field(1, 2);
    menu_refresh(MENU_UPDATE, MENU_PART_SOFTKEYS);
    EXPECT_STREQ(fkey_labels[9], "Accept");
    EXPECT_EQ(screen(), on_form);
}

int32_t g_live = 0;
int g_live_seen = -1;

void live_hook()
{
    g_live = 5;
}

void look_at_live(key_code)
{
    g_live_seen = px(30, row_y(1) + 4);
    menu_clear_key();
}

TEST_F(FormDraw, ALiveFieldChangedByTheLiveHookIsRedrawnAtTheNextUpdate)
{
    form_open();
    g_live = 0;
    menu_add_row(1);
    menu_add_field(1, 60, FA_LEFT, FF_LIVE | FF_NO_SELECT);
    menu_field_int(&g_live, 2);
    menu_label_int(0, "A");
    menu_label_int(5, "BBBB");
    menu_add_row(2);
    menu_add_field(1, 30, FA_LEFT, 0);
    menu_field_int(&g_values[0], 2);
    menu_set_live_hook(live_hook);
    menu_default_keys();
    menu_bind_key(KEY_F1, nullptr, look_at_live);
    menu_post_key(KEY_HOME);
    g_live_seen = -1;
    run("key F1\n");
    EXPECT_EQ(g_live_seen, clr_screen_bg) << "changed inside the wait, not yet drawn";
    EXPECT_EQ(px(30, row_y(1) + 4), clr_text);
    EXPECT_EQ(menu_get_int(1, 1), 5);
}

TEST_F(FormDraw, CloseErasesTheFieldsAndTheirSoftkeys)
{
    fill_pattern();
    const std::vector<int> pattern = screen();
    form_open(3);
    menu_add_row(1);
    form_label(1, 40, "AB");
    menu_add_field(2, 30, FA_LEFT, FF_INVERSE | FF_FRAMED);
    menu_field_int(&g_values[0], 2);
    menu_bind_key(KEY_F2, "Two", no_op);
    menu_refresh(MENU_FULL, MENU_PART_ALL);
    EXPECT_STREQ(fkey_labels[1], "Two");
    menu_close();
    EXPECT_EQ(form_slot_current, -1);
    EXPECT_EQ(form_slots[3].open, 0);
    EXPECT_TRUE(form_slots[3].rows.empty());
    EXPECT_TRUE(form_slots[3].bindings.empty());
    EXPECT_STREQ(fkey_labels[1], "");
    const std::vector<int> after = screen();
    for (int x = 10; x < 50; ++x)
        EXPECT_EQ(after[(row_y(1) + 4) * 640 + x], clr_screen_bg) << x;
    for (int x = 50; x < 80; ++x)
        EXPECT_EQ(after[(row_y(1) + 4) * 640 + x], clr_field_bg) << "erased, not inverse: " << x;
    EXPECT_EQ(after[(row_y(1) + LINE + 4) * 640 + 20], pattern[(row_y(1) + LINE + 4) * 640 + 20]);
    // Closing with no slot current does nothing.
    menu_close();
    EXPECT_EQ(screen(), after);
}

}  // namespace
