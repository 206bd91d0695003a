// util_act.h - the utility actions behind the utility menu's keys: a command
// line run with the graphics screen suspended, the floppy format, the
// archives of the backup and restore screens (the packer ZPACK and the
// unpacker ZUNPACK through the command interpreter), the copies between the
// hard disk and the floppy, the views, deletes and conversions of
// part-program files.
//
// The chosen files are the marked entries of the directory list
// (shared/dirlist.h); every action walks it, removing each entry after
// handling it, so that the list is empty afterwards.  The utility menu calls
// the actions through util_actions, which the tests may point at recording
// stand-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The archive sets of the backup and restore screens.
struct backup_archive_set {
    const char* archive;            // on drive A
    const char* label_key;          // the softkey of both screens
};
extern const backup_archive_set backup_archive_sets[6];
// The set of an archive path (compared without regard to case), null when
// none is.
const backup_archive_set* backup_archive_set_of(const char* archive);

// The configuration set: a name taken literally (0, its absence reported)
// or a pattern of the folder (1, no match no error); an empty name ends it.
struct cfg_archive_name {
    const char* name;
    int wildcard;
};
extern const cfg_archive_name cfg_archive_names[15];

// The conversions of the file options' F5: the label's key, the routine
// (0 when the input was converted to its end, 1 on failure), the output's
// extension and open mode.
struct translate_format {
    const char* label_key;
    int (*convert)(FILE* in, FILE* out);
    const char* extension;
    const char* mode;
};
extern const translate_format translate_formats[1];

// The two path rules: the folder part of a pattern (up to its last '\', or
// the pattern and '\' when it has none), and a folder with its '\'.
std::string util_pattern_dir(const char* pattern);
std::string util_dir_slash(const char* dir);

// Runs one command line through the command interpreter with the screen in
// text mode, the message line printed first when not empty: the command's
// exit status (0..255), else -1.
int util_run_command(const char* message, const char* command);
// Formats the floppy in the drive: type 'H' 1.44 MB, another 720 KB; the
// quick switch only when C:\DOS\FDOSDIST.ID and C:\DOS\FORMAT_A.BUG exist.
void util_format_floppy(char drive, char type);
// Clears the softkey bar.
void util_clear_softkeys();

// The packer's parameter block: the archive name and the paths, each with
// its NUL, back to back; *paragraphs its length in 16-byte paragraphs.
std::vector<uint8_t> zpack_param_block(const char* archive, const std::vector<std::string>& paths, int* paragraphs);
// Archives the configuration set of the source folder into the archive.
void util_backup_config(const char* source_dir, const char* archive);
// The operator marks files of the pattern; they are archived.
void util_archive_prompt(const char* pattern, const char* archive);
// Archives the marked entries of the directory list (files of the folder)
// through "ZPACK DATA=count,segment,paragraphs".
void util_archive(const char* source_dir, const char* archive);
// Restores a set: the archive when it is on the floppy, else the files of
// the pattern one by one; configuration 1 for the configuration set.
void util_restore(const char* archive, const char* pattern, const char* dest_dir, int configuration);

// Copies one file with its DOS date and time through a buffer of 32 KB
// halving to 128 bytes ("@OUT_OF_MEMORY" for 2000 ms when none is had);
// a partial target is removed.
enum util_copy_result : int { UTIL_COPY_DONE = 0, UTIL_COPY_NO_MEMORY = 1, UTIL_COPY_FAILED = 2 };
int util_copy_file(const char* source, const char* target);
// 1 when it reported why a write into the folder failed (a full drive, a
// missing folder), else 0.
int util_check_target(const char* dir);
// Copies the files the operator marks of the pattern into the folder.
void util_copy_files(const char* prompt, const char* pattern, const char* dest_dir);

// The page of a file's view: header height, line height, left x, lines
// on the page and characters a line, from the fonts and the work area.
struct util_view_geometry {
    int header = 0, line_height = 0, left = 0, lines = 0, chars = 0;
};
util_view_geometry util_view_layout();
// The lines of the first page (reads of at most 99 characters, a longer
// line going on in the next), each cut to the characters a line.
std::vector<std::string> util_view_lines(FILE* f, const util_view_geometry& g);
// Shows the first page of a text file until Esc.
void util_view_file(const char* path);
// Shows text files of the pattern, one at a time, until the selector is left.
void util_view_files(const char* pattern);
// Deletes the files the operator marks (read-only ones too).
void util_delete_files(const char* pattern);

// The output name of a conversion: the name cut after its last '.' (or
// with a '.' appended) and the extension.
std::string util_translate_name(const char* name, const char* extension);
// Converts the files the operator marks with a row of translate_formats
// into the folder.
void util_translate_files(const char* pattern, const char* dest_dir, int row);
// A digitizing file into X Y Z lines for a CAD program, an empty line
// between rows and patches: 0 converted to its end, 1 on failure.
int dig_to_cad(FILE* in, FILE* out);

// The actions as the menu reaches them.
struct util_action_table {
    int (*run_command)(const char* message, const char* command) = util_run_command;
    void (*format_floppy)(char drive, char type) = util_format_floppy;
    void (*backup_config)(const char* source_dir, const char* archive) = util_backup_config;
    void (*archive_prompt)(const char* pattern, const char* archive) = util_archive_prompt;
    void (*restore)(const char* archive, const char* pattern, const char* dest_dir, int configuration) =
        util_restore;
    void (*copy_files)(const char* prompt, const char* pattern, const char* dest_dir) = util_copy_files;
    void (*view_files)(const char* pattern) = util_view_files;
    void (*delete_files)(const char* pattern) = util_delete_files;
    void (*translate_files)(const char* pattern, const char* dest_dir, int row) = util_translate_files;
};
extern util_action_table util_actions;
// Tests: copy buffers above this many bytes cannot be had (0: any can).
void util_act_fail_buffers_above(size_t bytes);
// The table back to the actions (tests).
void util_act_reset();
