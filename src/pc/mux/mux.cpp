// mux.cpp - the multiplex interrupt's handler registry.
#include "pc/mux/mux.h"

namespace {

struct mux_slot {
    mux_handler_fn fn = nullptr;
    void* ctx = nullptr;
};

mux_slot g_slots[256];

}  // namespace

void mux_install(uint8_t ah, mux_handler_fn fn, void* ctx) {
    g_slots[ah].fn = fn;
    g_slots[ah].ctx = ctx;
}

void mux_remove(uint8_t ah) { g_slots[ah] = mux_slot{}; }

bool mux_installed(uint8_t ah) { return g_slots[ah].fn != nullptr; }

void mux_call(mux_regs& regs) {
    const mux_slot& s = g_slots[mux_ah(regs)];
    if (s.fn) s.fn(regs, s.ctx);
}

void mux_reset() {
    for (auto& s : g_slots) s = mux_slot{};
}
