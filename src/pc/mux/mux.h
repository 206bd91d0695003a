// mux.h - the multiplex interrupt 2Fh: a registry of handlers by function
// number (AH).
//
// A call carries AX, BX, CX and DX in and out.  A call whose AH has no
// handler comes back with its registers unchanged, so an installation
// check (AL = 00h) then leaves AL = 0: nothing is installed there.
// Installing on an AH that already has a handler replaces it.
#pragma once

#include <cstdint>

struct mux_regs {
    uint16_t ax, bx, cx, dx;
};

inline uint8_t mux_ah(const mux_regs& r) { return static_cast<uint8_t>(r.ax >> 8); }
inline uint8_t mux_al(const mux_regs& r) { return static_cast<uint8_t>(r.ax & 0xFF); }
inline void mux_set_al(mux_regs& r, uint8_t al) { r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | al); }

// A handler changes the registers it answers in.
using mux_handler_fn = void (*)(mux_regs& regs, void* ctx);

// Installs fn on function number ah (replacing any earlier handler there).
void mux_install(uint8_t ah, mux_handler_fn fn, void* ctx = nullptr);
// Removes the handler of ah (nothing when there is none).
void mux_remove(uint8_t ah);
// Whether ah has a handler in this program.
bool mux_installed(uint8_t ah);

// INT 2Fh.
void mux_call(mux_regs& regs);

// Every handler removed (tests).
void mux_reset();
