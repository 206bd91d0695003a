// util_act.h - the utility actions behind the utility menu's keys: a command
// line run with the graphics screen suspended, the floppy format, the
// archives of the backup and restore screens (the packer ZPACK and the
// unpacker ZUNPACK), the copies between the hard disk and the floppy, the
// views, deletes and conversions of part-program files.
//
// Until their bodies are built every action shows "@NOT_AVAILABLE_FMT" with
// the label of the softkey that reached it (screen_not_available) and does
// nothing else.  The utility menu calls them through util_actions, which
// the tests may point at recording stand-ins.
#pragma once

// The archive sets of the backup and restore screens.
struct backup_archive_set {
    const char* archive;            // on drive A
    const char* label_key;          // the softkey of both screens
};
extern const backup_archive_set backup_archive_sets[6];
// The set of an archive path (compared without regard to case), null when
// none is.
const backup_archive_set* backup_archive_set_of(const char* archive);

// Runs one command line through the command interpreter with the screen in
// text mode, the message line printed first when not empty: the command's
// exit status (0..255), else -1.
int util_run_command(const char* message, const char* command);
// Formats the floppy in the drive: type 'H' 1.44 MB, 'D' 720 KB.
void util_format_floppy(char drive, char type);
// Archives the configuration set of the source folder into the archive.
void util_backup_config(const char* source_dir, const char* archive);
// The operator marks files of the pattern; they are archived.
void util_archive_prompt(const char* pattern, const char* archive);
// Restores a set: the archive when it is on the floppy, else the files of
// the pattern one by one; configuration 1 for the configuration set.
void util_restore(const char* archive, const char* pattern, const char* dest_dir, int configuration);
// Copies the files the operator marks of the pattern into the folder.
void util_copy_files(const char* prompt, const char* pattern, const char* dest_dir);
// Shows text files of the pattern, one at a time.
void util_view_files(const char* pattern);
// Deletes the files the operator marks.
void util_delete_files(const char* pattern);
// Converts the files the operator marks with a row of the conversions
// (0 DIG to CAD) into the folder.
void util_translate_files(const char* pattern, const char* dest_dir, int row);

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
// The table back to the actions (tests).
void util_act_reset();
