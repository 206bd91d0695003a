// plcrun_area.h - what the resident PLC executor and the control share: the
// layout of its data area and the functions of its service on the
// multiplex interrupt (AH = F0h).
//
// The data area is 7554 bytes, little-endian, followed directly by the
// executor's 30-byte working copy of the card's PLC image; the control
// copies the first 7556 bytes.  Both sides reach it byte by byte (or word
// by word, assembled from bytes), never as a struct: a scan may write it
// while the control reads it.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- the data area ---------------------------------------------------------------------
constexpr size_t PLCRUN_AREA_INP_BITS = 0x0000;   // 256 bytes, 0 or 1
constexpr size_t PLCRUN_AREA_OUT_BITS = 0x0100;   // 256 bytes
constexpr size_t PLCRUN_AREA_INP_NEXT = 0x0200;   // 256 bytes
constexpr size_t PLCRUN_AREA_OUT_NEXT = 0x0300;   // 256 bytes
constexpr size_t PLCRUN_AREA_MEM_BITS = 0x0400;   // 256 bytes
constexpr size_t PLCRUN_AREA_PD = 0x0500;         // 256 x {int16 state, int16 previous}
constexpr size_t PLCRUN_AREA_W = 0x0900;          // 256 x int32
constexpr size_t PLCRUN_AREA_TIMERS = 0x0D00;     // 256 x {uint32 count, preset, elapsed}
constexpr size_t PLCRUN_AREA_STAGES = 0x1900;     // 256 x int16
constexpr size_t PLCRUN_AREA_LP = 0x1B00;         // 10 x uint16
constexpr size_t PLCRUN_AREA_LA_RING = 0x1B14;    // 64 x {uint32 scan count, uint32 state bits}
constexpr size_t PLCRUN_AREA_WATCH = 0x1D14;      // 32 x {index byte, letter byte}
constexpr size_t PLCRUN_AREA_WATCH_COUNT = 0x1D54;  // uint16, 0-32
constexpr size_t PLCRUN_AREA_RESERVED1 = 0x1D56;  // 16 bits, never written
constexpr size_t PLCRUN_AREA_LA_INDEX = 0x1D58;   // uint16, newest ring entry 0-63
constexpr size_t PLCRUN_AREA_MSG = 0x1D5A;        // int32, the MSG value
constexpr size_t PLCRUN_AREA_RESERVED2 = 0x1D5E;  // 36 bytes, never written
constexpr size_t PLCRUN_MEMORY_SIZE = 7554;       // the data area proper
constexpr size_t PLCRUN_AREA_WORK_COPY = PLCRUN_MEMORY_SIZE;  // 30 bytes: the image as last packed
constexpr size_t PLCRUN_WORK_COPY_SIZE = 30;
constexpr size_t PLCRUN_AREA_BYTES = PLCRUN_MEMORY_SIZE + PLCRUN_WORK_COPY_SIZE;  // 7584, served
constexpr size_t PLCRUN_AREA_SIZE = 7556;         // what the control copies

constexpr int PLCRUN_ELEMENTS = 256;     // elements of every operand kind
constexpr int PLCRUN_LP_WORDS = 10;
constexpr int PLCRUN_LA_ENTRIES = 64;
constexpr int PLCRUN_WATCH_MAX = 32;
constexpr size_t PLCRUN_PD_BYTES = 4;
constexpr size_t PLCRUN_TIMER_BYTES = 12;
constexpr size_t PLCRUN_LA_ENTRY_BYTES = 8;

// Each field ends where the next begins.
static_assert(PLCRUN_AREA_OUT_BITS == PLCRUN_AREA_INP_BITS + PLCRUN_ELEMENTS);
static_assert(PLCRUN_AREA_INP_NEXT == PLCRUN_AREA_OUT_BITS + PLCRUN_ELEMENTS);
static_assert(PLCRUN_AREA_OUT_NEXT == PLCRUN_AREA_INP_NEXT + PLCRUN_ELEMENTS);
static_assert(PLCRUN_AREA_MEM_BITS == PLCRUN_AREA_OUT_NEXT + PLCRUN_ELEMENTS);
static_assert(PLCRUN_AREA_PD == PLCRUN_AREA_MEM_BITS + PLCRUN_ELEMENTS);
static_assert(PLCRUN_AREA_W == PLCRUN_AREA_PD + PLCRUN_ELEMENTS * PLCRUN_PD_BYTES);
static_assert(PLCRUN_AREA_TIMERS == PLCRUN_AREA_W + PLCRUN_ELEMENTS * 4);
static_assert(PLCRUN_AREA_STAGES == PLCRUN_AREA_TIMERS + PLCRUN_ELEMENTS * PLCRUN_TIMER_BYTES);
static_assert(PLCRUN_AREA_LP == PLCRUN_AREA_STAGES + PLCRUN_ELEMENTS * 2);
static_assert(PLCRUN_AREA_LA_RING == PLCRUN_AREA_LP + PLCRUN_LP_WORDS * 2);
static_assert(PLCRUN_AREA_WATCH == PLCRUN_AREA_LA_RING + PLCRUN_LA_ENTRIES * PLCRUN_LA_ENTRY_BYTES);
static_assert(PLCRUN_AREA_WATCH_COUNT == PLCRUN_AREA_WATCH + PLCRUN_WATCH_MAX * 2);
static_assert(PLCRUN_AREA_RESERVED1 == PLCRUN_AREA_WATCH_COUNT + 2);
static_assert(PLCRUN_AREA_LA_INDEX == PLCRUN_AREA_RESERVED1 + 2);
static_assert(PLCRUN_AREA_MSG == PLCRUN_AREA_LA_INDEX + 2);
static_assert(PLCRUN_AREA_RESERVED2 == PLCRUN_AREA_MSG + 4);
static_assert(PLCRUN_MEMORY_SIZE == PLCRUN_AREA_RESERVED2 + 36);
static_assert(PLCRUN_AREA_WORK_COPY == 0x1D82 && PLCRUN_AREA_BYTES == 7584);
static_assert(PLCRUN_AREA_SIZE == PLCRUN_MEMORY_SIZE + 2);

// ---- the service (INT 2Fh, AH = F0h, the function in AL) -----------------------------------
constexpr uint8_t PLCRUN_MUX_AH = 0xF0;
enum plcrun_function : uint8_t {
    PLCRUN_FN_PRESENCE = 0x00,     // AX = F0FFh, BX = the segment
    PLCRUN_FN_ADDRESS = 0x01,      // AX = segment, BX = offset of the data area
    PLCRUN_FN_SINGLE_SCAN = 0x05,  // AX = F0FFh; one scan at the next tick
    PLCRUN_FN_SET_LP = 0x06,       // BX = word 0-9, CX = value
    PLCRUN_FN_SET_BIT = 0x07,      // BX = area, CX = element, DL = value
    PLCRUN_FN_GET_BIT = 0x08,      // BX = area, CX = element: DX
    PLCRUN_FN_GET_BYTE = 0x09,     // BX = area, CX = byte 0-31: DX = eight elements
    PLCRUN_FN_ACTIVATE = 0x0A,     // BX, CX, DX = the activation values: AX = F0FAh
    PLCRUN_FN_STATUS = 0x0B,       // AX = F0FAh or F0FDh
    PLCRUN_FN_DEACTIVATE = 0x0D,   // AX = F0FDh
    PLCRUN_FN_TAKE_MESSAGE = 0x10, // AX = low, BX = high word of the MSG value (cleared)
};
// AX of a call: AH F0h and the function.
constexpr uint16_t plcrun_ax(plcrun_function fn) { return static_cast<uint16_t>(PLCRUN_MUX_AH << 8 | fn); }

// Answers in AX.
constexpr uint16_t PLCRUN_ANSWER_PRESENT = 0xF0FF;
constexpr uint16_t PLCRUN_ANSWER_ACTIVE = 0xF0FA;
constexpr uint16_t PLCRUN_ANSWER_INACTIVE = 0xF0FD;
