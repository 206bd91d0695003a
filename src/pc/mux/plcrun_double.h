// plcrun_double.h - a stand-in for the resident PLC executor on the
// multiplex interrupt (AH = F0h), for tests and for a machine folder
// without the executor's own program.
//
// It answers functions 00h (presence), 01h (data area address), 06h (LP
// word), 07h (set bit), 08h (get bit), 0Ah (activate), 0Bh (status) and
// 10h (take message) over a data area that its user fills (W registers,
// stage flags, the analyser ring, the watch list and its count), and runs
// no PLC program: a "scan" only copies the next-scan inputs and outputs
// into the current ones.  In-process it is a handler of this program; as a
// server it answers the other programs of its machine folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/mux/mux.h"
#include "proto/plcrun_area.h"

struct plcrun_double {
    uint8_t* area = nullptr;       // the data area (own, or the served file)
    std::vector<uint8_t> own;
    uint16_t segment = 0x9000;     // announced address of the area
    uint16_t offset = 0x0010;
    uint16_t psp_segment = 0x8F00;
    bool active = false;
    uint16_t activation[3] = {};   // BX, CX, DX of the last activation
    int activations = 0;
    uint16_t lp_words[10] = {};
    uint8_t inp_next[256] = {}, out_next[256] = {};
    uint8_t inp_bits[256] = {}, out_bits[256] = {}, mem_bits[256] = {};
    uint32_t msg_value = 0;
    int calls = 0;                 // service calls answered
};

// The linear address of the double's area.
uint32_t plcrun_double_linear(const plcrun_double& d);
// The service handler (ctx: the double).
void plcrun_double_service(mux_regs& regs, void* ctx);
// In this program: the handler on F0h, the area (own, zero-filled) mapped in
// conventional memory.
void plcrun_double_install(plcrun_double* d);
// Served for the machine folder root to the other programs; the area is
// the shared-memory file.  False when it cannot serve.
bool plcrun_double_serve(plcrun_double* d, const std::string& root);
// Handler removed and the area unmapped (a served one ended).
void plcrun_double_remove(plcrun_double* d);
// One scan: the next-scan inputs and outputs become the current ones.
void plcrun_double_scan(plcrun_double* d);

// ---- filling the area ---------------------------------------------------------------
void plcrun_area_set_w(uint8_t* area, int i, int32_t value);
void plcrun_area_set_stage(uint8_t* area, int i, int16_t value);
void plcrun_area_set_sample(uint8_t* area, int i, uint32_t stamp, uint32_t bits);
void plcrun_area_set_watch(uint8_t* area, int i, uint8_t index, char letter);
void plcrun_area_set_watch_count(uint8_t* area, int16_t count);
