// tmsgrw.h - LANGUAGE.MSG: the catalogue file of all languages, reader and writer.
//
// The file is plain text.  Each entry is one or more header lines
// ("[word (MARK) ...]") followed by its language lines
//     ENG: @KEY = "text" + // comment
//          "continued text"
// and an empty line.  "{NEEDS TRANSLATION}", "{UNUSED}" and "{CURRENT}"
// lines put the entries after them into a section; "//" lines are comments.
// The first tag met is English (index 0); the others get their indexes in
// the order they first appear, and machine parameter 9 selects by that index.
//
// The reader parses a memory buffer and the writer produces one; the file
// functions on top go through the DOS layer (the writer saves safely).
#pragma once

#include <string>

#include "shared/msg/tmsg.h"

// Statuses of the reader and writer (0 success).
enum : int {
    TMSG_OK = 0,
    TMSG_DATA_MSG_HEADER = -1,
    TMSG_DATA_SECTION = -2,
    TMSG_DATA_BLANK = -3,
    TMSG_END_OF_FILE = -4,
    TMSG_READ_ERROR = -5,
    TMSG_WRITE_ERROR = -6,
    TMSG_PARSE_ERROR = -7,
    // TMSG_OUT_OF_MEMORY = -8 (tmsg.h)
    TMSG_TOO_MANY_TAGS = -9,
    TMSG_ILLEGAL_CONTROL_CHAR = -10,
    TMSG_TEXT_TOO_LONG = -11,
    TMSG_INCOMPLETE_ENTRY = -12,
    TMSG_FOREIGN_FORMAT_MISMATCH = -13,
    TMSG_ENGLISH_MISSING = -14,
};

// Longest text of one language line (continuations included) and longest comment.
constexpr size_t TMSG_MAX_TEXT_LEN = 3000;

// Language filter bit of tmsg_write_file: only the English line of each entry.
constexpr int TMSG_WRITE_ENGLISH_ONLY = 8;
// Write mode that also writes every entry without header words to unused.msg.
constexpr int TMSG_WRITE_MODE_UNUSED = 5;

// Reads a catalogue file (a DOS path) into group; tags is kept and extended.
// With an empty quiet (or null) "// Reading NAME.EXT" is printed first.
// drop_headers non-zero frees every entry's header words and marks.  On
// success the group has its cross-reference table, unsorted; on failure
// it is empty, "Error reading line N of PATH." is printed and the status
// is returned.
int tmsg_read_file(const char* file_path, const char* quiet, msg_group* group, tmsg_str_list* tags,
                   int drop_headers);
// The same over the bytes of a file; file_path names it in messages.
int tmsg_read_buffer(const std::string& bytes, const char* file_path, const char* quiet, msg_group* group,
                     tmsg_str_list* tags, int drop_headers);

// The text of a status with the name of the file last read or written and
// its line number ("// Parse error, file = LANGUAGE.MSG, line = 12"); ""
// for the statuses that have none.
std::string tmsg_status_text(int status);
// The line number the last read or write reported.
int tmsg_status_line();

// The catalogue file of group in the canonical layout, CR LF line ends:
// sections in the order 0, 1, 2, entries in table order (list order without
// a table).  only_headerless picks the entries without header words.
std::string tmsg_write_buffer(const msg_group& group, const tmsg_str_list& tags, int language_filter,
                              bool only_headerless = false);
// Saves group to file_path (a DOS path) through a temporary; mode 5 also
// saves unused.msg in the same folder.  "// Writing NAME.EXT" is printed
// first.  extraction_criterium must not be null; it takes no other part.
// 0, or -6.
int tmsg_write_file(const msg_group* group, const tmsg_str_list* tags, const char* file_path, int mode,
                    const char* extraction_criterium, int language_filter);

// The start-up sequence for main_tmsgs: empties it and lang_tags_anchor,
// reads the file, sorts by key and selects the language.  The read status.
int tmsg_load_main(const char* file_path, const char* quiet, int language);
int tmsg_load_main_buffer(const std::string& bytes, const char* file_path, int language);

// Where the reader and writer print ("// Reading ...", warnings, errors);
// stdout by default, a recorder in tests.  Null restores stdout.
using tmsgrw_print_fn = void (*)(const char* text);
void tmsgrw_set_printer(tmsgrw_print_fn fn);
