// intc.cpp - the interrupt controllers: masks, in-service registers, vectors.
#include "pc/intc/intc.h"

namespace {

// One 8259: its mask and in-service register (bit n for its input n).
struct intc_chip {
    uint8_t mask;
    uint8_t in_service = 0;
};

struct intc_state {
    intc_chip chip[2] = {{INTC_POWER_ON_MASK}, {INTC2_POWER_ON_MASK}};
    intc_vector vectors[16];
};

intc_state g_intc;

bool valid_irq(int irq) { return irq >= 0 && irq < 16; }

// The highest-priority input in service of a chip, -1 none.
int highest_in_service(const intc_chip& c)
{
    for (int i = 0; i < 8; ++i)
        if (c.in_service & (1u << i))
            return i;
    return -1;
}

// Input n of a chip passes: unmasked, nothing of its priority or above in service.
bool input_ready(const intc_chip& c, int n)
{
    if (c.mask & (1u << n))
        return false;
    const int busy = highest_in_service(c);
    return busy < 0 || busy > n;
}

// The IRQ of a vector, -1 none.
int irq_of_vector(int vector)
{
    if (vector >= 0x08 && vector <= 0x0F)
        return vector - 0x08;
    if (vector >= 0x70 && vector <= 0x77)
        return vector - 0x70 + 8;
    return -1;
}

// The chip of a port (0 for 20h/21h, 1 for A0h/A1h), -1 none.
int chip_of_port(uint16_t port)
{
    if (port == 0x20 || port == 0x21)
        return 0;
    if (port == 0xA0 || port == 0xA1)
        return 1;
    return -1;
}

}  // namespace

intc_vector intc_get_vector(int vector)
{
    const int irq = irq_of_vector(vector);
    return irq < 0 ? intc_vector{} : g_intc.vectors[irq];
}

void intc_set_vector(int vector, intc_vector v)
{
    if (const int irq = irq_of_vector(vector); irq >= 0)
        g_intc.vectors[irq] = v;
}

uint8_t intc_port_in(uint16_t port)
{
    const int c = chip_of_port(port);
    if (c < 0)
        return 0xFF;
    return (port & 1) ? g_intc.chip[c].mask : g_intc.chip[c].in_service;
}

void intc_port_out(uint16_t port, uint8_t value)
{
    const int c = chip_of_port(port);
    if (c < 0)
        return;
    intc_chip& chip = g_intc.chip[c];
    if (port & 1) {
        chip.mask = value;
        return;
    }
    // The end of interrupt ends only this chip's input: the handler of the
    // second ends the cascade at the first itself.
    int n = -1;
    if (value == 0x20)
        n = highest_in_service(chip);
    else if ((value & 0xF8) == 0x60)
        n = value & 7;
    if (n >= 0)
        chip.in_service = static_cast<uint8_t>(chip.in_service & ~(1u << n));
}

bool intc_irq_ready(int irq)
{
    if (!valid_irq(irq))
        return false;
    if (irq < 8)
        return input_ready(g_intc.chip[0], irq);
    return input_ready(g_intc.chip[1], irq - 8) && input_ready(g_intc.chip[0], INTC_CASCADE_IRQ);
}

bool intc_raise(int irq)
{
    if (!intc_irq_ready(irq))
        return false;
    if (irq < 8) {
        g_intc.chip[0].in_service = static_cast<uint8_t>(g_intc.chip[0].in_service | (1u << irq));
    } else {
        g_intc.chip[1].in_service = static_cast<uint8_t>(g_intc.chip[1].in_service | (1u << (irq - 8)));
        g_intc.chip[0].in_service = static_cast<uint8_t>(g_intc.chip[0].in_service | (1u << INTC_CASCADE_IRQ));
    }
    const intc_vector v = g_intc.vectors[irq];
    if (v.fn)
        v.fn(v.ctx);
    else
        intc_irq_clear(irq);
    return true;
}

void intc_irq_clear(int irq)
{
    if (!valid_irq(irq))
        return;
    if (irq < 8) {
        g_intc.chip[0].in_service = static_cast<uint8_t>(g_intc.chip[0].in_service & ~(1u << irq));
        return;
    }
    intc_chip& second = g_intc.chip[1];
    second.in_service = static_cast<uint8_t>(second.in_service & ~(1u << (irq - 8)));
    if (second.in_service == 0)
        intc_irq_clear(INTC_CASCADE_IRQ);
}

void intc_reset()
{
    g_intc.chip[0] = {INTC_POWER_ON_MASK};
    g_intc.chip[1] = {INTC2_POWER_ON_MASK};
}
