// dpram_proto.h - the dual-port RAM between the host and the MPX5 card, declared once.
//
// Both sides include this header: the host's link (control/link/dpram.h) and
// the card's firmware (mpx5/card.h); the records of the command ring have their
// builders and readers beside it (proto/card_records.h).  It holds the layout of the 1 KB memory, the
// mailbox codes, the ring record lengths and the one accessor set through
// which either side reaches a byte:
//
//   dpr_lock_get / dpr_lock_put    sequentially consistent: the lock bytes
//                                  (896-898, 1000-1002)
//   dpr_take / dpr_give            acquire / release: the hand-off bytes
//                                  (mailbox 1003, ring indices 1004/1005,
//                                  loader hand-shake 1019 and start 1023)
//   dpr_get / dpr_put              relaxed: every other byte
//
// Multi-byte values are little-endian and are assembled byte by byte; the
// card writes them while it holds the status lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr size_t DPRAM_SIZE = 1024;

// ---- layout ---------------------------------------------------------------
enum dpram_offset : uint16_t {
    DP_RING = 0,                 // 0-895 command ring
    DP_RING_SIZE = 896,
    DP_LOCK2_HOST = 896,         // status lock: host flag
    DP_LOCK2_CARD = 897,         //              card flag
    DP_LOCK2_TURN = 898,         //              turn (1 = card may go first)
    DP_DRIVE_STATUS = 899,
    DP_DRIVE_BLOCK = 900,        // 900 + 12a: int32 count, int16 words at +4 +6 +8, bytes +10 +11
    DP_DRIVE_BLOCK_SIZE = 12,
    DP_TIMER_WORD = 964,         // int16 free-running timer (4 kHz)
    DP_PANEL_EVENT = 966,        // host sets, card clears
    DP_AXIS_BITS = 967,
    DP_PLC_IMAGE = 968,          // 968-997: inputs, outputs, memory (10 bytes each)
    DP_PLC_IMAGE_SIZE = 30,
    DP_PANEL_FLAGS = 977,        // = input byte 9
    DP_OUTPUT_BYTE2 = 980,
    DP_BCD_TOOL = 983,
    DP_PANEL_KEY = 998,
    DP_STATUS_999 = 999,
    DP_LOCK1_HOST = 1000,
    DP_LOCK1_CARD = 1001,
    DP_LOCK1_TURN = 1002,
    DP_MAILBOX = 1003,
    DP_RING_READ = 1004,
    DP_RING_WRITE = 1005,
    DP_STATUS_1006 = 1006,
    DP_HANDWHEEL = 1007,
    DP_EXEC_TAG = 1008,          // u24
    DP_LDT_SOURCE = 1011,        // the PLC executor's LDT byte
    DP_CARD_STATUS = 1012,
    DP_MOTION_STATE = 1013,
    DP_STOP_NUMBER = 1014,
    DP_STATUS_1015 = 1015,
    DP_FEED_OVERRIDE = 1016,
    DP_SPINDLE_OVERRIDE = 1017,
    DP_EXEC_COUNTER = 1018,      // int16
    DP_DEPTH = 1020,
    DP_CARD_ID = 1020,           // u32 between commands 10 and 9
    DP_PANEL_BITS = 1021,
    DP_ARG_WORD = 1022,          // int16, host
    // Firmware download hand-over (only while the loader runs).
    DP_HEX_LINE_FIRST = 944,
    DP_HEX_LINE_LAST = 1019,     // hand-shake byte; character 0 of a line
    DP_HEX_LINE_CHARS = 76,
    DP_HEX_START = 1023,         // host writes 1 to start a poked section
};

// ---- card status byte (1012) and motion states (1013) -------------------------
enum : uint8_t {
    CARD_STATUS_STOPPED = 0,
    CARD_STATUS_MOVING = 1,
    CARD_STATUS_PAUSED = 2,
    CARD_STATUS_FAULT = 3,
    CARD_STATUS_OFFLINE = 255,
};

enum : uint8_t {
    MSTATE_IDLE = 0,
    MSTATE_MARKER = 1,        // a marker record ran; resumable (command 6)
    MSTATE_STOPPED = 3,       // stopped by command 2; resumable
    MSTATE_SETUP_ONLY = 6,
    MSTATE_CAPTURE_END = 7,
    MSTATE_WAIT = 8,          // program stop or wait for a PLC bit
    MSTATE_DWELL = 10,
    MSTATE_STOP_POINT = 11,
    MSTATE_STOP_CONTACT = 12, // stop point reached by probe contact or input trip
    MSTATE_TAP_OFF = 13,
    MSTATE_TRAVEL_LIMIT = 15, // a move would leave the class-5 travel limits (stop number = axis)
    MSTATE_JOG_FAULT = 16,    // a homing or seek step ran out of travel (stop number = axis)
    MSTATE_FAILED = 254,
};

// Stop number of a program stop (class 7 sub 3).
constexpr uint8_t STOP_NUMBER_PROGRAM_STOP = 75;

// ---- mailbox codes (card_command_code) ----------------------------------------
enum card_command_code : uint8_t {
    CC_CONTINUE = 1,
    CC_STOP = 2,
    CC_CAPTURE_DUMP = 3,
    CC_FEED_HOLD = 4,
    CC_FEED_RELEASE = 5,
    CC_LEAVE_WAIT = 6,
    CC_RUN_OFF = 7,
    CC_RUN_ON = 8,
    CC_ID_OFF = 9,
    CC_ID_ON = 10,
    CC_JOG_OPTION_OFF = 11,
    CC_JOG_OPTION_ON = 12,
    CC_PLC_LITE = 13,
    CC_PLC_PRESENT = 14,
    CC_PLC_DUAL = 15,
    CC_TAKE_UP = 16,
    CC_LEAVE = 17,
    CC_STALL_ON = 20,
    CC_STALL_OFF = 21,
    CC_PANEL_TYPE_1 = 22,
    CC_PANEL_TYPE_2 = 23,
    CC_PANEL_TYPE_3 = 24,
    CC_PANEL_TYPE_4 = 25,
    CC_CONSOLE_ON = 26,
    CC_CONSOLE_OFF = 27,
    CC_P19_BIT0 = 30,
    CC_HANDWHEEL_STEP = 31,
    CC_SPINDLE_START = 32,
    CC_SPINDLE_STEP2 = 33,
    CC_SPINDLE_ANALOG = 34,
    CC_P160 = 35,
    CC_TAP_ON = 36,
    CC_TAP_OFF = 37,
    CC_PANEL_TYPE_5 = 38,
    CC_PANEL_TYPE_OTHER = 39,
    CC_MODE159_ON = 40,
    CC_MODE159_OFF = 41,
    CC_PANEL_TYPE_7 = 42,
    CC_SYNC = 255,
};

// ---- command ring ---------------------------------------------------------------
constexpr int RING_UNIT = 16;

// Ring length of a record by its class (class 9 is the PLC program: its
// length comes from the record itself, see ring_record_length).
constexpr uint16_t RING_CLASS_LENGTH[15] = {96, 32, 32, 32, 112, 96, 32, 16,
                                            96, 32, 32, 32, 16, 96, 96};

enum : uint8_t {
    RC_SETUP_AXES = 0,
    RC_SETUP_INPUTS = 4,
    RC_SETUP_LIMITS = 5,
    RC_SET_POSITION = 6,
    RC_CONTROL = 7,
    RC_SETUP_PID = 8,
    RC_PLC_PROGRAM = 9,
    RC_AXIS = 10,
    RC_MOVE_SYNC = 11,           // sub 5: the commutation of drives of the card's own
    RC_CONTROL_NO_FEED = 12,
    RC_SETUP_DRIVES = 13,
};

// Set-up classes: the only ones the card takes in motion state 6.
constexpr bool ring_class_is_setup(uint8_t cls)
{
    return cls == 0 || cls == 4 || cls == 5 || cls == 8 || cls == 9 || cls == 13;
}

// ---- the accessor set -------------------------------------------------------------
inline uint8_t dpr_get(uint8_t* dp, unsigned off)
{
    return std::atomic_ref<uint8_t>(dp[off]).load(std::memory_order_relaxed);
}
inline void dpr_put(uint8_t* dp, unsigned off, uint8_t v)
{
    std::atomic_ref<uint8_t>(dp[off]).store(v, std::memory_order_relaxed);
}
inline uint8_t dpr_take(uint8_t* dp, unsigned off)
{
    return std::atomic_ref<uint8_t>(dp[off]).load(std::memory_order_acquire);
}
inline void dpr_give(uint8_t* dp, unsigned off, uint8_t v)
{
    std::atomic_ref<uint8_t>(dp[off]).store(v, std::memory_order_release);
}
inline uint8_t dpr_lock_get(uint8_t* dp, unsigned off)
{
    return std::atomic_ref<uint8_t>(dp[off]).load(std::memory_order_seq_cst);
}
inline void dpr_lock_put(uint8_t* dp, unsigned off, uint8_t v)
{
    std::atomic_ref<uint8_t>(dp[off]).store(v, std::memory_order_seq_cst);
}

// Little-endian multi-byte values through the relaxed accessors.
inline uint16_t dpr_get16(uint8_t* dp, unsigned off)
{
    return static_cast<uint16_t>(dpr_get(dp, off) | (dpr_get(dp, off + 1) << 8));
}
inline uint32_t dpr_get24(uint8_t* dp, unsigned off)
{
    return static_cast<uint32_t>(dpr_get(dp, off)) |
           (static_cast<uint32_t>(dpr_get(dp, off + 1)) << 8) |
           (static_cast<uint32_t>(dpr_get(dp, off + 2)) << 16);
}
inline uint32_t dpr_get32(uint8_t* dp, unsigned off)
{
    return dpr_get24(dp, off) | (static_cast<uint32_t>(dpr_get(dp, off + 3)) << 24);
}
inline void dpr_put16(uint8_t* dp, unsigned off, uint16_t v)
{
    dpr_put(dp, off, static_cast<uint8_t>(v));
    dpr_put(dp, off + 1, static_cast<uint8_t>(v >> 8));
}
inline void dpr_put24(uint8_t* dp, unsigned off, uint32_t v)
{
    dpr_put16(dp, off, static_cast<uint16_t>(v));
    dpr_put(dp, off + 2, static_cast<uint8_t>(v >> 16));
}
inline void dpr_put32(uint8_t* dp, unsigned off, uint32_t v)
{
    dpr_put24(dp, off, v);
    dpr_put(dp, off + 3, static_cast<uint8_t>(v >> 24));
}

// A little-endian int16 inside a record as the card keeps it (a set-up packet).
inline int16_t le_i16(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

// Ring length of the record that starts at ring position pos (class 9: 16
// plus its code length at bytes 14-15, rounded up to 16).  0 for a class
// outside the table.
inline unsigned ring_record_length(uint8_t* dp, unsigned pos)
{
    uint8_t cls = dpr_get(dp, pos % DP_RING_SIZE);
    if (cls > 14)
        return 0;
    if (cls == RC_PLC_PROGRAM) {
        unsigned code = dpr_get(dp, (pos + 14) % DP_RING_SIZE) |
                        (dpr_get(dp, (pos + 15) % DP_RING_SIZE) << 8);
        return 16 + (code + 15) / 16 * 16;
    }
    return RING_CLASS_LENGTH[cls];
}

// PLC bit n (1-240) of the image: byte 968 + (n-1)/8, bit (n-1)%8.
constexpr unsigned plc_bit_offset(int n) { return DP_PLC_IMAGE + static_cast<unsigned>(n - 1) / 8; }
constexpr uint8_t plc_bit_mask(int n) { return static_cast<uint8_t>(1u << ((n - 1) % 8)); }
