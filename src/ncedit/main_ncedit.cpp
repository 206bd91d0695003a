// main_ncedit.cpp - NCEDIT, the full-screen part-program editor.
#include "front/front.h"
#include "ncedit/edscreen.h"
#include "pc/dos/dos.h"

int main(int argc, char** argv)
{
    dos_init();
    front_open();
    int code = dos_program_main(argc, argv, ncedit_main);
    front_close();
    return code;
}
