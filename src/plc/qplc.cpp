// qplc.cpp - the QPLC opcode table and the loader of PC.PLC.
#include "plc/qplc.h"

#include <cctype>
#include <cstdio>

#include "pc/dos/dos.h"
#include "plc/plcscan.h"
#include "shared/str_util.h"

// Code, handler, the words that follow, the source form.
const qplc_opcode_entry qplc_opcodes[QPLC_OPCODE_COUNT] = {
    {QPLC_NOP, qplc_op_nop, QPLC_NEXT_NONE, nullptr},
    {QPLC_AND, qplc_op_and, QPLC_NEXT_NONE, "&"},
    {QPLC_OR, qplc_op_or, QPLC_NEXT_NONE, "|"},
    {QPLC_XOR, qplc_op_xor, QPLC_NEXT_NONE, "^"},
    {QPLC_NOT, qplc_op_not, QPLC_NEXT_NONE, "!"},
    {QPLC_NEG, qplc_op_neg, QPLC_NEXT_NONE, "-"},
    {QPLC_ADD, qplc_op_add, QPLC_NEXT_NONE, "+"},
    {QPLC_SUB, qplc_op_sub, QPLC_NEXT_NONE, "-"},
    {QPLC_MUL, qplc_op_mul, QPLC_NEXT_NONE, "*"},
    {QPLC_DIV, qplc_op_div, QPLC_NEXT_NONE, "/"},
    {QPLC_ASSIGN, qplc_op_assign, QPLC_NEXT_NONE, "="},
    {QPLC_BCD, qplc_op_bcd, QPLC_NEXT_W, "BCD"},
    {QPLC_BIN, qplc_op_bin, QPLC_NEXT_W, "BIN"},
    {QPLC_EQ, qplc_op_eq, QPLC_NEXT_NONE, "=="},
    {QPLC_LT, qplc_op_lt, QPLC_NEXT_NONE, "<"},
    {QPLC_GT, qplc_op_gt, QPLC_NEXT_NONE, ">"},
    {QPLC_LE, qplc_op_le, QPLC_NEXT_NONE, "<="},
    {QPLC_GE, qplc_op_ge, QPLC_NEXT_NONE, ">="},
    {QPLC_NE, qplc_op_ne, QPLC_NEXT_NONE, "!="},
    {QPLC_LDT, qplc_op_ldt, QPLC_NEXT_W, "LDT"},
    {QPLC_JMP, qplc_op_jmp, QPLC_NEXT_STG, "JMP"},
    {QPLC_SET, qplc_op_set, QPLC_NEXT_BIT, "SET"},
    {QPLC_RST, qplc_op_rst, QPLC_NEXT_BIT, "RST"},
    {QPLC_NOP17, qplc_op_nop17, QPLC_NEXT_NONE, nullptr},
    {QPLC_THEN, qplc_op_then, QPLC_NEXT_NONE, "THEN"},
    {QPLC_NOP19, qplc_op_nop19, QPLC_NEXT_NONE, nullptr},
    {QPLC_INP, qplc_op_inp, QPLC_NEXT_NONE, "INP"},
    {QPLC_OUT, qplc_op_out, QPLC_NEXT_NONE, "OUT"},
    {QPLC_MEM, qplc_op_mem, QPLC_NEXT_NONE, "MEM"},
    {QPLC_W, qplc_op_w, QPLC_NEXT_NONE, "W"},
    {QPLC_STAGE, qplc_op_stage, QPLC_NEXT_NONE, "STG"},
    {QPLC_STG, qplc_op_stg, QPLC_NEXT_NONE, "STG"},
    {QPLC_PD, qplc_op_pd, QPLC_NEXT_NONE, "PD"},
    {QPLC_TMR, qplc_op_tmr, QPLC_NEXT_NONE, "TMR"},
    {QPLC_T, qplc_op_t, QPLC_NEXT_NONE, "T"},
    {QPLC_TMRP, qplc_op_tmrp, QPLC_NEXT_NONE, "TMRP"},
    {QPLC_WTB, qplc_op_wtb, QPLC_NEXT_W_OUT_MEM, "WTB"},
    {QPLC_FLT, qplc_op_flt, QPLC_NEXT_NONE, "FLT"},
    {QPLC_LTS, qplc_op_lts, QPLC_NEXT_W, "LTS"},
    {QPLC_LMT, qplc_op_lmt, QPLC_NEXT_W, "LMT"},
    {QPLC_LCP, qplc_op_lcp, QPLC_NEXT_W, "LCP"},
    {QPLC_LSR, qplc_op_lsr, QPLC_NEXT_W, "LSR"},
    {QPLC_LP0, qplc_op_lp0, QPLC_NEXT_W, "LP0"},
    {QPLC_LP0 + 1, qplc_op_lp1, QPLC_NEXT_W, "LP1"},
    {QPLC_LP0 + 2, qplc_op_lp2, QPLC_NEXT_W, "LP2"},
    {QPLC_LP0 + 3, qplc_op_lp3, QPLC_NEXT_W, "LP3"},
    {QPLC_LP0 + 4, qplc_op_lp4, QPLC_NEXT_W, "LP4"},
    {QPLC_LP0 + 5, qplc_op_lp5, QPLC_NEXT_W, "LP5"},
    {QPLC_LP0 + 6, qplc_op_lp6, QPLC_NEXT_W, "LP6"},
    {QPLC_LP0 + 7, qplc_op_lp7, QPLC_NEXT_W, "LP7"},
    {QPLC_LP0 + 8, qplc_op_lp8, QPLC_NEXT_W, "LP8"},
    {QPLC_LP9, qplc_op_lp9, QPLC_NEXT_W, "LP9"},
    {QPLC_MSG, qplc_op_msg, QPLC_NEXT_W, "MSG"},
};
// Dispatch and qplc_next_word_count index the table by opcode, so row n must hold code n. This
// checks the numbers only, not the order of the rows. A row left out would still compile, with a
// zeroed last entry and every later code shifted onto the wrong handler.
static_assert(QPLC_LP9 == QPLC_LP0 + 9 && QPLC_MSG + 1 == QPLC_OPCODE_COUNT);

// Takes the count from the table's next column, so the two cannot disagree: ADD gives 0, SET 1,
// WTB 2.
int qplc_next_word_count(uint8_t opcode)
{
    // An opcode cut from a program word can be up to FFh, while the table ends at 34h.
    if (opcode >= QPLC_OPCODE_COUNT)
        return 0;
    switch (qplc_opcodes[opcode].next) {
    case QPLC_NEXT_NONE: return 0;
    case QPLC_NEXT_W_OUT_MEM: return 2;
    // The W, STG and bit kinds each mean one word; a new kind with another count needs its own
    // case.
    default: return 1;
    }
}

namespace {

// Step 2: up to the '#'.  A line that begins with ';' is passed whole, so a
// '#' in the source path of the header does not end it.
bool find_delimiter(FILE* f)
{
    // True at the start so that a ';' as the very first byte of the file counts as a header line.
    bool line_start = true;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
        if (line_start && c == ';') {
            while (c != EOF && c != '\n')
                c = std::fgetc(f);
            // The file ended inside a ';' line, so there was no delimiter.
            if (c == EOF)
                return false;
            continue;  // c is the line end: the next line starts
        }
        if (c == '#')
            return true;
        // Only a ';' in the first column marks a line to pass whole; after a leading blank, a '#'
        // further on ends the header.
        line_start = c == '\n';
    }
    return false;
}

// One whitespace-separated hexadecimal word; false at the end, at other text
// or at a number of more than eight significant digits.
bool read_word(FILE* f, qplc_word* out)
{
    int c = std::fgetc(f);
    while (c != EOF && std::isspace(c))
        c = std::fgetc(f);
    // Leading zeros count as digits but not as significant ones: 0 is a valid word (the end word),
    // and 00000001D has nine digits but only two significant.
    int digits = 0, significant = 0;
    qplc_word v = 0;
    for (; c != EOF && hex_digit_value(c) >= 0; c = std::fgetc(f)) {
        ++digits;
        if (significant > 0 || hex_digit_value(c) != 0)
            ++significant;
        // Digits beyond the eighth push bits off the top; the test after the loop rejects such a
        // number.
        v = v << 4 | static_cast<qplc_word>(hex_digit_value(c));
    }
    // The character that ended the number is left for the next call: 12G gives 12h, then the next
    // call finds no digit at G and ends the program.
    if (c != EOF)
        std::ungetc(c, f);
    if (digits == 0 || significant > 8)
        return false;
    *out = v;
    return true;
}

}  // namespace

// Returns at the first failure. After a checksum failure the words read are still in the store and
// counted in *words, so a caller has to go by the status.
int qplc_load(qplc_word* store, int* words)
{
    // Fills the whole store, so that nothing of a longer earlier program stays behind the new one.
    for (int i = 0; i < QPLC_STORE_WORDS; ++i)
        store[i] = QPLC_END_WORD;
    if (words)
        *words = 0;
    // 1.
    FILE* f = dos_fopen(QPLC_FILE_NAME, "rb");
    if (!f) {
        dos_print("Error opening file ");
        dos_print(QPLC_FILE_NAME);
        return QPLC_LOAD_OPEN;
    }
    // 2.
    if (!find_delimiter(f)) {
        std::fclose(f);
        dos_print("File error: did not find delimiter ");
        dos_print("#\n");
        return QPLC_LOAD_NO_HASH;
    }
    // 3.
    int n = 0;
    qplc_word w = 0;
    while (read_word(f, &w)) {
        // Tested before storing: the 4096th word is refused, which keeps the last place an end
        // word.
        if (n == QPLC_STORE_WORDS - 1) {
            std::fclose(f);
            dos_print("File too large.\n");
            return QPLC_LOAD_TOO_LARGE;
        }
        store[n++] = w;
    }
    std::fclose(f);
    if (words)
        *words = n;
    // 4.
    qplc_word sum = 0;
    // Leaves out the last word, the checksum itself: for 1D05, 0, 1D05 the sum is 1D05 XOR 0 =
    // 1D05, which matches.
    for (int i = 0; i + 1 < n; ++i)
        sum ^= store[i];
    // The test for an empty program comes first, as n - 1 would otherwise index before the store.
    if (n == 0 || sum != store[n - 1]) {
        dos_print("File checksum error.\n");
        return QPLC_LOAD_CHECKSUM;
    }
    // 5.
    return QPLC_LOAD_OK;
}
