// dlg_box.cpp - the general dialog (message, answer line, answer keys) in
// form slot 4 and the yes/no question built on it.
#include "shared/ui/forms/dlg_box.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "pc/dos/dos.h"
#include "shared/msg/tmsg.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/text/text.h"

namespace {

constexpr const char* SOURCE = "dlg_box";

// The scheme the dialog's texts are measured in and drawn in (its form's
// label scheme): the box is as wide as they are.
constexpr int DLG_TEXT_SCHEME = 0;
constexpr int DLG_VALUE_SCHEME = 1;

// One record, g_dialog, carries the dialog from dlg_open through the dlg_add_answer calls to
// dlg_run, so a second dialog can't be built while one is open.
struct dialog_state {
    int box_x = 0, box_y = 0, box_w = 0, box_h = 0;
    int line_x = -1;                    // the answer line's next x; -1: no line yet
    int32_t line_row = 0;               // its temporary row id
    int32_t line_field = FORM_TEMP_ID_START;  // its next field id
    key_code answer = 0;
    int slot_before = -1;
    char labels[FKEY_COUNT][FKEY_LABEL_MAX + 1] = {};
};

dialog_state g_dialog;

// The range test comes first because isalpha is defined just for unsigned char values and EOF; a
// code of 128 or more is never a letter here.
bool is_letter(key_code k)
{
    return k > 0 && k < 128 && std::isalpha(k);
}

bool is_fkey(key_code k)
{
    return k >= KEY_F1 && k <= KEY_F10;
}

// Stores the key (a letter upper-cased) as the answer and ends the dialog.
void answer_key(key_code k)
{
    // Upper-casing here lets dlg_yes_no test 'Y' and 'N' alone although both cases are bound.
    g_dialog.answer = is_letter(k) ? std::toupper(k) : k;
    menu_exit();
}

// Every other key is taken silently.
void ignore_key(key_code)
{
    menu_clear_key();
}

// A letter gets two bindings and its label is dropped; another key keeps its label.
void bind_answer(key_code key, const char* label)
{
    if (is_letter(key)) {
        menu_bind_key(std::toupper(key), nullptr, answer_key);
        menu_bind_key(std::tolower(key), nullptr, answer_key);
    } else {
        menu_bind_key(key, label, answer_key);
    }
}

int dialog_text_width(const char* text)
{
    const int back = text_scheme_current();
    text_scheme_select(DLG_TEXT_SCHEME);
    const int w = text_width(text);
    text_scheme_select(back);
    return w;
}

int screen_span()
{
    return screen_rect.x2 - screen_rect.x1;
}

void fill_rect(const view_rect& r, int32_t colour)
{
    hxl_set_bg_color(colour);
    hxl_fill_rect(r.x1, r.y1, r.x2, r.y2);
}

void outline(const view_rect& r, int inset, int32_t colour)
{
    hxl_set_color(colour);
    hxl_rect(r.x1 + inset, r.y1 + inset, r.x2 - inset, r.y2 - inset, 0);
}

}  // namespace

void dlg_open(const char* message, int width)
{
    if (!message)
        message = "";
    if (width <= 0)
        width = dialog_text_width(message);
    // 1.
    dialog_state& d = g_dialog;
    d.box_w = width + 20;
    // The text starts 10 inside the box. With a span of 639 and a width of 200 the box is 220
    // wide, starts at 439 / 2 - 10 = 209, and the text starts at 219.
    d.box_x = (screen_span() - width) / 2 - 10;
    d.box_y = (screen_rect.y2 - screen_rect.y1 + 1) / 2 - 16;
    d.answer = 0;
    d.line_x = -1;
    // 2.
    memcpy(d.labels, fkey_labels, sizeof d.labels);
    // Must be read before menu_select makes the dialog's slot current; -1 means there was no slot
    // to go back to.
    d.slot_before = form_slot_current;
    menu_select(DLG_FORM_SLOT);
    // 3.
    menu_init(&screen_rect, d.box_x + 10, d.box_y + 10, DLG_TEXT_SCHEME, DLG_VALUE_SCHEME, clr_box_bg);
    menu_temp_id_reset();
    // 4.
    menu_unbind_key(0, nullptr);
    // The unbinding above, with key 0 and no callback, removes the whole binding list, menu_init's
    // "Invalid key" handler included, so the dialog's own keys have to be bound after it.
    menu_bind_key(0, nullptr, ignore_key);
    menu_default_keys();
    // Follows menu_default_keys so that Esc is an answer only if dlg_add_answer binds it.
    menu_unbind_key(KEY_ESC, nullptr);
    // 5.
    menu_add_wrapped_text(message, d.box_w - 20, FA_CENTRE, 0);
}

void dlg_add_answer(key_code key, const char* softkey_label, const char* text)
{
    dialog_state& d = g_dialog;
    // 1.
    if (!text || !(key == KEY_ESC || is_letter(key) || is_fkey(key))) {
        // Without a text, or for a key that has no printable name here, the key works but nothing
        // goes on the answer line.
        bind_answer(key, softkey_label);
        return;
    }
    // 2.
    std::string answer = "\t";
    if (key == KEY_ESC)
        answer += "ESC";
    else if (is_letter(key))
        answer += static_cast<char>(std::toupper(key));
    else
        answer += softkey_names[key - KEY_F1];
    bind_answer(key, softkey_label);
    // 3.
    answer += " = ";
    answer += text;
    const int w = dialog_text_width(answer.c_str());
    const int inner = d.box_w - 20;
    // A new row starts for the first text and whenever the next one would pass the inner width.
    // With 200 inside and three texts of 80, two share a row (160) and the third, which would
    // reach 240, opens another.
    if (w > inner || d.line_x < 0 || d.line_x + w > inner) {
        d.line_row = menu_temp_id_next();
        menu_add_row(d.line_row);
        d.line_x = 0;
        d.line_field = FORM_TEMP_ID_START;
    }
    // 4.
    const int32_t id = d.line_field--;
    // Field ids restart on each row, so the text is set by field and row id together, and only
    // once the field and its buffer exist.
    if (menu_add_field(id, w, FA_LEFT, FF_LABEL | FF_NO_SELECT) == 0 &&
        menu_field_string(nullptr, static_cast<int>(answer.size())) == 0)
        menu_set_string(id, d.line_row, answer.c_str());
    d.line_x += w;
}

key_code dlg_run()
{
    dialog_state& d = g_dialog;
    // 1.
    const gr_drawing_state saved_state = gr_drawing_save();
    fkey_clear();
    gr_set_viewport(&screen_rect);
    // 2.
    d.box_h = menu_form_height() + 20;
    // The corners are inclusive, hence the - 1: a box 220 wide at 209 ends at 428.
    const view_rect box{d.box_x, d.box_y, d.box_x + d.box_w - 1, d.box_y + d.box_h - 1};
    hxl_region under;
    // If the area under the box can't be saved, the bell sounds and the dialog still runs;
    // afterwards the area is filled with the background instead of restored.
    const bool saved = hxl_region_alloc(&under, d.box_w, d.box_h) == 0;
    if (saved)
        hxl_region_save(&under, box.x1, box.y1);
    else
        dos_print("\a");
    // 3.
    gr_set_viewport(&screen_rect);
    fill_rect(box, clr_box_bg);
    outline(box, 0, clr_field_text);
    outline(box, 2, clr_field_text);
    // 4.
    menu_run();
    menu_close();
    // 5.
    gr_set_viewport(&screen_rect);
    if (saved) {
        hxl_region_restore(&under, box.x1, box.y1);
        hxl_region_free(&under);
    } else {
        fill_rect(box, clr_screen_bg);
        outline(box, 0, clr_text);
    }
    if (d.slot_before >= 0)
        menu_select(d.slot_before);
    gr_drawing_restore(saved_state);
    // 6. (The bar's calls leave the viewport on it: it is given back again.)
    fkey_clear();
    // The labels copied in dlg_open are drawn again on the cleared bar; empty ones are skipped.
    for (int n = 1; n <= FKEY_COUNT; ++n)
        if (d.labels[n - 1][0])
            fkey_draw_button(n, d.labels[n - 1], clr_text, clr_screen_bg, clr_bright_text);
    gr_set_viewport(&saved_state.view);
    // 7.
    return d.answer;
}

int dlg_width(const char* message, const char* a1, const char* a2, const char* a3, const char* a4,
              const char* a5)
{
    int w = dialog_text_width("\t");
    for (const char* a : {a1, a2, a3, a4, a5}) {
        if (!a)
            break;
        // "FX = " stands in for the key's name, so an answer is measured as if its key had a
        // two-character name.
        w += dialog_text_width("\tFX = ") + dialog_text_width(a);
    }
    w = std::max(w, dialog_text_width(message ? message : ""));
    // The cap wins over the message width: with a span of 639 the result is at most 511, and a
    // longer message is wrapped by dlg_open.
    return std::min(w, screen_span() * 8 / 10);
}

int dlg_yes_no(const char* message)
{
    // 1.
    const char* yes = tmsg("Yes", SOURCE);
    const char* no = tmsg("No", SOURCE);
    dlg_open(message, dlg_width(message, yes, no));
    // 2.
    dlg_add_answer(KEY_F1, yes, yes);
    dlg_add_answer(KEY_F2, no, no);
    dlg_add_answer('Y', nullptr, nullptr);
    dlg_add_answer('N', nullptr, nullptr);
    dlg_add_answer(KEY_ESC, nullptr, nullptr);
    // 3.
    switch (const key_code k = dlg_run()) {
    case KEY_ESC: return -1;
    case 'N': case KEY_F2: return 0;
    case 'Y': case KEY_F1: return 1;
    // Reached with 0 when the form ended without an answer key, which callers see as no.
    default: return k;
    }
}

void dlg_box_reset()
{
    g_dialog = dialog_state{};
}
