// varnerr.h - block errors for the operator, with the place they happened.
#pragma once

#include <cstdint>
#include <string>

// The place of the last reported error, for the error display.
extern std::string error_text;   // the message without the appended place
extern std::string error_file;   // full path of the program file
extern int32_t error_line;
extern int32_t error_column;     // parse_column for block errors, 0 for motion errors

// Set by the conversational module while it graphs a posted program: errors
// then name the block's N number instead of file and line.
extern int32_t tsl_graphing;

enum : int {
    ERROR_OF_MOTION = 1,  // found while the motion of a block was produced
    ERROR_OF_BLOCK = 2,   // of the block being interpreted (current call depth)
};

// Shows a control-core failure with its place: in the graph context as the
// backplot's pending message, otherwise in the operator message area (type 11).
void error_report(int kind, const char* text);
// The located message of a parser status (its entry of parser_messages).
void parser_error_report(int status);
// The keys of the card's fault texts, by fault code / 8; each text takes the
// axis letter and the axis number.
constexpr int CARD_FAULT_KEY_COUNT = 15;
extern const char* const card_fault_keys[CARD_FAULT_KEY_COUNT];
// The operator text of a card fault code: bits 3-7 pick the text ("SPARE
// MESSAGE" from 15 on), bits 0-2 the axis slot (its letter, '?' for the
// slots 5-7 that no axis has, and the slot + 1).
std::string card_fault_text(unsigned code);

// " (M%d)" of m appended to the text, nothing for m 255 (no M code).
void append_m_text(std::string& text, int m);
// "T%d  " of t appended to the text.
void append_t_text(std::string& text, int t);

// The error place back to nothing (tests).
void error_report_reset();
