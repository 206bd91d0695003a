// menuloop.cpp - the form loop: menu_run in its numbered steps, dispatch
// rounds through the bindings, the standard bindings (edit start and the
// cursor keys), moving the cursor, the change watchers, closing a form and
// the live hook that every wait calls.
#include <cstdlib>
#include <vector>

#include "shared/services.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/keys/keypad.h"

namespace {

constexpr int32_t BUILD_ERROR_MS = 3000;

form_slot* open_slot()
{
    form_slot* s = menu_slot();
    return s && s->open ? s : nullptr;
}

bool has_selectable()
{
    return menu_selectable_exists(0) == 0;
}

bool two_or_more_selectable()
{
    return menu_selectable_exists(1) == 0;
}

void mark_field_softkeys(form_slot* s, const form_field* f)
{
    if (!f)
        return;
    for (const form_key_binding& b : f->bindings)
        if (b.key >= KEY_F1 && b.key <= KEY_F10)
            s->softkey_marks[b.key - KEY_F1] = 1;
}

// ---- dispatch ---------------------------------------------------------------------------

// One round: every binding of the pending key k or of key 0, the current
// field's (when the form has a selectable field) and then the form's,
// newest first, until the pending key differs from k.  The callbacks are
// taken before the first is called, so that one that unbinds keys cannot
// pull the list from under the round.  A key that no binding takes is
// dropped, so that a form without the invalid-key binding cannot spin.
void dispatch_round(form_slot* s)
{
    const key_code k = s->pending_key;
    std::vector<form_key_fn> calls;
    auto take = [&](const std::list<form_key_binding>& list) {
        for (const form_key_binding& b : list)
            if (b.key == k || b.key == 0)
                calls.push_back(b.callback);
    };
    if (has_selectable())
        if (const form_field* f = menu_current_field_record())
            take(f->bindings);
    take(s->bindings);
    for (form_key_fn fn : calls) {
        menu_call_binding(fn, k);
        if (s->pending_key != k)
            return;
    }
    s->pending_key = 0;
}

void dispatch_rounds(form_slot* s)
{
    while (s->open && s->pending_key != 0)
        dispatch_round(s);
}

// ---- the run loop's edit step ------------------------------------------------------------

// 3.4: the edit hook (the line editor when the field has none), the check
// hook while it keeps the request, the done hook.
void run_edit(form_slot* s)
{
    menu_save_undo();
    for (;;) {
        const form_field* f = menu_current_field_record();
        if (!f)
            return;
        menu_call_field_hook(f->hooks.edit ? f->hooks.edit : menu_line_edit, s->current_field_id,
                             s->current_row_id);
        if (s->edit_request == 0)
            break;
        if (menu_call_check_hook())
            break;
        s->edit_request = MENU_EDIT_VALUE;
    }
    menu_call_done_hook();
}

// ---- the standard bindings -----------------------------------------------------------------

// The keys that start an edit on a field of the type.
bool starts_edit(int32_t type, key_code k)
{
    if (k == KEY_ENTER || k == KEY_DEL || k == KEY_BACKSPACE)
        return type == FT_TEXT || (type >= FT_DOUBLE && type <= FT_UINT8);
    const bool digit_or_sign = (k >= '0' && k <= '9') || k == '+' || k == '-';
    if (type == FT_DOUBLE || type == FT_FLOAT)
        return digit_or_sign || k == '=' || k == '.';
    if (type >= FT_INT32 && type <= FT_UINT8)
        return digit_or_sign;
    if (type == FT_TEXT)
        return k >= 32 && k <= 126;
    return false;
}

void edit_start(key_code k)
{
    const form_field* f = menu_current_field_record();
    if (f && starts_edit(f->type, k) && menu_field_can_edit(*f)) {
        menu_clear_key();
        menu_request_edit(k == KEY_ENTER && two_or_more_selectable() ? MENU_EDIT_VALUE_END : k);
    } else if (k == KEY_ENTER) {
        menu_post_key(KEY_TAB);
    }
}

// A field of the form in reading order, with its box x.
struct spot {
    form_row* row;
    form_field* field;
    int x;
};

std::vector<spot> reading_order(form_slot* s)
{
    std::vector<spot> v;
    for (form_row& r : s->rows) {
        int x = s->left_x;
        for (form_field& f : r.fields) {
            v.push_back({&r, &f, x});
            x += f.pixel_width;
        }
    }
    return v;
}

// The index of the current field in reading order, -1 when it is none.
int current_index(const std::vector<spot>& v)
{
    const form_field* f = menu_current_field_record();
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].field == f)
            return static_cast<int>(i);
    return -1;
}

void go(const spot& t)
{
    menu_goto_field(t.field->field_id, t.row->row_id);
    menu_clear_key();
}

// To the first selectable field after index i (-1 and n: before the first
// and after the last) in the direction of step, wrapping.  From the current
// field (Right, Tab, Left, Shift-Tab) or from an end of the form (Home, End).
void step_field(int step, bool from_end)
{
    form_slot* s = menu_slot();
    if (!s || !has_selectable())
        return;
    const std::vector<spot> v = reading_order(s);
    const int n = static_cast<int>(v.size());
    int i = from_end ? -1 : current_index(v);
    if (i < 0)
        i = step > 0 ? -1 : n;
    for (int k = 0; k < n; ++k) {
        i = ((i + step) % n + n) % n;
        if (menu_field_selectable(*v[i].field)) {
            go(v[i]);
            return;
        }
    }
}

// Up (step -1) and Down (1): the next row with a selectable field, wrapping,
// and in it the field whose centre lies nearest to the current field's
// (the leftmost on a tie).
void step_row(int step)
{
    form_slot* s = menu_slot();
    if (!s || !has_selectable())
        return;
    const std::vector<spot> v = reading_order(s);
    std::vector<form_row*> rows;
    for (form_row& r : s->rows)
        rows.push_back(&r);
    const int n = static_cast<int>(rows.size());
    const int i = current_index(v);
    int target = s->current_layout_x;
    int row = step > 0 ? -1 : n;
    if (i >= 0) {
        target = v[i].x + v[i].field->pixel_width / 2;
        for (int k = 0; k < n; ++k)
            if (rows[k] == v[i].row)
                row = k;
    }
    for (int k = 0; k < n; ++k) {
        row = ((row + step) % n + n) % n;
        const spot* best = nullptr;
        int best_distance = 0;
        for (const spot& t : v) {
            if (t.row != rows[row] || !menu_field_selectable(*t.field))
                continue;
            const int distance = std::abs(t.x + t.field->pixel_width / 2 - target);
            if (!best || distance < best_distance) {
                best = &t;
                best_distance = distance;
            }
        }
        if (best) {
            go(*best);
            return;
        }
    }
}

void key_up(key_code) { step_row(-1); }
void key_down(key_code) { step_row(1); }
void key_left(key_code) { step_field(-1, false); }
void key_right(key_code) { step_field(1, false); }
void key_home(key_code) { step_field(1, true); }
void key_end(key_code) { step_field(-1, true); }

// Esc ends the form, also one without a selectable field.
void key_esc(key_code)
{
    menu_exit();
    menu_clear_key();
}

}  // namespace

// ---- the run loop --------------------------------------------------------------------------

void menu_run()
{
    form_slot* s = open_slot();
    if (!s)
        return;
    // 1.
    if (!s->build_ok) {
        menu_message_box("Menu Build Error; cannot continue", BUILD_ERROR_MS);
        return;
    }
    // 2.
    menu_refresh(MENU_FULL, MENU_PART_ALL);
    // 3.
    while (s->open && !s->exit_flag) {
        // 3.1
        menu_run_watchers();
        // 3.2
        if (s->pending_key == 0) {
            menu_refresh(MENU_UPDATE, MENU_PART_ALL);
            if (!has_selectable()) {
                menu_post_key(get_key());
            } else {
                if (s->enter_pending) {
                    if (const form_field* f = menu_current_field_record(); f && f->hooks.enter)
                        menu_call_field_hook(f->hooks.enter, s->current_field_id, s->current_row_id);
                    s->enter_pending = 0;
                }
                if (s->pending_key == 0) {
                    menu_draw(s->current_field_id, s->current_row_id, MENU_DRAW_INVERSE, MENU_FULL);
                    menu_post_key(get_key());
                }
            }
        }
        // 3.3
        dispatch_rounds(s);
        // 3.4
        if (s->open && s->edit_request != 0 && has_selectable()) {
            const form_field* f = menu_current_field_record();
            if (f && menu_field_can_edit(*f))
                run_edit(s);
        }
        // 3.5
        s->edit_request = 0;
    }
    // 4.
    if (s->open && s->hooks.exit)
        s->hooks.exit();
    s->exit_flag = 0;
}

void menu_dispatch_key()
{
    form_slot* s = open_slot();
    if (!s || !s->build_ok || s->pending_key == 0)
        return;
    view_rect back;
    gr_get_viewport(&back);
    gr_set_viewport(&s->view);
    dispatch_rounds(s);
    gr_set_viewport(&back);
}

int menu_default_keys()
{
    static const struct {
        key_code key;
        form_key_fn callback;
    } standard[] = {
        {0, edit_start},          {KEY_UP, key_up},     {KEY_DOWN, key_down},
        {KEY_LEFT, key_left},     {KEY_SHIFT_TAB, key_left}, {KEY_RIGHT, key_right},
        {KEY_TAB, key_right},     {KEY_END, key_end},   {KEY_HOME, key_home},
        {KEY_ESC, key_esc},
    };
    for (const auto& b : standard)
        if (int r = menu_bind_key(b.key, nullptr, b.callback); r != 0)
            return r;
    return 0;
}

void menu_goto_field(int32_t field_id, int32_t row_id)
{
    form_slot* s = open_slot();
    if (!s)
        return;
    if (!has_selectable()) {
        s->current_field_id = field_id;
        s->current_row_id = row_id;
        return;
    }
    s->enter_pending = 1;
    if (field_id == s->current_field_id && row_id == s->current_row_id)
        return;
    mark_field_softkeys(s, menu_current_field_record());
    const form_field* f = menu_find_field(field_id, row_id);
    mark_field_softkeys(s, f);
    s->current_field_id = field_id;
    s->current_row_id = row_id;
    if (f && menu_field_can_edit(*f))
        kb_tsr_set_alpha(f->type == FT_TEXT ? 1 : 0);
}

void menu_run_watchers()
{
    form_slot* s = open_slot();
    if (!s)
        return;
    for (form_row& r : s->rows)
        for (form_field& f : r.fields) {
            if (!f.changed_mark)
                continue;
            std::vector<form_field_fn> calls;
            for (const form_watcher& w : s->watchers)
                if ((w.field_id == MENU_ANY || w.field_id == f.field_id) &&
                    (w.row_id == MENU_ANY || w.row_id == r.row_id))
                    calls.push_back(w.callback);
            for (form_field_fn fn : calls)
                menu_call_watcher(fn, f.field_id, r.row_id);
            f.changed_mark = 0;
        }
}

void menu_close()
{
    form_slot* s = menu_slot();
    if (!s)
        return;
    menu_clear_flags(MENU_ANY, MENU_ANY, FF_INVERSE | FF_FRAMED);
    menu_draw(MENU_ANY, MENU_ANY, MENU_DRAW_ERASE, MENU_FULL);
    // The buttons of the form's keys go with the bindings.
    for (const form_key_binding& b : s->bindings)
        if (b.key >= KEY_F1 && b.key <= KEY_F10)
            s->softkey_marks[b.key - KEY_F1] = 1;
    for (const form_row& r : s->rows)
        for (const form_field& f : r.fields)
            mark_field_softkeys(s, &f);
    menu_free_slot(form_slot_current);
    menu_draw_softkeys(false);
    s->open = 0;
    form_slot_current = -1;
}

void menu_call_live_hook()
{
    form_slot* s = open_slot();
    if (!s)
        return;
    menu_call_form_hook(s->hooks.live);
    kbjog_indicator(4);
}
