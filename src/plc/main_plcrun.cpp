// main_plcrun.cpp - PLCRUN, the resident QPLC executor.  No argument is
// read; the exit code is 0 on every path.
#include "pc/dos/dos.h"
#include "plc/plcrun.h"

int main()
{
    dos_init();
    return plcrun_main();
}
