// util_log.h - the message log's viewer and its export to the floppy: the
// log (msg_log.txt) newest first, the statistics (msg_cnt.txt) in file
// order, a log erased on request, both copied to A:\.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The pages a view indexes at most.
constexpr int LOG_VIEW_PAGES = 2000;

// A page's geometry from the fonts and the work area: line height, header
// height, lines a page, characters a display line (a longer line of the
// file goes on in the next one).
struct log_view_geometry {
    int line_height = 0, header = 0, lines = 0, chars = 0;
};
log_view_geometry log_view_layout();
// The file position of each page's first line from where the file stands;
// the last page's index (a file that ends on a page boundary gets an empty
// last page, one of more pages than the index holds shows its first ones),
// or -1 when a position cannot be read.
int log_view_index(FILE* f, const log_view_geometry& g, std::vector<long>* pages);
// The rows of the page that starts at start: line i in row i, or in
// reverse in row lines - 1 - i; rows without a line are empty.  *ok false
// when the page cannot be reached.
std::vector<std::string> log_view_rows(FILE* f, long start, const log_view_geometry& g, int reverse, bool* ok);

// Shows a text file page by page until Esc or F10, the pages last first and
// each bottom-up with reverse 1; heading is the column heading's text.
// Shift+F2 answered yes leaves the viewer and empties the file.
int log_view(const char* path, const char* heading, int reverse);
// Copies msg_log.txt and msg_cnt.txt of the home folder to the floppy: 0
// when both were copied or the operator cancelled, 1 when a copy failed.
int log_export();
// One file's copy with its DOS date and time: 0, or -1 after its message.
int log_copy_file(const char* source, const char* target);

// What a drawn page showed (tests): its number as shown, the page count,
// the rows.
struct log_view_page {
    int shown = 0, pages = 0;
    std::vector<std::string> rows;
};
using log_view_observer_fn = std::function<void(const log_view_page&)>;
extern log_view_observer_fn log_view_observer;

// The two as the menu reaches them.
struct util_log_table {
    int (*view)(const char* path, const char* heading, int reverse) = log_view;
    int (*export_files)() = log_export;
};
extern util_log_table util_log_actions;
void util_log_reset();
