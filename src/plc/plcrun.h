// plcrun.h - the resident QPLC executor: start-up, installation, the clock
// tick that runs the scans, the service on the multiplex interrupt
// (AH = F0h) and the logic analyser with its bit list \plc\qplc.la.
//
// Not resident -> (a valid PC.PLC) resident and deactivated -> (function
// 0Ah) activated -> (0Dh) deactivated ...; function 05h runs one scan at the
// next tick in either state.
#pragma once

#include <cstdint>

#include "pc/mux/mux.h"
#include "pc/rtc/rtc.h"
#include "plc/qplc.h"

// The clock's periodic rates: frequency and the rate code of CMOS register A.
struct plcrun_rate {
    uint16_t hz;
    uint8_t code;
};
constexpr int PLCRUN_RATE_COUNT = 9;
extern const plcrun_rate plcrun_rates[PLCRUN_RATE_COUNT];
constexpr int PLCRUN_RATE_USED = 6;  // the build's entry: 256 Hz, code 8

// Where the data area shows in conventional memory (segment:offset): one
// fixed address, never a DOS block of the reading program.
constexpr uint16_t PLCRUN_AREA_SEGMENT = 0x9E00;
constexpr uint16_t PLCRUN_AREA_OFFSET = 0x0000;
constexpr uint32_t plcrun_area_linear() { return static_cast<uint32_t>(PLCRUN_AREA_SEGMENT) * 16 + PLCRUN_AREA_OFFSET; }

// The residency state.
struct plcrun_state {
    bool activated = false;
    bool single_scan = false;
    uint32_t la_scan = 0;   // the analyser's scan number
    int scans = 0;          // scans run by ticks (tests)
    rtc_irq_vector previous_irq8{nullptr, nullptr};
};
extern plcrun_state plcrun;

// The program's entry: banner, tables, bit list, installation.  0 always.
int plcrun_main();
// Presence check, program load, hooks, clock set-up, residency.  Returns
// only when it does not go resident (or, in the foreground, once the
// resident loop has ended).
void plcrun_install(qplc_word* store);

// The service handler on AH = F0h (ctx unused).
void plcrun_service(mux_regs& regs, void* ctx);
int32_t plc_take_message();
void plc_set_message(int32_t value);

// The analyser: the bit list from \plc\qplc.la on the current drive (a
// missing file leaves it empty), and one sample (step 3 of every scan).
void la_load_bits();
void la_sample();

// The INT 70h handler: one scan when the periodic flag is up and the
// executor is activated or a single scan is asked for, then the previous
// handler (the BIOS's ends the interrupt at both controllers), then the
// periodic interrupt enabled again.
void rtc_tick(void* ctx);
// CMOS access through ports 70h and 71h.
uint8_t cmos_read(uint8_t reg);
void cmos_write(uint8_t reg, uint8_t value);
// Sets the periodic interrupt enable of register B and unmasks IRQ8 (port
// A1h bit 0) and the cascade IRQ2 (port 21h bit 2).
void rtc_irq_enable();

// Everything back to the state before start-up (tests).
void plcrun_reset();
