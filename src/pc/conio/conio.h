// conio.h - the text-mode console library of a DOS program: the screen's
// size, the cursor's place and shape, the text attribute, characters and
// strings written straight into the text cells, clearing, saving and
// restoring rectangles of cells, and the bell.
//
// Rows and columns count from 1, as the library's callers count them.  The
// cursor's shape goes through the video BIOS's cursor-type call; the bell is
// character 7 written to the DOS console.
#pragma once

#include <cstdint>
#include <vector>

enum con_cursor_type {
    CON_CURSOR_NONE = 0,
    CON_CURSOR_SOLID = 1,
    CON_CURSOR_NORMAL = 2,  // underline
};

int con_screen_rows();
int con_screen_cols();

void con_gotoxy(int col, int row);
int con_wherex();  // column
int con_wherey();  // row
void con_set_cursor_type(con_cursor_type type);

void con_textattr(uint8_t attr);
uint8_t con_get_textattr();

// Writes at the cursor in the current attribute and moves the cursor on
// (to the next row after the last column; nothing is written past the last
// cell of the screen).
void con_putch(uint8_t ch);
void con_cputs(const char* text);
// One cell at a place, the cursor left where it is.
void con_put_at(int col, int row, uint8_t ch, uint8_t attr);
uint16_t con_cell_at(int col, int row);  // character | attribute << 8

// Clears from the cursor to the end of its row / the whole screen (the
// cursor to 1, 1), in the current attribute.
void con_clreol();
void con_clrscr();

// The cells of a rectangle (inclusive) and back.
std::vector<uint16_t> con_gettext(int left, int top, int right, int bottom);
void con_puttext(int left, int top, int right, int bottom, const std::vector<uint16_t>& cells);

// Character 7 to the DOS console.
void con_bell();
// Bells sounded since the reset (tests).
int con_bell_count();

// Sends what the program prints on the DOS console to the text screen
// (teletype at the cursor); conio_reset undoes it.
void con_console_to_screen();

// Attribute 07h, no bells counted, the DOS console back to its default.
void conio_reset();
