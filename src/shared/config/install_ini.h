// install_ini.h - the installation's settings file install.ini of the home
// folder: lines KEY=value, keys without regard to case, read only (the
// control never writes it).
#pragma once

#include <string>

// The text after '=' on the first line whose key (blanks around it cut) is
// key; false when the file or the key is missing.  home ends with '\'.
bool install_ini_value(const char* home, const char* key, std::string* value);
