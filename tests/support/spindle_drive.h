// spindle_drive.h - a simulated serial spindle drive, the in-process peer on
// the far end of a serial port (pc/uart).
//
// It echoes what it receives until "ECHO_OFF", keeps enable, speed and the
// two limits from the commands it understands ("E", "D", "V<speed>",
// "P2002 <min>", "P2003 <max>"), records every command (each text up to a
// CR, empty ones left out) and sends the reply lines a test scripts.  While
// taking is false it takes no bytes, as a drive that stopped answering.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "pc/intc/intc.h"
#include "pc/pump.h"
#include "pc/uart/uart.h"

// The serial ports at power-on, none of them set to an endpoint, and the
// interrupt controller and the poll point fresh.
inline void serial_ports_power_on()
{
    for (const char* n : {"VARN_COM1", "VARN_COM2", "VARN_COM3", "VARN_COM4"})
        unsetenv(n);
    pc_pump_reset();
    intc_reset();
    uart_reset();
}

struct sim_spindle_drive {
    bool echo = true;
    bool taking = true;
    bool enabled = false;
    double speed = 0;
    double limit_min = -1;
    double limit_max = -1;
    std::vector<std::string> commands;
    std::string received;  // every byte taken
    std::deque<uint8_t> out;  // bytes still to send

    // A line the drive sends, ended with CR.
    void reply(const std::string& text)
    {
        for (char c : text)
            out.push_back(static_cast<uint8_t>(c));
        out.push_back('\r');
    }
    // Queues raw bytes to send.
    void send_bytes(const std::string& bytes)
    {
        for (char c : bytes)
            out.push_back(static_cast<uint8_t>(c));
    }

    uart_peer peer()
    {
        uart_peer p;
        p.take = [](void* ctx, uint8_t b) { return static_cast<sim_spindle_drive*>(ctx)->take(b); };
        p.give = [](void* ctx, uint8_t* o, int max) { return static_cast<sim_spindle_drive*>(ctx)->give(o, max); };
        p.ctx = this;
        return p;
    }

    bool take(uint8_t b)
    {
        if (!taking)
            return false;
        received += static_cast<char>(b);
        if (echo)
            out.push_back(b);
        if (b != '\r') {
            line_ += static_cast<char>(b);
            return true;
        }
        if (!line_.empty())
            command(line_);
        line_.clear();
        return true;
    }
    int give(uint8_t* o, int max)
    {
        int n = 0;
        while (n < max && !out.empty()) {
            o[n++] = out.front();
            out.pop_front();
        }
        return n;
    }

private:
    void command(const std::string& c)
    {
        commands.push_back(c);
        if (c == "ECHO_OFF")
            echo = false;
        else if (c == "E")
            enabled = true;
        else if (c == "D")
            enabled = false;
        else if (c[0] == 'V')
            speed = std::atof(c.c_str() + 1);
        else if (c.rfind("P2002 ", 0) == 0)
            limit_min = std::atof(c.c_str() + 6);
        else if (c.rfind("P2003 ", 0) == 0)
            limit_max = std::atof(c.c_str() + 6);
    }
    std::string line_;
};
