// intc.cpp - the interrupt controller: mask, in-service register, vectors.
#include "pc/intc/intc.h"

namespace {

struct intc_state {
    uint8_t mask = INTC_POWER_ON_MASK;
    uint8_t in_service = 0;
    intc_vector vectors[8];
};

intc_state g_intc;

bool valid_irq(int irq) { return irq >= 0 && irq < 8; }

// The highest-priority IRQ in service, -1 none.
int highest_in_service()
{
    for (int i = 0; i < 8; ++i)
        if (g_intc.in_service & (1u << i))
            return i;
    return -1;
}

}  // namespace

intc_vector intc_get_vector(int vector)
{
    if (vector < 0x08 || vector > 0x0F)
        return {};
    return g_intc.vectors[vector - 0x08];
}

void intc_set_vector(int vector, intc_vector v)
{
    if (vector >= 0x08 && vector <= 0x0F)
        g_intc.vectors[vector - 0x08] = v;
}

uint8_t intc_port_in(uint16_t port)
{
    if (port == 0x21)
        return g_intc.mask;
    if (port == 0x20)
        return g_intc.in_service;
    return 0xFF;
}

void intc_port_out(uint16_t port, uint8_t value)
{
    if (port == 0x21) {
        g_intc.mask = value;
        return;
    }
    if (port != 0x20)
        return;
    if (value == 0x20) {
        int irq = highest_in_service();
        if (irq >= 0)
            intc_irq_clear(irq);
    } else if ((value & 0xF8) == 0x60) {
        intc_irq_clear(value & 7);
    }
}

bool intc_irq_ready(int irq)
{
    if (!valid_irq(irq) || (g_intc.mask & (1u << irq)))
        return false;
    const int busy = highest_in_service();
    return busy < 0 || busy > irq;
}

bool intc_raise(int irq)
{
    if (!intc_irq_ready(irq))
        return false;
    g_intc.in_service = static_cast<uint8_t>(g_intc.in_service | (1u << irq));
    const intc_vector v = g_intc.vectors[irq];
    if (v.fn)
        v.fn(v.ctx);
    else
        intc_irq_clear(irq);
    return true;
}

void intc_irq_clear(int irq)
{
    if (valid_irq(irq))
        g_intc.in_service = static_cast<uint8_t>(g_intc.in_service & ~(1u << irq));
}

void intc_reset()
{
    g_intc.mask = INTC_POWER_ON_MASK;
    g_intc.in_service = 0;
}
