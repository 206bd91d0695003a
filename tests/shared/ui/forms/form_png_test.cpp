// End to end with the built fonts: a form with numbers, a text, a choice, a
// framed group and a hidden row, and the yes/no dialog over it, kept as PNG
// files for a person to look at (<build>/form-screen.png and
// <build>/form-dialog.png).
#include "loop_fixture.h"

#include "front/front.h"
#include "pc/vga/vgadev.h"
#include "shared/ui/text/text_fixture.h"

namespace {

class FormPicture : public FormLoopTest {
protected:
    void SetUp() override
    {
        FormLoopTest::SetUp();
        graphics_close();
        copy_built_fonts(root);
        ASSERT_EQ(graphics_init(1), 0);
        gr_set_viewport(&screen_rect);
        hxl_set_bg_color(clr_screen_bg);
        hxl_clear_viewport();
    }
};

// The screen as a PNG file in the build folder.
void keep(const char* name)
{
    std::vector<uint32_t> px(640 * 480);
    vga_flush();
    vgadev_render(px.data());
    EXPECT_EQ(front_write_png(std::string(VARN_BINARY_DIR) + "/" + name, px.data()), 0);
}

int32_t g_count = 7;
double g_feed = 2.5;
char g_name[13] = "ABC";
int16_t g_coolant = 8;
int g_waits = 0;

int keep_dialog(int level, int* status)
{
    if (g_waits++ == 0)
        keep("form-dialog.png");
    return services_defaults().wait_service(level, status);
}

void ask(key_code)
{
    keep("form-screen.png");
    services().wait_service = keep_dialog;
    dlg_yes_no("Keep these values?");
    services().wait_service = services_defaults().wait_service;
    menu_clear_key();
}

void labelled_row(int32_t row, const char* text)
{
    menu_add_row(row);
    form_label(0, 120, text);
}

TEST_F(FormPicture, AFormAndTheDialogOverIt)
{
    menu_select(6);
    menu_init(&work_rect, 20, 20, 0, 1, clr_screen_bg);
    labelled_row(1, "Count");
    menu_add_field(1, 80, FA_RIGHT, 0);
    menu_field_int(&g_count, 5);
    labelled_row(2, "Feed");
    menu_add_field(1, 120, FA_RIGHT, 0);
    menu_field_double(&g_feed, 10, 4);
    labelled_row(3, "Name");
    menu_add_field(1, 200, FA_LEFT, 0);
    menu_field_string(g_name, 12);
    labelled_row(4, "Hidden");
    form_label(1, 200, "this row is hidden");
    menu_set_flags(MENU_ANY, 4, FF_HIDDEN);
    labelled_row(5, "Coolant");
    menu_add_field(1, 120, FA_LEFT, 0);
    menu_choice_short(&g_coolant);
    menu_add_choice_short(7, "Mist");
    menu_add_choice_short(8, "Flood");
    labelled_row(6, "Frame");
    for (const char* t : {"A", "B", "C"})
        form_label(t[0], 40, t, FF_LABEL | FF_NO_SELECT | FF_FRAMED, FA_CENTRE);
    labelled_row(7, "Note");
    form_label(1, 200, "a label in the highlight colour", FF_LABEL | FF_NO_SELECT | FF_HIGHLIGHT);
    menu_default_keys();
    menu_bind_key(KEY_F10, "Accept", nullptr);
    menu_bind_key(KEY_F4, "\\Ask\\Question", ask);
    menu_post_key(KEY_HOME);
    g_waits = 0;
    run("key Down\nkey Down\nkey Down\nkey F4\nkey Esc\n");
    EXPECT_EQ(current(), std::make_pair(1, 5)) << "the hidden row is skipped";
    EXPECT_GT(g_waits, 0);
    menu_close();
}

}  // namespace
