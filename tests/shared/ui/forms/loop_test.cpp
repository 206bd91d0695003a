// The form loop with keys from an operator script: edit start, the line
// editor and its hooks, expression entry, the cursor keys, dispatch rounds,
// the invalid key, the keypad modes, watchers, nested forms and closing.
#include "loop_fixture.h"

#include "pc/keypad/kpdriver.h"

namespace {

using FormLoop = FormLoopTest;

std::vector<std::string> g_log;

void log_line(const std::string& s)
{
    g_log.push_back(s);
}

int32_t g_int_a = 0, g_int_b = 0;
double g_real = 0;
char g_text[16] = "";

// Rows 1 and 2 of one int32 field each, bound to g_int_a and g_int_b.
void two_ints(int32_t a, int32_t b)
{
    g_int_a = a;
    g_int_b = b;
    form_int_rows(&g_int_a, &g_int_b);
}

void start_at_home()
{
    menu_default_keys();
    menu_post_key(KEY_HOME);
}

TEST_F(FormLoop, ATypedDigitStartsAnEmptyEditAndEnterMovesOn)
{
    form_open();
    two_ints(123, 4);
    start_at_home();
    run("text \"5\"\nkey Enter\n");
    EXPECT_EQ(menu_get_int(1, 1), 5);
    EXPECT_EQ(g_int_a, 123) << "stored only by menu_store_all";
    EXPECT_EQ(current(), std::make_pair(1, 2)) << "Enter in the editor posts Tab";
    EXPECT_EQ(menu_edit_end_key(), KEY_ENTER);
    EXPECT_EQ(menu_exit_key(), KEY_ESC);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(FormLoop, EnterOnAChoiceFieldMovesOn)
{
    form_open();
    static int16_t coolant = 8;
    menu_add_row(1);
    menu_add_field(1, 60, FA_LEFT, 0);
    menu_choice_short(&coolant);
    menu_add_choice_short(8, "Flood");
    menu_add_choice_short(9, "Off");
    menu_add_row(2);
    menu_add_field(1, 60, FA_RIGHT, 0);
    menu_field_int(&g_int_b, 5);
    start_at_home();
    run("key Enter\nkey Up\nkey Space\n");
    EXPECT_EQ(menu_get_short(1, 1), 9);
    EXPECT_TRUE(boxes().empty());
    // Enter moved the cursor to row 2, Up brought it back, Space stepped.
}

TEST_F(FormLoop, MaskedTextsAndLabelledNumbersStartEmptyAndEmptyEntries)
{
    // Row 1 a masked text "secret", row 2 a number labelled "None" at 0.
    struct {
        const char* what;
        const char* script;
        int32_t number, want_number;
        const char* want_text;
    } cases[] = {
        {"masked text and Enter", "key Enter\ntext \"d\"\nkey Enter\n", 0, 0, "d"},
        {"labelled number and Enter", "key Down\nkey Enter\ntext \"7\"\nkey Enter\n", 0, 7, "secret"},
        {"empty number keeps it", "key Down\nkey Del\nkey Enter\n", 3, 3, "secret"},
        {"empty text empties it", "key Del\nkey Enter\n", 0, 0, ""},
    };
    for (const auto& c : cases) {
        menuboss_reset();
        form_open();
        static char secret[16];
        std::strcpy(secret, "secret");
        menu_add_row(1);
        menu_add_field(1, 80, FA_LEFT, FF_MASKED);
        menu_field_string(secret, 10);
        g_int_b = c.number;
        menu_add_row(2);
        menu_add_field(1, 60, FA_RIGHT, 0);
        menu_field_int(&g_int_b, 5);
        menu_label_int(0, "None");
        start_at_home();
        run(c.script);
        char text[FORM_TEXT_SIZE];
        menu_get_string(1, 1, text);
        EXPECT_STREQ(text, c.want_text) << c.what;
        EXPECT_EQ(menu_get_int(1, 2), c.want_number) << c.what;
        EXPECT_TRUE(boxes().empty()) << c.what;
    }
}

void accept_enter(key_code)
{
    log_line("accept");
    menu_exit();
    menu_clear_key();
}

TEST_F(FormLoop, EnterAndEscInTheEditorByTheNumberOfSelectableFields)
{
    // One selectable field: Enter is posted (a screen binding takes it), Esc
    // ends the form.
    form_open();
    g_int_a = 1;
    menu_add_row(1);
    menu_add_field(1, 60, FA_RIGHT, 0);
    menu_field_int(&g_int_a, 5);
    start_at_home();
    menu_bind_key(KEY_ENTER, nullptr, accept_enter);
    g_log.clear();
    run("text \"42\"\nkey Enter\n");
    EXPECT_EQ(g_log, std::vector<std::string>{"accept"});
    EXPECT_EQ(menu_get_int(1, 1), 42);
    EXPECT_EQ(menu_exit_key(), KEY_ENTER);

    run("text \"77\"\nkey Esc\n");
    EXPECT_EQ(menu_get_int(1, 1), 42) << "Esc restores the value";
    EXPECT_EQ(menu_exit_key(), KEY_ESC);
    EXPECT_EQ(menu_edit_end_key(), KEY_ESC);

    // Two: Esc ends only the edit; the form goes on (its Down is taken).
    menu_close();
    form_open();
    two_ints(1, 2);
    start_at_home();
    run("text \"99\"\nkey Esc\nkey Down\ntext \"3\"\nkey Enter\n");
    EXPECT_EQ(menu_get_int(1, 1), 1);
    EXPECT_EQ(menu_get_int(1, 2), 3);
}

int g_checks = 0;

void reject_once(int32_t, int32_t)
{
    if (++g_checks > 1)
        menu_clear_edit();
}

void count_enter(int32_t field, int32_t row)
{
    log_line("enter " + std::to_string(field) + " " + std::to_string(row));
}

TEST_F(FormLoop, ACheckHookThatKeepsTheRequestReopensTheEditorAtTheEnd)
{
    form_open();
    std::strcpy(g_text, "");
    menu_add_row(1);
    menu_add_field(1, 120, FA_LEFT, 0);
    menu_field_string(g_text, 12);
    menu_field_check_hook(reject_once);
    menu_add_row(2);
    menu_add_field(1, 60, FA_RIGHT, 0);
    menu_field_int(&g_int_b, 5);
    start_at_home();
    g_checks = 0;
    run("text \"ab\"\nkey Enter\ntext \"c\"\nkey Enter\n");
    char text[FORM_TEXT_SIZE];
    menu_get_string(1, 1, text);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(g_checks, 2);
}

TEST_F(FormLoop, TheEnterHookRunsAgainAfterEachEdit)
{
    form_open();
    two_ints(1, 2);
    menu_field_enter_hook(count_enter);  // on (1, 2)
    menu_post_key(KEY_END);
    menu_default_keys();
    g_log.clear();
    run("text \"5\"\nkey Esc\nkey F1\nwait 360\ntext \"6\"\nkey Esc\n");
    // Home's enter hook, then one after each edit (the invalid F1 in between
    // leaves the cursor where it is).
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter 1 2", "enter 1 2", "enter 1 2"}));
    EXPECT_EQ(boxes(), std::vector<std::string>{"Invalid key 300"});
}

// Row 1: fields 1 (x 10..49, centre 30) and 2 (50..89, centre 70); row 2: a
// label and field 1 (110..129, centre 120); row 3: field 1 (10..49, centre
// 30), a spacer, field 2 (70..109, centre 90); row 4: only a label.
void navigation_form()
{
    menu_add_row(1);
    menu_add_field(1, 40, FA_LEFT, 0);
    menu_field_int(&g_int_a, 3);
    menu_add_field(2, 40, FA_LEFT, 0);
    menu_field_int(&g_int_a, 3);
    menu_add_row(2);
    form_label(0, 100, "label");
    menu_add_field(1, 20, FA_LEFT, 0);
    menu_field_int(&g_int_a, 3);
    menu_add_row(3);
    menu_add_field(1, 40, FA_LEFT, 0);
    menu_field_int(&g_int_a, 3);
    menu_add_field(0, 20, FA_LEFT, 0);  // a spacer
    menu_add_field(2, 40, FA_LEFT, 0);
    menu_field_int(&g_int_a, 3);
    menu_add_row(4);
    form_label(0, 100, "end");
}

void record_cursor(key_code k)
{
    int32_t f = 0, r = 0;
    menu_current_field(&f, &r);
    log_line(std::to_string(k) + " at " + std::to_string(f) + " " + std::to_string(r));
    menu_clear_key();
}

TEST_F(FormLoop, CursorKeysAndTheirWraps)
{
    form_open();
    navigation_form();
    start_at_home();
    // Each key, then where the cursor stands (F1 records it).
    struct {
        const char* key;
        int32_t field, row;
    } steps[] = {
        {"Up", 1, 3},        // from the first row to the last with a selectable field: x 30 is nearest to 30
        {"Right", 2, 3},     // the spacer is skipped
        {"Tab", 1, 1},       // wraps to the first
        {"Left", 2, 3},      // from the first to the last
        {"Shift-Tab", 1, 3}, //
        {"Home", 1, 1},
        {"Right", 2, 1},     // centre 70
        {"Down", 1, 2},      // the only selectable field of row 2
        {"Down", 2, 3},      // centre 120 from row 2: 90 is nearer than 30
        {"Down", 2, 1},      // wraps over the last row to the first: 70 is nearer to 90
        {"End", 2, 3},
    };
    std::string script;
    for (const auto& s : steps)
        script += std::string("key ") + s.key + "\nkey F1\n";
    menu_bind_key(KEY_F1, nullptr, record_cursor);
    g_log.clear();
    run(script);
    ASSERT_EQ(g_log.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(g_log[i], "315 at " + std::to_string(steps[i].field) + " " + std::to_string(steps[i].row))
            << "after " << steps[i].key << " (step " << i << ")";
}

TEST_F(FormLoop, UpAndDownTakeTheLeftmostOnATie)
{
    form_open();
    menu_add_row(1);
    menu_add_field(1, 40, FA_LEFT, 0);  // centre 30
    menu_field_int(&g_int_a, 3);
    menu_add_field(2, 40, FA_LEFT, 0);  // centre 70
    menu_field_int(&g_int_a, 3);
    menu_add_row(2);
    menu_add_field(0, 30, FA_LEFT, 0);  // spacer to x 40
    menu_add_field(1, 20, FA_LEFT, 0);  // centre 50
    menu_field_int(&g_int_a, 3);
    menu_default_keys();
    menu_post_key(KEY_END);
    menu_bind_key(KEY_F1, nullptr, record_cursor);
    g_log.clear();
    run("key Up\nkey F1\n");
    EXPECT_EQ(g_log, std::vector<std::string>{"315 at 1 1"});
}

void post_tab(key_code)
{
    menu_post_key(KEY_TAB);
}

void field_tab(key_code)
{
    log_line("field tab");
    menu_clear_key();
}

TEST_F(FormLoop, APostedKeyIsDispatchedAgainFromTheFieldsBindings)
{
    form_open();
    two_ints(1, 2);
    start_at_home();
    menu_bind_key(KEY_F6, nullptr, post_tab);
    // Field 1 of row 1 takes Tab itself: the posted Tab never reaches the form.
    form_field* f = menu_find_field(1, 1);
    ASSERT_NE(f, nullptr);
    menu_goto_field(1, 1);
    menu_field_bind_key(KEY_TAB, nullptr, field_tab);
    g_log.clear();
    run("key F6\nkey F1\n");
    EXPECT_EQ(g_log, std::vector<std::string>{"field tab"});
    EXPECT_EQ(current(), std::make_pair(1, 1));
}

TEST_F(FormLoop, ExpressionEntry)
{
    form_open();
    g_real = 2.5;
    menu_add_row(1);
    menu_add_field(1, 100, FA_RIGHT, 0);
    menu_field_double(&g_real, 10, 4);
    menu_add_row(2);
    menu_add_field(1, 60, FA_RIGHT, 0);
    menu_field_int(&g_int_b, 5);
    start_at_home();
    menu_bind_key(KEY_F1, nullptr, record_cursor);
    g_log.clear();
    run("text \"=\"\ntext \"2*(3+4)\"\nkey Enter\nkey F1\n");
    EXPECT_DOUBLE_EQ(menu_get_double(1, 1), 14.0);
    EXPECT_EQ(menu_edit_end_key(), '=');
    EXPECT_EQ(g_log, std::vector<std::string>{"315 at 1 1"}) << "ended by Enter, it posts nothing";
    EXPECT_TRUE(boxes().empty());

    // An unmatched bracket: the parser's box, and the box opens again on
    // the text.
    run("text \"=3*(1+1\"\nkey Enter\nwait 2060\nkey End\ntext \")\"\nkey Enter\n");
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error: Unmatched Parentheses 2000"});
    EXPECT_DOUBLE_EQ(menu_get_double(1, 1), 6.0);

    // '=' typed in the field takes what was typed into the box.
    run("text \"1=\"\nkey End\ntext \"+1\"\nkey Enter\n");
    EXPECT_DOUBLE_EQ(menu_get_double(1, 1), 2.0);
}

TEST_F(FormLoop, AnUnboundKeyShowsInvalidKey)
{
    form_open();
    two_ints(1, 2);
    start_at_home();
    run("key F7\nwait 360\nkey Alt-X\n");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Invalid key 300", "Invalid key 300"}));
    EXPECT_EQ(menu_exit_key(), KEY_ESC);
}

TEST_F(FormLoop, TheKeypadDriverFollowsTheFieldType)
{
    cfg_general.console = 19;  // a keyboard-jog console
    kpdriver_install();
    form_open();
    menu_add_row(1);
    menu_add_field(1, 80, FA_LEFT, 0);
    menu_field_string(g_text, 8);
    menu_add_row(2);
    menu_add_field(1, 60, FA_RIGHT, 0);
    menu_field_int(&g_int_b, 5);
    start_at_home();
    kpdriver_clear_calls();
    run("key Down\nkey Up\ntext \"a\"\nkey Esc\n");
    std::vector<std::string> alpha;
    for (const kpdriver_call& c : kpdriver_calls())
        if (c.ax == 0xD007)
            alpha.push_back(std::to_string(c.bx));
    // Home to the text: alpha; Down: numeric; Up: alpha; the edit: alpha
    // from the line editor and from the masked editor.
    EXPECT_EQ(alpha, (std::vector<std::string>{"1", "0", "1", "1", "1"}));
}

std::vector<std::string> g_watched;

void watch_any(int32_t f, int32_t r)
{
    g_watched.push_back("any " + std::to_string(f) + " " + std::to_string(r));
}

void watch_row2(int32_t f, int32_t r)
{
    g_watched.push_back("row2 " + std::to_string(f) + " " + std::to_string(r));
}

TEST_F(FormLoop, WatchersRunForChangedFieldsNewestFirst)
{
    form_open();
    two_ints(1, 2);
    menu_watch_field(MENU_ANY, MENU_ANY, watch_any);
    menu_watch_field(1, 2, watch_row2);
    menu_run_watchers();  // loading marked both
    EXPECT_EQ(g_watched, (std::vector<std::string>{"any 1 1", "row2 1 2", "any 1 2"}));
    g_watched.clear();
    menu_run_watchers();
    EXPECT_TRUE(g_watched.empty());
    menu_set_int(1, 2, 5);
    menu_set_int(1, 1, 1);  // unchanged
    menu_run_watchers();
    EXPECT_EQ(g_watched, (std::vector<std::string>{"row2 1 2", "any 1 2"}));
}

void show_post_down(key_code)
{
    log_line("down");
    menu_post_key(KEY_DOWN);
}

TEST_F(FormLoop, DispatchKeyBeforeTheFormRuns)
{
    form_open();
    two_ints(1, 2);
    menu_default_keys();
    menu_goto_field(1, 1);
    menu_post_key(KEY_DOWN);
    menu_dispatch_key();
    EXPECT_EQ(current(), std::make_pair(1, 2));
    EXPECT_EQ(menu_pending_key(), 0);

    // A binding turns F2 into Down, which is dispatched again.
    menu_bind_key(KEY_F2, nullptr, show_post_down);
    g_log.clear();
    menu_post_key(KEY_F2);
    menu_dispatch_key();
    EXPECT_EQ(g_log, std::vector<std::string>{"down"});
    EXPECT_EQ(current(), std::make_pair(1, 1));  // Down wrapped

    // Nothing: no pending key, no open slot, a failed build.
    g_log.clear();
    menu_dispatch_key();
    menu_select(7);
    menu_post_key(KEY_F2);
    menu_dispatch_key();
    menu_init(&screen_rect, 0, 0, 0, 1, clr_screen_bg);
    menu_bind_key(KEY_F2, nullptr, show_post_down);
    menu_alloc_fail_at(1);
    menu_add_row(1);
    menu_post_key(KEY_F2);
    menu_dispatch_key();
    EXPECT_EQ(menu_pending_key(), KEY_F2);
    EXPECT_TRUE(g_log.empty());
    EXPECT_TRUE(boxes().empty());
}

void inner_form(key_code)
{
    menu_select(5);
    form_open(5);
    static int32_t inner = 0;
    menu_add_row(1);
    menu_add_field(1, 60, FA_RIGHT, 0);
    menu_field_int(&inner, 5);
    menu_default_keys();
    menu_post_key(KEY_HOME);
    menu_run();
    log_line("inner " + std::to_string(menu_get_int(1, 1)));
    menu_close();
    menu_select(0);
    menu_clear_key();
}

TEST_F(FormLoop, AFormOpenedFromACallbackLeavesTheFirstIntact)
{
    form_open();
    two_ints(1, 2);
    start_at_home();
    menu_bind_key(KEY_F3, "Inner", inner_form);
    g_log.clear();
    run("key Down\ntext \"8\"\nkey Enter\nkey F3\ntext \"4\"\nkey Enter\nkey Esc\nkey F1\n");
    EXPECT_EQ(g_log, std::vector<std::string>{"inner 4"});
    EXPECT_EQ(form_slot_current, 0);
    EXPECT_EQ(menu_get_int(1, 2), 8);
    EXPECT_EQ(current(), std::make_pair(1, 1)) << "the Tab after the edit wrapped to row 1";
    EXPECT_EQ(boxes(), std::vector<std::string>{"Invalid key 300"});  // F1 in the outer form
}

}  // namespace
