// pump.h - the poll point of the PC stand-in.
//
// The original program was single-threaded and met the outside world only
// in interrupt handlers.  Here those handlers (keyboard IRQ, UART, the front
// end's window events) run only when the program polls: every key wait and
// the background service call pc_pump().  Readings of the clock run the
// clock's reading hooks (see bios/clock.h) instead.
#pragma once

using pc_pump_fn = void (*)(void* ctx);

// Runs every registered handler once, in registration order.
void pc_pump();

// Registers a handler; returns its id (>= 1).
int pc_pump_add(pc_pump_fn fn, void* ctx);
void pc_pump_remove(int id);

// Drops every handler (tests).
void pc_pump_reset();
