// plcrun_double.cpp - the PLC executor's stand-in on the multiplex interrupt.
#include "pc/mux/plcrun_double.h"

#include <cstring>

#include "pc/dpmi/dpmi.h"
#include "pc/mux/mux.h"

namespace {

// Plays the PLC executor for callers of the multiplex interrupt, with all its state in a
// plcrun_double passed as the handler's context. It can be installed inside the calling program
// with its own memory, or served to other programs through mux_serve. Bits set by a call wait in
// next-scan images until plcrun_double_scan copies them. The plcrun_area functions write
// little-endian values straight into the data area, and the caller must keep their index within
// the table.
void put_le(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The bit array of a kind for a set (next-scan images for inputs and outputs).
uint8_t* set_array(plcrun_double& d, int kind)
{
    switch (kind) {
    case 0: return d.inp_next;
    case 1: return d.out_next;
    // Memory bits have no next-scan image: set and get share one array, so a change shows at once.
    case 2: return d.mem_bits;
    default: return nullptr;
    }
}

const uint8_t* get_array(const plcrun_double& d, int kind)
{
    switch (kind) {
    case 0: return d.inp_bits;
    case 1: return d.out_bits;
    case 2: return d.mem_bits;
    default: return nullptr;
    }
}

}  // namespace

uint32_t plcrun_double_linear(const plcrun_double& d)
{
    // Real-mode addressing: segment 1234h with offset 10h gives 12350h.
    return static_cast<uint32_t>(d.segment) * 16 + d.offset;
}

void plcrun_double_service(mux_regs& r, void* ctx)
{
    plcrun_double& d = *static_cast<plcrun_double*>(ctx);
    if (mux_ah(r) != PLCRUN_MUX_AH)
        return;
    ++d.calls;
    switch (mux_al(r)) {
    case PLCRUN_FN_PRESENCE:
        r.ax = PLCRUN_ANSWER_PRESENT;
        r.bx = d.psp_segment;
        break;
    case PLCRUN_FN_ADDRESS:
        r.ax = d.segment;
        r.bx = d.offset;
        break;
    case PLCRUN_FN_SET_LP:
        // An index above 9 is ignored without any sign to the caller.
        if (r.bx <= 9)
            d.lp_words[r.bx] = r.cx;
        break;
    case PLCRUN_FN_SET_BIT:
        // An unknown kind gives null and a bit number from 256 up is out of range; either way
        // nothing is written.
        if (uint8_t* a = set_array(d, r.bx); a && r.cx < 256)
            a[r.cx] = static_cast<uint8_t>(r.dx & 0xFF);
        break;
    case PLCRUN_FN_GET_BIT:
        if (const uint8_t* a = get_array(d, r.bx); a && r.cx < 256)
            r.dx = a[r.cx] ? 1 : 0;
        break;
    case PLCRUN_FN_ACTIVATE:
        d.activation[0] = r.bx;
        d.activation[1] = r.cx;
        d.activation[2] = r.dx;
        d.active = true;
        ++d.activations;
        r.ax = PLCRUN_ANSWER_ACTIVE;
        break;
    case PLCRUN_FN_STATUS:
        r.ax = d.active ? PLCRUN_ANSWER_ACTIVE : PLCRUN_ANSWER_INACTIVE;
        break;
    case PLCRUN_FN_TAKE_MESSAGE:
        // Low half in AX, high half in BX: 00012345h gives AX = 2345h and BX = 1. The value is
        // then zeroed, so a message is taken once.
        r.ax = static_cast<uint16_t>(d.msg_value);
        r.bx = static_cast<uint16_t>(d.msg_value >> 16);
        d.msg_value = 0;
        break;
    default:
        break;
    }
}

void plcrun_double_install(plcrun_double* d)
{
    // A non-empty own also marks the local installation, which plcrun_double_remove goes by. It
    // must not be resized while installed, as area points into it.
    d->own.assign(PLCRUN_AREA_SIZE, 0);
    d->area = d->own.data();
    mux_install(PLCRUN_MUX_AH, plcrun_double_service, d);
    dpmi_conv_map(plcrun_double_linear(*d), d->area, d->own.size());
}

bool plcrun_double_serve(plcrun_double* d, const std::string& root)
{
    d->area = mux_serve(root, PLCRUN_MUX_AH, plcrun_double_service, d, plcrun_double_linear(*d), PLCRUN_AREA_SIZE);
    return d->area != nullptr;
}

void plcrun_double_remove(plcrun_double* d)
{
    if (!d->own.empty()) {
        mux_remove(PLCRUN_MUX_AH);
        dpmi_conv_unmap(plcrun_double_linear(*d));
        d->own.clear();
    } else {
        // This ends every service of the program, not just this one.
        mux_serve_end();
    }
    d->area = nullptr;
}

void plcrun_double_scan(plcrun_double* d)
{
    std::memcpy(d->inp_bits, d->inp_next, sizeof d->inp_bits);
    std::memcpy(d->out_bits, d->out_next, sizeof d->out_bits);
}

void plcrun_area_set_w(uint8_t* area, int i, int32_t value)
{
    // Four bytes per entry, so entry 3 starts 12 bytes in; -2 is stored as FE FF FF FF.
    put_le(area + PLCRUN_AREA_W + 4 * i, static_cast<uint32_t>(value), 4);
}

void plcrun_area_set_stage(uint8_t* area, int i, int16_t value)
{
    put_le(area + PLCRUN_AREA_STAGES + 2 * i, static_cast<uint16_t>(value), 2);
}

void plcrun_area_set_sample(uint8_t* area, int i, uint32_t stamp, uint32_t bits)
{
    // Each sample takes 8 bytes, the stamp first and the bits 4 bytes later.
    put_le(area + PLCRUN_AREA_LA_RING + 8 * i, stamp, 4);
    put_le(area + PLCRUN_AREA_LA_RING + 8 * i + 4, bits, 4);
}

void plcrun_area_set_watch(uint8_t* area, int i, uint8_t index, char letter)
{
    area[PLCRUN_AREA_WATCH + 2 * i] = index;
    area[PLCRUN_AREA_WATCH + 2 * i + 1] = static_cast<uint8_t>(letter);
}

void plcrun_area_set_watch_count(uint8_t* area, int16_t count)
{
    put_le(area + PLCRUN_AREA_WATCH_COUNT, static_cast<uint16_t>(count), 2);
}
