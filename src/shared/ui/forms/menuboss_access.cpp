// menuboss_access.cpp - finding fields, their working values, flags and marks,
// and loading and storing fields through their variables and bit groups.
#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "shared/ui/forms/menuboss.h"

// Keeps each field's working value apart from the variable it is bound to and moves bytes between
// the two. Loading goes from the variable through the bit group into the working value, and
// storing goes back the same way. The set calls look the record up, write the working value and
// then pass through changed(), which sets the marks and writes a live field on to its variable.
// Fields that are not live reach their variables through menu_store_all, or by a direct
// menu_store_field. Everything works on the slot given by menu_slot(), and a missing slot, row or
// field ends a call early.
static_assert(std::endian::native == std::endian::little,
              "working values hold a variable's bytes in its own little-endian order");

namespace {

// MENU_ANY is a wildcard only on the wanted side; the plain lookups below compare ids directly and
// do not come through here.
bool id_matches(int32_t want, int32_t id)
{
    return want == MENU_ANY || want == id;
}

// The bit group of a field within the 64 bits of the working word: a shift
// or a count reaching past them is cut to them.
struct bit_group {
    int shift = 0;
    uint64_t mask = ~uint64_t{0};
    int count = 0;  // 0: the whole variable
};

// Cutting keeps the later shifts below 64 bits, where they are defined. Shift 60 with count 8, for
// example, gives count 4 and mask 0xF. A count of 0 or less returns the defaults, which callers
// recognise by count 0.
bit_group field_bits(const form_field& f)
{
    bit_group g;
    if (f.bit_count <= 0)
        return g;
    g.shift = f.bit_shift < 0 ? 0 : (f.bit_shift > 63 ? 63 : f.bit_shift);
    g.count = f.bit_count > 64 - g.shift ? 64 - g.shift : f.bit_count;
    // A shift by 64 would be undefined, so the full mask is chosen separately; count 3 gives 8 - 1
    // = 7.
    g.mask = g.count >= 64 ? ~uint64_t{0} : (uint64_t{1} << g.count) - 1;
    return g;
}

// Tells menu_load_field which types need the top bit of a bit group extended as a sign.
bool signed_type(int32_t type)
{
    return type == FT_INT32 || type == FT_INT16 || type == FT_CHOICE_INT32 || type == FT_CHOICE_INT16;
}

// The unread upper bytes stay zero, so a short variable arrives zero-extended in the low end of
// the word. The size must not exceed 8.
uint64_t read_word(const void* variable, int size)
{
    uint64_t word = 0;
    memcpy(&word, variable, static_cast<size_t>(size));
    return word;
}

// The last byte of the buffer is kept for the terminator. A field without a buffer gives 0, the
// same as a buffer of one byte, so callers test for an empty buffer before they write to it.
size_t text_max(const form_field& f)
{
    return f.text.empty() ? 0 : f.text.size() - 1;
}

// After a change of a field's working value: its row is marked and its
// changed mark set when the value differs; a live field is written through
// either way.
void changed(form_row* row, form_field* f, bool differs)
{
    if (differs) {
        menu_mark_row(row);
        f->changed_mark = 1;
    }
    if (f->flags & FF_LIVE)
        menu_store_field(*f);
}

// Sets the first size bytes of a field's working value.
void set_value(int32_t field_id, int32_t row_id, const void* value, size_t size)
{
    form_row* row = menu_find_row(row_id);
    form_field* f = menu_find_field(field_id, row_id);
    if (!f)
        return;
    uint8_t next[8];
    // Starting from the old bytes keeps those beyond size unchanged, so the comparison sees only
    // what the setter really alters.
    memcpy(next, f->value, sizeof next);
    memcpy(next, value, size);
    const bool differs = !menu_value_equal(*f, next);
    memcpy(f->value, next, sizeof next);
    changed(row, f, differs);
}

// Copies raw bytes without conversion, so T has to suit the field's type. The zero initialisation
// supplies the result for a missing field.
template <typename T>
T get_value(int32_t field_id, int32_t row_id)
{
    T v{};
    if (const form_field* f = menu_find_field(field_id, row_id))
        memcpy(&v, f->value, sizeof v);
    return v;
}

// Applies change to the flags of each matching field, duplicates of an id pair included. A row is
// marked only if some flags really changed, so setting bits that are already set causes no redraw.
template <typename Change>
void change_flags(int32_t field_id, int32_t row_id, Change change)
{
    form_slot* s = menu_slot();
    if (!s)
        return;
    for (form_row& r : s->rows) {
        if (!id_matches(row_id, r.row_id))
            continue;
        bool row_changed = false;
        for (form_field& f : r.fields) {
            if (!id_matches(field_id, f.field_id))
                continue;
            const int32_t before = f.flags;
            f.flags = change(f.flags);
            row_changed |= f.flags != before;
        }
        if (row_changed)
            menu_mark_row(&r);
    }
}

// Every field that the all-calls copy: bound, neither live nor a label.
template <typename Each>
void each_stored_field(Each each)
{
    form_slot* s = menu_slot();
    if (!s)
        return;
    for (form_row& r : s->rows)
        for (form_field& f : r.fields)
            if (f.variable && f.type != FT_NONE && !(f.flags & (FF_LIVE | FF_LABEL)))
                each(&r, &f);
}

}  // namespace

// ---- finding fields ------------------------------------------------------------------

form_row* menu_find_row(int32_t row_id)
{
    form_slot* s = menu_slot();
    if (!s)
        return nullptr;
    for (form_row& r : s->rows)
        if (r.row_id == row_id)
            return &r;
    return nullptr;
}

form_field* menu_find_field(int32_t field_id, int32_t row_id)
{
    form_row* r = menu_find_row(row_id);
    if (!r)
        return nullptr;
    for (form_field& f : r->fields)
        if (f.field_id == field_id)
            return &f;
    return nullptr;
}

// Differs from menu_find_field when ids repeat: if two rows with id 5 both hold field 1, this
// gives the one in the last row, provided it is that row's last field. Without a slot *row is left
// untouched, so callers should initialise it to null.
form_field* menu_current_field_record(form_row** row)
{
    form_slot* s = menu_slot();
    if (!s)
        return nullptr;
    // The field built last first: during a build it is the current field even
    // where an earlier row shares its row id.
    if (!s->rows.empty() && !s->rows.back().fields.empty()) {
        form_row& last = s->rows.back();
        if (last.row_id == s->current_row_id && last.fields.back().field_id == s->current_field_id) {
            if (row)
                *row = &last;
            return &last.fields.back();
        }
    }
    form_row* r = menu_find_row(s->current_row_id);
    form_field* f = menu_find_field(s->current_field_id, s->current_row_id);
    if (row)
        *row = f ? r : nullptr;
    return f;
}

int form_type_size(int32_t type)
{
    switch (type) {
    case FT_DOUBLE:
        return 8;
    case FT_FLOAT:
    case FT_INT32:
    case FT_UINT32:
    case FT_CHOICE_INT32:
    case FT_CHOICE_UINT32:
        return 4;
    case FT_INT16:
    case FT_UINT16:
    case FT_CHOICE_INT16:
    case FT_CHOICE_UINT16:
        return 2;
    case FT_UINT8:
    case FT_CHOICE_UINT8:
        return 1;
    default:
        return 0;  // none; a text is compared as a text
    }
}

// Choice fields can be selected although menu_field_can_edit refuses them. FF_LABEL and
// FF_HIGHLIGHT alone do not prevent selection.
bool menu_field_selectable(const form_field& f)
{
    return f.type != FT_NONE && !(f.flags & (FF_NO_SELECT | FF_HIDDEN));
}

bool menu_field_can_edit(const form_field& f)
{
    const bool typed = (f.type >= FT_DOUBLE && f.type <= FT_UINT8) || f.type == FT_TEXT;
    return typed && !(f.flags & FF_NOT_EDITABLE);
}

void menu_mark_row(form_row* row)
{
    if (row)
        for (form_field& f : row->fields)
            f.redraw_mark = 1;
}

void menu_current_field(int32_t* field_id, int32_t* row_id)
{
    form_slot* s = menu_slot();
    if (field_id)
        *field_id = s ? s->current_field_id : MENU_ANY;
    if (row_id)
        *row_id = s ? s->current_row_id : MENU_ANY;
}

// ---- loading, storing, comparing ------------------------------------------------------------

void menu_load_field(form_row* row, form_field* f)
{
    if (!f->variable || f->type == FT_NONE)
        return;
    if (f->type == FT_TEXT) {
        const size_t max = text_max(*f);
        if (max > 0)
            strncpy(f->text.data(), static_cast<const char*>(f->variable), max);
        // strncpy adds no terminator when the source fills max characters, so it is set here; with
        // max 4, "ABCDEFG" becomes "ABCD".
        if (!f->text.empty())
            f->text[max] = 0;
    } else {
        const int size = form_type_size(f->type);
        uint64_t word = read_word(f->variable, size);
        const bit_group g = field_bits(*f);
        if (g.count > 0) {
            word = (word >> g.shift) & g.mask;
            // Extends the group's top bit over the upper bits. An int16 of 0x0050 with shift 4 and
            // count 3 gives 5, binary 101; its top bit is set, so the working value becomes
            // 0xFFFD, or -3.
            if (signed_type(f->type) && g.count < 64 && (word >> (g.count - 1)) & 1)
                word |= ~g.mask;
        }
        memcpy(f->value, &word, static_cast<size_t>(size));
    }
    menu_mark_row(row);
    f->changed_mark = 1;
}

// For a text the bound buffer must hold the maximum length plus 1 bytes, since strncpy pads a
// shorter text with zeros up to that length.
void menu_store_field(const form_field& f)
{
    if (!f.variable || f.type == FT_NONE)
        return;
    if (f.type == FT_TEXT) {
        const size_t max = text_max(f);
        char* out = static_cast<char*>(f.variable);
        strncpy(out, f.text.empty() ? "" : f.text.data(), max);
        out[max] = 0;
        return;
    }
    const int size = form_type_size(f.type);
    uint64_t value = read_word(f.value, size);
    const bit_group g = field_bits(f);
    if (g.count > 0) {
        const uint64_t word = read_word(f.variable, size);
        // Only the group's bits are replaced, so neighbours packed in the same variable survive.
        // Storing -3 with shift 4 and count 3 into 0x1234 clears 0x70, giving 0x1204, then adds
        // 0x50 for 0x1254.
        value = (word & ~(g.mask << g.shift)) | ((value & g.mask) << g.shift);
    }
    memcpy(f.variable, &value, static_cast<size_t>(size));
}

// Compares bytes, not numbers, so 0.0 and -0.0 in a double field count as different.
bool menu_value_equal(const form_field& f, const uint8_t* value)
{
    return memcmp(f.value, value, static_cast<size_t>(form_type_size(f.type))) == 0;
}

// ---- working values ---------------------------------------------------------------------

int32_t menu_get_type(int32_t field_id, int32_t row_id)
{
    const form_field* f = menu_find_field(field_id, row_id);
    return f ? f->type : FT_NONE;
}

double menu_get_double(int32_t field_id, int32_t row_id)
{
    return get_value<double>(field_id, row_id);
}

float menu_get_float(int32_t field_id, int32_t row_id)
{
    return get_value<float>(field_id, row_id);
}

int32_t menu_get_int(int32_t field_id, int32_t row_id)
{
    return get_value<int32_t>(field_id, row_id);
}

uint32_t menu_get_uint(int32_t field_id, int32_t row_id)
{
    return get_value<uint32_t>(field_id, row_id);
}

int32_t menu_get_short(int32_t field_id, int32_t row_id)
{
    return get_value<int16_t>(field_id, row_id);
}

int32_t menu_get_ushort(int32_t field_id, int32_t row_id)
{
    return get_value<uint16_t>(field_id, row_id);
}

int32_t menu_get_byte(int32_t field_id, int32_t row_id)
{
    return get_value<uint8_t>(field_id, row_id);
}

// out needs room for the maximum length plus 1 bytes. It is emptied before the lookup, so a
// missing field leaves an empty text.
void menu_get_string(int32_t field_id, int32_t row_id, char* out)
{
    if (!out)
        return;
    out[0] = 0;
    const form_field* f = menu_find_field(field_id, row_id);
    if (!f || f->text.empty())
        return;
    const size_t max = text_max(*f);
    strncpy(out, f->text.data(), max);
    out[max] = 0;
}

void menu_set_double(int32_t field_id, int32_t row_id, double value)
{
    set_value(field_id, row_id, &value, sizeof value);
}

void menu_set_float(int32_t field_id, int32_t row_id, float value)
{
    set_value(field_id, row_id, &value, sizeof value);
}

void menu_set_int(int32_t field_id, int32_t row_id, int32_t value)
{
    set_value(field_id, row_id, &value, sizeof value);
}

void menu_set_uint(int32_t field_id, int32_t row_id, uint32_t value)
{
    set_value(field_id, row_id, &value, sizeof value);
}

void menu_set_short(int32_t field_id, int32_t row_id, int16_t value)
{
    set_value(field_id, row_id, &value, sizeof value);
}

void menu_set_ushort(int32_t field_id, int32_t row_id, uint16_t value)
{
    set_value(field_id, row_id, &value, sizeof value);
}

void menu_set_byte(int32_t field_id, int32_t row_id, uint8_t value)
{
    set_value(field_id, row_id, &value, sizeof value);
}

void menu_set_string(int32_t field_id, int32_t row_id, const char* text)
{
    form_row* row = menu_find_row(row_id);
    form_field* f = menu_find_field(field_id, row_id);
    if (!f || f->text.empty())
        return;
    const size_t max = text_max(*f);
    if (!text)
        text = "";
    // Only the part that fits is compared: with max 4, setting "ABCDE" over "ABCD" is no change.
    // The test must come before the copy overwrites the old text.
    const bool differs = strncmp(f->text.data(), text, max) != 0;
    strncpy(f->text.data(), text, max);
    f->text[max] = 0;
    changed(row, f, differs);
}

void menu_field_next_choice(int32_t field_id, int32_t row_id)
{
    form_row* row = menu_find_row(row_id);
    form_field* f = menu_find_field(field_id, row_id);
    if (!f || f->choices.empty())
        return;
    // The first choice is the fallback, both after the last one and when the value matches none.
    // With choices 1, 2 and 3, a value of 3 or 9 leads to 1.
    auto next = f->choices.begin();
    for (auto it = f->choices.begin(); it != f->choices.end(); ++it)
        if (menu_value_equal(*f, it->value)) {
            if (std::next(it) != f->choices.end())
                next = std::next(it);
            break;
        }
    memcpy(f->value, next->value, static_cast<size_t>(form_type_size(f->type)));
    changed(row, f, true);
    // Comes last, so the hook finds the new choice in place and, for a live field, already stored
    // in its variable.
    menu_call_done_hook();
}

// ---- flags ---------------------------------------------------------------------------------

void menu_set_flags(int32_t field_id, int32_t row_id, int32_t bits)
{
    change_flags(field_id, row_id, [bits](int32_t flags) { return flags | bits; });
}

void menu_clear_flags(int32_t field_id, int32_t row_id, int32_t bits)
{
    change_flags(field_id, row_id, [bits](int32_t flags) { return flags & ~bits; });
}

int32_t menu_get_flags(int32_t field_id, int32_t row_id)
{
    const form_field* f = menu_find_field(field_id, row_id);
    return f ? f->flags : 0;
}

// Replaces the whole flag word of a single field and sets no redraw mark, unlike the set and clear
// calls.
void menu_put_flags(int32_t field_id, int32_t row_id, int32_t flags)
{
    if (form_field* f = menu_find_field(field_id, row_id))
        f->flags = flags;
}

// Looks at the flags only, so a choice field can give 1 here while menu_field_can_edit gives
// false.
int menu_field_editable(int32_t field_id, int32_t row_id)
{
    const form_field* f = menu_find_field(field_id, row_id);
    return f && !(f->flags & FF_NOT_EDITABLE) ? 1 : 0;
}

// ---- undo and the all-calls ------------------------------------------------------------------

void menu_save_undo()
{
    form_slot* s = menu_slot();
    const form_field* f = menu_current_field_record();
    if (!f)
        return;
    memcpy(s->saved_value, f->value, sizeof s->saved_value);
    s->saved_text[0] = 0;
    if (!f->text.empty())
        snprintf(s->saved_text, sizeof s->saved_text, "%s", f->text.data());
}

// Expects the same field to be current as at menu_save_undo, since the saved bytes carry no id.
void menu_undo_edit()
{
    form_slot* s = menu_slot();
    form_row* row = nullptr;
    form_field* f = menu_current_field_record(&row);
    if (!f)
        return;
    if (f->type == FT_TEXT) {
        const size_t max = text_max(*f);
        strncpy(f->text.data(), s->saved_text, max);
        f->text[max] = 0;
    } else {
        memcpy(f->value, s->saved_value, sizeof f->value);
    }
    menu_mark_row(row);
    // A live field's variable has followed the edit, so it needs the restored value too.
    if (f->flags & FF_LIVE)
        menu_store_field(*f);
}

void menu_store_all()
{
    each_stored_field([](form_row*, form_field* f) { menu_store_field(*f); });
}

// Working values not yet stored are lost for the fields it visits, and their rows are marked for
// redraw.
void menu_reload_all()
{
    each_stored_field([](form_row* r, form_field* f) { menu_load_field(r, f); });
}
