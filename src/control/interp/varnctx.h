// varnctx.h - interpreter contexts, modal levels, the parse state and the
// card parameter block.
//
// Everything the interpreter remembers between blocks lives in one state
// object (interp), allocated once by ctx_init: two contexts (0 the machine,
// 1 the graph dry run), four modal levels shared by both, the parsed-block
// slots of each level, one parse state.  The rest of the interpreter reaches
// them through the current references in cur, which ctx_repoint alone sets,
// after every change of context, queue mode or level.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "control/interp/core_state.h"
#include "control/interp/varnpars.h"

// ==== card parameter block ======================================================
//
// A 1076-byte little-endian wire image: the card receives byte ranges of it.
// Fields are reached by offset through the typed accessors; the setters
// widen the dirty range only when the new value differs from the old one.

constexpr int32_t CARD_BLOCK_SIZE = 1076;
enum card_block_offset : int32_t {
    CB_DIRTY_FIRST = 0,     // int32 first dirty byte
    CB_DIRTY_END = 4,       // int32 end of the dirty range (exclusive)
    CB_MACRO_DEPTH = 8,     // int32 call depth + 1 of a running M-code macro, -1 none
    CB_WCS = 12,            // int32 work coordinate system 1-18
    CB_ROT_ACTIVE = 16,     // int32 rotation active
    CB_ROT_SIN = 20,        // double
    CB_ROT_COS = 28,        // double
    CB_ORIGINS = 36,        // 18 x 5 double, row k-1 = system k
    CB_G52 = 756,           // 5 double G52 shift
    CB_H = 796,             // 5 int32 H number per axis (Z at 804)
    CB_LEN_SIGN = 816,      // 5 int32 length-compensation sign (Z at 824)
    CB_TOOL_LEN = 836,      // 5 double tool length per axis
    CB_EFF_ORIGIN = 876,    // 5 double effective origin
    CB_LAST_G = 916,        // int32
    CB_MOTION = 920,        // int32
    CB_DISTANCE = 924,      // int32
    CB_FEED_MODE = 928,     // int32
    CB_FEED = 932,          // double
    CB_SPINDLE = 940,       // double
    CB_TOOL = 948,          // int32
    CB_SPINDLE_M = 952,     // int32
    CB_COOLANT_M = 956,     // int32
    CB_M10 = 960,           // int32
    CB_LEAD = 964,          // double
    CB_REPEATS = 972,       // 20 int32 per call depth
    CB_CYCLE_REPEAT = 1052, // int32
    CB_CYCLE_COUNTER = 1056,// int32
    CB_OUTPUTS = 1060,      // int32 mirror of the card's output bits
    CB_RIGID_TAP = 1064,    // int32
    CB_SEARCH = 1068,       // int32 restart-search mode
    CB_DRAW_HOLD = 1072,    // int32 backplot draw flag
};

struct card_param_block;

// Every write to a card block's bytes 12 to 915 (the work system, rotation,
// origins, G52, H numbers, signs, tool lengths, effective origin) gives the
// block a new stamp from this count, so that a stamp names those bytes'
// contents: two blocks (or one block at two times) with the same stamp hold
// the same bytes there.  A copy of a whole block takes its stamp along; a
// zeroed block has stamp 0.  Values derived from those bytes are kept while
// the stamp stays.
inline uint64_t card_block_writes = 0;

// The bytes of a card block: reads through a const block are plain; every
// way of writing (data(), [], iterators, assignment) through a non-const one
// first gives the owning block a new stamp (a read through a non-const block
// does too: it costs a new derivation, never a stale one).  It lives only as
// the first member of card_param_block.
class card_bytes {
public:
    using array_type = std::array<uint8_t, CARD_BLOCK_SIZE>;

    const uint8_t* data() const { return raw_.data(); }
    uint8_t* data() { return touched().data(); }
    uint8_t operator[](size_t i) const { return raw_[i]; }
    uint8_t& operator[](size_t i) { return touched()[i]; }
    array_type::const_iterator begin() const { return raw_.begin(); }
    array_type::const_iterator end() const { return raw_.end(); }
    array_type::iterator begin() { return touched().begin(); }
    array_type::iterator end() { return touched().end(); }
    static constexpr size_t size() { return CARD_BLOCK_SIZE; }
    operator const array_type&() const { return raw_; }
    card_bytes& operator=(const card_bytes& o)
    {
        touched() = o.raw_;
        return *this;
    }
    card_bytes& operator=(const array_type& a)
    {
        touched() = a;
        return *this;
    }
    bool operator==(const card_bytes& o) const { return raw_ == o.raw_; }

private:
    friend struct card_param_block;
    card_bytes() = default;
    card_bytes(const card_bytes&) = default;
    inline array_type& touched();
    array_type raw_{};
};

struct card_param_block {
    card_bytes bytes;
    // See card_block_writes; written by the stores and card_bytes alone.
    uint64_t stamp = 0;

    card_param_block() = default;
    card_param_block(const card_param_block&) = default;
    card_param_block& operator=(const card_param_block&) = default;

    int32_t i32(int32_t offset) const { return static_cast<int32_t>(load_le<uint32_t>(offset)); }
    double f64(int32_t offset) const { return std::bit_cast<double>(load_le<uint64_t>(offset)); }
    // Store with the dirty rule.  The comparison is of the bit patterns, as
    // the card sees them: -0.0 over 0.0 is a change, a NaN over the same NaN
    // is none.
    void set_i32(int32_t offset, int32_t v)
    {
        if (i32(offset) == v)
            return;
        put_i32(offset, v);
        widen(offset, 4);
    }
    void set_f64(int32_t offset, double v)
    {
        if (load_le<uint64_t>(offset) == std::bit_cast<uint64_t>(v))
            return;
        put_f64(offset, v);
        widen(offset, 8);
    }
    // Store without touching the dirty range (bulk copies, the range words).
    void put_i32(int32_t offset, int32_t v)
    {
        restamp(offset, 4);
        store_le<uint32_t>(offset, static_cast<uint32_t>(v));
    }
    void put_f64(int32_t offset, double v)
    {
        restamp(offset, 8);
        store_le<uint64_t>(offset, std::bit_cast<uint64_t>(v));
    }
    // A new stamp (see card_block_writes) for a store of length bytes at offset.
    void restamp(int32_t offset, int32_t length)
    {
        if (offset + length > CB_WCS && offset < CB_LAST_G)
            stamp = ++card_block_writes;
    }
    // first = min(first, offset), end = max(end, offset + length).
    void widen(int32_t offset, int32_t length)
    {
        if (offset < dirty_first())
            put_i32(CB_DIRTY_FIRST, offset);
        if (offset + length > dirty_end())
            put_i32(CB_DIRTY_END, offset + length);
    }
    void mark_clean();        // (1076, 0)
    void mark_whole_dirty();  // (8, 1076)
    int32_t dirty_first() const { return i32(CB_DIRTY_FIRST); }
    int32_t dirty_end() const { return i32(CB_DIRTY_END); }

    // Named fields.
    int32_t wcs() const { return i32(CB_WCS); }
    double origin(int system, int axis) const { return f64(CB_ORIGINS + ((system - 1) * 5 + axis) * 8); }
    void set_origin(int system, int axis, double v) { set_f64(CB_ORIGINS + ((system - 1) * 5 + axis) * 8, v); }
    double g52(int axis) const { return f64(CB_G52 + axis * 8); }
    int32_t h_number(int axis) const { return i32(CB_H + axis * 4); }
    int32_t length_sign(int axis) const { return i32(CB_LEN_SIGN + axis * 4); }
    double tool_length(int axis) const { return f64(CB_TOOL_LEN + axis * 8); }
    double eff_origin(int axis) const { return f64(CB_EFF_ORIGIN + axis * 8); }
    int32_t repeat(int depth) const { return i32(CB_REPEATS + depth * 4); }

private:
    // Little-endian words of the wire image.  These are loads from a byte
    // array in memory, not file I/O: on a little-endian host the bytes are
    // the value, elsewhere they are put together byte by byte.
    template <typename U>
    U load_le(int32_t offset) const
    {
        U v;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&v, bytes.data() + offset, sizeof v);
        } else {
            v = 0;
            for (int i = static_cast<int>(sizeof v) - 1; i >= 0; --i)
                v = static_cast<U>((v << 8) | bytes[offset + i]);
        }
        return v;
    }
    template <typename U>
    void store_le(int32_t offset, U v)
    {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(bytes.raw_.data() + offset, &v, sizeof v);
        } else {
            for (int i = 0; i < static_cast<int>(sizeof v); ++i)
                bytes.raw_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
};

static_assert(std::is_standard_layout_v<card_param_block> && offsetof(card_param_block, bytes) == 0 &&
              sizeof(card_bytes) == CARD_BLOCK_SIZE);

// The owner of the bytes (its first member, so the same address) restamped.
inline card_bytes::array_type& card_bytes::touched()
{
    reinterpret_cast<card_param_block*>(this)->stamp = ++card_block_writes;
    return raw_;
}

// A zeroed card block, or none when memory runs out.
std::unique_ptr<card_param_block> card_block_new();

// ==== modal state =================================================================

struct n_index_entry {
    int32_t n_number;
    int32_t line;
    int32_t offset;
};

struct modal_state {
    int32_t motion_mode = 0;
    int32_t distance_mode = 90;
    int32_t plane = 17;
    int32_t cycle_code = 80;
    int32_t path_mode = 64;
    int32_t units = 20;
    int32_t macro_nesting = 0;
    int32_t d_number = 0;
    int32_t comp_mode = 40;
    int32_t comp_ends = 0;
    int32_t comp_state = 0;
    int32_t saved_comp_mode = 40;
    int32_t m01_suspended = 0;
    int32_t m01_saved_comp = 40;
    int32_t cycle_state = 0;
    double cycle_values[6] = {};
    int32_t return_mode = 1;
    int32_t scaling_mode = 50;
    double scale_factor[5] = {1, 1, 1, 1, 1};
    double scale_centre[5] = {};
    int32_t plane_orthogonal = 1;
    double plane_p = 0;
    double plane_q = 0;
    int32_t rotation_mode = 69;
    int32_t rotation_plane = 17;
    double rotation_angle = 0;
    double rotation_centre[5] = {};
    int32_t restore_h = 0;
    int32_t restore_d = 0;
    double macro_args[20][33] = {};
    double level_vars[50] = {};
    double comp_radius = 0;
    int32_t g28_seen = 0;
    double g28_point[5] = {};
    double position[5] = {};
    int32_t last_move_type = 0;
    double origin[5] = {};
    int32_t resume_queued = 0;
    int32_t depth = 0;
    int32_t line[20] = {};
    int32_t program[20] = {};
    int32_t line_offset[20] = {};
    int32_t last_n[20] = {};
    std::vector<n_index_entry> n_index[20];  // N-number index of each depth
    int32_t indexed_upto[20] = {};
    int32_t cycle_m_flag = 0;
    int32_t skip_latch = 0;
    int32_t skip_count = 0;
};

// ==== parse state, execution status ===================================================

struct parse_state {
    const char* line_text = nullptr;  // the line being parsed
    int32_t parse_column = 0;         // characters of the line consumed
    int32_t no_wait = 0;              // system variables do not ask for a stop point
    int32_t reparse = 0;              // parse the line again once the machine has stopped
    int32_t more_blocks = 0;          // more blocks follow on the line
    // The run's program line buffer (varnlbuf.h), owned from
    // parse_vars_init to run_parse_end.
    struct line_buffer* lines = nullptr;
    // The data file of each interpreter context (varndtmf.h), open from an
    // M120 or M121 to the end of the run.
    std::FILE* data_file[2] = {};
};

struct exec_status {
    int32_t levels = 0;  // program levels active minus one
    int32_t program[20] = {};
    int32_t line[20] = {};
    int32_t n_number[20] = {};
    int32_t last_counter = -1;  // last matched block counter, -1 none
    int32_t last_line = -1;
    double positions[5] = {};   // commanded positions of the executing block
    int16_t directions[5] = {}; // direction words of the executing block
    // ---- the card's status block as read_card_status copies it (cardstat) ----
    int32_t exec_counter = 0;       // executing block counter (1018-1019)
    int32_t exec_line = 0;          // executing line, 24 bits (1008-1010)
    int32_t exec_depth = 0;         // executing depth (1020)
    int32_t counts[6] = {};         // encoder counts of the drive blocks
    int32_t drive_byte10[5] = {};
    int32_t byte1006 = 0, byte1015 = 0, byte999 = 0, byte899 = 0, word964 = 0;
    int32_t card_status = 0, motion_state = 0, stop_number = 0;  // 1012-1014
    double axis_positions[5] = {};  // positions from the counts (update_axis_positions)
    // ---- the spindle, read only while the spindle is not the card's own
    // analog output (serial_spindle_configured, varnspin) ----
    int32_t spindle_on = 0;          // PLC bit 238
    int32_t spindle_reverse = 0;     // PLC bit 239
    int32_t spindle_range = 0;       // 0-3: inputs 63 and 64 (image byte 7, bits 6-7)
    int32_t spindle_programmed = 0;  // PLC bit 146: run at the programmed speed
    int32_t drive_enable = 0;        // PLC bit 150, or bit P79 on console row 6
    int32_t spindle_override = 0;    // percent, dual-port byte 1017
};

// ==== the state object ===============================================================

constexpr int INTERP_LEVELS = 4;
constexpr int INTERP_DEPTHS = 20;

// The interpreter's part of a context; its queue mode and level are the
// core state's ctx_blocks[ctx].
struct ctx_record {
    exec_status exec;
    card_param_block context_block;
    card_param_block run_block;  // context 0's is shared by both
};

struct interp_level {
    modal_state modal;
    card_param_block level_block;
    std::array<std::unique_ptr<parsed_block>, INTERP_DEPTHS> blocks;
};

struct interp_state {
    ctx_record ctx[2];
    interp_level levels[INTERP_LEVELS];
    parse_state parse;
    // The deepest slot every level holds, with none below it missing and none
    // above it, as ctx_init and ctx_fit_parsed_slots leave the slots (only
    // they allocate and free slots); -1 when that is not known.
    int32_t fitted_depth = -1;
};

// The current references.
struct interp_refs {
    exec_status* exec = nullptr;
    card_param_block* context_block = nullptr;
    card_param_block* run_block = nullptr;
    motion_state_rec* motion = nullptr;
    modal_state* modal = nullptr;
    card_param_block* level_block = nullptr;
    parse_state* parse = nullptr;
    parsed_block* block = nullptr;
    card_param_block* card_block = nullptr;  // where modal changes go
};

extern std::unique_ptr<interp_state> interp;
extern interp_refs cur;

// Allocates everything; 1 when memory runs out, else 0.  No context is
// selected afterwards.
int ctx_init();
// Takes everything down (tests).
void ctx_free();
// Points cur at the records of the selected context, queue mode and level.
void ctx_repoint();
// The current context's records (context 0 while none is selected).
ctx_record& ctx_current();
ctx_block& ctx_selection();
void ctx_select_level(int32_t level);
int32_t ctx_swap_level(int32_t level);
void ctx_copy_level(int32_t from, int32_t to);
void ctx_save(int32_t ctx);
void ctx_fit_parsed_slots(int* status);
void card_block_reset();
void ctx_file_list_reset(int32_t program, int32_t line);
// Prepares the motion state for a run: direction words from the execution
// status, their last-queued copies 32767 (the first move queues them), block
// counter 1.  (The queue's other run words join here with the motion queue.)
void ctx_limits_reset();
void modal_defaults();
void ctx_parse_state_reset();
void ctx_reset_modal();
void ctx_tool_state_store();
void ctx_tool_state_load();
void ctx_offsets_put();
void ctx_offsets_get();
// True while a run's block reader is open in the current context.
bool ctx_block_reader_open();
