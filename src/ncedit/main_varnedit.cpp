// main_varnedit.cpp - VARNEDIT.
#include "ncedit/varnedit.h"
#include "pc/dos/dos.h"

int main(int argc, char** argv)
{
    // The DOS layer is set up first; varnedit_main's code is returned.
    dos_init();
    return dos_program_main(argc, argv, varnedit_main);
}
