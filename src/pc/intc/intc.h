// intc.h - the interrupt controllers of the PC (two 8259s: IRQ 0-7 on the
// first, IRQ 8-15 on the second, cascaded through IRQ2 of the first) and the
// protected-mode vectors of their interrupts.
//
// A device raises its IRQ line at the poll point; the controller passes it
// on when its bit in the mask register (port 21h for IRQ 0-7, A1h for IRQ
// 8-15) is clear and no IRQ of the same or a higher priority is in service,
// marks it in service and runs the handler installed at the IRQ's vector
// (08h + IRQ for the first, 70h + IRQ - 8 for the second).  An IRQ of the
// second controller also needs IRQ2 of the first unmasked and ready, and is
// in service at both: IRQ2 of the first carries it, so IRQ 8-15 rank between
// IRQ1 and IRQ3.  The handler ends the interrupt with 20h on port 20h (the
// non-specific end of interrupt, which clears the highest-priority IRQ in
// service; 60h + n ends IRQ n); a handler of IRQ 8-15 sends it to port A0h
// and then to port 20h.  Until then that IRQ and every lower-priority one
// wait.  The handlers run only at poll points, so "interrupts disabled"
// around a few statements of the program is what the single thread gives
// anyway.
//
// The keyboard (IRQ1, vector 09h), the serial ports (IRQ 4 and 3, vectors
// 0Ch and 0Bh) and the CMOS clock (IRQ8, vector 70h) share the controllers.
// Each device's reset puts its own vector back to its power-on handler.
#pragma once

#include <cstdint>

// The masks DOS leaves: on the first controller the timer, the keyboard,
// the cascade and the floppy enabled, everything else masked; on the second
// everything masked (a program that wants IRQ8 unmasks it).
constexpr uint8_t INTC_POWER_ON_MASK = 0xB8;
constexpr uint8_t INTC2_POWER_ON_MASK = 0xFF;
// IRQ2 of the first controller carries the second.
constexpr int INTC_CASCADE_IRQ = 2;

// A protected-mode interrupt handler (DPMI functions 0204h/0205h).
using intc_handler_fn = void (*)(void* ctx);
struct intc_vector {
    intc_handler_fn fn = nullptr;  // null: nobody installed one (the controller ends the interrupt)
    void* ctx = nullptr;
};

// The handler at a vector 08h-0Fh or 70h-77h (any other vector: none, and
// setting it does nothing).
intc_vector intc_get_vector(int vector);
void intc_set_vector(int vector, intc_vector v);

// Ports 20h and A0h (end of interrupt; a read gives the in-service
// register), 21h and A1h (the mask registers).  Other ports read FFh.
uint8_t intc_port_in(uint16_t port);
void intc_port_out(uint16_t port, uint8_t value);

// True when IRQ irq (0-15) would be passed on now (unmasked, nothing of its
// priority or above in service; for IRQ 8-15 at both controllers).
bool intc_irq_ready(int irq);
// A device raises IRQ irq: when it is ready, it is marked in service and its
// vector's handler runs (a vector without a handler ends the interrupt at
// once).  False when it waits.
bool intc_raise(int irq);
// Ends IRQ irq without its handler (a device's reset); for IRQ 8-15 IRQ2 of
// the first controller ends too once nothing of the second is in service.
void intc_irq_clear(int irq);

// The power-on state of the controllers: the masks of INTC_POWER_ON_MASK
// and INTC2_POWER_ON_MASK, nothing in service.  The vectors stay (their
// devices reset them).
void intc_reset();
