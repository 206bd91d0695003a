// vgadev.h - the VGA card of the PC stand-in.
//
// Four 38,400-byte planes at A0000h with the latches and the graphics
// controller (ports 3CEh/3CFh), the sequencer's map mask (3C4h/3C5h), the
// attribute controller (3C0h/3C1h, flip-flop reset by reading 3DAh) and the
// DAC (3C6h to 3C9h).  Text mode keeps 80x25 cells of character and
// attribute.  The front end gets the screen as RGB pixels: a pixel's four
// plane bits pass the attribute controller's palette, then the DAC, whose
// 6-bit values are scaled by 255/63.
//
// Text mode 03h shows its cells of 8 x 16 pixels in the adapter's own
// character set (code page 437) in rows 40 to 439 of the frame, black around
// them.  A cell's foreground (attribute bits 0-3) and background (bits 4-7)
// pass the palette and the DAC as pixels do.  With the blink bit of the
// attribute controller's mode control (10h bit 3) set, as text mode starts,
// the background takes bits 4-6 only and a cell with bit 7 set shows its
// character in the first 16 of every 32 frames (70 frames a second of the PC
// clock).  The cursor is drawn steady in its cell's foreground colour over
// its scan lines.
#pragma once

#include <cstdint>
#include <string>

constexpr int VGA_WIDTH = 640;
constexpr int VGA_HEIGHT = 480;
constexpr uint32_t VGA_PLANE_BYTES = 38400;  // 640 x 480 / 8
constexpr int VGA_TEXT_COLS = 80;
constexpr int VGA_TEXT_ROWS = 25;

// Graphics-controller register indexes (port 3CEh).
enum vga_gc_index : uint8_t {
    VGA_GC_SET_RESET = 0,
    VGA_GC_ENABLE_SET_RESET = 1,
    VGA_GC_COLOUR_COMPARE = 2,
    VGA_GC_DATA_ROTATE = 3,
    VGA_GC_READ_MAP = 4,
    VGA_GC_MODE = 5,
    VGA_GC_MISC = 6,
    VGA_GC_COLOUR_DONT_CARE = 7,
    VGA_GC_BIT_MASK = 8,
};

struct vga_device {
    uint8_t planes[4][VGA_PLANE_BYTES];
    uint8_t latch[4];
    uint8_t gc_index;
    uint8_t gc[9];
    uint8_t seq_index;
    uint8_t seq_map_mask;    // sequencer register 2
    uint8_t attr[21];        // 00-0Fh palette, 10h mode control .. 14h colour select
    uint8_t attr_index;      // with the palette-address-source bit 20h
    bool attr_flip;          // false: next 3C0h write is an index
    uint8_t dac[256][3];     // 6-bit red, green, blue
    uint8_t dac_write_index, dac_read_index, dac_component, dac_pel_mask;
    uint8_t dac_read_component;
    uint8_t mode;            // BIOS video mode: 03h text or 12h graphics
    uint16_t text[VGA_TEXT_ROWS * VGA_TEXT_COLS];  // char | attribute << 8
    int cursor_row, cursor_col;
    uint8_t cursor_start, cursor_end;  // scan lines; start bit 5 hides it
    uint32_t generation;     // changes with every change that shows on screen
    uint32_t gc_port_writes; // writes to 3CEh/3CFh (a word write counts once)
    uint32_t mem_writes;     // writes to display memory (vgadev_write)
};

extern vga_device vga_dev;

// Power-on state: text mode 03h, cleared planes, BIOS default palette.
void vgadev_reset();

// Port access.  A word write to 3CEh/3C4h puts the index in the low byte and
// the value in the high byte, as on the card.
void vgadev_outb(uint16_t port, uint8_t value);
void vgadev_outw(uint16_t port, uint16_t value);
uint8_t vgadev_inb(uint16_t port);

// Display memory at A0000h + offset.  A read loads the four latches and
// answers by the read mode; a write goes through the write mode, set/reset,
// rotate and function, bit mask and map mask.  Offsets past the planes read
// as 0 and are not written.
uint8_t vgadev_read(uint32_t offset);
void vgadev_write(uint32_t offset, uint8_t value);

// The four plane bits of a pixel, without touching the latches (0 off the
// screen).
int vgadev_pixel_index(int x, int y);

// 0xRRGGBB of a pixel value 0..15 through the attribute controller and DAC.
uint32_t vgadev_colour_rgb(int pixel_value);

// The whole screen as 0x00RRGGBB, 640 x 480, row by row.
void vgadev_render(uint32_t* xrgb);
// Changes whenever the rendered screen changes (the generation, and in text
// mode the blink phase).
uint32_t vgadev_view_generation();

// The 8 x 16 glyph of a character of the text mode's character set.
const uint8_t* vgadev_text_glyph(uint8_t ch);
// The Unicode code point a code page 437 character shows.
uint32_t vgadev_cp437_code_point(uint8_t ch);

// The text screen as a text shot (UTF-8, LF line ends): 25 lines of each
// row's 80 characters (00h as a blank, trailing blanks kept), a line "--",
// 25 lines of the rows' attributes as two upper-case hexadecimal digits
// each, and "cursor ROW COLUMN SHAPE" (counted from 1; SHAPE underline,
// solid, hidden or "lines S-E").  In graphics mode the one line "graphics".
std::string vgadev_text_shot();

// Video BIOS (INT 10h) ----------------------------------------------------

// AH=00h: 12h (640x480x16) or 03h (80x25 text); other modes are taken as 03h.
// Clears the screen, loads the default attribute palette and DAC, resets the
// graphics controller and the cursor.
void bios_video_set_mode(uint8_t mode);
// AH=0Fh: the current mode.
uint8_t bios_video_get_mode();
// AX=1000h / 1007h: attribute palette register BL set to / read as BH.
void bios_video_set_palette_reg(uint8_t reg, uint8_t value);
uint8_t bios_video_get_palette_reg(uint8_t reg);
// AX=1010h / 1015h: DAC register BX set from / read into DH, CH, CL.
void bios_video_set_dac(uint16_t reg, uint8_t red, uint8_t green, uint8_t blue);
void bios_video_get_dac(uint16_t reg, uint8_t* red, uint8_t* green, uint8_t* blue);
// AH=01h: cursor type, scan lines CH (bit 5 hides the cursor) to CL; text
// mode starts with 14 to 15 (underline).
void bios_video_set_cursor_type(uint8_t start, uint8_t end);
void bios_video_get_cursor_type(uint8_t* start, uint8_t* end);
// AH=02h / 03h: cursor position of page 0.
void bios_video_set_cursor(int row, int col);
void bios_video_get_cursor(int* row, int* col);
// AH=0Eh: teletype write of one character at the cursor: CR, LF, BS and BEL
// act, the line wraps, the screen scrolls with new lines in attribute 07h.
void bios_video_teletype(char ch);
// Teletype of a whole string.
void bios_video_write(const char* text);

// Text memory at B800h: one cell (character | attribute << 8) of row and
// column (from 0); off the screen nothing is written and 0 is read.
void vgadev_text_write(int row, int col, uint16_t cell);
uint16_t vgadev_text_read(int row, int col);

// The text cells of a row as characters, trailing blanks removed (tests).
std::string vgadev_text_line(int row);
