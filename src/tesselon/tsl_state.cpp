// tsl_state.cpp - the conversational module's own values.
#include "tesselon/tsl_state.h"

#include <cstdio>

#include "shared/bcshim.h"
#include "shared/pathm.h"

char tsl_part_path[TSL_PATH_SIZE] = {};
int tsl_part_modified = 0;
std::string tsl_error_text;
int tsl_list_top_row = 0;
int tsl_list_current_row = 0;

const char* tsl_dir() { return path_settings[PATH_TESSELON]; }

void tsl_part_path_set(const char* path)
{
    std::snprintf(tsl_part_path, sizeof tsl_part_path, "%s", path ? path : "");
    path_normalize(tsl_part_path);
}

void tsl_state_reset()
{
    tsl_part_path[0] = '\0';
    tsl_part_modified = 0;
    tsl_error_text.clear();
    tsl_list_top_row = 0;
    tsl_list_current_row = 0;
}
