// setjob.h - SETJOB: sets the control's current job, or the newest file a CAM program wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One remembered file: 92 bytes in the .MEM file.
struct setjob_file_record {
    char path[80] = {};  // folder and name, NUL-terminated; blanks behind the NUL
    uint16_t time = 0;   // DOS file-time word
    uint16_t date = 0;   // DOS file-date word
    int32_t size = 0;
    uint32_t link = 0;   // written 0, ignored when read
};
constexpr size_t SETJOB_RECORD_SIZE = 92;

// The file list in path order (ascending byte order).
using setjob_list = std::vector<setjob_file_record>;

enum setjob_action : int { SETJOB_NONE = 0, SETJOB_FILE, SETJOB_REMEMBER, SETJOB_NEWEST };

struct setjob_args {
    setjob_action action = SETJOB_NONE;
    char file[81] = {};
    char file_dir[81] = "C:\\VARN\\NCFILES\\";
    char setup_dir[81] = {};  // empty: the program's own folder
    bool recurse = false;
};

// Reads the command line; false when the usage is to be printed.
bool setjob_read_args(int argc, const char* const* argv, setjob_args* a);
void setjob_usage(const char* prog);
// Copies at most 80 characters upper-cased; with add_slash a non-empty text
// not ending in '\' gets one when there is room.
void copy_upper_path(char* dst, const char* src, bool add_slash);

// Lists the plain files of a folder (and with recurse its sub-folders).
void scan_dir_files(const char* prog, const std::string& dir, bool recurse, setjob_list* list);
// Inserts a record in path order (before the first path not smaller).
void add_file_record(setjob_list* list, const setjob_file_record& r);
// The record's 92 bytes, and back.
std::string setjob_record_bytes(const setjob_file_record& r);
setjob_file_record setjob_record_from(const char* bytes);
// Reads the remembered list; false (and an empty list) when it is missing.
bool load_file_list(const char* prog, const char* mem_path, setjob_list* list);
// Writes the list through the safe save; false on a failure (reported).
bool save_file_list(const char* prog, const char* mem_path, const setjob_list& list);
// A later date, or the same date and a later time.
bool file_is_newer(const setjob_file_record& a, const setjob_file_record& b);
// The newest new or changed non-empty file of current against remembered;
// -1 when there is none, else its index in current.
int pick_newest_new_file(const setjob_list& current, const setjob_list& remembered);

// argv[0] is the program's DOS path (C:\VARN\SETJOB.EXE).  A file named on
// the command line is set by its full DOS path from the current folder and
// must exist.  Exit code 0, or 1 after the usage, a failed /R, a file that
// does not exist, or a VARN.JOB that could not be read or written (then
// left as it was).
int setjob_main(int argc, const char* const* argv);
