// pic.cpp - the interrupt controller: mask, in-service register, vectors.
#include "pc/pic/pic.h"

namespace {

// Models an interrupt controller for IRQ 0 to 7, with a mask, an in-service byte and eight handler
// slots in one shared state. pic_raise checks mask and priority, marks the IRQ in service and
// calls its handler. The handler must then send an end of interrupt through port 20h, or this IRQ
// and those of lower priority stay blocked.
struct pic_state {
    uint8_t mask = PIC_POWER_ON_MASK;
    uint8_t in_service = 0;
    pic_vector vectors[8];
};

pic_state g_pic;

bool valid_irq(int irq) { return irq >= 0 && irq < 8; }

// The highest-priority IRQ in service, -1 none.
int highest_in_service()
{
    for (int i = 0; i < 8; ++i)
        if (g_pic.in_service & (1u << i))
            return i;
    return -1;
}

}  // namespace

pic_vector pic_get_vector(int vector)
{
    if (vector < 0x08 || vector > 0x0F)
        return {};
    return g_pic.vectors[vector - 0x08];
}

void pic_set_vector(int vector, pic_vector v)
{
    if (vector >= 0x08 && vector <= 0x0F)
        g_pic.vectors[vector - 0x08] = v;
}

uint8_t pic_port_in(uint16_t port)
{
    if (port == 0x21)
        return g_pic.mask;
    if (port == 0x20)
        return g_pic.in_service;
    return 0xFF;
}

void pic_port_out(uint16_t port, uint8_t value)
{
    if (port == 0x21) {
        g_pic.mask = value;
        return;
    }
    if (port != 0x20)
        return;
    if (value == 0x20) {
        int irq = highest_in_service();
        if (irq >= 0)
            pic_irq_clear(irq);
    } else if ((value & 0xF8) == 0x60) {
        pic_irq_clear(value & 7);
    }
}

bool pic_irq_ready(int irq)
{
    if (!valid_irq(irq) || (g_pic.mask & (1u << irq)))
        return false;
    const int busy = highest_in_service();
    // Lower numbers win: with IRQ 3 in service, IRQ 1 may interrupt it, but IRQ 3 and IRQ 4 must
    // wait.
    return busy < 0 || busy > irq;
}

bool pic_raise(int irq)
{
    if (!pic_irq_ready(irq))
        return false;
    // Marked before the call, so that the handler's end of interrupt finds a bit to clear.
    g_pic.in_service = static_cast<uint8_t>(g_pic.in_service | (1u << irq));
    const pic_vector v = g_pic.vectors[irq];
    if (v.fn)
        v.fn(v.ctx);
    else
        pic_irq_clear(irq);
    return true;
}

void pic_irq_clear(int irq)
{
    if (valid_irq(irq))
        g_pic.in_service = static_cast<uint8_t>(g_pic.in_service & ~(1u << irq));
}

void pic_reset()
{
    g_pic.mask = PIC_POWER_ON_MASK;
    g_pic.in_service = 0;
}
