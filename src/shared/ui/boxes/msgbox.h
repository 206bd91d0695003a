// msgbox.h - the centred message boxes: the timed box that most messages of
// the control go through, the box that waits for a key, the box of lines
// with an optional entry field; VARN's reporter on them; a recording
// observer for tests.
//
// Boxes are drawn in text scheme 0: clr_box_bg behind, frames in
// clr_field_text, the text in clr_box_text.  A timed box and a box of lines
// are independent, so a timed box can appear over a box of lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/msg/reporter.h"

// time > 0: shown that long (Esc ends it early; other keys polled meanwhile
// are lost); 0: shown and left up; < 0: the box that is up is removed.
// Outside graphics a non-empty text with time >= 0 is printed on the console.
void msg_box_timed(const char* text, int32_t time_ms);
// Shows the box until a key arrives and returns the key; called from inside
// its own key wait it returns 27 at once and leaves its box up.
int32_t msg_box_wait_key(const char* text);
// The same box up until a yes key, a no key or Esc (other keys are
// passed over): that key.
int32_t msg_box_yes_no(const char* text);
// Mode 0 removes the box of lines; 1 draws it; above 1 also leaves that many
// pixels after the last line for an entry field.  Leaves the viewport on
// the box, justification left and top.
void msg_box_lines(const char* const* texts, int count, int mode);
void msg_box_line(const char* text, int mode);
// The lines with a one-line entry field under the mask after the last line;
// the text buffer (mask length + 1 at least) holds the default and gets the
// entry, trailing blanks cut before and after.  Returns the key that ended
// the entry.
int32_t msg_box_input(const char* const* texts, int count, const char* mask, char* text);

// A screen the operator reached before it was built: "@NOT_AVAILABLE_FMT"
// with the caller's label text (a menu key's softkey label) for 2000 ms.
// The caller goes on as after a cancelled screen.
void screen_not_available(const char* label);
// A function reached before it was built (a key's action, never a whole
// screen): "@NOT_AVAILABLE_FMT" with the text of name_key as an operator
// message (type 11), which the machine may move under; no box.
void function_not_available(const char* name_key);

// Every msg_box_timed and op_message call in order, for tests.
struct box_event {
    enum kind_t { BOX, AREA } kind;
    std::string text;
    int32_t value;  // the time of a box, the type of an area call
};
class box_recorder {
public:
    box_recorder();
    ~box_recorder();
    box_recorder(const box_recorder&) = delete;
    box_recorder& operator=(const box_recorder&) = delete;
    std::vector<box_event> events;
};
// The boxes' and the area's calls tell the recorder in use (boxes only).
void box_observe(box_event::kind_t kind, const char* text, int32_t value);

// VARN's reporter: a timed box by the key's text, the removal as time -1,
// an area line as op_message type 11, a console line on the DOS console.
class varn_reporter : public reporter {
public:
    void box(const std::string& key, const report_args& args, int32_t ms) override;
    void box_remove() override;
    void area(const std::string& key, const report_args& args) override;
    void console(const std::string& key, const report_args& args) override;
};

// No box up, nothing saved, no recorder (tests).
void msgbox_reset();
