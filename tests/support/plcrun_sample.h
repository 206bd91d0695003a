// plcrun_sample.h - the PLC executor's data area that the PLC link's tests
// read: three watch bits, three analyser samples, a W register and a stage.
#pragma once

#include <cstdint>

#include "pc/mux/plcrun_double.h"

inline void plcrun_sample_fill(uint8_t* area)
{
    plcrun_area_set_w(area, 3, 1234);
    plcrun_area_set_stage(area, 7, 1);
    plcrun_area_set_watch(area, 0, 4, 'I');  // input 5
    plcrun_area_set_watch(area, 1, 0, 'O');  // output 1
    plcrun_area_set_watch(area, 2, 2, 'P');  // a pulse: no name
    plcrun_area_set_watch_count(area, 3);
    plcrun_area_set_sample(area, 1, 0x5, 0x1);
    plcrun_area_set_sample(area, 2, 0x9, 0x5);
    plcrun_area_set_sample(area, 3, 0x1A, 0x80000004u);
}

// plc.lao as the samples above give it, with the default names.
inline const char* plcrun_sample_lao()
{
    return "PLC Logic Analyzer Output\r\n"
           "-------------------------\r\n"
           "Number of watch bits = 3\r\n"
           "Bit0\t\tI4\t\tINP5\r\n"
           "Bit1\t\tO0\t\tOUT1\r\n"
           "Bit2\t\tP2\t\t\r\n"
           "Time Stamp       State\r\n"
           "00000005        00000000000000000000000000000001\r\n"
           "00000009        00000000000000000000000000000101\r\n"
           "0000001A        10000000000000000000000000000100\r\n";
}
