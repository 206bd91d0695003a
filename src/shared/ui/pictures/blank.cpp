// blank.cpp - the screen blanker.
#include "shared/ui/pictures/blank.h"

#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/services.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/varntime.h"

// Darkens the screen by setting the palette to black and brings it back from a saved copy. The
// first call of screen_saver takes that copy and starts the idle clock; the mode then decides
// whether to blank or restore, and screen_blanked keeps either from being done twice in a row.
int32_t screen_blanked = 0;

namespace {

constexpr int PALETTE_ENTRIES = 256;
constexpr int32_t BLANK_COLOUR = 0;  // black
constexpr int CC_DISPLAY_ON = 26;
constexpr int CC_DISPLAY_OFF = 27;

struct blank_state {
    bool started = false;
    int32_t saved[PALETTE_ENTRIES] = {};
    int32_t last_activity = 0;
};

blank_state g_blank;

// The console switches its display through the card (not without one: no
// card answers).
void card_display(int code)
{
    if (console_current().card_blanking)
        card_display_command(code);
}

void blank_now()
{
    if (screen_blanked || !screen_blank_allowed)
        return;
    screen_blanked = 1;
    card_display(CC_DISPLAY_OFF);
    for (int i = 0; i < PALETTE_ENTRIES; ++i)
        gr_set_palette(i, BLANK_COLOUR);
}

}  // namespace

void screen_saver(int mode)
{
    if (!g_blank.started) {
        g_blank.started = true;
        // Just entries 0 to 15 are read from the display; 16 to 255 are kept as black, so a
        // restore writes black there.
        for (int i = 0; i < PALETTE_ENTRIES; ++i)
            g_blank.saved[i] = i < 16 ? gr_get_palette(i) : BLANK_COLOUR;
        g_blank.last_activity = time_ms();
    }
    switch (mode) {
    case 0:
        // The test for 0 or less comes first, so the cast to unsigned never meets a negative time.
        if (cfg_general.screen_blank_ms <= 0 ||
            time_since_ms(g_blank.last_activity) < static_cast<uint32_t>(cfg_general.screen_blank_ms))
            return;
        blank_now();
        return;
    case 1:
        blank_now();
        return;
    case 2:
        if (screen_blanked) {
            screen_blanked = 0;
            card_display(CC_DISPLAY_ON);
            for (int i = 0; i < PALETTE_ENTRIES; ++i)
                gr_set_palette(i, g_blank.saved[i]);
        }
        g_blank.last_activity = time_ms();
        return;
    default:
        return;
    }
}

void blank_reset()
{
    g_blank = blank_state{};
    screen_blanked = 0;
}
