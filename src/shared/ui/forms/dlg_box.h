// dlg_box.h - the yes/no dialog and the small general dialog it is built
// from: a word-wrapped message, a line of answer texts and answer keys in a
// framed box in the middle of the screen, run as a form in form slot 4 over
// whatever screen is open.  The screen under the box, the softkey labels and
// the form slot that was current come back as they were.
#pragma once

#include <cstdint>

#include "shared/ui/keys/keycodes.h"

constexpr int DLG_FORM_SLOT = 4;

// Prepares the dialog: width 0 or less is the message's width in scheme 0.
void dlg_open(const char* message, int width);
// Makes the key an answer key (a letter in both cases); with a text, its
// name ("ESC", the upper-case letter, "F1" .. "F10"), " = " and the text go
// on the answer line, and an F key shows the softkey label meanwhile.
void dlg_add_answer(key_code key, const char* softkey_label, const char* text);
// Shows and runs the dialog; the answer key (a letter upper-cased), 0 when
// none was chosen.
key_code dlg_run();
// The width for dlg_open of a message with up to five answer texts (null
// ends them): at least the message's, at most 0.8 of the screen's.
int dlg_width(const char* message, const char* a1 = nullptr, const char* a2 = nullptr,
              const char* a3 = nullptr, const char* a4 = nullptr, const char* a5 = nullptr);
// 1 yes ('Y', F1), 0 no ('N', F2, or the dialog could not be built), -1
// cancelled (Esc).
int dlg_yes_no(const char* message);

// No dialog state (tests).
void dlg_box_reset();
