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
