// main_diskroom.cpp - DISKROOM.
#include "pc/dos/dos.h"
#include "tools/diskroom.h"

// Initialises the DOS layer, then returns the exit code of diskroom_main.
int main(int argc, char** argv)
{
    dos_init();
    return diskroom_main(argc, argv);
}
