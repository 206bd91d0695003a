// main_ncedit.cpp - NCEDIT, the full-screen part-program editor.
#include <string>
#include <vector>

#include "front/front.h"
#include "ncedit/edscreen.h"
#include "pc/dos/dos.h"

int main(int argc, char** argv)
{
    dos_init();
    front_open();
    std::string program = dos_program_path(argc > 0 ? argv[0] : "ncedit");
    std::vector<const char*> args{program.c_str()};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int code = ncedit_main(static_cast<int>(args.size()), args.data());
    front_close();
    return code;
}
