// main_plcrecomp.cpp - PLCRECOMP.
#include "pc/dos/dos.h"
#include "plc/plcrecomp.h"

// Sets up the DOS layer before plcrecomp_main, whose result becomes the exit code.
int main(int argc, char** argv)
{
    dos_init();
    return plcrecomp_main(argc, argv);
}
