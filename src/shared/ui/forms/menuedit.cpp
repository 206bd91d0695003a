// menuedit.cpp - the built-in line editor of a form's fields: the start text
// by the edit request, the masked editor's exit keys and masks, normal and
// expression entry, Esc's undo, parse or store, and the key posted after.
#include <cstring>
#include <string>
#include <vector>

#include "shared/msg/tmsg.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/editor/editfld.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/text/text.h"

namespace {

constexpr const char* SOURCE = "menuboss";
constexpr int EXPRESSION_CHARS = 50;

bool is_real(int32_t type)
{
    return type == FT_DOUBLE || type == FT_FLOAT;
}

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

void cut_trailing(char* text)
{
    size_t n = strlen(text);
    while (n > 0 && blank(text[n - 1]))
        text[--n] = 0;
}

void cut_leading(char* text)
{
    size_t skip = 0;
    while (blank(text[skip]))
        ++skip;
    memmove(text, text + skip, strlen(text + skip) + 1);
}

// The keys that end the masked editor: every key bound to the field or the
// form but those the editor uses itself, Enter, Esc on a form of two or more
// selectable fields, '=' on a real field.
void add_exit_keys(const form_slot& s, const form_field& f)
{
    std::vector<key_code> keys;
    auto add = [&](key_code k) {
        for (key_code had : keys)
            if (had == k)
                return;
        keys.push_back(k);
    };
    auto bound = [&](const std::list<form_key_binding>& list) {
        for (const form_key_binding& b : list) {
            const key_code k = b.key;
            const bool letter = (k >= 'a' && k <= 'z') || (k >= 'A' && k <= 'Z');
            if (k == 0 || k == KEY_LEFT || k == KEY_RIGHT || k == KEY_HOME || k == KEY_END || k == '@' || letter)
                continue;
            add(k);
        }
    };
    bound(f.bindings);
    bound(s.bindings);
    add(KEY_ENTER);
    if (menu_selectable_exists(1) == 0)
        add(KEY_ESC);
    if (is_real(f.type))
        add('=');
    for (key_code k : keys)
        edit_field_add_exit_key(k);
}

// The mask: 'X' for the width of a real field (50 in expression entry), 'I'
// for an integer's width, 'X' for a text's maximum length.
std::string edit_mask(const form_field& f, bool expression)
{
    if (expression)
        return std::string(EXPRESSION_CHARS, 'X');
    const int n = f.width == MENU_ANY ? 0 : (f.width < 0 ? 0 : (f.width > FORM_TEXT_MAX ? FORM_TEXT_MAX : f.width));
    return std::string(static_cast<size_t>(n), f.type >= FT_INT32 && f.type <= FT_UINT8 ? 'I' : 'X');
}

}  // namespace

void menu_line_edit(int32_t field_id, int32_t row_id)
{
    form_slot* s = menu_slot();
    form_field* f = menu_find_field(field_id, row_id);
    if (!s || !f)
        return;
    char text[FORM_TEXT_SIZE] = {};
    bool expression = false;
    // 1. The start text by the request.
    const key_code request = s->edit_request;
    if (request == MENU_EDIT_VALUE || request == MENU_EDIT_VALUE_END) {
        if (menu_format_value(f, text) != MENU_FMT_VALUE)
            text[0] = 0;
        if (f->alignment == FA_LEFT)
            key_push(KEY_END);
    } else if (request == MENU_EDIT_EXPRESSION && is_real(f->type)) {
        expression = true;
    } else {
        key_push(request);
    }
    // 2. Until a value is taken.
    key_code e = 0;
    for (;;) {
        // 2.1
        menu_goto_field(field_id, row_id);
        menu_refresh(MENU_UPDATE, MENU_PART_ALL);
        menu_clear_key();
        s = menu_slot();
        f = menu_find_field(field_id, row_id);
        if (!s || !f)
            return;
        // 2.2-2.3
        add_exit_keys(*s, *f);
        const std::string mask = edit_mask(*f, expression);
        kb_tsr_set_alpha(f->type == FT_TEXT ? 1 : 0);
        if (!expression) {
            // 2.4 In the field.
            menu_draw(field_id, row_id, MENU_DRAW_ERASE, MENU_FULL);
            cut_trailing(text);
            text_scheme_select(s->value_scheme);
            text_set_colors(clr_field_text, clr_field_bg);
            text_set_justify(-1, -1);
            e = edit_field(text, mask.c_str(), s->current_text_x, s->current_row_y);
            if (e == MENU_EDIT_EXPRESSION && is_real(f->type)) {
                expression = true;
                continue;
            }
        } else {
            // 2.5 In the expression box.
            cut_leading(text);
            menu_draw(field_id, row_id, MENU_DRAW_FRAMED, MENU_FULL);
            const char* lines[] = {tmsg("Enter expression", SOURCE), "="};
            e = msg_box_input(lines, 2, mask.c_str(), text);
            if (e == KEY_ENTER)
                e = MENU_EDIT_EXPRESSION;
        }
        s = menu_slot();
        f = menu_find_field(field_id, row_id);
        if (!s || !f)
            return;
        // 2.6
        if (e == KEY_ESC) {
            menu_undo_edit();
            menu_clear_edit();
            break;
        }
        // 2.7
        cut_trailing(text);
        if (f->type == FT_TEXT) {
            const size_t max = f->text.empty() ? 0 : f->text.size() - 1;
            if (max > 0)
                strncpy(f->text.data(), text, max);
            if (!f->text.empty())
                f->text[max] = 0;
            break;
        }
        if (!text[0]) {
            memcpy(f->value, s->saved_value, sizeof f->value);
            break;
        }
        uint8_t value[8] = {};
        if (menu_parse_value(f->type, f->width, f->decimals, text, value) != 0)
            continue;
        memcpy(f->value, value, static_cast<size_t>(form_type_size(f->type)));
        break;
    }
    // 3.
    menu_mark_row(menu_find_row(row_id));
    f->changed_mark = 1;
    if (f->flags & FF_LIVE)
        menu_store_field(*f);
    // 4. The key that ended the edit acts after it.
    const bool many = menu_selectable_exists(1) == 0;
    if (e == KEY_ENTER)
        menu_post_key(many ? KEY_TAB : KEY_ENTER);
    else if (e == KEY_ESC)
        menu_post_key(many ? 0 : KEY_ESC);
    else if (e != MENU_EDIT_EXPRESSION)
        menu_post_key(e);
    s->edit_end_key = e;
}
