// edbuf.h - NCEDIT's text buffer: the open file seen as 8192-byte chunks,
// a small pool of 16384-byte pages holding the chunks in use, text
// positions, the edit primitives, line lookup, the automatic save rule and
// the line table of the screen rows.
//
// The file stays open while it is edited and is never read whole.  Byte k of
// a page stands at text position chunk position + displacement + k, where
// the displacement is what the edits ahead of the chunk added or removed
// since the file was opened.  Chunks that no page holds are the file's own
// bytes and stand where the nearest page below them leaves them.  Edits
// change pages only; the file is rewritten by the save command, and
// automatically before the pages could hold no more (8111 bytes inserted
// since the last save) or when a look-up needs a page while every page is
// modified.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int EDIT_PAGE_BYTES = 16384;
constexpr int EDIT_CHUNK_BYTES = 8192;
constexpr int EDIT_PAGES_MIN = 4;
constexpr int EDIT_PAGES_MAX = 50;
constexpr int EDIT_PENDING_MAX = 160;
constexpr int EDIT_LINE_TEXT = 160;
// Bytes that may be inserted between two saves.
constexpr int32_t EDIT_INSERT_LIMIT = 8111;
// Longest text a search takes.
constexpr int EDIT_SEARCH_MAX = 81;
constexpr uint8_t EDIT_EOF_MARK = 0x1A;

// Page states.
enum : int16_t {
    PAGE_MODIFIED = 1,
    PAGE_FREE = 2,
    PAGE_LOADED = 3,
};

// Kinds of open file.
enum : int16_t {
    EDIT_FILE_CREATED = 0,    // did not exist: created when opened
    EDIT_FILE_NONE = 1,       // no usable file
    EDIT_FILE_WRITABLE = 2,   // existing and writable
    EDIT_FILE_READONLY = 6,   // existing and write-protected
};

// Results of opening.
enum : int {
    EDIT_OPEN_OK = 0,
    EDIT_OPEN_FAILED = 1,
    EDIT_OPEN_CRLF = 5,  // an LF without its CR
};

struct edit_page {
    uint32_t chunk_position = 0;  // file offset of the chunk held, a multiple of 8192
    int32_t first_line = 0;       // line that starts after the page's first LF
    int32_t last_line = 0;        // line that follows the page's last LF
    int16_t first_lf = -1;        // offset of the first LF, -1 when none
    int16_t last_lf = -1;         // offset of the last LF, -1 when none
    int16_t byte_count = 0;       // text bytes in the page
    // Bytes inserted minus bytes deleted ahead of the chunk since the file
    // was opened or saved.  32 bits: deletions between two saves are not
    // bounded by the insertion limit.
    int32_t displacement = 0;
    int16_t state = PAGE_FREE;
    uint8_t* buffer = nullptr;    // EDIT_PAGE_BYTES bytes
};

struct edit_file_state {
    FILE* handle = nullptr;
    int32_t text_length = 1;
    int32_t line_count = 1;
    int32_t inserted_since_save = 0;
    int16_t kind = EDIT_FILE_NONE;
    bool modified = false;
    int spare_page = 0;
    int32_t file_length = 0;  // bytes of the open file on disk
};

// End kinds of a line.
enum : int16_t {
    LINE_END_CRLF = 1,
    LINE_END_EOF_MARK = 2,
    LINE_END_TEXT_END = 3,
};

struct edit_line {
    int32_t line_start = 0;     // text position of the line's first character
    int32_t line_number = 0;
    int32_t visible_length = 0; // end position - offset + 1, at most the width, 0 when negative
    int32_t end_position = 1;   // characters of the line + 1
    int16_t end_kind = LINE_END_TEXT_END;
    char text[EDIT_LINE_TEXT + 1] = {};  // from the horizontal offset, blank-filled, LF at the end
};

// Typed characters not yet in the pages.
struct edit_pending_rec {
    char text[EDIT_PENDING_MAX] = {};
    int count = 0;
    int32_t position = 0;  // where they go
    int row = 0;           // line-table index of the row they are typed on
};

extern std::vector<edit_page> edit_pages;
extern edit_file_state edit_file;
// The screen rows' lines, then one spare record for look-ups.
extern std::vector<edit_line> edit_lines;
extern edit_pending_rec edit_pending;
// Insert (true) or overwrite mode, which decides how the pending text goes in.
extern bool edit_insert_mode;

// The save command that the automatic save runs (NCEDIT's F2 save): 0 when
// saved; the buffer repeats it until it succeeds.  Without one set, a forced
// save cannot be made and the edit that needed it is refused.
using edit_autosave_fn = int (*)();
void buf_set_autosave(edit_autosave_fn fn);
// Automatic saves made since the buffer was reset (tests).
extern int32_t edit_autosave_count;

// The pool: pages of EDIT_PAGE_BYTES bytes each, filled with 1Ah here.
void page_pool_set(const std::vector<uint8_t*>& buffers);
// The line table: rows text records and the spare.
void line_table_init(int rows);

void page_table_clear();
// The first free page, else the first unchanged one, else -1.
int page_find_spare();
// The page that holds a position (the text end belongs to the page of the
// last chunk), loading it when none does; -1 when it cannot be had (a
// forced save that is not possible).
int page_for_position(int32_t position);

// Reads the open file (edit_file.handle, may be null) of the given length
// and kind into the pages and counts its lines: EDIT_OPEN_OK, or
// EDIT_OPEN_CRLF for a file that is not CR LF throughout.  A file of kind 0
// or 1, or of length 0, is held as the single end-of-file mark.
int buf_open_text(FILE* f, int32_t file_length, int16_t kind);
// Closes the open file and forgets the text (kind 1, one 1Ah).
void buf_close_text();

// Edits; 0, or -1 when the text cannot take it (the forced save failed, or
// a position outside the text).
int buf_insert(int32_t position, int count, const char* bytes);
int buf_insert_crlf(int32_t position);
int buf_overwrite(int32_t position, int count, const char* bytes);
// One character; a CR takes its LF with it.  The end-of-file mark and the
// text end are never deleted (1 then: nothing deleted).
int buf_delete(int32_t position);

// The byte at a position (0 at or past the text end).
int buf_byte_at(int32_t position);

// Fills a line record; false when no file text is held.
bool line_fetch(int32_t line_number, int32_t h_offset, int width, edit_line* rec);
// Text position of the start of a line (1-based), -1 past the line count.
int32_t line_start_position(int32_t line_number);
// Line number of a text position.
int32_t line_of_position(int32_t position);

// Writes the pending insertion into the pages and shifts the line starts of
// the rows below its row.
int pending_flush();

// Finds text (at most EDIT_SEARCH_MAX characters) at or after a position:
// 0 with the line and 1-based column of the match, and its position; 1 when
// not found.
int buf_search(int32_t position, const char* text, int32_t* line, int32_t* column,
               int32_t* found_at = nullptr);

// The whole text, in order, to a stream: 0, or -1 when a chunk cannot be
// read from the open file or a write is short.
int buf_write_text(FILE* out);

// Module reset (tests): no pool, no file, no hook.
void edbuf_reset();
