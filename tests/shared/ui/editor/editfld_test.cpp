// The masked field editor: key scripts over masks, the exit keys, the
// keypad mode, the cursor cell.
#include <gtest/gtest.h>

#include <cstring>

#include "support/toolkit_fixture.h"

namespace {

class EditTest : public ToolkitTest {
protected:
    // Edits start under mask with the script; the end key and the text.
    key_code edit(const char* mask, const char* start, const std::string& script, std::string* out)
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s", start);
        operator_script(script);
        text_scheme_select(1);
        text_set_colors(clr_field_text, clr_field_bg);
        gr_set_viewport(&work_rect);
        key_code k = edit_field(buf, mask, 10, 10);
        *out = buf;
        return k;
    }
};

TEST_F(EditTest, KeyScriptsOverMasks)
{
    const struct {
        const char* mask;
        const char* start;
        const char* script;
        key_code end;
        const char* result;
    } cases[] = {
        {"#####", "12", "key End\nkey 3\nkey Enter\n", KEY_ENTER, "  123"},
        {"#####", "12", "key Enter\n", KEY_ENTER, "   12"},
        {"#####", "", "text \"12\"\nkey Enter\n", KEY_ENTER, "12"},
        {"#####", "   ", "key Enter\n", KEY_ENTER, "   "},
        {"AAA", "", "text \"b1c\"\nkey Enter\n", KEY_ENTER, "BC"},
        {"!XXX", "", "text \"abcd\"\nkey Enter\n", KEY_ENTER, "Abcd"},
        {"XXX", "ABC", "key Home\nkey Right\nkey Ins\ntext \"X\"\nkey Enter\n", KEY_ENTER, "AXC"},
        {"XXX", "ABC", "key Home\nkey Backspace\nkey End\nkey Del\nkey Enter\n", KEY_ENTER, "ABC"},
        {"XX", "", "text \"abc\"\nkey Enter\n", KEY_ENTER, "ab"},
        {"XXX", "ABC", "key Esc\n", KEY_ESC, "ABC"},
        {"XXX", "ABC", "key F5\n", KEY_F5, "ABC"},
        {"XXX", "ABC", "key PgDn\n", KEY_PGDN, "ABC"},
        {"XXX", "ABC", "key Alt-S\n", KEY_ALT_S, "ABC"},
        {"XXXX", "ABC", "key Home\nkey Del\nkey Enter\n", KEY_ENTER, "BC"},
        {"XXXX", "ABC", "key End\nkey Backspace\nkey Backspace\nkey Enter\n", KEY_ENTER, "A"},
        {"XXXX", "AC", "key Home\nkey Right\ntext \"B\"\nkey Enter\n", KEY_ENTER, "ABC"},  // insert
        {"XXX", "ABC", "key Home\ntext \"Z\"\nkey Enter\n", KEY_ENTER, "ZBC"},  // full: replaced
        {"XX#", "AB", "key End\nkey x\nkey 5\nkey Enter\n", KEY_ENTER, "AB5"},
        {"#XX", "1AB", "key Home\nkey Del\nkey Enter\n", KEY_ENTER, "1AB"},  // 'A' refused by '#'
        {"III", "", "text \"1.2\"\nkey Enter\n", KEY_ENTER, "12"},
        {"AAA", "", "text \"@a\"\nkey Enter\n", KEY_ENTER, "A"},
        {"XX", "ABCD", "key End\nkey z\nkey Backspace\nkey Enter\n", KEY_ENTER, "ABC"},  // longer than its mask
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(edit(c.mask, c.start, c.script, &out), c.end) << c.mask << " " << c.script;
        EXPECT_EQ(out, c.result) << c.mask << " on '" << c.start << "' with " << c.script;
        EXPECT_EQ(line_edit_active, 0);
    }
    // '@' is a letter in grid kind 5.
    grid_state.kind = 5;
    std::string out;
    edit("AAA", "", "text \"@a\"\nkey Enter\n", &out);
    EXPECT_EQ(out, "@A");
}

TEST_F(EditTest, ExitKeyListHotKeysAndAuxiliaryKeys)
{
    std::string out;
    // Only 13 ends the edit; Esc and F1 are ignored; the list is emptied.
    edit_field_add_exit_key(KEY_ENTER);
    EXPECT_EQ(edit("XXX", "", "key Esc\nkey F1\nkey a\nkey Enter\n", &out), KEY_ENTER);
    EXPECT_EQ(out, "a");
    EXPECT_EQ(edit("XXX", "", "key Esc\n", &out), KEY_ESC);
    // A key of the hot-key handler ends an edit without a list.
    services().is_hot_key = [](int32_t k) { return k == KEY_ALT_1 ? 1 : 0; };
    EXPECT_EQ(edit("XXX", "", "key Alt-1\n", &out), KEY_ALT_1);
    EXPECT_EQ(edit("XXX", "", "key Alt-S\nkey Enter\n", &out), KEY_ENTER);  // no longer hot
    // An auxiliary key of function 4 or 5.
    aux_key_edit_codes[0] = key_aux(3);
    key_push(key_aux(2));
    key_push(key_aux(3));
    EXPECT_EQ(edit("XXX", "", "", &out), key_aux(3));
    EXPECT_EQ(key_take(), key_aux(2));
    // 100 keys at most.
    for (int i = 0; i < 150; ++i)
        edit_field_add_exit_key(i < 100 ? 'q' : KEY_ESC);
    EXPECT_EQ(edit("XXX", "", "key Esc\nkey q\n", &out), 'q');
}

TEST_F(EditTest, KeypadModeByTheMask)
{
    kpdriver_install();
    cfg_general.console = 19;  // keyboard_jog
    const struct {
        const char* mask;
        int alpha;
    } cases[] = {{"#####", 0}, {"X#X", 0}, {"A##", 1}, {"XXX", 1}, {"III", 1}};
    for (const auto& c : cases) {
        kpdriver_clear_calls();
        std::string out;
        edit(c.mask, "", "key Enter\n", &out);
        ASSERT_FALSE(kpdriver_calls().empty());
        EXPECT_EQ(kpdriver_calls()[0].ax, 0xD007) << c.mask;
        EXPECT_EQ(kpdriver_calls()[0].bx, c.alpha) << c.mask;
    }
}

TEST_F(EditTest, FieldAndCursorCellsAndNoSaveBuffer)
{
    fill_pattern();
    const std::vector<int> before = screen();
    std::string out;
    edit("XXXX", "AB", "key Enter\n", &out);
    const std::vector<int> after = screen();
    // The field: 4 x 6 pixels wide, 8 high, at (10, 10) of the work area.
    view_rect r = changed(before, after);
    EXPECT_EQ(r, (view_rect{work_rect.x1 + 10, work_rect.y1 + 10, work_rect.x1 + 33, work_rect.y1 + 17}));
    // Without the one-cell buffer the cursor cell is drawn again in the
    // edit colours: the same screen.
    fill_pattern();
    hxl_region_fail_at(1);
    edit("XXXX", "AB", "key Enter\n", &out);
    EXPECT_EQ(screen(), after);
}

}  // namespace
