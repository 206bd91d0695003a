// qplc.h - QPLC program words, the opcode table and the loader of PC.PLC.
//
// A compiled QPLC program is a flat list of 32-bit words of four forms:
//
//   end word      all bits zero: a scan stops here
//   constant      bit 31 set: pushes bits 0-30 (bit 28 is part of the value)
//   instruction   bits 31 and 28 clear: opcode in bits 8-15, operand index in 0-7
//   destination   bit 31 clear, bit 28 set: an operand word as the target of a
//                 coil or of a W assignment
//
// qplc_opcodes is the one home of every opcode number: the executor
// dispatches through its handler column and the compiler takes its numbers
// and operand kinds from it.
#pragma once

#include <cstddef>
#include <cstdint>

using qplc_word = uint32_t;

constexpr qplc_word QPLC_END_WORD = 0;
constexpr qplc_word QPLC_CONSTANT_BIT = 0x80000000u;
constexpr qplc_word QPLC_DESTINATION_BIT = 0x10000000u;
constexpr qplc_word QPLC_CONSTANT_MAX = 0x7FFFFFFFu;

// ---- opcodes, in the order of the executor's handler table ---------------------------------
enum qplc_opcode : uint8_t {
    QPLC_NOP = 0x00,
    QPLC_AND = 0x01,
    QPLC_OR = 0x02,
    QPLC_XOR = 0x03,
    QPLC_NOT = 0x04,
    QPLC_NEG = 0x05,
    QPLC_ADD = 0x06,
    QPLC_SUB = 0x07,
    QPLC_MUL = 0x08,
    QPLC_DIV = 0x09,
    QPLC_ASSIGN = 0x0A,
    QPLC_BCD = 0x0B,
    QPLC_BIN = 0x0C,
    QPLC_EQ = 0x0D,
    QPLC_LT = 0x0E,
    QPLC_GT = 0x0F,
    QPLC_LE = 0x10,
    QPLC_GE = 0x11,
    QPLC_NE = 0x12,
    QPLC_LDT = 0x13,
    QPLC_JMP = 0x14,
    QPLC_SET = 0x15,
    QPLC_RST = 0x16,
    QPLC_NOP17 = 0x17,
    QPLC_THEN = 0x18,
    QPLC_NOP19 = 0x19,
    QPLC_INP = 0x1A,
    QPLC_OUT = 0x1B,
    QPLC_MEM = 0x1C,
    QPLC_W = 0x1D,
    QPLC_STAGE = 0x1E,   // stage header
    QPLC_STG = 0x1F,
    QPLC_PD = 0x20,
    QPLC_TMR = 0x21,
    QPLC_T = 0x22,
    QPLC_TMRP = 0x23,
    QPLC_WTB = 0x24,
    QPLC_FLT = 0x25,
    QPLC_LTS = 0x26,
    QPLC_LMT = 0x27,
    QPLC_LCP = 0x28,
    QPLC_LSR = 0x29,
    QPLC_LP0 = 0x2A,     // LP0 .. LP9 are 2Ah .. 33h
    QPLC_LP9 = 0x33,
    QPLC_MSG = 0x34,
};
constexpr int QPLC_OPCODE_COUNT = 0x35;  // 35h and above are undefined

// What follows an opcode as its operand words (never executed themselves).
enum qplc_next_words : uint8_t {
    QPLC_NEXT_NONE = 0,
    QPLC_NEXT_W = 1,         // one W operand
    QPLC_NEXT_STG = 2,       // one STG operand (JMP)
    QPLC_NEXT_BIT = 3,       // one INP, OUT, MEM or STG operand (SET, RST)
    QPLC_NEXT_W_OUT_MEM = 4, // a W operand, then an OUT or MEM operand (WTB)
};

using qplc_handler = void (*)();

struct qplc_opcode_entry {
    uint8_t code;
    qplc_handler handler;
    qplc_next_words next;
    const char* source;  // the source form (null: none)
};
extern const qplc_opcode_entry qplc_opcodes[QPLC_OPCODE_COUNT];

// Number of operand words an opcode takes (0 for an undefined one).
int qplc_next_word_count(uint8_t opcode);

// ---- the word forms ---------------------------------------------------------------------
constexpr qplc_word qplc_instruction(uint8_t opcode, uint8_t index)
{
    return static_cast<qplc_word>(opcode) << 8 | index;
}
constexpr qplc_word qplc_destination(uint8_t opcode, uint8_t index)
{
    return QPLC_DESTINATION_BIT | qplc_instruction(opcode, index);
}
constexpr qplc_word qplc_constant(uint32_t value)
{
    return QPLC_CONSTANT_BIT | (value & QPLC_CONSTANT_MAX);
}
constexpr bool qplc_is_constant(qplc_word w) { return (w & QPLC_CONSTANT_BIT) != 0; }
constexpr bool qplc_is_destination(qplc_word w)
{
    return !qplc_is_constant(w) && (w & QPLC_DESTINATION_BIT) != 0;
}
constexpr uint8_t qplc_opcode_of(qplc_word w) { return static_cast<uint8_t>(w >> 8); }
constexpr uint8_t qplc_index_of(qplc_word w) { return static_cast<uint8_t>(w); }
constexpr bool qplc_is_stage_header(qplc_word w)
{
    return !qplc_is_constant(w) && !qplc_is_destination(w) && qplc_opcode_of(w) == QPLC_STAGE;
}

// ---- PC.PLC ------------------------------------------------------------------------------
// The executor's program store; the loader fills at most 4095 words, so the
// word after the last loaded one is always zero.
constexpr int QPLC_STORE_WORDS = 4096;
// The words of a program of its own: the loaded ones less the end word and
// the checksum.
constexpr int QPLC_PROGRAM_WORDS_MAX = QPLC_STORE_WORDS - 3;
constexpr const char* QPLC_FILE_NAME = "PC.PLC";

enum qplc_load_status : int {
    QPLC_LOAD_OK = 0,
    QPLC_LOAD_OPEN = 1,       // "Error opening file PC.PLC" (no line end)
    QPLC_LOAD_NO_HASH = 2,    // "File error: did not find delimiter #"
    QPLC_LOAD_TOO_LARGE = 3,  // "File too large."
    QPLC_LOAD_CHECKSUM = 4,   // "File checksum error."
};

// Loads PC.PLC of the current folder into store (QPLC_STORE_WORDS words,
// cleared first): the header passed over up to the '#' (every line that
// begins with ';' passed whole), then hexadecimal words until the end or
// other text, the last one the XOR of the others.  Each failure prints its
// text on the console.  *words (may be null) gets the number of words read.
int qplc_load(qplc_word* store, int* words = nullptr);
