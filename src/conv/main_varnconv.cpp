// main_varnconv.cpp - VARNCONV, the configuration converter and viewer.
#include "conv/convert.h"
#include "pc/dos/dos.h"

int main(int argc, char** argv)
{
    dos_init();
    return varnconv_main(argc, argv, stdout);
}
