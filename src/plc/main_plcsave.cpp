// main_plcsave.cpp - PLCSAVE.
#include "pc/dos/dos.h"
#include "plc/plcsave.h"

// Starts the DOS layer first, then returns plcsave_main's result as exit code.
int main(int argc, char** argv)
{
    dos_init();
    return plcsave_main(argc, argv);
}
