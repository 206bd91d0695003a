// menuboss.h - the form manager's model: 29 form slots of rows of typed
// fields bound to the program's variables, with key bindings, softkey labels,
// change watchers and hooks; the builder and access calls; the value text of a
// field and the limits of an entry.
//
// Every call works on the current slot (form_slot_current, -1 = none).  Field
// and row ids are plain int32 values chosen by the screen; MENU_ANY means
// none in a current position and any in a match argument.  A field is found
// by (field id, row id): the first row with the row id, then the first field
// with the field id in it.  An access call on a pair that does not exist does
// nothing: reads give 0 (an empty text), writes change nothing.
//
// The run loop, the drawing, the key dispatch and the line editor live in the
// form loop (menuloop); they read and set the records declared here.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "shared/ui/gfx/gfx.h"
#include "shared/ui/keys/keycodes.h"

constexpr int FORM_SLOT_COUNT = 29;
constexpr int32_t MENU_ANY = 2147483647;
constexpr int FORM_TEXT_MAX = 299;       // the longest text of a text field
constexpr int FORM_TEXT_SIZE = 300;      // a value text buffer, NUL included
constexpr int FORM_SOFTKEYS = 10;        // F1 to F10
constexpr int32_t FORM_TEMP_ID_START = 0x7ffffffe;

// form_field_type: the value size in bytes is form_type_size().
enum form_field_type : int32_t {
    FT_NONE = 0,          // a spacer without value
    FT_DOUBLE = 1,
    FT_FLOAT = 2,
    FT_INT32 = 3,
    FT_UINT32 = 4,
    FT_INT16 = 5,
    FT_UINT16 = 6,
    FT_UINT8 = 7,
    FT_CHOICE_INT32 = 8,
    FT_CHOICE_UINT32 = 9,
    FT_CHOICE_INT16 = 10,
    FT_CHOICE_UINT16 = 11,
    FT_CHOICE_UINT8 = 12,
    FT_TEXT = 13,         // the working value is the field's own text
};

// form_field_flags (bits).
enum form_field_flags : int32_t {
    FF_HIGHLIGHT = 0x01,   // drawn in clr_highlight_text; not editable
    FF_INVERSE = 0x02,
    FF_FRAMED = 0x04,      // adjacent framed fields of a row form one box
    FF_HIDDEN = 0x08,      // not drawn, not selectable; a row of hidden fields takes no height
    FF_LABEL = 0x10,       // label scheme; never stored or reloaded by the all-calls; not editable
    FF_NO_SELECT = 0x20,   // a plain label field carries 0x30
    FF_LIVE = 0x40,        // written through on every change, reloaded when its variable changes
    FF_MASKED = 0x80,      // shown as '*' characters (not for labels)
};
constexpr int32_t FF_NOT_EDITABLE = FF_HIGHLIGHT | FF_HIDDEN | FF_LABEL | FF_NO_SELECT;

// Alignment of a value text in its box.
enum : int32_t { FA_LEFT = 1, FA_CENTRE = 2, FA_RIGHT = 3 };

// Results of menu_format_value.
enum : int32_t { MENU_FMT_VALUE = 0, MENU_FMT_LABEL = 1, MENU_FMT_PLACEHOLDER = 2 };

using form_key_fn = void (*)(key_code key);                  // a binding's callback
using form_field_fn = void (*)(int32_t field_id, int32_t row_id);  // field hooks, watchers
using form_hook_fn = void (*)();                            // form hooks

// The hooks of a form (the first six) and of a field (the last four).  A
// missing hook is skipped; a field whose edit hook is missing is edited by the
// built-in line editor.
struct form_hook_set {
    form_hook_fn before_draw = nullptr;
    form_hook_fn before_update = nullptr;
    form_hook_fn after_draw = nullptr;
    form_hook_fn after_update = nullptr;
    form_hook_fn live = nullptr;
    form_hook_fn exit = nullptr;
    form_field_fn enter = nullptr;
    form_field_fn edit = nullptr;
    form_field_fn check = nullptr;
    form_field_fn done = nullptr;
};

// A key binding: key 0 is any key; the softkey label is copied (none allowed).
struct form_key_binding {
    key_code key = 0;
    std::optional<std::string> label;
    form_key_fn callback = nullptr;
};

// A value label of a numeric field or a choice of a choice field; the value is
// compared over the field type's value size.
struct form_choice {
    uint8_t value[8] = {};
    std::string text;
};

// A change watcher: field id and row id (MENU_ANY = any).
struct form_watcher {
    int32_t field_id = MENU_ANY;
    int32_t row_id = MENU_ANY;
    form_field_fn callback = nullptr;
};

struct form_field {
    int32_t field_id = 0;
    int32_t pixel_width = 0;
    int32_t alignment = FA_LEFT;
    int32_t flags = 0;
    int32_t type = FT_NONE;
    void* variable = nullptr;          // the bound variable, none allowed
    uint8_t value[8] = {};             // the working value in the variable's own representation
    std::vector<char> text;            // a text field's own buffer: maximum length + 1
    int32_t width = MENU_ANY;          // numbers: printed width; text: maximum length
    int32_t decimals = MENU_ANY;       // types 1 and 2
    int32_t zero_fill = 0;             // types 3 to 7
    int32_t bit_shift = 0;
    int32_t bit_count = 0;             // 0 = the whole variable
    std::list<form_choice> choices;    // value labels or choices, in the order added
    std::list<form_key_binding> bindings;  // newest first
    form_hook_set hooks;
    int32_t redraw_mark = 1;
    int32_t changed_mark = 0;
    int32_t drawn_x = MENU_ANY;        // of the text last drawn (MENU_ANY = not drawn)
    int32_t drawn_width = MENU_ANY;
};

struct form_row {
    int32_t row_id = 0;
    std::list<form_field> fields;      // in the order added
    int32_t tall_line = 0;             // a value label, a choice or a long label text in it
    int32_t hidden_drawn = 0;          // hidden as last drawn
    int32_t hidden_now = 0;            // it has fields and all carry 0x08
};

struct form_slot {
    view_rect view;                    // the form's area; callbacks run with it as viewport
    int32_t left_x = 0;                // of the first field of each row, relative to view
    int32_t top_y = 0;                 // of the first row
    int32_t label_scheme = 0;
    int32_t value_scheme = 0;
    int32_t bg_colour = 0;             // behind fields that are not editable
    int32_t current_field_id = MENU_ANY;
    int32_t current_row_id = MENU_ANY;
    int32_t current_layout_x = 0;      // filled in by drawing
    int32_t current_text_x = 0;
    int32_t current_row_y = 0;
    int32_t current_line_height = 0;
    std::list<form_row> rows;          // in the order added
    std::list<form_key_binding> bindings;  // newest first
    std::list<form_watcher> watchers;      // newest first
    int32_t tall_line_height = 0;      // with the supplementary font
    int32_t short_line_height = 0;     // the main fonts
    int32_t softkey_marks[FORM_SOFTKEYS] = {};
    form_hook_set hooks;               // the form part
    int32_t build_ok = 0;              // cleared for good by the build's first allocation failure
    int32_t enter_pending = 0;
    key_code pending_key = 0;
    key_code edit_request = 0;        // 0 none, else the key that started or restarts the edit
    key_code edit_end_key = 0;
    uint8_t saved_value[8] = {};       // of the field being edited, for menu_undo_edit
    char saved_text[FORM_TEXT_SIZE] = {};
    int32_t exit_flag = 0;
    key_code exit_key = 0;
    int32_t open = 0;
};

// The slots, which screens may read (the open flag), and the current one.
extern form_slot form_slots[FORM_SLOT_COUNT];
extern int32_t form_slot_current;

// ---- slots and forms (builder calls: 0, or -1 once the build failed) -------------

void menu_select(int slot);
void menu_init(const view_rect* view, int left_x, int top_y, int label_scheme, int value_scheme,
               int32_t bg_colour);
// Frees what a slot holds: rows, fields, texts, choices, bindings, watchers.
void menu_free_slot(int slot);
void menu_temp_id_reset();
int32_t menu_temp_id_next();
int menu_add_row(int32_t row_id);
int menu_add_field(int32_t field_id, int pixel_width, int alignment, int32_t flags);
void menu_field_double(double* variable, int width, int decimals);
void menu_field_float(float* variable, int width, int decimals);
void menu_field_int(int32_t* variable, int width, int zero_fill = 0);
void menu_field_uint(uint32_t* variable, int width, int zero_fill = 0);
void menu_field_short(int16_t* variable, int width, int zero_fill = 0);
void menu_field_ushort(uint16_t* variable, int width, int zero_fill = 0);
void menu_field_byte(uint8_t* variable, int width, int zero_fill = 0);
void menu_choice_int(int32_t* variable);
void menu_choice_uint(uint32_t* variable);
void menu_choice_short(int16_t* variable);
void menu_choice_ushort(uint16_t* variable);
void menu_choice_byte(uint8_t* variable);
int menu_field_string(char* buffer, int max_length);
int menu_field_bits(int shift, int count);
int menu_label_double(double value, const char* text);
int menu_label_float(float value, const char* text);
int menu_label_int(int32_t value, const char* text);
int menu_label_uint(uint32_t value, const char* text);
int menu_label_short(int16_t value, const char* text);
int menu_label_ushort(uint16_t value, const char* text);
int menu_label_byte(uint8_t value, const char* text);
// -1 also when the current field is not a choice field.
int menu_add_choice(int value, const char* text);
int menu_add_choice_int(int32_t value, const char* text);
int menu_add_choice_uint(uint32_t value, const char* text);
int menu_add_choice_short(int16_t value, const char* text);
int menu_add_choice_ushort(uint16_t value, const char* text);
int menu_add_choice_byte(uint8_t value, const char* text);
int menu_field_choice_key(key_code key, const char* label);
int menu_field_bind_key(key_code key, const char* label, form_key_fn callback);
// Key 0 and callback none match any; the number removed.
int menu_field_unbind_key(key_code key, form_key_fn callback);
int menu_bind_key(key_code key, const char* label, form_key_fn callback);
int menu_unbind_key(key_code key, form_key_fn callback);
void menu_field_enter_hook(form_field_fn hook);
void menu_field_edit_hook(form_field_fn hook);
void menu_field_check_hook(form_field_fn hook);
void menu_field_done_hook(form_field_fn hook);
void menu_set_before_draw_hook(form_hook_fn hook);
void menu_set_before_update_hook(form_hook_fn hook);
void menu_set_after_draw_hook(form_hook_fn hook);
void menu_set_after_update_hook(form_hook_fn hook);
void menu_set_live_hook(form_hook_fn hook);
void menu_set_exit_hook(form_hook_fn hook);
int menu_watch_field(int32_t field_id, int32_t row_id, form_field_fn callback);
// A text field holding the text (its own buffer, as long as the text),
// with the flags given: FF_LABEL | FF_NO_SELECT makes it a label.
int menu_add_text(int32_t field_id, int pixel_width, int alignment, int32_t flags, const char* text);
// Each line a label on a row of its own, its id from next_id.
int menu_add_wrapped_text(const char* text, int pixel_width, int alignment, int32_t flags,
                          int32_t (*next_id)() = menu_temp_id_next);
int menu_build_failed();
int menu_selectable_exists(int n);
int menu_field_exists(int32_t field_id, int32_t row_id);

// ---- access calls ------------------------------------------------------------------

void menu_current_field(int32_t* field_id, int32_t* row_id);
int32_t menu_get_type(int32_t field_id, int32_t row_id);
double menu_get_double(int32_t field_id, int32_t row_id);
float menu_get_float(int32_t field_id, int32_t row_id);
int32_t menu_get_int(int32_t field_id, int32_t row_id);     // 0 for a text field
uint32_t menu_get_uint(int32_t field_id, int32_t row_id);   // 0 for a text field
int32_t menu_get_short(int32_t field_id, int32_t row_id);
int32_t menu_get_ushort(int32_t field_id, int32_t row_id);
int32_t menu_get_byte(int32_t field_id, int32_t row_id);
// Copies the text (its maximum length at most) into out and terminates it.
void menu_get_string(int32_t field_id, int32_t row_id, char* out);
void menu_set_double(int32_t field_id, int32_t row_id, double value);
void menu_set_float(int32_t field_id, int32_t row_id, float value);
void menu_set_int(int32_t field_id, int32_t row_id, int32_t value);
void menu_set_uint(int32_t field_id, int32_t row_id, uint32_t value);
void menu_set_short(int32_t field_id, int32_t row_id, int16_t value);
void menu_set_ushort(int32_t field_id, int32_t row_id, uint16_t value);
void menu_set_byte(int32_t field_id, int32_t row_id, uint8_t value);
void menu_set_string(int32_t field_id, int32_t row_id, const char* text);
void menu_field_next_choice(int32_t field_id, int32_t row_id);
// MENU_ANY matches any id here.
void menu_set_flags(int32_t field_id, int32_t row_id, int32_t bits);
void menu_clear_flags(int32_t field_id, int32_t row_id, int32_t bits);
int32_t menu_get_flags(int32_t field_id, int32_t row_id);
void menu_put_flags(int32_t field_id, int32_t row_id, int32_t flags);
int menu_field_editable(int32_t field_id, int32_t row_id);
// Keeps the current field's value (or text) for menu_undo_edit; the form
// loop calls it when an edit begins.
void menu_save_undo();
void menu_undo_edit();
void menu_store_all();
void menu_reload_all();

// ---- the slot's key and edit state ---------------------------------------------------

void menu_post_key(key_code key);
void menu_clear_key();
key_code menu_pending_key();
void menu_request_edit(key_code key);
void menu_clear_edit();
void menu_exit();
key_code menu_exit_key();
key_code menu_edit_end_key();
// 1 when the edit request is clear after the current field's check hook.
int menu_call_check_hook();
void menu_call_done_hook();

// ---- calling the screen's code --------------------------------------------------------

// Bindings, watchers and field hooks run with the viewport set to the form's
// view rectangle (field hooks also with the value scheme selected); the
// viewport is given back afterwards.
void menu_call_binding(form_key_fn callback, key_code key);
void menu_call_watcher(form_field_fn callback, int32_t field_id, int32_t row_id);
void menu_call_field_hook(form_field_fn hook, int32_t field_id, int32_t row_id);
// The live hook and the hooks of a refresh: in the form's viewport, given back.
void menu_call_form_hook(form_hook_fn hook);

// The callbacks the builders bind: the invalid-key box (key 0, made by
// menu_init), the check hook every new field starts with (it accepts: clears
// the edit request), and the step of the current choice field (Space and
// the choice keys).
void menu_invalid_key(key_code key);
void menu_accept_check(int32_t field_id, int32_t row_id);
void menu_next_choice_key(key_code key);

// ---- the model's records for the form loop ----------------------------------------------

form_slot* menu_slot();                 // the current slot, null when none
form_field* menu_find_field(int32_t field_id, int32_t row_id);
form_row* menu_find_row(int32_t row_id);
// The field under the cursor (during a build the one built last), with its row.
form_field* menu_current_field_record(form_row** row = nullptr);
int form_type_size(int32_t type);
bool menu_field_selectable(const form_field& f);
bool menu_field_can_edit(const form_field& f);   // type 1 to 7 or 13 and the flags allow it
void menu_mark_row(form_row* row);               // every field of it, for redraw
// Loading a field from its variable and storing it there (bit groups, sign
// extension, texts over the maximum length).
void menu_load_field(form_row* row, form_field* f);
void menu_store_field(const form_field& f);
// The working values (or texts) of a field and of a choice compare equal.
bool menu_value_equal(const form_field& f, const uint8_t* value);

// ---- what the form manager asks of the toolkit -------------------------------------------

// Every message box of the form manager: the catalogue text of a key (or of
// an English text used as key) for ms milliseconds.
void menu_message_box(const char* text_key, int32_t ms);

// ---- value text and entry limits -------------------------------------------------------

// The field's value as it is drawn and edited into text (FORM_TEXT_SIZE
// bytes); MENU_FMT_VALUE, MENU_FMT_LABEL or MENU_FMT_PLACEHOLDER.
int menu_format_value(const form_field* f, char* text);
// An entry of a numeric field (types 1 to 7) into *value in the type's
// representation: 0, or -1 after the refusal's message box (nothing is
// written).  Other types give -1 without a box.
int menu_parse_value(int32_t type, int width, int decimals, const char* text, void* value);

// ---- tests --------------------------------------------------------------------------------

// The n-th allocation of the form manager from now fails as memory running
// out does (1 = the next one); 0 turns it off.
void menu_alloc_fail_at(int n);
// Frees every slot; no slot current; temporary ids and the failure setting anew.
void menuboss_reset();
