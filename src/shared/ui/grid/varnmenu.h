// varnmenu.h - the grid menu: a table of up to 11 columns and 10 rows of
// short texts that a screen fills and owns.  Its state is one global record
// that screens fill directly and may save and restore as a block.
//
// The owning screen calls grid_menu_run with an event word; the grid handles
// keys until something happens that the screen must act on and returns with
// the event telling what (GRID_EV_*); the screen acts and calls again with
// the event it got (3 or 7 after storing a cell, 318 to 321 after its own
// action) until it gets 0 or 1.  Rows and columns are numbered from 1.
#pragma once

#include <cstdint>

#include "shared/ui/gfx/gfx.h"

constexpr int GRID_MAX = 10;          // rows
constexpr int GRID_COLUMNS_MAX = 11;  // the motor parameters have eleven
constexpr int GRID_MASK_SIZE = 26;
constexpr int GRID_CELL_SIZE = 30;

struct grid_state_record {
    int32_t rows = 0;                          // 1 to 10
    int32_t columns = 0;                       // 1 to 11
    int32_t column_width[GRID_COLUMNS_MAX] = {};  // in characters
    int32_t kind = 0;                          // the owning screen's grid kind
    int32_t left_margin = 0;                   // in characters
    int32_t column_x[GRID_COLUMNS_MAX] = {};      // pixels
    int32_t row_y[GRID_MAX] = {};              // pixels
    int32_t row_gap[GRID_MAX] = {};            // extra pixels above each row
    char column_mask[GRID_COLUMNS_MAX][GRID_MASK_SIZE] = {};        // edit masks
    char cell[GRID_COLUMNS_MAX][GRID_MAX][GRID_CELL_SIZE] = {};  // column c, row r
    int32_t column_kind[GRID_COLUMNS_MAX] = {};  // 0 toggle, 1 editable, 2 skipped
    view_rect rect;
};

extern grid_state_record grid_state;

// Column kinds.
enum : int32_t { GRID_TOGGLE = 0, GRID_EDITABLE = 1, GRID_SKIPPED = 2 };

// The event word of grid_menu_run.
enum : int32_t {
    GRID_EV_ACCEPT = 0,         // F10
    GRID_EV_ESC = 1,
    GRID_EV_CYCLE_START = 2,    // kind 9
    GRID_EV_CHANGED = 3,        // toggled (area cleared) or edited (text in the buffer)
    GRID_EV_SETUP = 4,          // in: the first call
    GRID_EV_AT_CURSOR = 5,      // in: continue where the cursor was drawn
    GRID_EV_REDRAW = 6,         // in: redraw the cells and return
    GRID_EV_EDIT_ACCEPT = 7,    // F10 while editing: take the text, then leave
    GRID_EV_EDIT_AGAIN = 8,     // in: edit the cell where the cursor was drawn
    GRID_EV_CYCLE_AFTER = 21,   // kind 9: a cycle start after another event
    GRID_EV_REDRAW_KEY = 599,
};

// The state outside the record.
struct grid_menu_globals {
    int32_t remembered_col = 1, remembered_row = 1;  // where the last event was returned
    int32_t drawn_col = 0, drawn_row = 0;            // where the cursor was last drawn
    int32_t redraw_cursor = 0;
    int32_t prompt_shown = 0;
    view_rect prompt_rect;
};
extern grid_menu_globals grid_menu;

// Clears the ten row gaps (once at start-up).
void grid_row_gaps_clear();
// Lays out and draws the grid: titles (centred lines in work_rect), column
// titles, up to two further header rows (null: none), the cells.
void grid_menu_draw(const char* const* titles, int title_count, const char* const* column_titles,
                    const char* const* header2, const char* const* header3);
// Redraws every cell; toggle-column cells are cleared first.
void grid_menu_cells();
// Runs the grid until an event; text (30 characters at least) then holds
// the current cell's text.
void grid_menu_run(char* text, int32_t* row, int32_t* column, int32_t* event);
// grid_menu_run until the event is neither 2 nor 21, clearing the
// cycle-start request after each call.
void grid_menu_loop(char* text, int32_t* row, int32_t* column, int32_t* event);

// The state outside the record back to its start (tests).
void varnmenu_reset();
