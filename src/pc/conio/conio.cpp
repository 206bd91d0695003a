// conio.cpp - the text-mode console library on the VGA stand-in's text cells.
#include "pc/conio/conio.h"

#include "pc/dos/dos.h"
#include "pc/vga/vgadev.h"

namespace {
uint8_t g_attr = 0x07;
int g_bells = 0;

// What a program prints goes out in text mode: a line end is CR LF.
void screen_console(const char* text)
{
    for (; *text; ++text) {
        if (*text == '\n')
            bios_video_teletype('\r');
        bios_video_teletype(*text);
    }
}
}  // namespace

int con_screen_rows() { return VGA_TEXT_ROWS; }
int con_screen_cols() { return VGA_TEXT_COLS; }

// Callers count from 1 and name the column first; the video BIOS calls count from 0 and take the
// row first, so (1, 1) becomes (0, 0).
void con_gotoxy(int col, int row) { bios_video_set_cursor(row - 1, col - 1); }

int con_wherex()
{
    int r, c;
    bios_video_get_cursor(&r, &c);
    return c + 1;
}

int con_wherey()
{
    int r, c;
    bios_video_get_cursor(&r, &c);
    return r + 1;
}

void con_set_cursor_type(con_cursor_type type)
{
    switch (type) {
    // Bit 5 of the start line (20h) hides the cursor. The other shapes are scan lines: 0 to 15 for
    // a full block, 14 to 15 for a line at the bottom.
    case CON_CURSOR_NONE: bios_video_set_cursor_type(0x20, 0x00); break;
    case CON_CURSOR_SOLID: bios_video_set_cursor_type(0, 15); break;
    case CON_CURSOR_NORMAL: bios_video_set_cursor_type(14, 15); break;
    }
}

void con_textattr(uint8_t attr) { g_attr = attr; }
uint8_t con_get_textattr() { return g_attr; }

// Codes such as 7 or 10 land in the cell as characters, since nothing here acts on them. In
// attribute 07h an 'A' is stored as 0741h.
void con_putch(uint8_t ch)
{
    int r, c;
    bios_video_get_cursor(&r, &c);
    vgadev_text_write(r, c, static_cast<uint16_t>(ch | g_attr << 8));
    if (++c >= VGA_TEXT_COLS) {
        c = 0;
        // On the last row the cursor goes back to the last column instead of scrolling, so the
        // next character overwrites the same cell.
        if (r + 1 < VGA_TEXT_ROWS)
            ++r;
        else
            c = VGA_TEXT_COLS - 1;
    }
    bios_video_set_cursor(r, c);
}

void con_cputs(const char* text)
{
    for (; *text; ++text)
        con_putch(static_cast<uint8_t>(*text));
}

void con_put_at(int col, int row, uint8_t ch, uint8_t attr)
{
    vgadev_text_write(row - 1, col - 1, static_cast<uint16_t>(ch | attr << 8));
}

uint16_t con_cell_at(int col, int row) { return vgadev_text_read(row - 1, col - 1); }

void con_clreol()
{
    int r, c;
    bios_video_get_cursor(&r, &c);
    for (int x = c; x < VGA_TEXT_COLS; ++x)
        vgadev_text_write(r, x, static_cast<uint16_t>(' ' | g_attr << 8));
}

void con_clrscr()
{
    for (int r = 0; r < VGA_TEXT_ROWS; ++r)
        for (int c = 0; c < VGA_TEXT_COLS; ++c)
            vgadev_text_write(r, c, static_cast<uint16_t>(' ' | g_attr << 8));
    bios_video_set_cursor(0, 0);
}

std::vector<uint16_t> con_gettext(int left, int top, int right, int bottom)
{
    std::vector<uint16_t> cells;
    // Row by row from the left, the order con_puttext expects. The width is not stored, so the
    // rectangle written back must be as wide as the one read.
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            cells.push_back(vgadev_text_read(r - 1, c - 1));
    return cells;
}

void con_puttext(int left, int top, int right, int bottom, const std::vector<uint16_t>& cells)
{
    size_t i = 0;
    // A list shorter than the rectangle ends the writing early and leaves the remaining cells as
    // they were.
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right && i < cells.size(); ++c)
            vgadev_text_write(r - 1, c - 1, cells[i++]);
}

void con_bell()
{
    ++g_bells;
    dos_print("\a");
}

int con_bell_count() { return g_bells; }

void con_console_to_screen() { dos_set_console(screen_console); }

void conio_reset()
{
    g_attr = 0x07;
    g_bells = 0;
    dos_set_console(nullptr);
}
