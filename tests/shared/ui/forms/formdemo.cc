// formdemo - a form of the form manager from outside: numbers, a text, a
// choice, a framed group, a live value and a row that F2 hides, with the
// standard keys and the demo's own:
//
//   F10 Accept   store the values and end the form
//   F2  Hide Row hide or show row 7
//   F3  Live +1  the counter that the live hook copies into the live field
//   F4  Ask      a yes/no question, its answer printed as "dialog N"
//   F5  Form Key (the Name field has its own F5, Field Key)
//   F6  Ask Long a yes/no question wider than the dialog may grow, printed
//                as "long dialog N"
//
// Runs in a home folder that scripts/prepare-machine made.  When the form
// ends it prints "exit K" (the key that ended it) and the five values, then
// closes the form and ends with 0.  Headless, it ends when its key script is
// done.
#include <cstdio>
#include <cstring>

#include "shared/ui/forms/dlg_box.h"
#include "shared/ui/forms/menuloop.h"
#include "support/demo_start.h"

namespace {

constexpr int FORM_SLOT = 6;
constexpr int32_t LABEL = 0;   // the first field of every row
constexpr int32_t VALUE = 1;
constexpr int32_t HIDDEN_ROW = 7;

int32_t g_count = 7;
double g_feed = 2.5;
char g_name[13] = "ABC";
int16_t g_coolant = 9;
int32_t g_live = 0;
int32_t g_counter = 0;

void line(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void accept(key_code)
{
    menu_store_all();
    menu_exit();
    menu_clear_key();
}

void hide_row(key_code)
{
    if (menu_get_flags(LABEL, HIDDEN_ROW) & FF_HIDDEN)
        menu_clear_flags(MENU_ANY, HIDDEN_ROW, FF_HIDDEN);
    else
        menu_set_flags(MENU_ANY, HIDDEN_ROW, FF_HIDDEN);
    menu_clear_key();
}

void live_plus_one(key_code)
{
    ++g_counter;
    menu_clear_key();
}

void ask(key_code)
{
    char text[32];
    std::snprintf(text, sizeof text, "dialog %d", dlg_yes_no("Keep these values?"));
    line(text);
    menu_clear_key();
}

void ask_long(key_code)
{
    char text[32];
    std::snprintf(text, sizeof text, "long dialog %d",
                  dlg_yes_no("Keep these values? They replace the form's own until the form is closed, "
                             "and the next form shows them again."));
    line(text);
    menu_clear_key();
}

void key_only(key_code)
{
    menu_clear_key();
}

void live_hook()
{
    g_live = g_counter;
}

// A row whose first field is a label of 120 pixels.
void labelled_row(int32_t row, const char* label)
{
    menu_add_row(row);
    menu_add_field(LABEL, 120, FA_LEFT, FF_LABEL | FF_NO_SELECT);
    menu_field_string(nullptr, static_cast<int>(std::strlen(label)));
    menu_set_string(LABEL, row, label);
}

void label_field(int32_t id, int width, int alignment, int32_t flags, const char* text)
{
    menu_add_field(id, width, alignment, flags);
    menu_field_string(nullptr, static_cast<int>(std::strlen(text)));
    int32_t row = 0;
    menu_current_field(nullptr, &row);
    menu_set_string(id, row, text);
}

void build()
{
    menu_select(FORM_SLOT);
    menu_init(&work_rect, 20, 20, 0, 1, clr_screen_bg);
    labelled_row(1, "Count");
    menu_add_field(VALUE, 80, FA_RIGHT, 0);
    menu_field_int(&g_count, 5);
    labelled_row(2, "Feed");
    menu_add_field(VALUE, 120, FA_RIGHT, 0);
    menu_field_double(&g_feed, 10, 4);
    labelled_row(3, "Name");
    menu_add_field(VALUE, 200, FA_LEFT, 0);
    menu_field_string(g_name, 12);
    menu_field_bind_key(KEY_F5, "\\Field\\Key", key_only);
    labelled_row(4, "Coolant");
    menu_add_field(VALUE, 120, FA_LEFT, 0);
    menu_choice_short(&g_coolant);
    menu_add_choice_short(7, "Mist");
    menu_add_choice_short(8, "Flood");
    menu_add_choice_short(9, "Off");
    labelled_row(5, "Frame");
    label_field(1, 40, FA_CENTRE, FF_LABEL | FF_NO_SELECT | FF_FRAMED, "A");
    label_field(2, 40, FA_CENTRE, FF_LABEL | FF_NO_SELECT | FF_FRAMED, "B");
    label_field(3, 40, FA_CENTRE, FF_LABEL | FF_NO_SELECT | FF_FRAMED, "C");
    labelled_row(6, "Live");
    menu_add_field(VALUE, 80, FA_RIGHT, FF_HIGHLIGHT | FF_NO_SELECT | FF_LIVE);
    menu_field_int(&g_live, 5);
    labelled_row(HIDDEN_ROW, "Hidden");
    label_field(VALUE, 200, FA_LEFT, FF_LABEL | FF_NO_SELECT, "F2 hides this row");
    labelled_row(8, "End");

    menu_default_keys();
    menu_bind_key(KEY_F10, "Accept", accept);
    menu_bind_key(KEY_F2, "\\Hide\\Row", hide_row);
    menu_bind_key(KEY_F3, "\\Live\\+1", live_plus_one);
    menu_bind_key(KEY_F4, "Ask", ask);
    menu_bind_key(KEY_F5, "\\Form\\Key", key_only);
    menu_bind_key(KEY_F6, "\\Ask\\Long", ask_long);
    menu_set_live_hook(live_hook);
}

}  // namespace

int main()
{
    if (demo_start() != 0) {
        std::fprintf(stderr, "formdemo: graphics could not start\n");
        return 1;
    }
    build();
    menu_post_key(KEY_HOME);
    menu_run();
    char text[160];
    std::snprintf(text, sizeof text, "exit %d", menu_exit_key());
    line(text);
    std::snprintf(text, sizeof text, "count=%d feed=%.4f name=%s coolant=%d live=%d", g_count, g_feed,
                  g_name, g_coolant, g_live);
    line(text);
    menu_close();
    return 0;
}
