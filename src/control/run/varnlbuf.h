// varnlbuf.h - the program line buffer: a small window of consecutive lines
// of one program file, read by line number.
//
//      first                     first + held - 1
//        v                              v
//   ring [ n | n+1 | ... | n+held-1 | free ... ]   (circular, capacity slots)
//        ^start
//
// Line n, when held, sits in slot (n - first + start) mod capacity.  A
// request inside the window never touches the file; a request past it reads
// forward until the window also holds read_ahead lines after it (the
// oldest lines drop out); a request before it rewinds the file.  Lines are
// numbered from 1; CR LF and LF end a line, Ctrl-Z ends the file, as a DOS
// program reading in text mode sees them; only the first 80 characters of a
// line count.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

constexpr int LINE_TEXT_MAX = 80;  // characters of a line that count
// The bytes of a file chunk, and the bytes after them that may be read (a
// line left in the chunk is read up to three bytes past its end).
constexpr size_t FILE_CHUNK = 64 * 1024;
constexpr size_t FILE_CHUNK_SLACK = 8;

// The program file as a DOS program reads it in text mode, with the byte
// offset of the next character.
struct program_file {
    FILE* f = nullptr;
    std::vector<char> buf;
    size_t pos = 0;
    size_t len = 0;
    size_t ctrl_z = 0;  // the first Ctrl-Z of the chunk (len when none; never before pos)
    int32_t base = 0;  // file offset of buf[0]
    bool eof = false;  // Ctrl-Z or the end of the file met
    bool error = false;

    int32_t offset() const { return base + static_cast<int32_t>(pos); }
};

struct line_buffer {
    int32_t read_ahead = 0;
    int32_t capacity = 0;
    std::vector<char> texts;        // capacity x 81 bytes
    std::vector<int32_t> offsets;   // capacity
    // Where each slot's text is: its own 81 bytes, or the file chunk, where
    // a line that lies whole in it is ended by a NUL in place (copied into
    // its slot before the chunk is read again).
    std::vector<const char*> where;  // capacity
    int32_t no_file = 0;            // open on the program without a file
    program_file file;
    int32_t first = 1;
    int32_t start = 0;
    int32_t held = 0;
};

// True when text lies in the buffer's file chunk (a line left there: it may
// be read up to FILE_CHUNK_SLACK bytes past its end).
inline bool line_in_file_chunk(const line_buffer* buffer, const char* text)
{
    if (!buffer)
        return false;
    const uintptr_t at = reinterpret_cast<uintptr_t>(text) - reinterpret_cast<uintptr_t>(buffer->file.buf.data());
    return at < buffer->file.len;
}

// A new closed buffer of look_behind + read_ahead + 1 lines; null and 210
// when memory runs out.
line_buffer* line_buffer_new(int32_t look_behind, int32_t read_ahead, int* status);
void line_buffer_free(line_buffer* buffer);
// Opens the file of a program of the registry ("*": the program without a
// file); 312 when it cannot be opened.
void line_buffer_open(line_buffer* buffer, int32_t program, int* status);
// The text of line n (valid until the next call on the buffer) and its file
// offset; null with 310 (no line n) or 311 (read error).
const char* program_line(line_buffer* buffer, int32_t n, int32_t* offset, int* status);
// Makes line n at offset the next line read from the file; a line in the
// window, or the program without a file, leaves everything as it is.
void line_buffer_seek(line_buffer* buffer, int32_t n, int32_t offset, int* status);
// One line into an 81-byte text: 0, 310 at the end of the file, 311.
void read_program_line(program_file* file, char* text, int* status);

// How a program file name is opened (default: the DOS layer, binary read).
// The program runner opens host files this way.
using program_open_fn = FILE* (*)(const char* name);
void line_buffer_set_opener(program_open_fn fn);
// The name and extension of a program file's path, as the operator sees it
// ("C:\VARN\NCFILES\O0077.CNC" -> "O0077.CNC").
std::string program_name_and_extension(std::string path);
