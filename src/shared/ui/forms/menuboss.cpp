// menuboss.cpp - the form slots, the builder calls, key bindings, hooks and
// watchers, the slot's key and edit state, and the one routine that calls a
// screen's code.
#include "shared/ui/forms/menuboss.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "shared/msg/tmsg.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/text/text.h"

// Keeps the forms in a fixed array of slots and lets one of them be current at a time. menu_init
// empties the current slot and opens it for building; rows, fields, values, bindings and hooks are
// then added in that order, each call working on the row or field added last. The first allocation
// failure clears build_ok, after which the builder calls do nothing until the next menu_init. Once
// the form runs, its keys, edit requests and exit state pass through the same slot, and the
// screen's callbacks are called with the slot's viewport set.
form_slot form_slots[FORM_SLOT_COUNT];
// -1 means no slot is current; menu_slot then returns null and the calls here fall through without
// effect.
int32_t form_slot_current = -1;

namespace {

constexpr const char* SOURCE = "menuboss";
constexpr int32_t INVALID_KEY_MS = 300;

// Shared by all slots and counted downwards; menu_init doesn't restart it, menu_temp_id_reset
// does.
int32_t temp_id = FORM_TEMP_ID_START;
int alloc_fail_countdown = 0;

// Every allocation of a build passes here first, so that a test can make the
// n-th one fail as memory running out does.
void alloc_check()
{
    // The countdown stops at 0, so exactly one allocation fails. With 3, two checks pass, the
    // third throws, and later ones pass again.
    if (alloc_fail_countdown > 0 && --alloc_fail_countdown == 0)
        throw std::bad_alloc();
}

// The slot a builder call works on: the current slot while its build is ok.
form_slot* building()
{
    form_slot* s = menu_slot();
    return s && s->build_ok ? s : nullptr;
}

// Runs one builder step; an allocation failure latches the build's failure.
template <typename Step>
int build_step(form_slot* s, Step step)
{
    // Builder calls pass building() straight in: a null slot ends here, before the step can
    // dereference it.
    if (!s)
        return -1;
    try {
        return step();
    } catch (const std::bad_alloc&) {
        // The latch lets a screen make its whole series of builder calls and ask menu_build_failed
        // once at the end.
        s->build_ok = 0;
        return -1;
    }
}

void mark_softkey(form_slot* s, int32_t key)
{
    // Adding or removing a binding for F1 to F10 marks that softkey; other keys, key 0 included,
    // leave the marks alone.
    if (key >= KEY_F1 && key <= KEY_F10)
        s->softkey_marks[key - KEY_F1] = 1;
}

void mark_all_softkeys(form_slot* s)
{
    for (int32_t& m : s->softkey_marks)
        m = 1;
}

// The current field of a build (null when the build failed or there is none).
form_field* built_field(form_row** row = nullptr)
{
    return building() ? menu_current_field_record(row) : nullptr;
}

int add_binding(form_slot* s, std::list<form_key_binding>* list, int32_t key, const char* label,
                form_key_fn callback)
{
    return build_step(s, [&] {
        alloc_check();
        form_key_binding b;
        b.key = key;
        if (label)
            b.label = label;
        b.callback = callback;
        // The newest binding goes to the front, ahead of older ones for the same key. Nothing in
        // the list has changed if an allocation fails before this.
        list->push_front(std::move(b));
        mark_softkey(s, key);
        return 0;
    });
}

int remove_bindings(form_slot* s, std::list<form_key_binding>* list, int32_t key,
                    form_key_fn callback)
{
    int removed = 0;
    for (auto it = list->begin(); it != list->end();) {
        // Key 0 matches any key and a null callback any callback, so 0 with null empties the list.
        // To remove just a binding made for key 0, name its callback.
        if ((key == 0 || it->key == key) && (!callback || it->callback == callback)) {
            // The key is read before erase, which destroys the binding.
            mark_softkey(s, it->key);
            it = list->erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

// Types the field built last and binds it to a variable, loading it.
void type_field(int32_t type, void* variable, int width, int decimals, int zero_fill)
{
    form_row* row = nullptr;
    form_field* f = built_field(&row);
    if (!f)
        return;
    // Type, width and format are set before the load, which works from the field. Only the
    // variable's address is kept, so the variable has to outlive the form's use of it.
    f->type = type;
    f->variable = variable;
    f->width = width;
    f->decimals = decimals;
    f->zero_fill = zero_fill;
    f->text.clear();
    if (variable)
        menu_load_field(row, f);
}

// A choice field: typed, loaded, and Space steps it.
void type_choice(int32_t type, void* variable)
{
    form_field* f = built_field();
    if (!f)
        return;
    type_field(type, variable, MENU_ANY, MENU_ANY, 0);
    // Space goes into the field's own list, so it steps the choice without touching the form's
    // bindings.
    add_binding(menu_slot(), &f->bindings, KEY_SPACE, nullptr, menu_next_choice_key);
}

// Appends a value label or a choice of the given bytes to the field built last.
int add_choice_bytes(const void* value, size_t size, const char* text)
{
    form_row* row = nullptr;
    form_field* f = built_field(&row);
    if (!f)
        return -1;
    return build_step(menu_slot(), [&] {
        alloc_check();
        form_choice c;
        // The caller's size must fit the value buffer of form_choice; the unused bytes keep what
        // form_choice starts with.
        memcpy(c.value, value, size);
        c.text = text ? text : "";
        f->choices.push_back(std::move(c));
        row->tall_line = 1;
        return 0;
    });
}

// The type of the value decides how many bytes are stored: 1 for a uint8_t, 4 for an int32_t. It
// must therefore match the type of the field's variable.
template <typename T>
int add_choice_of(T value, const char* text)
{
    return add_choice_bytes(&value, sizeof value, text);
}

// The member pointer picks which hook of the set is written, so one routine serves the enter,
// edit, check and done calls. A null hook removes the one set before.
void set_field_hook(form_field_fn form_hook_set::*which, form_field_fn hook)
{
    if (form_field* f = built_field())
        f->hooks.*which = hook;
}

void set_form_hook(form_hook_fn form_hook_set::*which, form_hook_fn hook)
{
    if (form_slot* s = building())
        s->hooks.*which = hook;
}

// The larger of the two schemes' line heights: with the supplementary font
// (tall) or of the main fonts alone (short).
void line_heights(form_slot* s)
{
    s->tall_line_height = std::max(text_height_in(s->label_scheme), text_height_in(s->value_scheme));
    s->short_line_height =
        std::max(text_font_height_in(s->label_scheme), text_font_height_in(s->value_scheme));
}

}  // namespace

// ---- slots ---------------------------------------------------------------------------

form_slot* menu_slot()
{
    if (form_slot_current < 0 || form_slot_current >= FORM_SLOT_COUNT)
        return nullptr;
    return &form_slots[form_slot_current];
}

void menu_select(int slot)
{
    // A slot number out of range leaves the current slot as it is.
    if (slot < 0 || slot >= FORM_SLOT_COUNT)
        return;
    // An open form that is left gets all its softkeys marked, as another slot may change the
    // softkey bar in the meantime.
    if (form_slot* old = menu_slot(); old && old->open)
        mark_all_softkeys(old);
    form_slot_current = slot;
}

// Drops the rows, bindings and watchers but leaves the slot's flags, view and hooks; menu_init
// resets those by assigning a fresh form_slot.
void menu_free_slot(int slot)
{
    if (slot < 0 || slot >= FORM_SLOT_COUNT)
        return;
    form_slot& s = form_slots[slot];
    s.rows.clear();
    s.bindings.clear();
    s.watchers.clear();
}

void menu_init(const view_rect* view, int left_x, int top_y, int label_scheme, int value_scheme,
               int32_t bg_colour)
{
    form_slot* s = menu_slot();
    if (!s)
        return;
    menu_free_slot(form_slot_current);
    *s = form_slot{};
    if (view)
        s->view = *view;
    s->left_x = left_x;
    s->top_y = top_y;
    s->label_scheme = label_scheme;
    s->value_scheme = value_scheme;
    s->bg_colour = bg_colour;
    s->current_field_id = MENU_ANY;
    s->current_row_id = MENU_ANY;
    // Needs both schemes stored above, and has to come before the current line height is taken
    // from its result.
    line_heights(s);
    s->current_layout_x = left_x;
    s->current_text_x = left_x;
    s->current_row_y = top_y;
    s->current_line_height = s->short_line_height;
    mark_all_softkeys(s);
    // Set before the first binding: if that allocation fails, build_ok goes back to 0 and must not
    // be overwritten.
    s->build_ok = 1;
    s->open = 1;
    // Key 0 is the catch-all binding; a screen that wants other behaviour unbinds it and binds its
    // own, as the general dialog does.
    add_binding(s, &s->bindings, 0, nullptr, menu_invalid_key);
    kb_tsr_set_arrow_mode(0);
}

void menu_temp_id_reset()
{
    temp_id = FORM_TEMP_ID_START;
}

int32_t menu_temp_id_next()
{
    // Counts down before returning, so the first id is FORM_TEMP_ID_START - 1 and the start value
    // itself is not handed out.
    return --temp_id;
}

// ---- rows and fields ---------------------------------------------------------------------

int menu_add_row(int32_t row_id)
{
    form_slot* s = building();
    return build_step(s, [&] {
        alloc_check();
        form_row r;
        r.row_id = row_id;
        s->rows.push_back(std::move(r));
        // The new row becomes current without a field, so no field id is carried over from the row
        // before. This follows push_back, so a failed row leaves the old ids standing.
        s->current_row_id = row_id;
        s->current_field_id = MENU_ANY;
        return 0;
    });
}

int menu_add_field(int32_t field_id, int pixel_width, int alignment, int32_t flags)
{
    form_slot* s = building();
    // A field needs a row to go into. Without one the call returns -1 but doesn't latch the build
    // as failed.
    if (s && s->rows.empty())
        return -1;
    return build_step(s, [&] {
        alloc_check();
        form_field f;
        f.field_id = field_id;
        f.pixel_width = pixel_width;
        f.alignment = alignment;
        f.flags = flags;
        // By default an edit is accepted; menu_field_check_hook replaces this.
        f.hooks.check = menu_accept_check;
        s->rows.back().fields.push_back(std::move(f));
        s->current_field_id = field_id;
        s->current_row_id = s->rows.back().row_id;
        return 0;
    });
}

// The typed calls below differ in the type tag and format they pass on. Floating fields give
// decimals and no zero fill, integer fields a zero fill and MENU_ANY for decimals. Each acts on
// the field added last and does nothing if the build has failed.
void menu_field_double(double* variable, int width, int decimals)
{
    type_field(FT_DOUBLE, variable, width, decimals, 0);
}

void menu_field_float(float* variable, int width, int decimals)
{
    type_field(FT_FLOAT, variable, width, decimals, 0);
}

void menu_field_int(int32_t* variable, int width, int zero_fill)
{
    type_field(FT_INT32, variable, width, MENU_ANY, zero_fill);
}

void menu_field_uint(uint32_t* variable, int width, int zero_fill)
{
    type_field(FT_UINT32, variable, width, MENU_ANY, zero_fill);
}

void menu_field_short(int16_t* variable, int width, int zero_fill)
{
    type_field(FT_INT16, variable, width, MENU_ANY, zero_fill);
}

void menu_field_ushort(uint16_t* variable, int width, int zero_fill)
{
    type_field(FT_UINT16, variable, width, MENU_ANY, zero_fill);
}

void menu_field_byte(uint8_t* variable, int width, int zero_fill)
{
    type_field(FT_UINT8, variable, width, MENU_ANY, zero_fill);
}

// Has to come before menu_add_choice, which reads the field's type to size the value.
void menu_choice_int(int32_t* variable)
{
    type_choice(FT_CHOICE_INT32, variable);
}

void menu_choice_uint(uint32_t* variable)
{
    type_choice(FT_CHOICE_UINT32, variable);
}

void menu_choice_short(int16_t* variable)
{
    type_choice(FT_CHOICE_INT16, variable);
}

void menu_choice_ushort(uint16_t* variable)
{
    type_choice(FT_CHOICE_UINT16, variable);
}

void menu_choice_byte(uint8_t* variable)
{
    type_choice(FT_CHOICE_UINT8, variable);
}

int menu_field_string(char* buffer, int max_length)
{
    form_row* row = nullptr;
    form_field* f = built_field(&row);
    if (!f)
        return -1;
    // Without a length, the buffer's present contents set it; with no buffer either it is 0 and
    // the field holds just a terminator.
    if (max_length <= 0)
        max_length = buffer ? static_cast<int>(strnlen(buffer, FORM_TEXT_MAX)) : 0;
    if (max_length > FORM_TEXT_MAX)
        max_length = FORM_TEXT_MAX;
    return build_step(menu_slot(), [&] {
        alloc_check();
        // Allocated before the field is touched, so a failure leaves its old type and text. The
        // extra byte keeps a terminating zero.
        std::vector<char> own(static_cast<size_t>(max_length) + 1, 0);
        f->text = std::move(own);
        f->type = FT_TEXT;
        f->variable = buffer;
        f->width = max_length;
        memset(f->value, 0, sizeof f->value);
        if (buffer)
            menu_load_field(row, f);
        // A label of more than one character marks its row as tall; a single character or an
        // editable field doesn't.
        if ((f->flags & FF_LABEL) && max_length > 1)
            row->tall_line = 1;
        return 0;
    });
}

int menu_field_bits(int shift, int count)
{
    form_row* row = nullptr;
    form_field* f = built_field(&row);
    if (!f)
        return -1;
    f->bit_shift = shift;
    f->bit_count = count;
    // A field already typed was loaded without this shift and count, so it is loaded again. If the
    // type comes later, type_field's own load finds them set.
    if (f->type != FT_NONE && f->variable)
        menu_load_field(row, f);
    return 0;
}

// ---- value labels and choices ------------------------------------------------------------

int menu_label_double(double value, const char* text)
{
    return add_choice_of(value, text);
}

int menu_label_float(float value, const char* text)
{
    return add_choice_of(value, text);
}

// The menu_label and menu_add_choice calls append to the same list. Those with a type in their
// name don't check it against the field, so the caller picks the one that fits the variable.
int menu_label_int(int32_t value, const char* text)
{
    return add_choice_of(value, text);
}

int menu_label_uint(uint32_t value, const char* text)
{
    return add_choice_of(value, text);
}

int menu_label_short(int16_t value, const char* text)
{
    return add_choice_of(value, text);
}

int menu_label_ushort(uint16_t value, const char* text)
{
    return add_choice_of(value, text);
}

int menu_label_byte(uint8_t value, const char* text)
{
    return add_choice_of(value, text);
}

int menu_add_choice(int value, const char* text)
{
    form_field* f = built_field();
    if (!f)
        return -1;
    // The value is cut to the width of the field's variable: 300 for an FT_CHOICE_UINT8 field is
    // stored as 44. A field that is not a choice field gives -1, without failing the build.
    switch (f->type) {
    case FT_CHOICE_INT32:
        return add_choice_of(static_cast<int32_t>(value), text);
    case FT_CHOICE_UINT32:
        return add_choice_of(static_cast<uint32_t>(value), text);
    case FT_CHOICE_INT16:
        return add_choice_of(static_cast<int16_t>(value), text);
    case FT_CHOICE_UINT16:
        return add_choice_of(static_cast<uint16_t>(value), text);
    case FT_CHOICE_UINT8:
        return add_choice_of(static_cast<uint8_t>(value), text);
    default:
        return -1;
    }
}

int menu_add_choice_int(int32_t value, const char* text)
{
    return add_choice_of(value, text);
}

int menu_add_choice_uint(uint32_t value, const char* text)
{
    return add_choice_of(value, text);
}

int menu_add_choice_short(int16_t value, const char* text)
{
    return add_choice_of(value, text);
}

int menu_add_choice_ushort(uint16_t value, const char* text)
{
    return add_choice_of(value, text);
}

int menu_add_choice_byte(uint8_t value, const char* text)
{
    return add_choice_of(value, text);
}

// ---- key bindings ----------------------------------------------------------------------

int menu_field_choice_key(int32_t key, const char* label)
{
    // Gives the choice a further key beside Space, this one with a label if wanted.
    return menu_field_bind_key(key, label, menu_next_choice_key);
}

int menu_field_bind_key(int32_t key, const char* label, form_key_fn callback)
{
    form_field* f = built_field();
    if (!f)
        return -1;
    return add_binding(menu_slot(), &f->bindings, key, label, callback);
}

// Goes through menu_slot and not building(), so bindings can be removed even after a failed build.
// The result is the number removed, 0 when there is no field.
int menu_field_unbind_key(int32_t key, form_key_fn callback)
{
    form_slot* s = menu_slot();
    form_field* f = menu_current_field_record();
    return f ? remove_bindings(s, &f->bindings, key, callback) : 0;
}

int menu_bind_key(int32_t key, const char* label, form_key_fn callback)
{
    form_slot* s = building();
    return s ? add_binding(s, &s->bindings, key, label, callback) : -1;
}

int menu_unbind_key(int32_t key, form_key_fn callback)
{
    form_slot* s = menu_slot();
    return s ? remove_bindings(s, &s->bindings, key, callback) : 0;
}

// ---- hooks and watchers ------------------------------------------------------------------

void menu_field_enter_hook(form_field_fn hook)
{
    set_field_hook(&form_hook_set::enter, hook);
}

void menu_field_edit_hook(form_field_fn hook)
{
    set_field_hook(&form_hook_set::edit, hook);
}

// Replaces menu_accept_check, so the new hook must call menu_clear_edit itself to accept an edit;
// a request left standing means refused.
void menu_field_check_hook(form_field_fn hook)
{
    set_field_hook(&form_hook_set::check, hook);
}

void menu_field_done_hook(form_field_fn hook)
{
    set_field_hook(&form_hook_set::done, hook);
}

// The form hooks belong to the slot and not to a field, so they can be set before any row exists,
// but not before menu_init.
void menu_set_before_draw_hook(form_hook_fn hook)
{
    set_form_hook(&form_hook_set::before_draw, hook);
}

void menu_set_before_update_hook(form_hook_fn hook)
{
    set_form_hook(&form_hook_set::before_update, hook);
}

void menu_set_after_draw_hook(form_hook_fn hook)
{
    set_form_hook(&form_hook_set::after_draw, hook);
}

void menu_set_after_update_hook(form_hook_fn hook)
{
    set_form_hook(&form_hook_set::after_update, hook);
}

void menu_set_live_hook(form_hook_fn hook)
{
    set_form_hook(&form_hook_set::live, hook);
}

void menu_set_exit_hook(form_hook_fn hook)
{
    set_form_hook(&form_hook_set::exit, hook);
}

int menu_watch_field(int32_t field_id, int32_t row_id, form_field_fn callback)
{
    form_slot* s = building();
    return build_step(s, [&] {
        alloc_check();
        // The newest watcher goes first, and watching the same field twice keeps both entries.
        s->watchers.push_front({field_id, row_id, callback});
        return 0;
    });
}

// ---- texts -----------------------------------------------------------------------------

int menu_add_text(int32_t field_id, int pixel_width, int alignment, int32_t flags, const char* text)
{
    const char* t = text ? text : "";
    int result = menu_add_field(field_id, pixel_width, alignment, flags);
    const int length = static_cast<int>(strlen(t));
    if (result == 0)
        result = menu_field_string(nullptr, length);
    if (result == 0 && length > 0) {
        form_field* f = built_field();
        // The field's buffer may be shorter than the text, since menu_field_string caps it at
        // FORM_TEXT_MAX. Copying its size less one keeps the last byte zero.
        memcpy(f->text.data(), t, f->text.size() - 1);
    }
    return result;
}

int menu_add_wrapped_text(const char* text, int pixel_width, int alignment, int32_t flags,
                          int32_t (*next_id)())
{
    form_slot* s = building();
    if (!s)
        return -1;
    char rest[FORM_TEXT_SIZE];
    // A text longer than the buffer is cut here. An empty one skips the loop, adding no row and
    // returning 0.
    snprintf(rest, sizeof rest, "%s", text ? text : "");
    // Wrapped in the scheme its label lines are drawn in (scheme 0 for the
    // dialog's form), so that no line is wider than the width.
    const int scheme = text_scheme_current();
    text_scheme_select(s->label_scheme);
    int result = 0;
    while (rest[0] && result == 0) {
        char line[FORM_TEXT_SIZE];
        char next[FORM_TEXT_SIZE];
        text_wrap(rest, pixel_width, line, sizeof line, next, sizeof next);
        if (!line[0] && strcmp(next, rest) == 0)
            break;  // nothing fits and nothing is left behind: no progress
        // Each line is a row of its own with a single field of id 0, so the row id is what tells
        // the lines apart.
        result = menu_add_row(next_id ? next_id() : menu_temp_id_next());
        if (result == 0)
            result = menu_add_field(0, pixel_width, alignment, flags | FF_LABEL | FF_NO_SELECT);
        if (result == 0)
            result = menu_field_string(nullptr, static_cast<int>(strlen(line)));
        if (result == 0) {
            form_field* f = built_field();
            memcpy(f->text.data(), line, f->text.size() - 1);
        }
        // The remainder becomes the next round's input; both buffers have the same size, so the
        // terminator is copied too.
        memcpy(rest, next, sizeof rest);
    }
    // Reached on failure too, so the caller's scheme comes back; rows added before the failure
    // stay in the slot.
    text_scheme_select(scheme);
    return result;
}

// ---- form queries ------------------------------------------------------------------------

int menu_build_failed()
{
    form_slot* s = menu_slot();
    // With no current slot this reports 0, the same as a good build.
    return s && !s->build_ok ? -1 : 0;
}

int menu_selectable_exists(int n)
{
    form_slot* s = menu_slot();
    int count = 0;
    if (s)
        for (const form_row& r : s->rows)
            for (const form_field& f : r.fields)
                count += menu_field_selectable(f);
    // n counts from 0: n = 0 asks for at least one selectable field, n = 1 for two. Here 0 means
    // yes and -1 no, unlike menu_field_exists, which gives 1 or 0.
    return count >= n + 1 ? 0 : -1;
}

int menu_field_exists(int32_t field_id, int32_t row_id)
{
    return menu_find_field(field_id, row_id) ? 1 : 0;
}

// ---- the slot's key and edit state -----------------------------------------------------------

void menu_post_key(int32_t key)
{
    if (form_slot* s = menu_slot())
        s->pending_key = key;
}

// 0 is the value for no key, so a handler calls this once it has used the key up.
void menu_clear_key()
{
    menu_post_key(0);
}

int32_t menu_pending_key()
{
    form_slot* s = menu_slot();
    return s ? s->pending_key : 0;
}

void menu_request_edit(int32_t key)
{
    if (form_slot* s = menu_slot())
        s->edit_request = key;
}

void menu_clear_edit()
{
    menu_request_edit(0);
}

void menu_exit()
{
    if (form_slot* s = menu_slot()) {
        s->exit_flag = 1;
        // The exit key is the key pending at this moment; a handler that clears the key first
        // leaves 0 here.
        s->exit_key = s->pending_key;
    }
}

int32_t menu_exit_key()
{
    form_slot* s = menu_slot();
    return s ? s->exit_key : 0;
}

int32_t menu_edit_end_key()
{
    form_slot* s = menu_slot();
    return s ? s->edit_end_key : 0;
}

int menu_call_check_hook()
{
    form_slot* s = menu_slot();
    if (!s)
        return 0;
    if (form_field* f = menu_current_field_record(); f && f->hooks.check)
        menu_call_field_hook(f->hooks.check, s->current_field_id, s->current_row_id);
    // Fetched again because the hook may have selected another slot. The edit is accepted when no
    // request is left; a field without a check hook leaves the request as it was.
    s = menu_slot();
    return s && s->edit_request == 0 ? 1 : 0;
}

void menu_call_done_hook()
{
    form_slot* s = menu_slot();
    form_field* f = menu_current_field_record();
    // A field is found only within a current slot, so s needs no test of its own once f is set.
    if (f && f->hooks.done)
        menu_call_field_hook(f->hooks.done, s->current_field_id, s->current_row_id);
}

// ---- calling the screen's code ---------------------------------------------------------------

namespace {

// Runs a callback with the slot's viewport and puts the previous one back afterwards. The slot
// isn't used after the call, so the callback may select another. Field hooks also get the value
// scheme, which stays selected; other callbacks run in the scheme that is current.
template <typename Call>
void call_in_form(bool value_scheme, Call call)
{
    form_slot* s = menu_slot();
    if (!s)
        return;
    view_rect back;
    gr_get_viewport(&back);
    gr_set_viewport(&s->view);
    if (value_scheme)
        text_scheme_select(s->value_scheme);
    call();
    gr_set_viewport(&back);
}

}  // namespace

void menu_call_binding(form_key_fn callback, int32_t key)
{
    if (callback)
        call_in_form(false, [&] { callback(key); });
}

void menu_call_watcher(form_field_fn callback, int32_t field_id, int32_t row_id)
{
    if (callback)
        call_in_form(false, [&] { callback(field_id, row_id); });
}

void menu_call_field_hook(form_field_fn hook, int32_t field_id, int32_t row_id)
{
    if (hook)
        call_in_form(true, [&] { hook(field_id, row_id); });
}

void menu_call_form_hook(form_hook_fn hook)
{
    // A form hook takes no arguments, so it is passed on as it is, without a lambda.
    if (hook)
        call_in_form(false, hook);
}

// ---- the callbacks the builders bind -------------------------------------------------------

void menu_invalid_key(int32_t)
{
    menu_message_box("Invalid key", INVALID_KEY_MS);
    // Clears the key after the message, so that the same key isn't reported again.
    menu_clear_key();
}

void menu_accept_check(int32_t, int32_t)
{
    // Clearing the request is the sign of acceptance that menu_call_check_hook looks for.
    menu_clear_edit();
}

void menu_next_choice_key(int32_t)
{
    form_slot* s = menu_slot();
    if (!s)
        return;
    // Steps the slot's current field, so the same callback serves any choice field and any key
    // bound to it.
    menu_field_next_choice(s->current_field_id, s->current_row_id);
    menu_clear_key();
}

// ---- what the form manager asks of the toolkit ---------------------------------------------------

void menu_message_box(const char* text_key, int32_t ms)
{
    // The text is a key for the message lookup under this module's source name, not the final
    // wording.
    msg_box_timed(tmsg(text_key, SOURCE), ms);
}

// ---- tests --------------------------------------------------------------------------------

void menu_alloc_fail_at(int n)
{
    // n counts from the next checked allocation; 0 or less turns the failure off.
    alloc_fail_countdown = n > 0 ? n : 0;
}

void menuboss_reset()
{
    for (int k = 0; k < FORM_SLOT_COUNT; ++k) {
        menu_free_slot(k);
        // menu_free_slot empties the lists alone; the fresh form_slot also clears flags, keys and
        // hooks.
        form_slots[k] = form_slot{};
    }
    form_slot_current = -1;
    temp_id = FORM_TEMP_ID_START;
    alloc_fail_countdown = 0;
}
