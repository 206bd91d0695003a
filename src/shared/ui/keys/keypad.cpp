// keypad.cpp - keypad-driver calls on the multiplex interrupt, the keypad
// indicator and the answer keys by language.
#include "shared/ui/keys/keypad.h"

#include <cstring>

#include "pc/mux/mux.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/reporter.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/text/text.h"

int32_t keypad_driver_present = 0;

namespace {

constexpr uint16_t KB_TSR_CHECK = 0xD000;
constexpr uint16_t KB_TSR_HELLO = 0xD001;
constexpr uint16_t KB_TSR_GET_ARROW = 0xD004;
constexpr uint16_t KB_TSR_GET_ALPHA = 0xD005;
constexpr uint16_t KB_TSR_SET_ARROW = 0xD006;
constexpr uint16_t KB_TSR_SET_ALPHA = 0xD007;

constexpr int KB_TSR_WARNING_MS = 1500;

// The arrow mode and alpha state last drawn (-1: not drawn).
int32_t g_drawn_arrow = -1;
int32_t g_drawn_alpha = -1;

mux_regs kb_tsr_call(uint16_t ax, uint16_t bx = 0)
{
    mux_regs r{ax, bx, 0, 0};
    mux_call(r);
    return r;
}

// Draws in status_rect, then gives back the viewport and the scheme.
template <typename Draw>
void in_status_rect(Draw draw)
{
    view_rect old_view;
    gr_get_viewport(&old_view);
    int old_scheme = text_scheme_current();
    gr_set_viewport(&status_rect);
    draw();
    text_scheme_select(old_scheme);
    gr_set_viewport(&old_view);
}

// The glyph of each arrow mode: down, left, up, right.
constexpr int32_t k_arrow_glyph[4] = {25, 27, 24, 26};

// One answer key's letters and the extra keys of a panel-code-4 console, for
// the language indexes of its bit mask (bit i: index i).
struct answer_row {
    uint8_t languages;
    const char* letters;
    const char* extra;
};

constexpr answer_row k_yes[] = {
    {0b1111101, "yY", "9XZxz"},  // eng, frc, roc, prc, ger, kor
    {0b0000010, "sS", "7TUtu"},  // spa
};
constexpr answer_row k_no[] = {
    {0b0011111, "nN", "5MOmo"},  // eng, spa, frc, roc, prc
};
constexpr answer_row k_third[] = {
    {0b0011001, "aA", "1BCbc"},  // eng, roc, prc
    {0b0000010, "dD", "2EFef"},  // spa
};

template <size_t N>
int answer(const answer_row (&rows)[N], key_code key)
{
    if (key < 1 || key > 255)
        return 0;
    int language = static_cast<int>(param_value(9));
    if (language < 0 || language > 6)
        return 0;
    const char ch = static_cast<char>(key);
    const bool panel4 = console_current().panel_code == 4;
    for (const answer_row& row : rows) {
        if (!(row.languages & (1u << language)))
            continue;
        if (std::strchr(row.letters, ch) || (panel4 && std::strchr(row.extra, ch)))
            return 1;
    }
    return 0;
}

}  // namespace

int kb_tsr_check()
{
    kb_tsr_call(KB_TSR_HELLO);
    mux_regs r = kb_tsr_call(KB_TSR_CHECK);
    keypad_driver_present = mux_al(r) == 0xFF ? 1 : 0;
    if (!keypad_driver_present)
        reporter_get().box("@KB_TSR_WARNING_MSG", {}, KB_TSR_WARNING_MS);
    return keypad_driver_present;
}

int kb_tsr_get_arrow_mode()
{
    mux_regs r = kb_tsr_call(KB_TSR_GET_ARROW);
    return r.bx <= 3 ? r.bx : 0;
}

int kb_tsr_get_alpha()
{
    return kb_tsr_call(KB_TSR_GET_ALPHA).bx != 0 ? 1 : 0;
}

void kb_tsr_set_arrow_mode(int mode)
{
    if (console_current().keyboard_jog)
        kb_tsr_call(KB_TSR_SET_ARROW, static_cast<uint16_t>(mode));
}

void kb_tsr_set_alpha(int on)
{
    if (console_current().keyboard_jog)
        kb_tsr_call(KB_TSR_SET_ALPHA, static_cast<uint16_t>(on));
}

void kbjog_indicator(int type)
{
    if (!console_current().keyboard_jog)
        return;
    if (type == 2)
        g_drawn_arrow = g_drawn_alpha = -1;
    int arrow = kb_tsr_get_arrow_mode();
    if (arrow != g_drawn_arrow) {
        in_status_rect([arrow] {
            text_scheme_select(1);
            text_draw_glyph(' ', 270, 1);
            text_scheme_select(0);
            text_draw_glyph(k_arrow_glyph[arrow], 270, 1);
        });
        g_drawn_arrow = arrow;
    }
    int alpha = kb_tsr_get_alpha();
    if (alpha != g_drawn_alpha) {
        in_status_rect([alpha] {
            text_scheme_select(1);
            text_draw_glyph(alpha ? 'A' : '1', 279, 1);
        });
        g_drawn_alpha = alpha;
    }
}

int key_is_yes(key_code key)
{
    return answer(k_yes, key);
}

int key_is_no(key_code key)
{
    return answer(k_no, key);
}

int key_is_third(key_code key)
{
    return answer(k_third, key);
}

void keypad_reset()
{
    keypad_driver_present = 0;
    g_drawn_arrow = g_drawn_alpha = -1;
}
