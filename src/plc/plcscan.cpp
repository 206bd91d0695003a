// plcscan.cpp - the QPLC scan engine: stack machine, I/O exchange, stages,
// pulses and timers over the executor's data area.
#include "plc/plcscan.h"

#include <cstring>

#include "proto/dpram_proto.h"
#include "plc/plcrun.h"
#include "proto/plcrun_area.h"

// Runs the PLC program once per call of plc_scan: the card's image is unpacked into bit arrays,
// the analyser takes its sample, the program words are executed on a small stack machine, and the
// results are packed back to the card. Each word is either a constant to push or an opcode whose
// handler works on plc_regs and the data area. THEN pops a condition into the rung, and the coils,
// loads and jumps that follow act on it. The tables must be cleared and a program loaded before
// the first scan.
plc_registers plc_regs;
qplc_word plc_program[QPLC_STORE_WORDS];

namespace {

// The area and the card start on these buffers, so the accessors have memory to work on before any
// window is set. Passing null to the setters leads back here.
uint8_t g_own_area[PLCRUN_AREA_BYTES];
uint8_t g_own_card[DPRAM_SIZE];
uint8_t* g_area = g_own_area;
uint8_t* g_card = g_own_card;

// ---- the data area, byte by byte --------------------------------------------------------
uint8_t a8(size_t off) { return dpr_get(g_area, static_cast<unsigned>(off)); }
void a8_put(size_t off, uint8_t v) { dpr_put(g_area, static_cast<unsigned>(off), v); }
uint16_t a16(size_t off) { return dpr_get16(g_area, static_cast<unsigned>(off)); }
void a16_put(size_t off, uint16_t v) { dpr_put16(g_area, static_cast<unsigned>(off), v); }
uint32_t a32(size_t off) { return dpr_get32(g_area, static_cast<unsigned>(off)); }
void a32_put(size_t off, uint32_t v) { dpr_put32(g_area, static_cast<unsigned>(off), v); }

// Operand numbers are cut to eight bits here and in the three functions below, so 256 addresses
// element 0 again and no number leaves its table.
size_t w_at(int n) { return PLCRUN_AREA_W + 4 * static_cast<size_t>(n & 0xFF); }
size_t stage_at(int n) { return PLCRUN_AREA_STAGES + 2 * static_cast<size_t>(n & 0xFF); }
// A record holds the pulse state and, at offset 2, the rung seen on the previous pass.
size_t pd_at(int n) { return PLCRUN_AREA_PD + PLCRUN_PD_BYTES * static_cast<size_t>(n & 0xFF); }
// A record holds the count at offset 0, the preset at 4 and the elapsed time at 8.
size_t timer_at(int n) { return PLCRUN_AREA_TIMERS + PLCRUN_TIMER_BYTES * static_cast<size_t>(n & 0xFF); }

uint32_t w_get(int n) { return a32(w_at(n)); }
void w_put(int n, uint32_t v) { a32_put(w_at(n), v); }
void stage_put(int n, int16_t v) { a16_put(stage_at(n), static_cast<uint16_t>(v)); }
void pd_put(int n, int16_t state, int16_t previous)
{
    a16_put(pd_at(n), static_cast<uint16_t>(state));
    a16_put(pd_at(n) + 2, static_cast<uint16_t>(previous));
}
void timer_clear_run(int n)
{
    // Count and elapsed time go to 0 while the preset between them stays, because the program may
    // have assigned it only once.
    a32_put(timer_at(n), 0);
    a32_put(timer_at(n) + 8, 0);
}

// ---- stack ------------------------------------------------------------------------------
void push(uint32_t v)
{
    // On a full stack the value is dropped and the flag raised; the scan goes on.
    if (plc_regs.depth >= PLC_STACK_DEPTH || plc_regs.depth < 0) {
        plc_regs.flags |= PLC_FLAG_STACK;
        return;
    }
    plc_regs.stack[plc_regs.depth++] = static_cast<int32_t>(v);
}

uint32_t pop()
{
    // An empty stack yields 0 and raises the same flag, so a handler needs no check of its own.
    if (plc_regs.depth < 1) {
        plc_regs.flags |= PLC_FLAG_STACK;
        return 0;
    }
    return static_cast<uint32_t>(plc_regs.stack[--plc_regs.depth]);
}

// The word at the counter (0 beyond the store: the counter never leaves it).
qplc_word word_at(unsigned pc) { return pc < QPLC_STORE_WORDS ? plc_program[pc] : QPLC_END_WORD; }
qplc_word current() { return word_at(plc_regs.pc); }
// A next-word opcode's operand: the counter moves onto it.
qplc_word next_word()
{
    // plc_scan steps once more after the handler and so passes the operand. A handler must
    // therefore fetch its operands even when the rung is false, or the operand would be executed
    // as an instruction.
    if (plc_regs.pc < QPLC_STORE_WORDS)
        ++plc_regs.pc;
    return word_at(plc_regs.pc);
}

bool rung_true() { return plc_regs.rung != 0; }

// The area of a bit operand kind, or -1.
int bit_area(uint8_t kind)
{
    switch (kind) {
    case QPLC_INP: return 0;
    case QPLC_OUT: return 1;
    case QPLC_MEM: return 2;
    default: return -1;
    }
}

template <typename F>
void binary(F f)
{
    // The right operand lies on top and comes off first: pushing 7, then 3, then SUB gives 7 - 3 =
    // 4.
    uint32_t b = pop();
    uint32_t a = pop();
    push(f(a, b));
}

template <typename F>
void compare(F f)
{
    // Compared as signed numbers, so FFFFFFFFh counts as -1 and is less than 0.
    int32_t b = static_cast<int32_t>(pop());
    int32_t a = static_cast<int32_t>(pop());
    push(f(a, b) ? 1 : 0);
}

// Next word n (a W operand): W[n] := value, when the rung is true.
void load_w(uint32_t value)
{
    qplc_word op = next_word();
    if (rung_true())
        w_put(qplc_index_of(op), value);
}

void bit_read_or_coil(int area)
{
    // The same opcode serves as contact and as coil. A coil writes the rung either way, so a false
    // rung switches the bit off. Input and output coils write the next array, so a later contact
    // in the same scan still sees the old value; a memory coil shows at once.
    qplc_word w = current();
    if (qplc_is_destination(w))
        plc_bit_set_next(area, qplc_index_of(w), rung_true() ? 1 : 0);
    else
        push(plc_bit_get(area, qplc_index_of(w)));
}

void set_or_reset(int value)
{
    qplc_word op = next_word();
    // Unlike a coil, a false rung leaves the bit alone, which is what lets SET latch it until an
    // RST.
    if (!rung_true())
        return;
    uint8_t kind = qplc_opcode_of(op);
    if (kind == QPLC_STG)
        stage_put(qplc_index_of(op), static_cast<int16_t>(value));
    else if (int area = bit_area(kind); area >= 0)
        plc_bit_set_next(area, qplc_index_of(op), value);
}

// A destination passed while an inactive stage's section is skipped.
void skipped_reset(qplc_word w)
{
    // Leaving a stage thus switches its coils off even though their rungs are no longer evaluated.
    const uint8_t n = qplc_index_of(w);
    switch (qplc_opcode_of(w)) {
    case QPLC_INP: plc_bit_set_next(0, n, 0); break;
    case QPLC_OUT: plc_bit_set_next(1, n, 0); break;
    case QPLC_MEM: plc_bit_set_next(2, n, 0); break;
    case QPLC_STG: stage_put(n, 0); break;
    // The preset survives, so the timer starts from zero with the same limit when the stage comes
    // back.
    case QPLC_TMR: timer_clear_run(n); break;
    // The previous rung is set to 1 so that a rung already true when the stage returns gives no
    // pulse. It has to be seen false once before a rise counts.
    case QPLC_PD: pd_put(n, 0, 1); break;
    default: break;
    }
}

}  // namespace

// ---- set-up ---------------------------------------------------------------------------------

void plcscan_set_area(uint8_t* area) { g_area = area ? area : g_own_area; }
uint8_t* plcscan_area() { return g_area; }
void plcscan_set_card(uint8_t* window) { g_card = window ? window : g_own_card; }
uint8_t* plcscan_card() { return g_card; }

void plc_clear_tables()
{
    // The input, output and memory bits are not touched here; plc_io_unpack sets them on the first
    // scan.
    for (int k = 0; k < PLCRUN_LP_WORDS; ++k)
        a16_put(PLCRUN_AREA_LP + 2 * static_cast<size_t>(k), 0);
    for (int n = 0; n < PLCRUN_ELEMENTS; ++n) {
        w_put(n, 0);
        stage_put(n, 0);
        pd_put(n, 0, 1);
        // Clears all of the timer record, the preset included.
        for (size_t f = 0; f < PLCRUN_TIMER_BYTES; f += 4)
            a32_put(timer_at(n) + f, 0);
    }
    // One stage has to start active: with all of them at 0, each section under a stage header
    // would be skipped.
    stage_put(0, 1);
    plc_regs.stage = 1;
}

// ---- bits -----------------------------------------------------------------------------------

uint8_t plc_bit_get(int area, int index)
{
    // Memory appears with the same array here and in plc_bit_set_next, while inputs and outputs
    // have separate current and next arrays.
    static const size_t arrays[3] = {PLCRUN_AREA_INP_BITS, PLCRUN_AREA_OUT_BITS, PLCRUN_AREA_MEM_BITS};
    if (area < 0 || area > 2)
        return 0;
    return a8(arrays[area] + static_cast<size_t>(index & 0xFF));
}

void plc_bit_set_next(int area, int index, int value)
{
    static const size_t arrays[3] = {PLCRUN_AREA_INP_NEXT, PLCRUN_AREA_OUT_NEXT, PLCRUN_AREA_MEM_BITS};
    if (area < 0 || area > 2)
        return;
    // Any nonzero value is stored as 1.
    a8_put(arrays[area] + static_cast<size_t>(index & 0xFF), value != 0 ? 1 : 0);
}

// ---- the I/O exchange -----------------------------------------------------------------------

void plc_io_unpack()
{
    // 1.
    if (plc_regs.first_scan) {
        // Inputs start at 1, outputs and memory at 0. For elements 0 to 79 the image below
        // replaces the current bits at once, so there the input and output start values last only
        // in the next arrays.
        plc_regs.first_scan = false;
        for (size_t e = 0; e < PLCRUN_ELEMENTS; ++e) {
            a8_put(PLCRUN_AREA_INP_BITS + e, 1);
            a8_put(PLCRUN_AREA_INP_NEXT + e, 1);
            a8_put(PLCRUN_AREA_OUT_BITS + e, 0);
            a8_put(PLCRUN_AREA_OUT_NEXT + e, 0);
            a8_put(PLCRUN_AREA_MEM_BITS + e, 0);
        }
    }
    // 2.
    for (unsigned i = 0; i < PLCRUN_WORK_COPY_SIZE; ++i)
        a8_put(PLCRUN_AREA_WORK_COPY + i, dpr_get(g_card, DP_PLC_IMAGE + i));
    // 3.
    for (size_t i = 0; i < 10; ++i)
        for (size_t j = 0; j < 8; ++j) {
            // The work copy holds ten bytes each of inputs, outputs and memory, lowest bit first.
            // Byte 1, bit 2 is element 10, which the bit list calls I11; the same place for memory
            // is byte 21. Reading from the copy gives all bits of a scan the same snapshot of the
            // card.
            const size_t e = 8 * i + j;
            a8_put(PLCRUN_AREA_INP_BITS + e, (a8(PLCRUN_AREA_WORK_COPY + i) >> j) & 1);
            a8_put(PLCRUN_AREA_OUT_BITS + e, (a8(PLCRUN_AREA_WORK_COPY + 10 + i) >> j) & 1);
            a8_put(PLCRUN_AREA_MEM_BITS + e, (a8(PLCRUN_AREA_WORK_COPY + 20 + i) >> j) & 1);
        }
    // 4.
    for (size_t e = 80; e < PLCRUN_ELEMENTS; ++e) {
        // The image bytes reach only element 79, so the elements above take their current state
        // from the next arrays. Memory needs no such step, having one array.
        a8_put(PLCRUN_AREA_INP_BITS + e, a8(PLCRUN_AREA_INP_NEXT + e));
        a8_put(PLCRUN_AREA_OUT_BITS + e, a8(PLCRUN_AREA_OUT_NEXT + e));
    }
}

void plc_io_pack()
{
    // 1.
    for (size_t i = 0; i < 10; ++i) {
        uint8_t in = 0, out = 0, mem = 0;
        for (size_t j = 0; j < 8; ++j) {
            const size_t e = 8 * i + j;
            in = static_cast<uint8_t>(in | (a8(PLCRUN_AREA_INP_NEXT + e) ? 1u << j : 0u));
            // Outputs are taken from the next array, which the coils wrote. It is not reloaded
            // from the image, so an output that no instruction touches keeps its last value.
            out = static_cast<uint8_t>(out | (a8(PLCRUN_AREA_OUT_NEXT + e) ? 1u << j : 0u));
            mem = static_cast<uint8_t>(mem | (a8(PLCRUN_AREA_MEM_BITS + e) ? 1u << j : 0u));
        }
        a8_put(PLCRUN_AREA_WORK_COPY + i, in);
        a8_put(PLCRUN_AREA_WORK_COPY + 10 + i, out);
        a8_put(PLCRUN_AREA_WORK_COPY + 20 + i, mem);
    }
    // 2. Outputs 1-16 and 25-48, memory bits 1-72.
    static const unsigned written[] = {10, 11, 13, 14, 15, 20, 21, 22, 23, 24, 25, 26, 27, 28};
    // The other bytes are left to the card: the inputs, outputs 17-24 and 49-80, and memory bits
    // 73-80. What the program writes to such a memory bit lasts until the next unpack reads the
    // card's value over it.
    for (unsigned b : written)
        dpr_put(g_card, DP_PLC_IMAGE + b, a8(PLCRUN_AREA_WORK_COPY + b));
    // 3.
    for (size_t e = 80; e < PLCRUN_ELEMENTS; ++e) {
        a8_put(PLCRUN_AREA_INP_NEXT + e, a8(PLCRUN_AREA_INP_BITS + e));
        a8_put(PLCRUN_AREA_OUT_NEXT + e, a8(PLCRUN_AREA_OUT_BITS + e));
    }
}

// ---- the scan -------------------------------------------------------------------------------

void plc_scan()
{
    // 1.
    const uint8_t ldt = dpr_get(g_card, DP_LDT_SOURCE);
    // FFh on the card leaves the last value in place, and the LDT opcode goes on loading that.
    if (ldt != 0xFF)
        plc_regs.ldt = ldt;
    // 2.
    plc_io_unpack();
    // 3.
    la_sample();
    // 4. A counter that reaches the store's end ends the scan as the end word does.
    plc_regs.pc = 0;
    for (;;) {
        const qplc_word w = current();
        if (plc_regs.pc >= QPLC_STORE_WORDS || w == QPLC_END_WORD)
            break;
        if (qplc_is_constant(w)) {
            push(w & QPLC_CONSTANT_MAX);
        } else if (uint8_t op = qplc_opcode_of(w); op < QPLC_OPCODE_COUNT) {
            // A handler may move the counter itself, over operands or a skipped section. It leaves
            // it on the last word it used, and the step at the loop's end goes on from there.
            qplc_opcodes[op].handler();
        } else {
            // An unknown opcode raises the flag and is passed over like a NOP; it does not end the
            // scan.
            plc_regs.flags |= PLC_FLAG_OPCODE;
        }
        // An operand fetch may already have reached the end of the store; the test keeps the
        // counter from going past it.
        if (plc_regs.pc < QPLC_STORE_WORDS)
            ++plc_regs.pc;
    }
    // 5.
    plc_io_pack();
}

// ---- fields ---------------------------------------------------------------------------------

int32_t plc_w(int n) { return static_cast<int32_t>(w_get(n)); }
void plc_w_set(int n, int32_t v) { w_put(n, static_cast<uint32_t>(v)); }
int16_t plc_stage_state(int n) { return static_cast<int16_t>(a16(stage_at(n))); }
uint16_t plc_lp_word(int k) { return k >= 0 && k < PLCRUN_LP_WORDS ? a16(PLCRUN_AREA_LP + 2 * static_cast<size_t>(k)) : 0; }
void plc_lp_word_set(int k, uint16_t v)
{
    // plcrun_service passes a caller's register straight in, so the range is checked here. Reading
    // such a number gives 0.
    if (k >= 0 && k < PLCRUN_LP_WORDS)
        a16_put(PLCRUN_AREA_LP + 2 * static_cast<size_t>(k), v);
}
int32_t plc_msg_value() { return static_cast<int32_t>(a32(PLCRUN_AREA_MSG)); }
void plc_msg_value_set(int32_t v) { a32_put(PLCRUN_AREA_MSG, static_cast<uint32_t>(v)); }
uint32_t plc_timer_count(int n) { return a32(timer_at(n)); }
uint32_t plc_timer_preset(int n) { return a32(timer_at(n) + 4); }
uint32_t plc_timer_elapsed(int n) { return a32(timer_at(n) + 8); }
int16_t plc_pd_state(int n) { return static_cast<int16_t>(a16(pd_at(n))); }
int plc_timer_done(int n)
{
    const uint32_t elapsed = plc_timer_elapsed(n);
    // The test for 0 keeps a timer with preset 0 from being done before it has run.
    return elapsed != 0 && elapsed >= plc_timer_preset(n) ? 1 : 0;
}
uint8_t plc_area_byte(size_t offset) { return offset < PLCRUN_AREA_BYTES ? a8(offset) : 0; }

// ---- the handlers ---------------------------------------------------------------------------

void qplc_op_nop() {}
void qplc_op_nop17() {}
void qplc_op_nop19() {}
void qplc_op_and() { binary([](uint32_t a, uint32_t b) { return a & b; }); }
void qplc_op_or() { binary([](uint32_t a, uint32_t b) { return a | b; }); }
void qplc_op_xor() { binary([](uint32_t a, uint32_t b) { return a ^ b; }); }
void qplc_op_not() { push(pop() == 0 ? 1 : 0); }
void qplc_op_neg() { push(0u - pop()); }
void qplc_op_add() { binary([](uint32_t a, uint32_t b) { return a + b; }); }
void qplc_op_sub() { binary([](uint32_t a, uint32_t b) { return a - b; }); }
void qplc_op_mul() { binary([](uint32_t a, uint32_t b) { return a * b; }); }

void qplc_op_div()
{
    // The divisor is on top of the stack, as with the other two-operand opcodes.
    const int32_t b = static_cast<int32_t>(pop());
    const int32_t a = static_cast<int32_t>(pop());
    // The program carries on after a division by zero, with the largest positive number as the
    // result and the flag raised for FLT to read.
    if (b == 0) {
        plc_regs.flags |= PLC_FLAG_DIVIDE;
        push(0x7FFFFFFFu);
    } else if (b == -1) {
        push(0u - static_cast<uint32_t>(a));  // -2147483648 / -1 stays -2147483648
    } else {
        // The quotient is cut toward zero: -7 / 2 gives -3.
        push(static_cast<uint32_t>(a / b));
    }
}

void qplc_op_assign()
{
    // The value lies above the destination word that TMRP or W pushed. Both are popped before the
    // rung is tested, so the stack stays level when nothing is assigned.
    const uint32_t value = pop();
    const qplc_word dest = pop();
    if (!rung_true())
        return;
    if (qplc_opcode_of(dest) == QPLC_TMRP)
        a32_put(timer_at(qplc_index_of(dest)) + 4, value);
    else if (qplc_opcode_of(dest) == QPLC_W)
        w_put(qplc_index_of(dest), value);
}

void qplc_op_bcd()
{
    const qplc_word op = next_word();
    if (!rung_true())
        return;
    int32_t v = static_cast<int32_t>(w_get(qplc_index_of(op)));
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i) {
        // Each decimal digit goes into four bits, the lowest first: 1234 becomes 1234h. There is
        // room for eight digits, so 123456789 loses its first one and gives 23456789h.
        result |= static_cast<uint32_t>(v % 10) << (4 * i);
        v /= 10;
    }
    w_put(qplc_index_of(op), result);
}

void qplc_op_bin()
{
    const qplc_word op = next_word();
    if (!rung_true())
        return;
    const uint32_t v = w_get(qplc_index_of(op));
    uint32_t result = 0, scale = 1;
    for (int k = 0; k < 8; ++k) {
        // The reverse of BCD: 1234h becomes 1234. Digits are not checked, so 1Ah counts as 1 * 10
        // + 10 = 20.
        result += ((v >> (4 * k)) & 0x0F) * scale;
        scale *= 10;
    }
    w_put(qplc_index_of(op), result);
}

void qplc_op_eq() { compare([](int32_t a, int32_t b) { return a == b; }); }
void qplc_op_lt() { compare([](int32_t a, int32_t b) { return a < b; }); }
void qplc_op_gt() { compare([](int32_t a, int32_t b) { return a > b; }); }
void qplc_op_le() { compare([](int32_t a, int32_t b) { return a <= b; }); }
void qplc_op_ge() { compare([](int32_t a, int32_t b) { return a >= b; }); }
void qplc_op_ne() { compare([](int32_t a, int32_t b) { return a != b; }); }

void qplc_op_ldt() { load_w(plc_regs.ldt); }

void qplc_op_jmp()
{
    const qplc_word op = next_word();
    if (!rung_true())
        return;
    // Clearing comes first, so a jump to the current stage leaves it active. The counter does not
    // move: the rest of this section still runs, and the target runs in this same scan only if its
    // header lies further on.
    stage_put(plc_regs.stage, 0);
    stage_put(qplc_index_of(op), 1);
}

void qplc_op_set() { set_or_reset(1); }
void qplc_op_rst() { set_or_reset(0); }

// The rung holds for all that follows until the next THEN. It keeps the low 16 bits only, so a
// popped 65536 makes it false.
void qplc_op_then() { plc_regs.rung = static_cast<int16_t>(pop() & 0xFFFF); }

void qplc_op_inp() { bit_read_or_coil(0); }
void qplc_op_out() { bit_read_or_coil(1); }
void qplc_op_mem() { bit_read_or_coil(2); }

void qplc_op_w()
{
    const qplc_word w = current();
    // As a destination the word itself is pushed, for the assignment to decode later; otherwise
    // the value of W is.
    push(qplc_is_destination(w) ? w : w_get(qplc_index_of(w)));
}

void qplc_op_stage()
{
    const uint8_t n = qplc_index_of(current());
    // Remembered for JMP, which has to know the stage to switch off.
    plc_regs.stage = n;
    if (plc_stage_state(n) != 0)
        return;
    // Skip the section: stop on the word before the next header or the end word.
    for (;;) {
        // Looks one word ahead so that the counter stops short of the next header: with headers at
        // 10 and 15 it stops at 14, and the step in plc_scan moves it to 15, where that stage is
        // tested in turn.
        const unsigned next = plc_regs.pc + 1u;
        const qplc_word w = word_at(next);
        if (next >= QPLC_STORE_WORDS || w == QPLC_END_WORD || qplc_is_stage_header(w))
            return;
        plc_regs.pc = static_cast<uint16_t>(next);
        if (qplc_is_destination(w))
            skipped_reset(w);
    }
}

void qplc_op_stg()
{
    const qplc_word w = current();
    if (qplc_is_destination(w))
        stage_put(qplc_index_of(w), rung_true() ? 1 : 0);
    else
        push(static_cast<uint32_t>(static_cast<int32_t>(plc_stage_state(qplc_index_of(w)))));
}

void qplc_op_pd()
{
    const qplc_word w = current();
    const uint8_t n = qplc_index_of(w);
    int16_t state = plc_pd_state(n);
    if (!qplc_is_destination(w)) {
        push(static_cast<uint32_t>(static_cast<int32_t>(state)));
        return;
    }
    const int16_t previous = static_cast<int16_t>(a16(pd_at(n) + 2));
    // A pulse lasts one pass. Rungs 0, 1, 1, 0 on successive passes give states 0, 1, 0, 0.
    if (state == 1)
        state = 0;
    // Needs a previous rung of 0 and a rung of exactly 1. As the tables start with previous at 1,
    // a rung that is true from the first pass gives no pulse.
    if (previous == 0 && plc_regs.rung == 1)
        state = 1;
    pd_put(n, state, plc_regs.rung);
}

void qplc_op_tmr()
{
    const qplc_word w = current();
    const uint8_t n = qplc_index_of(w);
    if (!qplc_is_destination(w)) {
        push(plc_timer_elapsed(n));
        return;
    }
    // A false rung restarts the timer from zero; time already run is not kept.
    if (!rung_true()) {
        timer_clear_run(n);
        return;
    }
    // Counts passes over this instruction, one per scan when it appears once. It stops at the
    // maximum instead of wrapping, so a finished timer stays done.
    uint32_t count = plc_timer_count(n);
    if (count < PLC_TIMER_COUNT_MAX)
        ++count;
    a32_put(timer_at(n), count);
    // Equal to count * 100 / PLC_TICK_HZ, hundredths of a second, with both factors divided by 4
    // to keep the product smaller. At 256 Hz a count of 128 gives 128 * 25 / 64 = 50, half a
    // second.
    a32_put(timer_at(n) + 8, count * 25 / (PLC_TICK_HZ / 4));
}

void qplc_op_t() { push(static_cast<uint32_t>(plc_timer_done(qplc_index_of(current())))); }
// Pushes the word, not the preset, as the destination for the assignment.
void qplc_op_tmrp() { push(current()); }

void qplc_op_wtb()
{
    // Two operand words follow, and both are fetched before the rung is tested.
    const qplc_word src = next_word();
    const qplc_word dst = next_word();
    if (!rung_true())
        return;
    const uint8_t kind = qplc_opcode_of(dst);
    if (kind != QPLC_OUT && kind != QPLC_MEM)
        return;
    const uint32_t v = w_get(qplc_index_of(src));
    // Copies the low eight bits of W, bit 0 to the named element. Numbers wrap at 256: from
    // element 252 the bits go to 252-255 and then 0-3.
    for (int i = 0; i < 8; ++i)
        plc_bit_set_next(bit_area(kind), (qplc_index_of(dst) + i) % 256, (v >> i) & 1);
}

// Reading does not clear the flags.
void qplc_op_flt() { push(plc_regs.flags); }

// The activation words are loaded with their sign, so FFFFh arrives in W as -1. The LP words below
// come without one, as 65535.
void qplc_op_lts() { load_w(static_cast<uint32_t>(static_cast<int32_t>(plc_regs.activation[0]))); }
void qplc_op_lmt() { load_w(static_cast<uint32_t>(static_cast<int32_t>(plc_regs.activation[1]))); }
void qplc_op_lcp() { load_w(static_cast<uint32_t>(static_cast<int32_t>(plc_regs.activation[2]))); }
void qplc_op_lsr()
{
    const qplc_word op = next_word();
    // The card is read only when the rung is true, at that moment rather than at the start of the
    // scan.
    if (rung_true())
        w_put(qplc_index_of(op), dpr_get(g_card, DP_MOTION_STATE));
}

void qplc_load_lp(int k) { load_w(plc_lp_word(k)); }
void qplc_op_lp0() { qplc_load_lp(0); }
void qplc_op_lp1() { qplc_load_lp(1); }
void qplc_op_lp2() { qplc_load_lp(2); }
void qplc_op_lp3() { qplc_load_lp(3); }
void qplc_op_lp4() { qplc_load_lp(4); }
void qplc_op_lp5() { qplc_load_lp(5); }
void qplc_op_lp6() { qplc_load_lp(6); }
void qplc_op_lp7() { qplc_load_lp(7); }
void qplc_op_lp8() { qplc_load_lp(8); }
void qplc_op_lp9() { qplc_load_lp(9); }

void qplc_op_msg()
{
    const qplc_word op = next_word();
    // Replaces a message that has not been taken yet; there is one slot and no queue.
    if (rung_true())
        plc_msg_value_set(plc_w(qplc_index_of(op)));
}

void plcscan_reset()
{
    plc_regs = plc_registers{};
    std::memset(plc_program, 0, sizeof plc_program);
    std::memset(g_own_area, 0, sizeof g_own_area);
    std::memset(g_own_card, 0, sizeof g_own_card);
    // The engine returns to its own cleared buffers; a served area or card window set earlier
    // keeps its contents.
    g_area = g_own_area;
    g_card = g_own_card;
}
