// main_varnshell.cpp - varnshell [ARGS] | varnshell /C LINE (see pc/shell/shell.h).
#include <string>
#include <vector>

#include "pc/shell/shell.h"

int main(int argc, char** argv) { return varnshell_main(std::vector<std::string>(argv + 1, argv + argc)); }
