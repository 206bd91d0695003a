// intc.h - the interrupt controller of the PC (one 8259 for IRQ 0-7) and the
// protected-mode vectors of its interrupts.
//
// A device raises its IRQ line at the poll point; the controller passes it
// on when its bit in the mask register (port 21h) is clear and no IRQ of the
// same or a higher priority (a lower number) is in service, marks it in
// service and runs the handler installed at the IRQ's vector (08h + IRQ).
// The handler ends the interrupt with 20h on port 20h (the non-specific end
// of interrupt, which clears the highest-priority IRQ in service; 60h + n
// ends IRQ n).  Until then that IRQ and every lower-priority one wait.  The
// handlers run only at poll points, so "interrupts disabled" around a few
// statements of the program is what the single thread gives anyway.
//
// The keyboard (IRQ1, vector 09h) and the serial ports (IRQ 4 and 3,
// vectors 0Ch and 0Bh) share this controller.  Each device's reset puts its
// own vector back to its power-on handler.
#pragma once

#include <cstdint>

// The mask DOS leaves: the timer, the keyboard, the cascade and the floppy
// enabled, everything else masked.
constexpr uint8_t INTC_POWER_ON_MASK = 0xB8;

// A protected-mode interrupt handler (DPMI functions 0204h/0205h).
using intc_handler_fn = void (*)(void* ctx);
struct intc_vector {
    intc_handler_fn fn = nullptr;  // null: nobody installed one (the controller ends the interrupt)
    void* ctx = nullptr;
};

// The handler at a vector 08h-0Fh (any other vector: none, and setting it
// does nothing).
intc_vector intc_get_vector(int vector);
void intc_set_vector(int vector, intc_vector v);

// Ports 20h (end of interrupt; a read gives the in-service register) and
// 21h (the mask register).  Other ports read FFh.
uint8_t intc_port_in(uint16_t port);
void intc_port_out(uint16_t port, uint8_t value);

// True when IRQ irq would be passed on now (unmasked, nothing of its
// priority or above in service).
bool intc_irq_ready(int irq);
// A device raises IRQ irq: when it is ready, it is marked in service and its
// vector's handler runs (a vector without a handler ends the interrupt at
// once).  False when it waits.
bool intc_raise(int irq);
// Ends IRQ irq without its handler (a device's reset).
void intc_irq_clear(int irq);

// The power-on state of the controller: the mask of INTC_POWER_ON_MASK,
// nothing in service.  The vectors stay (their devices reset them).
void intc_reset();
