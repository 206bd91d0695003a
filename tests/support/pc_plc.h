// pc_plc.h - PC.PLC files for the executor's tests, laid out as the QPLC
// compiler writes them: the header lines, '#', one word a line, the end
// word and the checksum.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "plc/qplc.h"

// The file text of a program (its words without the end word).
inline std::string pc_plc_text(const std::vector<qplc_word>& program,
                               const std::string& source = "C:\\PLC\\TEST.SRC")
{
    std::string t = "; QPLC program compiled by QPLCBLD v. 1.10\r\n"
                    "; Source file: " + source + "\r\n"
                    "; File date:  06-25-2004 14:07:32\r\n"
                    "; Compiled:   06-25-2004 14:08:00\r\n"
                    ";\r\n"
                    "#\r\n";
    qplc_word sum = 0;
    char line[16];
    for (qplc_word w : program) {
        std::snprintf(line, sizeof line, "%x\r\n", w);
        t += line;
        sum ^= w;
    }
    t += "0\r\n";
    std::snprintf(line, sizeof line, "%x\r\n", sum);
    t += line;
    return t;
}

// Words of a few rungs.
inline qplc_word inp(int n) { return qplc_instruction(QPLC_INP, static_cast<uint8_t>(n - 1)); }
inline qplc_word out_coil(int n) { return qplc_destination(QPLC_OUT, static_cast<uint8_t>(n - 1)); }
inline qplc_word w_reg(int n) { return qplc_instruction(QPLC_W, static_cast<uint8_t>(n - 1)); }
inline qplc_word w_dest(int n) { return qplc_destination(QPLC_W, static_cast<uint8_t>(n - 1)); }
inline qplc_word dest(qplc_opcode o, int n) { return qplc_destination(o, static_cast<uint8_t>(n - 1)); }
inline qplc_word ins(qplc_opcode o, int n) { return qplc_instruction(o, static_cast<uint8_t>(n - 1)); }
inline qplc_word op(qplc_opcode o) { return qplc_instruction(o, 0); }
inline qplc_word k(uint32_t v) { return qplc_constant(v); }

// "IF INP1 THEN (OUT1)" and "IF INP1 | !INP1 THEN LP0 W1, WTB W1 OUT9".
inline std::vector<qplc_word> pc_plc_sample()
{
    return {inp(1), op(QPLC_THEN), out_coil(1),
            inp(1), inp(1), op(QPLC_NOT), op(QPLC_OR), op(QPLC_THEN),
            op(QPLC_LP0), w_reg(1), op(QPLC_WTB), w_reg(1), qplc_instruction(QPLC_OUT, 8)};
}
