// main_plcbuild.cpp - PLCBUILD, the compiler of the card's PLC language.
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "plc/plcbuild.h"

int main(int argc, char** argv)
{
    dos_init();
    std::string program = dos_program_path(argc > 0 ? argv[0] : "plcbuild");
    std::vector<const char*> args{program.c_str()};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    return plcbuild_main(static_cast<int>(args.size()), args.data());
}
