// vgadev.h - the VGA card of the PC stand-in.
//
// Four 38,400-byte planes at A0000h with the latches and the graphics
// controller (ports 3CEh/3CFh), the sequencer's map mask (3C4h/3C5h), the
// attribute controller (3C0h/3C1h, flip-flop reset by reading 3DAh) and the
// DAC (3C6h to 3C9h).  Text mode keeps 80x25 cells of character and
// attribute.  The front end gets the screen as RGB pixels: a pixel's four
// plane bits pass the attribute controller's palette, then the DAC, whose
// 6-bit values are scaled by 255/63.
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
    uint32_t generation;     // changes with every change that shows on screen
    uint32_t gc_port_writes; // writes to 3CEh/3CFh (a word write counts once)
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

// The whole screen as 0x00RRGGBB, 640 x 480, row by row; text mode shows
// black (the text console is read through vgadev_text_line).
void vgadev_render(uint32_t* xrgb);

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
// AH=02h / 03h: cursor position of page 0.
void bios_video_set_cursor(int row, int col);
void bios_video_get_cursor(int* row, int* col);
// AH=0Eh: teletype write of one character at the cursor: CR, LF, BS and BEL
// act, the line wraps, the screen scrolls with new lines in attribute 07h.
void bios_video_teletype(char ch);
// Teletype of a whole string.
void bios_video_write(const char* text);

// The text cells of a row as characters, trailing blanks removed (tests).
std::string vgadev_text_line(int row);
