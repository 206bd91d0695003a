// plcscan.h - the QPLC scan engine: the program store, the execution
// registers, the data area's tables, the I/O exchange with the card's PLC
// image and the opcode handlers.
//
// A scan: the card's LDT byte, the image unpacked into the bit arrays, the
// analyser sample, the program words from 0 to the end word (constants
// pushed, instructions dispatched through qplc_opcodes), the image packed and
// written back.  The data area (shared/plcrun_area.h) is reached byte by byte
// through the relaxed accessors, as the card's bytes are: the control reads
// it while scans write it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plc/qplc.h"

// The tick frequency the timer arithmetic takes (the clock's 256 Hz rate).
constexpr uint32_t PLC_TICK_HZ = 256;
constexpr int PLC_STACK_DEPTH = 64;
// Error flags.
constexpr uint32_t PLC_FLAG_STACK = 1;
constexpr uint32_t PLC_FLAG_DIVIDE = 2;
constexpr uint32_t PLC_FLAG_OPCODE = 8;
// The largest timer count whose product with 25 fits 32 bits.
constexpr uint32_t PLC_TIMER_COUNT_MAX = 171798691;

// The execution registers (private to the executor, not in the data area).
struct plc_registers {
    uint16_t pc = 0;
    int32_t stack[PLC_STACK_DEPTH] = {};
    int16_t depth = 0;
    int16_t rung = 0;
    uint16_t stage = 1;   // the current stage's index (1 names STG2)
    uint32_t flags = 0;
    uint16_t ldt = 0;
    int16_t activation[3] = {};
    bool first_scan = true;
};
extern plc_registers plc_regs;
extern qplc_word plc_program[QPLC_STORE_WORDS];

// The data area the engine works on (7584 bytes: the area and the working
// copy) and the card window (1 KB) whose image it exchanges.  Both default
// to zero-filled blocks of the engine's own.
void plcscan_set_area(uint8_t* area);
uint8_t* plcscan_area();
void plcscan_set_card(uint8_t* window);
uint8_t* plcscan_card();

// Initial state of the tables: LP words, W registers, timers 0; stages 0
// but STG1, the current stage 1; every PD {0, 1}.
void plc_clear_tables();
// One scan.
void plc_scan();
void plc_io_unpack();
void plc_io_pack();
// Area 0 inputs, 1 outputs, 2 memory; other areas read 0 and write nothing.
uint8_t plc_bit_get(int area, int index);
void plc_bit_set_next(int area, int index, int value);

// ---- fields of the data area -----------------------------------------------------------
int32_t plc_w(int n);
void plc_w_set(int n, int32_t v);
int16_t plc_stage_state(int n);
uint16_t plc_lp_word(int k);
void plc_lp_word_set(int k, uint16_t v);
int32_t plc_msg_value();
void plc_msg_value_set(int32_t v);
uint32_t plc_timer_count(int n);
uint32_t plc_timer_preset(int n);
uint32_t plc_timer_elapsed(int n);
int16_t plc_pd_state(int n);
// 1 when the timer's elapsed time is non-zero and at least its preset.
int plc_timer_done(int n);
// A byte of the data area.
uint8_t plc_area_byte(size_t offset);

// ---- the handlers (qplc_opcodes' handler column) --------------------------------------------
void qplc_op_nop();
void qplc_op_and();
void qplc_op_or();
void qplc_op_xor();
void qplc_op_not();
void qplc_op_neg();
void qplc_op_add();
void qplc_op_sub();
void qplc_op_mul();
void qplc_op_div();
void qplc_op_assign();
void qplc_op_bcd();
void qplc_op_bin();
void qplc_op_eq();
void qplc_op_lt();
void qplc_op_gt();
void qplc_op_le();
void qplc_op_ge();
void qplc_op_ne();
void qplc_op_ldt();
void qplc_op_jmp();
void qplc_op_set();
void qplc_op_rst();
void qplc_op_nop17();
void qplc_op_then();
void qplc_op_nop19();
void qplc_op_inp();
void qplc_op_out();
void qplc_op_mem();
void qplc_op_w();
void qplc_op_stage();
void qplc_op_stg();
void qplc_op_pd();
void qplc_op_tmr();
void qplc_op_t();
void qplc_op_tmrp();
void qplc_op_wtb();
void qplc_op_flt();
void qplc_op_lts();
void qplc_op_lmt();
void qplc_op_lcp();
void qplc_op_lsr();
void qplc_load_lp(int k);
void qplc_op_lp0();
void qplc_op_lp1();
void qplc_op_lp2();
void qplc_op_lp3();
void qplc_op_lp4();
void qplc_op_lp5();
void qplc_op_lp6();
void qplc_op_lp7();
void qplc_op_lp8();
void qplc_op_lp9();
void qplc_op_msg();

// Store, registers and tables back to the state before installation, the
// engine's own area and card (tests).
void plcscan_reset();
