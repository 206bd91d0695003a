// main_camsupd.cpp - CAMSUPD.
#include "tools/camsupd.h"
#include "pc/dos/dos.h"

// Initialises the DOS layer, then runs camsupd_main through dos_program_main.
int main(int argc, char** argv)
{
    dos_init();
    return dos_program_main(argc, argv, camsupd_main);
}
