// opmsg.h - the operator message area: four scrolling message lines over a
// prompt line in message_rect; added messages are written to the message log.
#pragma once

#include <cstdint>

#include "shared/ui/gfx/gfx.h"

// Types of op_message.
enum op_message_type : int {
    OP_DRAW_OFF = 0,
    OP_DRAW_ON = 1,
    OP_REDRAW = 2,       // unfreeze, drawing on, frame and everything drawn
    OP_BLINK_TICK = 4,
    OP_CLEAR = 10,       // the four lines, the prompt and the last message
    OP_ADD = 11,         // a message, logged at level 1
    OP_PROMPT = 12,
    OP_FREEZE = 13,      // adds are ignored
    OP_UNFREEZE = 14,
    OP_BLINK_ON = 15,    // the prompt starts hidden
    OP_BLINK_OFF = 16,
    OP_ADD_LEVEL9 = 17,  // a message, logged at level 9
};

constexpr int OP_TEXT_SIZE = 200;  // each line, the prompt, the last message: 199 and the NUL

struct op_message_rec {
    view_rect saved_view;
    view_rect area;
    char line[4][OP_TEXT_SIZE];  // line 0 the newest
    char prompt[OP_TEXT_SIZE];
    char last[OP_TEXT_SIZE];
};

// The record (null before op_message_init).
extern op_message_rec* op_message_data;

// Allocates the record once; out of memory it prints "Out of memory
// initializing OP" and ends the program with 63.
void op_message_init();
void op_message(int type, const char* text);

// No record, drawing off, nothing frozen or blinking (tests).
void opmsg_reset();
