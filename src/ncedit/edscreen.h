// edscreen.h - NCEDIT's screen, keys and main loop: start-up and exit, the
// status line and the key bar, the editor's key codes and command table,
// cursor movement and scrolling, typing, the selection, the colours, the
// help screen, the keypad-state corner and the Ctrl+C / Ctrl+Break filter.
//
// Screen of R rows and W columns: row 1 the status line (the keypad state in
// columns W - 1 and W), rows 2 to R - 3 the text (one line each), row R - 2
// the key bar's separator (and the first row messages clear), R - 1 the key
// labels, R the F-key numbers or the prompt row.
#pragma once

#include <cstdint>
#include <string>

// Editor key codes (edit_get_key): ASCII 1 to 126, and these.
enum edit_key : int {
    EK_ENTER = 13,
    EK_DELETE_LINE = 25,  // Ctrl+Y
    EK_OTHER = 1000,      // any other extended key: ignored
    EK_INS = 1001,
    EK_LEFT = 1101,
    EK_RIGHT = 1102,
    EK_UP = 1103,
    EK_DOWN = 1104,
    EK_HOME = 1111,
    EK_END = 1112,
    EK_PGUP = 1121,
    EK_PGDN = 1122,
    EK_FILE_START = 1131,
    EK_FILE_END = 1132,
    EK_COPY = 1133,  // Ctrl+Ins
    EK_DEL = 1201,
    EK_BACKSPACE = 1202,
    EK_LOAD = 1301,  // F9
    EK_SAVE = 1302,  // F2
    EK_QUIT = 1303,  // F10
    EK_END_LOOP = 1304,
    EK_HELP = 1305,  // F1
    EK_FIND = 1401,  // F3
    EK_FIND_NEXT = 1402,
    EK_REPLACE = 1403,
    EK_GOTO = 1404,
    EK_ESC = 1501,
    EK_TAB = 1502,
    EK_TEXT_COLOUR = 1601,  // Alt+T
    EK_BACK_COLOUR = 1602,  // Alt+B
};

// The editor's view and settings.
struct edit_screen_state {
    int rows = 25, cols = 80;  // R and W
    int page_size = 21;        // R - 4 text rows
    int32_t top_line = 1;      // line on the first text row
    int cur_row = 0;           // text row of the cursor, 0 = screen row 2
    int cur_col = 1;           // screen column of the cursor, from 1
    int32_t h_offset = 1;      // first visible column of the lines, from 1
    uint8_t text_attr = 0x1F, status_attr = 0x30, select_attr = 0x71;
    bool mono = false;
    // Console settings of the configured console row.
    bool keypad = false;      // the keypad driver: state shown, alpha mode set
    int bar_layout = 0;       // 0 PC labels and F keys, 1 PC labels, 2 console labels
    bool keypad_help = false; // the keypad variant of the help screen
    // Selection and highlights.
    bool selecting = false;   // the key just read came with one Shift key alone
    bool select_on = false;
    int32_t select_anchor = 0;
    int32_t found_at = -1, found_len = 0;  // found text shown until the next key
    int goto_row = -1;                     // row shown in the status colour until the next key
    bool bar_dirty = false;                // messages covered the key bar
    bool status_dirty = true;              // the status line must be drawn whole
    bool started_with_file = false;
    bool job_read_ok = false;
};

extern edit_screen_state edit_scr;

// The program: the command line's file (argv[1], optional); argv[0] is the
// program's DOS path, whose folder is the home folder.  Exit code 0.
int ncedit_main(int argc, const char* const* argv);

// Reads VARN.PRM (P7: the colour scheme) and, when that succeeded, VARN.CFG
// (the console row; row 0 otherwise); sets the keypad driver to alpha mode
// and shows its state; sets the colour scheme.
void load_editor_settings();

// The next key as an editor key code, the keypad corner updated while it
// waits; the shift state decides selection mode and the selection's anchor.
int edit_get_key();
// The editor code of a BIOS key word (scan code << 8 | ASCII).
int edit_map_key(uint16_t word);

int edit_key_is_yes(int key);  // 9, S, X, Y, Z
int edit_key_is_no(int key);   // 5, M, N, O
int edit_key_is_all(int key);  // 1, A, B, C

// The keyboard interrupt filter: swallows Ctrl+C and Ctrl+Break.
void kbd_break_filter(void* ctx);

void show_key_bar();
void status_line_show();
void status_line_update();
void show_message(int row, const char* text);
// Shows a message on the bottom row and waits for a key.
void show_message_wait(const char* text);
int prompt_line(const char* prompt, int max, std::string* buffer);
int ask_yes_no(const char* text);
int ask_yes_no_all(const char* text);
void show_please_wait();
void show_help();
void keypad_state_show();
void set_dac_colour7(uint8_t red, uint8_t green, uint8_t blue);

// Typing: insert or overwrite at the cursor.
void edit_put_char(char c);
// Splits the line at the cursor (Enter).
void edit_split_line();

// The view: rows refilled from the buffer and drawn; the cursor placed.
void view_refill();
void screen_restore();
void draw_text_rows();
void place_cursor();
// The cursor's text position and the current line record.
int32_t cursor_position();
// Puts the cursor on a line (made the top line when it is not on the
// screen, or always with make_top) and a column of it.
void view_goto(int32_t line, int32_t column, bool make_top);
// Puts the cursor on a column of the current line, scrolling sideways.
void cursor_to_column(int32_t column);

// Runs one editor command (a code above 256, or 13 or 25).
void edit_command(int key);
// The main loop, until EK_END_LOOP.
void edit_main_loop();

// Puts the keyboard interrupt back as it was before the editor.
void edit_keyboard_restore();

// Module reset (tests).
void edscreen_reset();
