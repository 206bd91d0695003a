// camsupd.h - CAMSUPD: adds, deletes and renames entries of the CAM menu file VARNCAMS.TXT.
#pragma once

#include <cstdio>
#include <string>

enum camsupd_action : int { CAMS_NONE = 0, CAMS_ADD, CAMS_DELETE, CAMS_RENAME };

struct camsupd_opts {
    camsupd_action action = CAMS_NONE;
    std::string name;         // /A's header, /D's pattern, /R's old pattern
    std::string new_name;     // /R's new specifier
    std::string file;         // /A's batch file, /R's optional one
    bool ignore_case = false;  // /I
    std::string path = "VARNCAMS.TXT";  // /P
};

// Reads the command line; 0, or the exit code 1 after the usage or a
// missing argument's message.
int camsupd_args(const char* prog, int argc, const char* const* argv, camsupd_opts* o);
void camsupd_usage(const char* prog);

// The work file: the CAM file's path upper-cased, its extension after the
// last '.' replaced by TMP; false for a path without '.'.
bool cams_work_name(const std::string& path, std::string* work);

// A header line against a pattern in which '*' stands for any characters.
bool cams_name_matches(const std::string& pattern, const std::string& line, bool ignore_case);
// "KEY:Title": the key before the first colon cut to 6, the title after it
// cut to 49; false without a colon.
bool cams_split_spec(const std::string& spec, std::string* key, std::string* title);

// The actions: read the CAM file, write the work file; false after their message.
bool cams_add_entry(const char* prog, const camsupd_opts& o, const std::string& work);
bool cams_delete_entry(const char* prog, const camsupd_opts& o, const std::string& work);
bool cams_rename_entry(const char* prog, const camsupd_opts& o, const std::string& work);
// Every line of a batch file with one blank in front; false when a write failed.
bool cams_copy_body_lines(FILE* in, FILE* out);

// argv[0] is the program's DOS path (C:\VARN\CAMSUPD.EXE).  0 when the file
// was updated, 1 otherwise.
int camsupd_main(int argc, const char* const* argv);
