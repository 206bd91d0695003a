// demo_table.h - the table the grid demo and the grid tests own: columns
// "Row" (skipped), "Value" (editable, "#####"), "State" (toggle) and "Note"
// (editable, "XXXXXXXXXX"), widths 6, 8, 6, 12, left margin 2.
#pragma once

#include <cstdio>

#include "shared/ui/grid/varnmenu.h"

// The record cleared and its columns set for the kind and row count.
inline void demo_table_columns(int kind, int rows)
{
    grid_state = grid_state_record{};
    grid_state.kind = kind;
    grid_state.rows = rows;
    grid_state.columns = 4;
    const int widths[] = {6, 8, 6, 12};
    const int kinds[] = {GRID_SKIPPED, GRID_EDITABLE, GRID_TOGGLE, GRID_EDITABLE};
    const char* masks[] = {"", "#####", "", "XXXXXXXXXX"};
    for (int c = 0; c < 4; ++c) {
        grid_state.column_width[c] = widths[c];
        grid_state.column_kind[c] = kinds[c];
        std::snprintf(grid_state.column_mask[c], GRID_MASK_SIZE, "%s", masks[c]);
    }
    grid_state.left_margin = 2;
}

// The title and column titles drawn with the cells.
inline void demo_table_draw()
{
    const char* titles[] = {"Grid demo"};
    const char* heads[] = {"Row", "Value", "State", "Note"};
    grid_menu_draw(titles, 1, heads, nullptr, nullptr);
}
