// varnmenu.h - the grid menu: a table of up to 10 columns and 10 rows of
// short texts that a screen fills and owns.  Its state is one global record
// that screens fill directly and may save and restore as a block.
#pragma once

#include <cstdint>

#include "shared/ui/gfx/gfx.h"

constexpr int GRID_MAX = 10;
constexpr int GRID_MASK_SIZE = 26;
constexpr int GRID_CELL_SIZE = 30;

struct grid_state_record {
    int32_t rows = 0;                          // 1 to 10
    int32_t columns = 0;                       // 1 to 10
    int32_t column_width[GRID_MAX] = {};       // in characters
    int32_t kind = 0;                          // the owning screen's grid kind
    int32_t left_margin = 0;                   // in characters
    int32_t column_x[GRID_MAX] = {};           // pixels
    int32_t row_y[GRID_MAX] = {};              // pixels
    int32_t row_gap[GRID_MAX] = {};            // extra pixels above each row
    char column_mask[GRID_MAX][GRID_MASK_SIZE] = {};  // edit masks
    char cell[GRID_MAX][GRID_MAX][GRID_CELL_SIZE] = {};  // column c, row r
    int32_t column_kind[GRID_MAX] = {};        // 0 toggle, 1 editable, 2 skipped
    view_rect rect;
};

extern grid_state_record grid_state;
