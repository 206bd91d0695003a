// console_row.h - the console table's row of a model name, for tests.
#pragma once

#include <cstring>

#include "shared/config/varncons.h"

inline int console_row(const char* name)
{
    char buffer[CONSOLE_NAME_SIZE] = {};
    std::strncpy(buffer, name, sizeof buffer - 1);
    return console_find_by_name(buffer);
}

#include <cstdio>
#include <string>

#include "pc/dos/dos.h"
#include "shared/config/varnsetf.h"

// Makes the console of the machine folder under root (its C:\VARN\VARN.CFG)
// the model of the name; 0 when the set-up was read and saved.
inline int set_folder_console(const std::string& root, const char* name)
{
    dos_set_root(root);
    if (load_setup_file("C:\\VARN\\") != 0)
        return -1;
    std::snprintf(control_model, sizeof control_model, "%s", name);
    cfg_general.console = static_cast<uint8_t>(console_row(name));
    int status = 0;
    save_setup_file("C:\\VARN\\", &status);
    return status;
}
