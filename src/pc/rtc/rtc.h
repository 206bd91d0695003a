// rtc.h - the CMOS real-time clock: index port 70h, data port 71h, the
// periodic interrupt on IRQ8 (vector 70h) of the second interrupt
// controller (pc/intc).
//
// Registers: A (bits 0-3 the rate code; bits 4-7 kept as written), B (bit
// 40h enables the periodic interrupt), C (bit 40h the periodic flag, 80h
// the interrupt flag; reading C clears both), D (80h: the battery is good);
// every other register reads 0.  Bit 7 of the index is the NMI mask, kept
// as written.  With a rate code r of 3 to 15 the periodic flag rises every
// 2^(r-1)/32768 s of the PC clock (code 8: 256 Hz, 3906.25 us).  While B
// bit 40h is set, a rising flag raises IRQ8 at the poll point: with IRQ8
// unmasked at both controllers (port A1h bit 0, port 21h bit 2) and nothing
// of its priority in service, the handler at vector 70h runs.  A flag that
// rises while the previous interrupt has not been acknowledged (register C
// not yet read, or no end of interrupt sent to the controllers) raises no
// second one, and neither does one while IRQ8 is masked: periods that pass
// while the program does not poll are lost, as when the chip's interrupt is
// held off.
#pragma once

#include <cstdint>

#include "pc/intc/intc.h"

constexpr uint8_t CMOS_REG_A = 0x0A;
constexpr uint8_t CMOS_REG_B = 0x0B;
constexpr uint8_t CMOS_REG_C = 0x0C;
constexpr uint8_t CMOS_REG_D = 0x0D;
constexpr uint8_t CMOS_B_PERIODIC = 0x40;
constexpr uint8_t CMOS_C_PERIODIC = 0x40;
constexpr uint8_t CMOS_C_IRQ = 0x80;

// Ports 70h and 71h.
uint8_t rtc_port_in(uint16_t port);
void rtc_port_out(uint16_t port, uint8_t value);

constexpr int RTC_IRQ = 8;
constexpr int RTC_VECTOR = 0x70;

// The IRQ8 vector (70h) in the controllers' table.  Its power-on handler is
// the BIOS's: it reads register C and sends the end of interrupt to both
// controllers (A0h, then 20h).
using rtc_irq_vector = intc_vector;
rtc_irq_vector rtc_get_irq8();
void rtc_set_irq8(rtc_irq_vector v);
void rtc_bios_irq8(void* ctx);

// The periods passed are taken and the interrupt run when one is due (the
// poll-point handler).
void rtc_poll();
// Microseconds of the PC clock until the periodic flag next rises; -1 when
// no periodic rate is set.
int64_t rtc_us_to_next_period();

// The power-on state: register A 26h (rate 6), B 02h, C and D as above, the
// BIOS handler on IRQ8 and nothing of IRQ8 in service (the controllers'
// masks stay: intc_reset), the poll-point handler registered.
void rtc_reset();
