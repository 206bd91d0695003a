// rtc.cpp - the CMOS clock's registers and its periodic interrupt at the poll point.
#include "pc/rtc/rtc.h"

#include "pc/bios/clock.h"
#include "pc/pump.h"

namespace {

struct rtc_chip {
    uint8_t index = 0;
    uint8_t reg_a = 0x26;
    uint8_t reg_b = 0x02;
    uint8_t reg_c = 0;
    uint64_t period_seen = 0;  // the number of the last period taken
    bool period_valid = false;
    bool powered = false;  // the BIOS's handler is on vector 70h
    int pump_id = 0;
};
rtc_chip g_rtc;

void on_pump(void*) { rtc_poll(); }

// The power-on vector, once.
void power_on()
{
    if (g_rtc.powered)
        return;
    g_rtc.powered = true;
    intc_set_vector(RTC_VECTOR, {rtc_bios_irq8, nullptr});
    intc_irq_clear(RTC_IRQ);
}

void ensure_pump()
{
    power_on();
    if (g_rtc.pump_id == 0)
        g_rtc.pump_id = pc_pump_add(on_pump, nullptr);
}

// The rate code's period in 1/32768 s, or 0 when none runs.
uint64_t period_32k()
{
    const int r = g_rtc.reg_a & 0x0F;
    return r >= 3 ? uint64_t{1} << (r - 1) : 0;
}

uint64_t ticks_32k_now() { return pc_clock_elapsed_us() * 32768 / 1000000; }

// Takes the periods passed: the flag rises once however many passed.
bool periods_passed()
{
    const uint64_t p = period_32k();
    if (p == 0) {
        g_rtc.period_valid = false;
        return false;
    }
    const uint64_t n = ticks_32k_now() / p;
    if (!g_rtc.period_valid) {
        g_rtc.period_valid = true;
        g_rtc.period_seen = n;
        return false;
    }
    if (n == g_rtc.period_seen)
        return false;
    g_rtc.period_seen = n;
    return true;
}

uint8_t reg_read(uint8_t reg)
{
    switch (reg) {
    case CMOS_REG_A: return g_rtc.reg_a;
    case CMOS_REG_B: return g_rtc.reg_b;
    case CMOS_REG_C: {
        periods_passed();
        uint8_t c = g_rtc.reg_c;
        g_rtc.reg_c = 0;
        return c;
    }
    case CMOS_REG_D: return 0x80;
    default: return 0;
    }
}

void reg_write(uint8_t reg, uint8_t v)
{
    if (reg == CMOS_REG_A) {
        g_rtc.reg_a = v;
        g_rtc.period_valid = false;  // a new rate counts from now
    } else if (reg == CMOS_REG_B) {
        g_rtc.reg_b = v;
    }
    ensure_pump();
}

}  // namespace

uint8_t rtc_port_in(uint16_t port)
{
    if (port == 0x70)
        return g_rtc.index;
    if (port == 0x71)
        return reg_read(g_rtc.index & 0x7F);
    return 0xFF;
}

void rtc_port_out(uint16_t port, uint8_t value)
{
    if (port == 0x70)
        g_rtc.index = value;
    else if (port == 0x71)
        reg_write(g_rtc.index & 0x7F, value);
}

rtc_irq_vector rtc_get_irq8()
{
    power_on();
    return intc_get_vector(RTC_VECTOR);
}

void rtc_set_irq8(rtc_irq_vector v)
{
    ensure_pump();
    intc_set_vector(RTC_VECTOR, v);
}

void rtc_bios_irq8(void*)
{
    rtc_port_out(0x70, CMOS_REG_C);
    rtc_port_in(0x71);
    intc_port_out(0xA0, 0x20);
    intc_port_out(0x20, 0x20);
}

void rtc_poll()
{
    if (!periods_passed())
        return;
    // An interrupt not yet acknowledged raises no second one.
    if (g_rtc.reg_c & CMOS_C_IRQ)
        return;
    g_rtc.reg_c |= CMOS_C_PERIODIC;
    // Masked, or the last one not yet ended at the controllers: this
    // period's interrupt is lost.
    if (!(g_rtc.reg_b & CMOS_B_PERIODIC) || !intc_irq_ready(RTC_IRQ))
        return;
    g_rtc.reg_c |= CMOS_C_IRQ;
    intc_raise(RTC_IRQ);
}

int64_t rtc_us_to_next_period()
{
    const uint64_t p = period_32k();
    if (p == 0)
        return -1;
    const uint64_t next = (ticks_32k_now() / p + 1) * p;
    const uint64_t next_us = (next * 1000000 + 32767) / 32768;
    const uint64_t now = pc_clock_elapsed_us();
    return next_us > now ? static_cast<int64_t>(next_us - now) : 0;
}

void rtc_reset()
{
    if (g_rtc.pump_id)
        pc_pump_remove(g_rtc.pump_id);
    g_rtc = rtc_chip{};
    power_on();
}
