// main_qplcbld.cpp - QPLCBLD, the QPLC compiler.
#include "pc/dos/dos.h"
#include "plc/qplcbld.h"

int main(int argc, char** argv)
{
    dos_init();
    return qplcbld_main(argc, argv);
}
