// pathm.h - the four working folders of pathm.ini in the home folder.
#pragma once

enum {
    PATH_TESSELON = 0,
    PATH_TSL_POST = 1,
    PATH_DIGITIZE = 2,
    PATH_CAD = 3,
    PATH_SETTING_COUNT = 4,
};

// The folders, each ending with '\' after load_paths.
extern char path_settings[PATH_SETTING_COUNT][260];

// Reads, checks and rewrites home + "pathm.ini"; home ends with '\'.
void load_paths(const char* home);
// Writes the four lines; an open failure is silent.
void save_paths(const char* home);
// Back to the lower-case key names (tests).
void pathm_reset_keys();
