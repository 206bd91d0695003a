// The form model: slots, the builder calls, bindings, choices, marks and the
// working values, without drawing.
#include <cstring>
#include <string>
#include <vector>

#include "pc/keypad/kpdriver.h"
#include "shared/ui/keys/keypad.h"
#include "shared/config/varnsetf.h"
#include "shared/ui/forms/forms_fixture.h"

namespace {

// What a hook finds at the moment it is called: the ids it is given, and the viewport and text
// scheme then in force.
struct hook_call {
    int32_t field_id;
    int32_t row_id;
    view_rect viewport;
    int scheme;
};
std::vector<hook_call> hook_calls;

// Serves as a done hook and as a watcher. Viewport and scheme have to be read here, inside the
// call, because the form manager puts the caller's viewport back afterwards.
void record_hook(int32_t field_id, int32_t row_id)
{
    view_rect v;
    gr_get_viewport(&v);
    hook_calls.push_back({field_id, row_id, v, text_scheme_current()});
}

// Empty on purpose: the binding tests tell these two apart by address, when looking at the list
// and when unbinding by callback.
void key_a(int32_t) {}
void key_b(int32_t) {}

// The row must exist, because the result is a reference into the form's own row.
form_row& row_of(int32_t row_id)
{
    form_row* r = menu_find_row(row_id);
    EXPECT_NE(r, nullptr);
    return *r;
}

// Adding a field marks it for redrawing, so the tests clear the marks first. A mark seen later
// then comes from the call under test.
void clear_marks(int32_t row_id)
{
    for (form_field& f : row_of(row_id).fields)
        f.redraw_mark = 0, f.changed_mark = 0;
}

}  // namespace

class FormModel : public FormTest {
protected:
    // The form manager is reset by the base class before slot 0 is opened, so each test starts
    // with an empty open form and no recorded hook calls.
    void SetUp() override
    {
        FormTest::SetUp();
        hook_calls.clear();
        start();
        open();
    }
};

TEST_F(FormModel, TemporaryIdsCountDownFromTheReset)
{
    menu_temp_id_reset();
    // Temporary ids come from the top of the int32 range and count downwards, which keeps them
    // away from the small ids that forms give their own rows.
    EXPECT_EQ(menu_temp_id_next(), 0x7ffffffd);
    EXPECT_EQ(menu_temp_id_next(), 0x7ffffffc);
    menu_temp_id_reset();
    EXPECT_EQ(menu_temp_id_next(), 0x7ffffffd);
}

TEST_F(FormModel, InitOpensTheSlotWithTheInvalidKeyBinding)
{
    const form_slot& s = form_slots[0];
    EXPECT_EQ(form_slot_current, 0);
    EXPECT_EQ(s.open, 1);
    EXPECT_EQ(s.build_ok, 1);
    // A form without fields has no current field yet, which MENU_ANY stands for in both ids.
    EXPECT_EQ(s.current_field_id, MENU_ANY);
    EXPECT_EQ(s.current_row_id, MENU_ANY);
    EXPECT_EQ(s.view, screen_rect);
    EXPECT_EQ(s.current_layout_x, 4);
    EXPECT_EQ(s.current_row_y, 6);
    // A fresh slot has its softkeys marked for drawing, so the bar of the form before it is
    // replaced.
    for (int32_t m : s.softkey_marks)
        EXPECT_EQ(m, 1);
    ASSERT_EQ(s.bindings.size(), 1u);
    // Key 0 is the entry for keys that no other binding takes. Later bindings go in front of it,
    // so it stays last in the list.
    EXPECT_EQ(s.bindings.front().key, 0);
    EXPECT_EQ(s.bindings.front().callback, menu_invalid_key);
    // The tiny scheme fonts are 8 pixels high; no supplementary font.
    EXPECT_EQ(s.tall_line_height, 8);
    EXPECT_EQ(s.short_line_height, 8);
}

TEST_F(FormModel, InitSetsTheKeypadArrowModeZero)
{
    kpdriver_reset();
    kpdriver_install();
    cfg_general.console = 19;  // a console with keyboard_jog
    // Starting from mode 2 makes the 0 set by opening a form a real change. The calls made up to
    // here are then dropped, so that one recorded call is left to check.
    kb_tsr_set_arrow_mode(2);
    kpdriver_clear_calls();
    open(5);
    // The calls are copied and the driver reset before the first assertion, because a failing
    // ASSERT leaves the test at once and would otherwise leave the driver installed.
    const std::vector<kpdriver_call> calls = kpdriver_calls();
    kpdriver_reset();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ax, 0xD006);
    EXPECT_EQ(calls[0].bx, 0);
}

TEST_F(FormModel, TheInvalidKeyBindingShowsItsBoxAndClearsTheKey)
{
    menu_post_key('q');
    // The callback is called directly, without the form loop. It has to clear the pending key
    // itself, or the same key would still be waiting to be dispatched.
    menu_call_binding(form_slots[0].bindings.front().callback, 'q');
    EXPECT_EQ(menu_pending_key(), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Invalid key 300"});
}

TEST_F(FormModel, NewFieldsStartWithTheDefaults)
{
    menu_add_row(7);
    // The 80 is the field's place on the screen in pixels. The width checked below counts
    // characters and stays MENU_ANY until a type call such as menu_field_int sets it.
    ASSERT_EQ(menu_add_field(3, 80, FA_RIGHT, FF_FRAMED), 0);
    const form_field& f = *menu_find_field(3, 7);
    EXPECT_EQ(f.type, FT_NONE);
    EXPECT_EQ(f.width, MENU_ANY);
    EXPECT_EQ(f.decimals, MENU_ANY);
    EXPECT_EQ(f.hooks.enter, nullptr);
    EXPECT_EQ(f.hooks.edit, nullptr);  // the built-in line editor
    // A check hook is present from the start, so an edit is accepted unless the form installs a
    // stricter one.
    EXPECT_EQ(f.hooks.check, menu_accept_check);
    EXPECT_EQ(f.hooks.done, nullptr);
    EXPECT_EQ(f.redraw_mark, 1);
    EXPECT_EQ(f.drawn_x, MENU_ANY);
    int32_t fid = 0, rid = 0;
    menu_current_field(&fid, &rid);
    EXPECT_EQ(fid, 3);
    EXPECT_EQ(rid, 7);
    // The default check accepts: it clears the edit request.
    menu_request_edit(13);
    // The hook reports acceptance by clearing edit_request. One that leaves it set makes the form
    // loop open the editor again.
    EXPECT_EQ(menu_call_check_hook(), 1);
    EXPECT_EQ(form_slots[0].edit_request, 0);
    // A field needs a row.
    menu_init(&screen_rect, 0, 0, 1, 2, 3);
    // The menu_init above emptied the slot, so there is no row to take the field and the call is
    // refused.
    EXPECT_EQ(menu_add_field(1, 10, FA_LEFT, 0), -1);
}

TEST_F(FormModel, TextFieldMaximums)
{
    char long_text[400];
    // Fills 399 characters and leaves the last byte for the terminator, so the text is longer than
    // both the 350 asked for and the limit of 299.
    memset(long_text, 'a', sizeof long_text - 1);
    long_text[399] = 0;
    char word[] = "hello";
    char out[400];
    menu_add_row(1);
    menu_add_field(1, 100, FA_LEFT, 0);
    menu_field_string(long_text, 350);
    menu_add_field(2, 100, FA_LEFT, 0);
    // A maximum of 0 means the length of the text given, here 5. With no text at all, as in field
    // 3, it comes to 0.
    menu_field_string(word, 0);
    menu_add_field(3, 100, FA_LEFT, 0);
    menu_field_string(nullptr, 0);
    menu_get_string(1, 1, out);
    EXPECT_EQ(strlen(out), 299u);
    EXPECT_EQ(menu_find_field(1, 1)->width, 299);
    menu_get_string(2, 1, out);
    EXPECT_STREQ(out, "hello");
    EXPECT_EQ(menu_find_field(2, 1)->width, 5);
    menu_get_string(3, 1, out);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(menu_find_field(3, 1)->width, 0);
    // The text is the field's own until it is stored.
    word[0] = 'j';
    menu_get_string(2, 1, out);
    EXPECT_STREQ(out, "hello");
    menu_set_string(2, 1, "worlds apart");
    // Storing keeps to the maximum of 5: "worlds apart" arrives as "world", which with its
    // terminator just fits the six bytes of word.
    menu_store_all();
    EXPECT_STREQ(word, "world");
}

TEST_F(FormModel, TallLinesFromLabelsChoicesAndLongLabelTexts)
{
    char one[] = "A", two[] = "AB";
    int32_t n = 0;
    // The builders are plain function pointers, so the lambdas can't capture and get their
    // variables as arguments.
    struct {
        const char* what;
        void (*build)(char*, char*, int32_t*);
        int tall;
    } cases[] = {
        {"label text of one character", [](char* a, char*, int32_t*) {
             menu_add_field(0, 10, FA_LEFT, FF_LABEL | FF_NO_SELECT);
             menu_field_string(a, 0);
         }, 0},
        {"label text of two characters", [](char*, char* b, int32_t*) {
             menu_add_field(0, 10, FA_LEFT, FF_LABEL | FF_NO_SELECT);
             menu_field_string(b, 0);
         }, 1},
        {"plain text field", [](char*, char* b, int32_t*) {
             menu_add_field(0, 10, FA_LEFT, 0);
             menu_field_string(b, 0);
         }, 0},
        {"value label never shown", [](char*, char*, int32_t* v) {
             // The value is 0 and the label belongs to 99, so the label isn't displayed, yet the
             // line is tall. Line height thus follows from what the field could show, and the
             // layout doesn't jump when a value changes.
             menu_add_field(0, 10, FA_LEFT, 0);
             menu_field_int(v, 5);
             menu_label_int(99, "Ninety-nine");
         }, 1},
        {"choice", [](char*, char*, int32_t* v) {
             menu_add_field(0, 10, FA_LEFT, 0);
             menu_choice_int(v);
             menu_add_choice(1, "One");
         }, 1},
        {"number", [](char*, char*, int32_t* v) {
             menu_add_field(0, 10, FA_LEFT, 0);
             menu_field_int(v, 5);
         }, 0},
    };
    int32_t row = 100;
    for (const auto& c : cases) {
        // Every case gets a row of its own, from id 101 on, because the tall mark belongs to the
        // row and would carry over to the next case.
        menu_add_row(++row);
        c.build(one, two, &n);
        EXPECT_EQ(row_of(row).tall_line, c.tall) << c.what;
    }
}

TEST_F(FormModel, ChoicesStepInOrderWrapAndCallTheDoneHookInTheForm)
{
    // Deliberately different from the viewport set further down, so the recorded rectangle shows
    // whether the hook ran in the form's area or in the caller's.
    const view_rect form_area{100, 50, 400, 300};
    menu_init(&form_area, 0, 0, 1, 2, 3);
    int16_t mode = 5;
    menu_add_row(1);
    menu_add_field(9, 40, FA_LEFT, 0);
    menu_choice_short(&mode);
    menu_add_choice_short(2, "Two");
    menu_add_choice_short(4, "Four");
    menu_add_choice_short(8, "Eight");
    menu_field_done_hook(record_hook);
    const view_rect elsewhere{0, 0, 639, 479};
    // Viewport and scheme are moved away from the form's, so a step that forgot to switch to them
    // before calling the hook would be caught.
    gr_set_viewport(&elsewhere);
    text_scheme_select(0);
    // 5 matches nothing: the first; then in order; then round again.
    std::vector<int32_t> seen;
    // Four steps for three choices: the start value 5 matches none and goes to 2, then come 4 and
    // 8, and the fourth wraps to 2.
    for (int k = 0; k < 4; ++k) {
        menu_field_next_choice(9, 1);
        seen.push_back(menu_get_short(9, 1));
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 4, 8, 2}));
    ASSERT_EQ(hook_calls.size(), 4u);
    for (const hook_call& c : hook_calls) {
        EXPECT_EQ(c.field_id, 9);
        EXPECT_EQ(c.row_id, 1);
        EXPECT_EQ(c.viewport, form_area);
        // Scheme 2 is the value scheme given to menu_init, not the scheme 0 selected just before
        // the steps.
        EXPECT_EQ(c.scheme, 2);
    }
    view_rect after;
    gr_get_viewport(&after);
    // The switch to the form's area is undone after each step, so code that steps a choice can go
    // on drawing where it was.
    EXPECT_EQ(after, elsewhere);
    // The variable is the screen's until it is stored.
    EXPECT_EQ(mode, 5);
    menu_store_all();
    EXPECT_EQ(mode, 2);
    // Space steps the current choice field and is consumed.
    ASSERT_EQ(menu_find_field(9, 1)->bindings.size(), 1u);
    EXPECT_EQ(menu_find_field(9, 1)->bindings.front().key, ' ');
    menu_post_key(' ');
    // The callback gets just the key, so it steps the current field, which is still field 9: from
    // 2 to 4.
    menu_call_binding(menu_find_field(9, 1)->bindings.front().callback, ' ');
    EXPECT_EQ(menu_get_short(9, 1), 4);
    EXPECT_EQ(menu_pending_key(), 0);
    // A field without choices does not step, and calls no hook.
    menu_add_field(10, 40, FA_LEFT, 0);
    menu_choice_short(&mode);
    hook_calls.clear();
    // Without choices there is no value to step to, and since nothing changes the done hook must
    // stay silent.
    menu_field_next_choice(10, 1);
    EXPECT_TRUE(hook_calls.empty());
}

TEST_F(FormModel, AddChoiceConvertsToTheChoiceTypeOnly)
{
    int32_t v = 0;
    uint8_t b = 0;
    menu_add_row(1);
    menu_add_field(1, 40, FA_LEFT, 0);
    menu_field_int(&v, 4);
    // Field 1 is an ordinary number, so the choice is refused. This is a wrong call and not a
    // failed allocation, so the build stays good and later calls still work.
    EXPECT_EQ(menu_add_choice(1, "One"), -1);
    EXPECT_TRUE(menu_find_field(1, 1)->choices.empty());
    EXPECT_EQ(menu_build_failed(), 0);
    menu_add_field(2, 40, FA_LEFT, 0);
    menu_choice_byte(&b);
    // The value is cut to the field's type: 257 - 256 = 1. The field holds 0, which matches no
    // choice, so the step below selects this first one.
    EXPECT_EQ(menu_add_choice(257, "One"), 0);  // as a byte: 1
    menu_field_next_choice(2, 1);
    EXPECT_EQ(menu_get_byte(2, 1), 1);
}

TEST_F(FormModel, UnbindingAndSoftkeyMarks)
{
    menu_add_row(1);
    menu_add_field(1, 40, FA_LEFT, 0);
    // Opening the form set these marks; clearing them shows which keys the binding calls mark.
    for (int32_t& m : form_slots[0].softkey_marks)
        m = 0;
    // F1 is 315, so key 316 belongs to mark 1 and key 324 to mark 9. Esc and Enter have no softkey
    // and mark nothing.
    menu_bind_key(316, "F2 label", key_a);  // F2
    menu_bind_key(27, nullptr, key_a);
    menu_bind_key(27, nullptr, key_b);
    menu_field_bind_key(324, "F10", key_b);  // F10
    menu_field_bind_key(13, nullptr, key_a);
    const int32_t expect_marks[10] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(form_slots[0].softkey_marks[k], expect_marks[k]) << k;
    // Newest first, label copied.
    EXPECT_EQ(form_slots[0].bindings.front().callback, key_b);
    // The order is now Esc with key_b, Esc with key_a, F2, and the invalid-key entry, so the label
    // is two steps from the front.
    EXPECT_EQ(*std::next(form_slots[0].bindings.begin(), 2)->label, "F2 label");

    // Key and callback must both match, so the older Esc binding with key_a stays.
    EXPECT_EQ(menu_unbind_key(27, key_b), 1);
    // Key 0 stands for any key here: the F10 binding goes because of its callback, and the Enter
    // binding with key_a stays.
    EXPECT_EQ(menu_field_unbind_key(0, key_b), 1);
    form_slots[0].softkey_marks[1] = 0;
    // With key 0 and no callback, everything left in the form's own list is removed and counted.
    // The field's list is separate and keeps its Enter binding, which the last call removes.
    EXPECT_EQ(menu_unbind_key(0, nullptr), 3);  // F2, Esc and the invalid-key binding
    EXPECT_TRUE(form_slots[0].bindings.empty());
    // Removing a softkey binding marks its button again, or the old label would stay on the bar.
    EXPECT_EQ(form_slots[0].softkey_marks[1], 1);
    EXPECT_EQ(menu_field_unbind_key(0, nullptr), 1);
}

TEST_F(FormModel, SelectMarksTheSoftkeysOfTheOpenSlotItLeaves)
{
    for (int32_t& m : form_slots[0].softkey_marks)
        m = 0;
    // Leaving an open slot marks its softkeys, because another form may draw over the bar before
    // this slot is selected again.
    menu_select(3);
    for (int32_t m : form_slots[0].softkey_marks)
        EXPECT_EQ(m, 1);
    for (int32_t m : form_slots[3].softkey_marks)
        EXPECT_EQ(m, 0);  // closed: left alone
    menu_select(0);
    EXPECT_EQ(form_slot_current, 0);
}

TEST_F(FormModel, SetMarksOnlyOnChangeAndWritesLiveFieldsThrough)
{
    int32_t plain = 5, live = 5;
    menu_add_row(1);
    menu_add_field(1, 40, FA_LEFT, 0);
    menu_field_int(&plain, 5);
    menu_add_field(2, 40, FA_LEFT, FF_LIVE);
    menu_field_int(&live, 5);
    menu_add_row(2);
    // Row 2 is there to show that a change in row 1 doesn't spread to its neighbours.
    menu_add_field(1, 40, FA_LEFT, 0);

    clear_marks(1);
    clear_marks(2);
    menu_set_int(1, 1, 5);
    EXPECT_EQ(menu_find_field(1, 1)->changed_mark, 0);
    EXPECT_EQ(menu_find_field(2, 1)->redraw_mark, 0);
    menu_set_int(1, 1, 6);
    // The two marks differ in reach: changed_mark belongs to the one field, while redraw_mark goes
    // to its whole row.
    EXPECT_EQ(menu_find_field(1, 1)->changed_mark, 1);
    EXPECT_EQ(menu_find_field(2, 1)->redraw_mark, 1);  // the whole row
    EXPECT_EQ(menu_find_field(2, 1)->changed_mark, 0);
    EXPECT_EQ(menu_find_field(1, 2)->redraw_mark, 0);  // not other rows
    // A field without FF_LIVE keeps the new value to itself until menu_store_all.
    EXPECT_EQ(plain, 5);

    clear_marks(1);
    // The variable is changed without the form knowing. Setting the field's old value of 5 is no
    // change for the form and marks nothing, but it still has to bring the variable back into
    // step.
    live = 9;
    menu_set_int(2, 1, 5);  // unchanged, still written through
    EXPECT_EQ(live, 5);
    EXPECT_EQ(menu_find_field(2, 1)->changed_mark, 0);
    menu_set_int(2, 1, 7);
    EXPECT_EQ(live, 7);
    EXPECT_EQ(menu_find_field(2, 1)->changed_mark, 1);
}

TEST_F(FormModel, StoreAndReloadSkipLabelsAndLiveFields)
{
    int32_t plain = 1, label = 2, live = 3;
    menu_add_row(1);
    menu_add_field(1, 40, FA_LEFT, 0);
    menu_field_int(&plain, 5);
    menu_add_field(2, 40, FA_LEFT, FF_LABEL);
    menu_field_int(&label, 5);
    menu_add_field(3, 40, FA_LEFT, FF_LIVE);
    menu_field_int(&live, 5);
    menu_add_field(4, 40, FA_LEFT, 0);
    menu_field_int(nullptr, 5);
    for (int id = 1; id <= 4; ++id)
        menu_find_field(id, 1)->value[0] = 40;  // behind the setters' back
    menu_store_all();
    // One variable out of three receives the 40. Labels are not stored, live fields are written
    // when set, and field 4 has no variable to write to.
    EXPECT_EQ(plain, 40);
    EXPECT_EQ(label, 2);
    EXPECT_EQ(live, 3);
    plain = 11, label = 12, live = 13;
    menu_reload_all();
    // Reloading makes the same choice as storing: field 1 takes its 11, while the others keep the
    // 40 written above.
    EXPECT_EQ(menu_get_int(1, 1), 11);
    EXPECT_EQ(menu_get_int(2, 1), 40);
    EXPECT_EQ(menu_get_int(3, 1), 40);
    EXPECT_EQ(menu_get_int(4, 1), 40);
}

TEST_F(FormModel, ValuesCompareOverTheTypeSizeAndTextsOverTheirMaximum)
{
    int16_t s = 3;
    char text[] = "abcd";
    menu_add_row(1);
    menu_add_field(1, 40, FA_LEFT, 0);
    menu_field_short(&s, 5);
    menu_add_field(2, 40, FA_LEFT, 0);
    menu_field_string(text, 3);
    clear_marks(1);
    // The low 16 bits of 0x10003 are 3, the value already held, so this counts as no change.
    menu_set_int(1, 1, 0x10003);  // the bytes above the short do not count
    EXPECT_EQ(menu_find_field(1, 1)->changed_mark, 0);
    EXPECT_EQ(menu_get_short(1, 1), 3);
    menu_set_string(2, 1, "abcX");  // differs only past the maximum of 3
    EXPECT_EQ(menu_find_field(2, 1)->changed_mark, 0);
    // Differs in the third character, the last one inside the maximum, so here the change is seen.
    menu_set_string(2, 1, "abX");
    EXPECT_EQ(menu_find_field(2, 1)->changed_mark, 1);
    char out[8];
    menu_get_string(2, 1, out);
    EXPECT_STREQ(out, "abX");
    EXPECT_EQ(menu_get_int(2, 1), 0);  // a text reads as 0 through the number calls
    EXPECT_EQ(menu_get_uint(2, 1), 0u);
}

TEST_F(FormModel, SignAndZeroExtensionOfTheGetters)
{
    menu_add_row(1);
    menu_add_field(1, 40, FA_LEFT, 0);
    menu_field_short(nullptr, 6);
    menu_set_short(1, 1, -2);
    EXPECT_EQ(menu_get_short(1, 1), -2);
    // -2 in 16 bits is 0xFFFE, which reads as 65534 without a sign, and its low byte 0xFE as 254.
    EXPECT_EQ(menu_get_ushort(1, 1), 65534);
    EXPECT_EQ(menu_get_byte(1, 1), 254);
    menu_set_double(1, 1, 2.5);
    // The field is a short, yet the double comes back whole: the working value has room for the
    // widest number, and the call decides how its bytes are read, not the field's type.
    EXPECT_EQ(menu_get_double(1, 1), 2.5);
    menu_set_float(1, 1, 1.25f);
    EXPECT_EQ(menu_get_float(1, 1), 1.25f);
    menu_set_uint(1, 1, 0xFFFFFFFFu);
    EXPECT_EQ(menu_get_int(1, 1), -1);
    menu_set_ushort(1, 1, 7);
    // Replaces the low byte of 0x0007, and the high byte is 0, so the ushort reads 9.
    menu_set_byte(1, 1, 9);
    EXPECT_EQ(menu_get_ushort(1, 1), 9);
}

TEST_F(FormModel, FlagsWithAnyMarkTheRowsOfChangedFields)
{
    for (int32_t row = 1; row <= 3; ++row) {
        menu_add_row(row);
        // Field 1 of row 2 starts hidden, so hiding it again is no change. Field 2 keeps its flags
        // in the first step and acts as a witness for whether its whole row was marked.
        menu_add_field(1, 40, FA_LEFT, row == 2 ? FF_HIDDEN : 0);
        menu_add_field(2, 40, FA_LEFT, 0);
        clear_marks(row);
    }
    // MENU_ANY as the row applies the flag to field 1 wherever it occurs.
    menu_set_flags(1, MENU_ANY, FF_HIDDEN);  // changes rows 1 and 3 only
    EXPECT_EQ(menu_find_field(2, 1)->redraw_mark, 1);
    EXPECT_EQ(menu_find_field(2, 2)->redraw_mark, 0);
    EXPECT_EQ(menu_find_field(2, 3)->redraw_mark, 1);
    for (int32_t row = 1; row <= 3; ++row)
        clear_marks(row);
    // Here MENU_ANY is the field. One field of row 2 really loses the flag, and that is enough to
    // mark the row.
    menu_clear_flags(MENU_ANY, 2, FF_HIDDEN);
    EXPECT_EQ(menu_get_flags(1, 2), 0);
    EXPECT_EQ(menu_find_field(2, 2)->redraw_mark, 1);
    EXPECT_EQ(menu_find_field(2, 1)->redraw_mark, 0);
    menu_put_flags(2, 3, FF_LABEL);
    EXPECT_EQ(menu_get_flags(2, 3), FF_LABEL);
    // menu_put_flags sets the flags without asking for a redraw, unlike the set and clear calls
    // above.
    EXPECT_EQ(menu_find_field(2, 3)->redraw_mark, 0);
    EXPECT_EQ(menu_field_editable(2, 3), 0);
    EXPECT_EQ(menu_field_editable(1, 2), 1);
}

TEST_F(FormModel, SelectableFieldsAndExistence)
{
    menu_add_row(1);
    menu_add_field(1, 40, FA_LEFT, 0);  // type 0: a spacer
    menu_add_field(2, 40, FA_LEFT, 0);
    menu_field_int(nullptr, 3);
    menu_add_field(3, 40, FA_LEFT, FF_NO_SELECT);
    menu_field_int(nullptr, 3);
    menu_add_field(4, 40, FA_LEFT, FF_HIDDEN);
    menu_field_int(nullptr, 3);
    menu_add_field(5, 40, FA_LEFT, FF_HIGHLIGHT);
    menu_field_int(nullptr, 3);
    // The argument counts selectable fields from 0. Out of five, fields 2 and 5 qualify, so 0 and
    // 1 are found and 2 is not. A spacer, FF_NO_SELECT and FF_HIDDEN each rule a field out, and
    // FF_HIGHLIGHT doesn't.
    EXPECT_EQ(menu_selectable_exists(0), 0);
    EXPECT_EQ(menu_selectable_exists(1), 0);
    EXPECT_EQ(menu_selectable_exists(2), -1);
    EXPECT_EQ(menu_field_exists(5, 1), 1);
    EXPECT_EQ(menu_field_exists(6, 1), 0);
    EXPECT_EQ(menu_field_exists(1, 2), 0);
}

TEST_F(FormModel, AccessCallsOnAMissingPairAreHarmless)
{
    menu_add_row(1);
    menu_add_field(1, 40, FA_LEFT, FF_HIGHLIGHT);
    // Starts with text in it, to show that a missing field still gives the caller an empty string
    // and not an untouched buffer.
    char out[4] = "xyz";
    menu_get_string(8, 8, out);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(menu_get_type(8, 8), 0);
    EXPECT_EQ(menu_get_flags(8, 8), 0);
    EXPECT_EQ(menu_field_editable(8, 8), 0);
    EXPECT_EQ(menu_get_double(8, 8), 0.0);
    // The field id exists but the row doesn't; both have to match.
    EXPECT_EQ(menu_get_int(1, 8), 0);
    menu_set_int(8, 8, 4);
    menu_set_string(8, 8, "no");
    menu_put_flags(8, 8, 0);
    menu_set_flags(8, 8, 1);
    menu_field_next_choice(8, 8);
    // The one real field must have been left alone by the calls above that name a missing pair.
    EXPECT_EQ(menu_get_flags(1, 1), FF_HIGHLIGHT);
    // And with no slot current at all.
    form_slot_current = -1;
    EXPECT_EQ(menu_add_row(1), -1);
    EXPECT_EQ(menu_get_int(1, 1), 0);
    menu_post_key(5);
    // With no current slot there is nowhere to keep the key, so it is dropped.
    EXPECT_EQ(menu_pending_key(), 0);
    EXPECT_EQ(menu_call_check_hook(), 0);
    menu_store_all();
}

TEST_F(FormModel, BitGroupsSignExtendAndStoreIntoTheirBits)
{
    // Each case reads a group of count bits from bit shift on, then stores a value back. In 0x12F0
    // the four bits from bit 4 are 0xF: -1 for a signed type and 15 for an unsigned one. Storing 3
    // gives 0x1230, with the bits around the group kept.
    struct {
        int32_t type;
        uint32_t variable;
        int shift, count;
        int32_t expect_field;
        int64_t store;
        uint32_t expect_variable;
    } cases[] = {
        {FT_INT16, 0x12F0, 4, 4, -1, 3, 0x1230},
        {FT_UINT16, 0x12F0, 4, 4, 15, 3, 0x1230},
        {FT_INT16, 0x1270, 4, 4, 7, -1, 0x12F0},     // the value is cut to the group
        {FT_UINT8, 0xA5, 0, 0, 0xA5, 0x3C, 0x3C},    // count 0: the whole variable
        {FT_INT32, 0x80000000u, 31, 1, -1, 0, 0},
        {FT_UINT32, 0xF0000000u, 28, 40, 15, 1, 0x10000000u},  // the count is cut to the word
        {FT_INT32, 0x12345678u, 70, 4, 0, 1, 0x12345678u},     // a shift past the word: bit 63
    };
    for (const auto& c : cases) {
        // Starts the form afresh for each case. The old field is bound to variables that lived in
        // the previous round of the loop, so it has to be gone before anything is stored.
        menu_init(&screen_rect, 0, 0, 1, 2, 3);
        uint32_t word = c.variable;
        // The three variables hold the same start value in different sizes; the type of the case
        // decides which one is bound and which one is read at the end.
        uint16_t half = static_cast<uint16_t>(c.variable);
        uint8_t byte = static_cast<uint8_t>(c.variable);
        menu_add_row(1);
        menu_add_field(1, 40, FA_LEFT, 0);
        switch (c.type) {
        case FT_INT16:
            menu_field_short(reinterpret_cast<int16_t*>(&half), 6);
            break;
        case FT_UINT16:
            menu_field_ushort(&half, 6);
            break;
        case FT_UINT8:
            menu_field_byte(&byte, 6);
            break;
        case FT_INT32:
            menu_field_int(reinterpret_cast<int32_t*>(&word), 6);
            break;
        default:
            menu_field_uint(&word, 6);
            break;
        }
        // Comes after the type call because it applies to the field just set up, whose value it
        // narrows to the group.
        menu_field_bits(c.shift, c.count);
        // Widening to 64 bits keeps 15 and -1 apart, and a full uint32 would not turn negative on
        // the way.
        int64_t field = c.type == FT_UINT32 ? int64_t{menu_get_uint(1, 1)}
                        : c.type == FT_INT16  ? menu_get_short(1, 1)
                        : c.type == FT_UINT16 ? menu_get_ushort(1, 1)
                        : c.type == FT_UINT8  ? menu_get_byte(1, 1)
                                              : menu_get_int(1, 1);
        EXPECT_EQ(field, c.expect_field) << c.variable << " type " << c.type;
        // The setter is given the full value; cutting it to the group happens on the way to the
        // variable. In the third case -1 becomes 0xF, and 0x1270 turns into 0x12F0.
        menu_set_int(1, 1, static_cast<int32_t>(c.store));
        menu_store_all();
        uint32_t after = c.type == FT_INT16 || c.type == FT_UINT16 ? half
                         : c.type == FT_UINT8                      ? byte
                                                                   : word;
        EXPECT_EQ(after, c.expect_variable) << c.variable << " type " << c.type;
    }
}

TEST_F(FormModel, UndoRestoresTheSavedValueAndWritesThrough)
{
    double live = 1.5;
    menu_add_row(1);
    menu_add_field(1, 40, FA_LEFT, FF_LIVE);
    menu_field_double(&live, 8, 2);
    // Saves the value of the current field, the one added last, so this must come before the
    // change that is to be undone.
    menu_save_undo();
    menu_set_double(1, 1, 9.0);
    EXPECT_EQ(live, 9.0);
    clear_marks(1);
    menu_undo_edit();
    EXPECT_EQ(menu_get_double(1, 1), 1.5);
    // The 9.0 had already reached the variable, so restoring the working value alone would leave
    // the two apart.
    EXPECT_EQ(live, 1.5);
    EXPECT_EQ(menu_find_field(1, 1)->redraw_mark, 1);
}

TEST_F(FormModel, WrappedTextBecomesLabelRowsOfTemporaryIds)
{
    menu_temp_id_reset();
    // The tiny fonts: 6 pixels a letter, 3 a blank.
    ASSERT_EQ(menu_add_wrapped_text("one two three four", 6 * 7 + 3, FA_CENTRE, FF_FRAMED), 0);
    std::vector<std::string> lines;
    int32_t row = 0x7ffffffd;
    for (const form_row& r : form_slots[0].rows) {
        // One temporary id is used per line, so the ids fall by one from the top line down.
        EXPECT_EQ(r.row_id, row--);
        ASSERT_EQ(r.fields.size(), 1u);
        const form_field& f = r.fields.front();
        EXPECT_EQ(f.field_id, 0);
        // The caller's FF_FRAMED is kept, and the two flags that make a line plain text for the
        // cursor to skip are added.
        EXPECT_EQ(f.flags, FF_FRAMED | FF_LABEL | FF_NO_SELECT);
        EXPECT_EQ(f.alignment, FA_CENTRE);
        // The line's text lives in the field itself, so the wrapped string need not outlast the
        // call.
        EXPECT_EQ(f.variable, nullptr);
        EXPECT_EQ(f.type, FT_TEXT);
        lines.push_back(f.text.data());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one two", "three", "four"}));
}

TEST_F(FormModel, OpeningASlotAgainFreesWhatItHeld)
{
    char text[] = "text";
    menu_add_row(1);
    menu_add_field(1, 40, FA_LEFT, 0);
    menu_field_string(text, 0);
    menu_label_int(1, "label");
    // The form is given one of each thing a slot can own, so opening it again has to free rows,
    // texts, labels, field bindings and watchers.
    menu_field_bind_key(13, "x", key_a);
    menu_watch_field(1, 1, record_hook);
    open();
    EXPECT_TRUE(form_slots[0].rows.empty());
    EXPECT_TRUE(form_slots[0].watchers.empty());
    // The one binding left is the invalid-key entry that opening a form adds.
    EXPECT_EQ(form_slots[0].bindings.size(), 1u);
    // A nested form in another slot leaves this one as it is.
    menu_add_row(5);
    menu_select(4);
    menu_init(&screen_rect, 0, 0, 0, 0, 0);
    menu_add_row(6);
    menu_select(0);
    // Row 5 has no fields, so this finds nothing although the row itself is there, as the next
    // check shows.
    EXPECT_EQ(menu_field_exists(MENU_ANY, 5), 0);
    EXPECT_NE(menu_find_row(5), nullptr);
    // Frees a slot by number while another one is current, as when a nested form is closed after
    // its caller has been selected again.
    menu_free_slot(4);
    EXPECT_TRUE(form_slots[4].rows.empty());
}

// ---- build failure --------------------------------------------------------------------

class FormBuildFailure : public FormTest {};

TEST_F(FormBuildFailure, AFailedAllocationLatchesTheBuild)
{
    // Each step makes exactly one allocation of the form manager.
    static char text[] = "abc";
    // Static, like the text above it, so that the step lambdas can use them without a capture.
    static int32_t number = 0;
    struct {
        const char* what;
        int (*step)();
    } steps[] = {
        {"row", [] { return menu_add_row(2); }},
        {"field", [] { return menu_add_field(2, 40, FA_LEFT, 0); }},
        {"text buffer", [] { return menu_field_string(text, 0); }},
        {"form binding", [] { return menu_bind_key(27, "Esc", key_a); }},
        {"field binding", [] { return menu_field_bind_key(13, nullptr, key_a); }},
        {"value label", [] { return menu_label_int(4, "Four"); }},
        {"choice", [] { return menu_add_choice_int(4, "Four"); }},
        {"watcher", [] { return menu_watch_field(MENU_ANY, MENU_ANY, record_hook); }},
    };
    start();
    for (const auto& st : steps) {
        // Each step starts from a clean manager, so the failure latched by the step before can't
        // make this one fail for the wrong reason.
        menuboss_reset();
        open();
        menu_add_row(1);
        menu_add_field(1, 40, FA_LEFT, 0);
        menu_field_int(&number, 5);
        // Set right before the step, so the row and field above are built normally and the very
        // next allocation is the one that fails.
        menu_alloc_fail_at(1);
        EXPECT_EQ(st.step(), -1) << st.what;
        EXPECT_EQ(menu_build_failed(), -1) << st.what;
        // Nothing more is added.
        EXPECT_EQ(menu_add_row(3), -1) << st.what;
        EXPECT_EQ(menu_add_field(3, 40, FA_LEFT, 0), -1) << st.what;
        EXPECT_EQ(menu_bind_key(9, nullptr, key_b), -1) << st.what;
        EXPECT_EQ(menu_label_int(5, "Five"), -1) << st.what;
        EXPECT_EQ(menu_watch_field(1, 1, record_hook), -1) << st.what;
        EXPECT_EQ(menu_add_wrapped_text("more", 100, FA_LEFT, 0), -1) << st.what;
        // This call has no result to check, so the hook is looked up further down and must still
        // be unset.
        menu_field_done_hook(record_hook);
        EXPECT_EQ(form_slots[0].rows.size(), 1u) << st.what;
        EXPECT_EQ(form_slots[0].rows.front().fields.size(), 1u) << st.what;
        EXPECT_EQ(form_slots[0].bindings.size(), 1u) << st.what;  // the invalid-key binding
        EXPECT_TRUE(form_slots[0].watchers.empty()) << st.what;
        const form_field& f = form_slots[0].rows.front().fields.front();
        // The step that tried to make the field a text must leave it the number it was, not half
        // changed.
        EXPECT_EQ(f.type, FT_INT32) << st.what;
        EXPECT_TRUE(f.choices.empty()) << st.what;
        EXPECT_EQ(f.hooks.done, nullptr) << st.what;
        // A new build in the slot starts sound.
        open();
        // menu_init clears the latch, so one failed build doesn't make the slot useless.
        EXPECT_EQ(menu_build_failed(), 0) << st.what;
        EXPECT_EQ(menu_add_row(1), 0) << st.what;
    }
}

TEST_F(FormBuildFailure, TheInvalidKeyBindingOfInitAndLaterAllocations)
{
    start();
    menu_select(0);
    // The first allocation of menu_init is its invalid-key binding, so a form can be broken before
    // its first row. The slot then has no bindings at all.
    menu_alloc_fail_at(1);
    menu_init(&screen_rect, 0, 0, 1, 2, 3);
    EXPECT_EQ(menu_build_failed(), -1);
    EXPECT_TRUE(form_slots[0].bindings.empty());
    // The third allocation of a build: the choice field's Space binding.
    open();
    int16_t v = 0;
    // The row is the first allocation and the field the second, so both succeed, and the third is
    // the Space binding made inside menu_choice_short.
    menu_alloc_fail_at(3);
    EXPECT_EQ(menu_add_row(1), 0);
    EXPECT_EQ(menu_add_field(1, 10, FA_LEFT, 0), 0);
    menu_choice_short(&v);
    EXPECT_EQ(menu_build_failed(), -1);
    // A wrapped text stops at its failure.
    open();
    // At width 30 "alpha" fills a line of 5 * 6 pixels and "beta" goes to the next. The first line
    // takes three allocations: row, field and text. The fourth is the second row, which is why two
    // rows remain.
    menu_alloc_fail_at(5);  // the second line's field
    EXPECT_EQ(menu_add_wrapped_text("alpha beta", 30, FA_LEFT, 0), -1);
    EXPECT_EQ(menu_build_failed(), -1);
    EXPECT_EQ(form_slots[0].rows.size(), 2u);
}
