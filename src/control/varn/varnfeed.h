// varnfeed.h - power feed: one axis moved at a chosen feed without a
// program, to a position of the current work system or by a distance, and
// the first two axes freed and powered.  (power_feed_menu, the setup menu's
// F4, is declared with the other screens in varnscrn.h.)
#pragma once

#include <string>

// The power feed entry of one screen visit.
struct power_feed_entry {
    int axis = 0;          // 0-4
    double value = 0;      // position (absolute) or distance (incremental)
    double feed = 0;       // units per minute
    double typed_feed = 0; // the feed the operator typed
    bool feed_typed = false;
};

// The entry screen and the move: mode 90 absolute, 91 incremental.
void power_feed_move(int mode);

// The next axis in use after the index (after 4 comes 0); the index
// unchanged when no axis is in use.
int next_axis_in_use(int axis);
// The axis's move picture of varn.pic into (10, 10)-(160, 140) of the
// viewport: XMove.BMP, YMove.BMP, ZMove.BMP, rottable.bmp for axes 3 and
// 4, XMove.BMP for any other index; the text colours and viewport kept.
void axis_move_picture(int axis);
// Its picture's name.
const char* axis_move_picture_name(int axis);

// The checks of the entry's two cells by the machine units (0 inch, 1
// millimetre): true and the value when the text is a number within the
// limits, else false and the text of "@INVALID_VALUE_FMT" with the limits
// in the column's format.
bool power_feed_value_check(const char* text, int units, double* value, std::string* refusal);
bool power_feed_rate_check(const char* text, int units, double max_rate, double* feed, std::string* refusal);
// An axis stepped to (F1): the value 0, the feed the axis's maximum or the
// typed feed limited to it.
void power_feed_axis_step(power_feed_entry* e);
