// main_setjob.cpp - SETJOB.
#include "tools/setjob.h"
#include "pc/dos/dos.h"

// Initialises the DOS layer, then runs setjob_main through dos_program_main.
int main(int argc, char** argv)
{
    dos_init();
    return dos_program_main(argc, argv, setjob_main);
}
