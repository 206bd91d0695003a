// editfld.cpp - edit_field: mask rules, right alignment, insert and
// overwrite, the cursor cell, the exit keys.
#include "shared/ui/editor/editfld.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "shared/services.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/grid/varnmenu.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/text/hxf.h"
#include "shared/ui/text/text.h"

// Edits one line of text in the caller's buffer, key by key, under a mask that says which
// characters each position takes. edit_field sets up a field with the geometry, text length and
// cursor, then loops: draw the cursor cell, wait for a key, put the cell back, and let ends_edit
// decide whether to stop. Other keys change the buffer through field's methods, which repaint what
// moved. There is no undo: whichever key ends the edit, the buffer holds the edited text and the
// caller acts on the key returned. Exit keys must be added before the call.
int32_t line_edit_active = 0;

namespace {

std::vector<key_code> g_exit_keys;

// Expects ch already passed through convert. The letter '\0', given for positions outside a mixed
// mask, takes nothing.
bool accepts(char letter, int ch)
{
    switch (letter) {
    case '#': return std::isdigit(ch) || ch == '+' || ch == '-' || ch == '.' || ch == ' ';
    case 'I': return std::isdigit(ch) || ch == '+' || ch == '-' || ch == ' ';
    case 'A': return std::isalpha(ch) || ch == ' ' || (ch == '@' && grid_state.kind == 5);
    case '!':
    case 'X': return ch >= 0 && ch < 128;
    default: return false;
    }
}

int convert(char letter, int ch)
{
    return letter == 'A' || letter == '!' ? std::toupper(ch) : ch;
}

// One edit.
struct field {
    char* text;
    const char* mask;
    int mask_len;
    // Set when the mask is one letter repeated. letter then answers for any position, even past
    // the end, so edit_field checks the length itself.
    bool uniform;
    int x, top, height, cell_w;
    int len = 0;
    int cursor = 0;
    bool insert = true;

    // The letter that governs position i: past the mask's end, nothing.
    char letter(int i) const
    {
        if (uniform)
            return mask[0];
        return i >= 0 && i < mask_len ? mask[i] : '\0';
    }
    // Positions past the text read as a blank, which lets the cursor stand and be drawn just after
    // the last character.
    int char_at(int i) const { return i < len && text[i] ? static_cast<unsigned char>(text[i]) : ' '; }
    // Adds up the width of each character before i, so cells need not be equally wide.
    int x_of(int i) const
    {
        int px = x;
        for (int j = 0; j < i; ++j)
            px += text_char_width(char_at(j));
        return px;
    }
    int32_t background() const
    {
        int32_t fg, bg;
        text_get_colors(&fg, &bg);
        return bg;
    }
    void draw_cell(int i) const
    {
        int cx = x_of(i), w = text_char_width(char_at(i));
        hxl_set_bg_color(background());
        hxl_fill_rect(cx, top, cx + w - 1, top + height - 1);
        text_draw_glyph(char_at(i), cx, top);
    }
    // Clears from position i to the field's end and draws the text from i.
    void redraw_from(int i) const
    {
        hxl_set_bg_color(background());
        // Takes the wider of the mask's nominal width and the text plus one blank cell, so a
        // cursor cell drawn after the text is cleared too.
        int right = std::max(x + mask_len * cell_w, x_of(len + 1));
        hxl_fill_rect(x_of(i), top, right - 1, top + height - 1);
        for (int j = i; j < len; ++j)
            draw_cell(j);
    }
    void remove_at(int i)
    {
        // Needs 0 <= i < len. The len - i bytes moved include the closing NUL: for "ABCD" and i =
        // 1 they are "CD" and the NUL.
        std::memmove(text + i, text + i + 1, static_cast<size_t>(len - i));
        --len;
        text[len] = '\0';
    }
};

bool ends_edit(key_code k)
{
    // A caller's list replaces the standard keys altogether: even Enter or Esc is passed over
    // unless it was added.
    if (!g_exit_keys.empty()) {
        for (key_code e : g_exit_keys)
            if (e == k)
                return true;
        return false;
    }
    switch (k) {
    case KEY_ENTER: case KEY_ESC: case KEY_UP: case KEY_PGUP: case KEY_DOWN: case KEY_PGDN:
        return true;
    default: break;
    }
    if (k >= KEY_F1 && k <= KEY_F10)
        return true;
    // The test for 0 keeps an auxiliary key code of 0 from matching a key of 0.
    if (k != 0 && (k == aux_key_edit_codes[0] || k == aux_key_edit_codes[1]))
        return true;
    return is_hot_key(k) != 0;
}

}  // namespace

key_code edit_field(char* text, const char* mask, int x, int y)
{
    field f{text, mask, static_cast<int>(std::strlen(mask)), true, x, y, 0, 0};
    for (int i = 1; i < f.mask_len; ++i)
        f.uniform = f.uniform && mask[i] == mask[0];
    if (f.mask_len == 0)
        f.uniform = false;
    // 1. The flag and the keypad mode.
    line_edit_active = 1;
    kb_tsr_set_alpha(std::strchr(mask, '#') && mask[0] != 'A' ? 0 : 1);
    // The caller's justification read for the cell tops; cells drawn top-left.
    int hjust, vjust;
    text_get_justify(&hjust, &vjust);
    int32_t fg, bg;
    text_get_colors(&fg, &bg);
    f.height = text_height();
    f.cell_w = text_char_width('W');
    // Turns y into the top row of the cells. With y = 100 and a height of 16, centred text starts
    // at 93 and bottom-aligned text at 85, whose last row is then 100.
    if (vjust == 0)
        f.top = y + 1 - f.height / 2;
    else if (vjust == 1)
        f.top = y + 1 - f.height;
    text_set_justify(-1, -1);
    // 2. The save buffer of one cell.
    hxl_region cell;
    const bool have_cell = hxl_region_alloc(&cell, f.cell_w, f.height) == 0;
    // 3. Right alignment of numbers.
    f.len = static_cast<int>(std::strlen(text));
    bool all_hash = f.mask_len > 0 && f.uniform && mask[0] == '#';
    bool blank = true;
    for (int i = 0; i < f.len; ++i)
        blank = blank && text[i] == ' ';
    // Shifts a number to the right end of its field: "12 " under "#####" has body 2 and pad 3 and
    // becomes "   12". Blank or overlong text is left as it is. The move comes before the blanks
    // are written, as the two ranges can overlap.
    if (all_hash && !blank && f.len <= f.mask_len) {
        int trailing = 0;
        while (trailing < f.len && text[f.len - 1 - trailing] == ' ')
            ++trailing;
        int body = f.len - trailing;
        int pad = f.mask_len - body;
        std::memmove(text + pad, text, static_cast<size_t>(body));
        std::memset(text, ' ', static_cast<size_t>(pad));
        f.len = f.mask_len;
        text[f.len] = '\0';
    }
    // 4.
    hxl_set_bg_color(bg);
    hxl_fill_rect(x, f.top, x + f.mask_len * f.cell_w - 1, f.top + f.height - 1);
    f.redraw_from(0);
    // 5.
    if (f.uniform && f.len > 0)
        while (f.cursor < f.len && text[f.cursor] == ' ')
            ++f.cursor;

    view_rect view;
    key_code k = 0;
    for (;;) {
        // 1. The cursor cell, the key, the cell back.
        gr_get_viewport(&view);
        const int cx = f.x_of(f.cursor);
        if (have_cell)
            hxl_region_save(&cell, view.x1 + cx, view.y1 + f.top);
        // The cursor covers the full cell height in insert mode and the bottom three rows in
        // overwrite mode.
        if (f.insert)
            hxl_set_cursor_band(0, f.height - 1);
        else
            hxl_set_cursor_band(f.height - 3, f.height - 1);
        f.draw_cell(f.cursor);
        hxl_set_cursor_band(-1, -1);
        k = get_key();
        // Viewport, justification and colours are set again after each wait, so the edit goes on
        // correctly if something run inside get_key changed them.
        gr_set_viewport(&view);
        text_set_justify(-1, -1);
        text_set_colors(fg, bg);
        if (have_cell)
            hxl_region_restore(&cell, view.x1 + cx, view.y1 + f.top);
        else
            f.draw_cell(f.cursor);
        // 2.-3.
        if (ends_edit(k))
            break;
        // 4. Editing keys.
        if (k == KEY_BACKSPACE) {
            bool ok = f.cursor > 0 && f.cursor <= f.len;
            // Each character that would move left must suit its new position. Under "A#" with "B5"
            // and the cursor on the 5, the B can't be deleted, since 5 would land under 'A'.
            for (int j = f.cursor; ok && j < f.len; ++j)
                ok = accepts(f.letter(j - 1), f.char_at(j));
            if (ok) {
                f.remove_at(f.cursor - 1);
                --f.cursor;
                f.redraw_from(f.cursor);
            }
        } else if (k == KEY_DEL) {
            bool ok = f.cursor < f.len;
            for (int j = f.cursor + 1; ok && j < f.len; ++j)
                ok = accepts(f.letter(j - 1), f.char_at(j));
            if (ok) {
                f.remove_at(f.cursor);
                f.redraw_from(f.cursor);
            }
        } else if (k == KEY_HOME) {
            f.cursor = 0;
        } else if (k == KEY_END) {
            f.cursor = f.len;
        } else if (k == KEY_LEFT) {
            if (f.cursor > 0)
                --f.cursor;
        } else if (k == KEY_RIGHT) {
            if (f.cursor < f.len)
                ++f.cursor;
        } else if (k == KEY_INS) {
            f.insert = !f.insert;
        } else if (k >= 32 && k < 127) {
            // 5. Characters.
            const char letter = f.uniform ? mask[0] : f.letter(f.cursor);
            const int ch = convert(letter, k);
            // A full field with a leading blank gives that blank up, so digits typed at the end
            // push the number left: "   12" and a 3 become "  123".
            if (f.uniform && f.cursor == f.mask_len && f.len == f.mask_len && text[0] == ' ') {
                f.remove_at(0);
                --f.cursor;
                f.redraw_from(0);
            }
            bool ok = accepts(letter, ch) && f.cursor < f.mask_len;
            const int new_len = f.len < f.mask_len ? f.len + 1 : f.len;
            // Insertion needs a free position or a blank at the end that can fall off. In a full
            // field without one, the character overwrites the one at the cursor, even in insert
            // mode.
            const bool shift = f.insert && (f.len < f.mask_len || (f.len > 0 && text[f.len - 1] == ' '));
            for (int j = f.cursor; ok && shift && j + 1 < new_len && j < f.len; ++j)
                ok = accepts(f.letter(j + 1), f.char_at(j));
            if (ok) {
                if (shift && f.cursor < f.len) {
                    // Runs from the right end so no character is overwritten before it has moved.
                    for (int j = new_len - 1; j > f.cursor; --j)
                        text[j] = text[j - 1];
                    f.len = new_len;
                    text[f.cursor] = static_cast<char>(ch);
                    text[f.len] = '\0';
                    f.redraw_from(f.cursor);
                } else {
                    text[f.cursor] = static_cast<char>(ch);
                    if (f.cursor >= f.len) {
                        f.len = f.cursor + 1;
                        text[f.len] = '\0';
                    }
                    f.draw_cell(f.cursor);
                }
                ++f.cursor;
            }
        }
    }
    // End.
    text[f.len] = '\0';
    // The list serves one edit; left in place, it would change the exit keys of the next.
    g_exit_keys.clear();
    if (have_cell)
        hxl_region_free(&cell);
    text_set_justify(hjust, vjust);
    line_edit_active = 0;
    return k;
}

void edit_field_add_exit_key(key_code key)
{
    // Keys beyond the limit are dropped without notice.
    if (static_cast<int>(g_exit_keys.size()) < EDIT_EXIT_KEYS_MAX)
        g_exit_keys.push_back(key);
}

void editfld_reset()
{
    g_exit_keys.clear();
    line_edit_active = 0;
}
