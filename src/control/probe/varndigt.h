// varndigt.h - digitizing: the result message of a run (grid, radial, and
// the feedrate detection's test).  (The digitize menu and its runs are not
// built: the main menu's digitize key says so.)
#pragma once

#include <cstdint>

enum : int { DIG_KIND_GRID = 0, DIG_KIND_RADIAL = 1, DIG_KIND_FEEDRATE = 3 };

// Shows the result of a run by status in the operator message area (logged)
// and stops the card where the status asks; removes the output file at path
// (a DOS path) when the run created it, wrote no point into it and was not
// a further patch (the grid settings' multiple-patch flag), for the statuses
// that delete.  The feedrate detection (kind 3) has no file.
void digitize_message(int kind, int32_t points, const char* path, int status, bool created);
// The message key of a status for a kind (null: none), whether the card is
// stopped and whether the file goes (tests).
struct digitize_outcome {
    const char* key = nullptr;
    bool stop = false;
    bool remove = false;
};
digitize_outcome digitize_outcome_of(int kind, int32_t points, int status, bool multi_patch);
