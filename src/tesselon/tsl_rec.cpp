// tsl_rec.cpp - record layouts, record sizes by version, field access and
// the conversion of older records while a program file is read.
//
// [1] the field table   [2] record sizes   [3] field access
// [4] the common record [5] conversions    [6] reading an operation
#include "tesselon/tsl_rec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/varntime.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsl_walk.h"

// ==== [1] the field table ===================================================================

#define TSL_FIELD_ROW(fam, field, off, size, kind, name) {TF_FAM_##fam, off, size, TK_##kind, name},
// The rows come from one macro list, so a field's offset, size and kind are stated in a single
// place. op_rec_set_text and terminate_texts take field sizes from here, which means a wrong size
// in the list changes where texts are cut.
const tsl_field tsl_field_table[] = {TSL_RECORD_FIELDS(TSL_FIELD_ROW)};
#undef TSL_FIELD_ROW
const size_t tsl_field_count = sizeof tsl_field_table / sizeof tsl_field_table[0];

// Types that share a record layout share a family: the four drill types all give TF_FAM_DRILL, and
// the same holds for bore and tap. The field table, the rate places, the height places and the
// conversions are keyed by family, so a new type needs its case here before any of them can see
// it.
tsl_family tsl_type_family(int type)
{
    switch (type) {
    case OP_RAPID: return TF_FAM_RAPID;
    case OP_LINEAR: return TF_FAM_LINEAR;
    case OP_ARC: return TF_FAM_ARC;
    case OP_COMMENT: return TF_FAM_COMMENT;
    case OP_CUTTER_COMP: return TF_FAM_CUTTER_COMP;
    case OP_DRILL: case OP_DRILL_BHC: case OP_DRILL_ARRAY: case OP_DRILL_REPEAT: return TF_FAM_DRILL;
    case OP_BORE: case OP_BORE_BHC: case OP_BORE_ARRAY: case OP_BORE_REPEAT: return TF_FAM_BORE;
    case OP_TAP: case OP_TAP_BHC: case OP_TAP_ARRAY: case OP_TAP_REPEAT: return TF_FAM_TAP;
    case OP_FACE: return TF_FAM_FACE;
    case OP_RECT_POCKET: return TF_FAM_RPOCKET;
    case OP_CIRC_POCKET: return TF_FAM_CPOCKET;
    case OP_FRAME: return TF_FAM_FRAME;
    case OP_TOOL_CHANGE: return TF_FAM_TOOL_CHANGE;
    case OP_COOLANT: return TF_FAM_COOLANT;
    case OP_CODE22: return TF_FAM_CODE22;
    case OP_HEADER: return TF_FAM_HEADER;
    case OP_MG_CODES: return TF_FAM_MG_CODES;
    case OP_DEPTH_REPEAT: return TF_FAM_DEPTH_REPEAT;
    case OP_REPEAT: return TF_FAM_REPEAT;
    case OP_MIRROR: return TF_FAM_MIRROR;
    case OP_ROTATE: return TF_FAM_ROTATE;
    case OP_ROTARY: return TF_FAM_ROTARY;
    case OP_THREAD_MILL: return TF_FAM_THREAD_MILL;
    case OP_CLEANOUT: return TF_FAM_CLEANOUT;
    default: return TF_FAM_NONE;
    }
}

// Finds a field by the exact offset at which it begins. An offset inside a field gives null, just
// as an unknown one does, and op_rec_set_text then falls back to the rest of the record.
const tsl_field* tsl_field_at(tsl_family family, int offset)
{
    for (size_t i = 0; i < tsl_field_count; ++i)
        if (tsl_field_table[i].family == family && tsl_field_table[i].offset == offset)
            return &tsl_field_table[i];
    return nullptr;
}

// ==== [2] record sizes ========================================================================

namespace {

// Twelve bounds make thirteen columns. A new bound needs this count raised and a further size in
// every row below, because a row left short would be filled up with 0.
constexpr int SIZE_COLUMNS = 13;
// The upper bounds of the first twelve columns; the last has none.
const double k_size_bounds[SIZE_COLUMNS - 1] = {4.00, 4.10, 4.16, 5.00, 5.05, 5.11,
                                                5.24, 5.26, 7.01, 7.05, 10.00, 80.00};

// A size of 0 means that the file holds no type record for that version, for instance because the
// type came later. It is not an error; -1 is kept for types that op_read refuses.
struct size_row {
    int type;
    int sizes[SIZE_COLUMNS];
};
// The types whose size changed between versions; 40 to 45 take the
// sizes of 6, 8 and 10 from 80.00 on.
const size_row k_size_rows[] = {
    {1, {43, 43, 43, 43, 43, 43, 43, 43, 43, 68, 68, 104, 104}},
    {2, {59, 59, 59, 59, 59, 59, 59, 68, 68, 68, 68, 116, 116}},
    {3, {81, 81, 81, 81, 81, 81, 108, 108, 116, 116, 116, 152, 152}},
    {6, {95, 96, 96, 96, 96, 104, 104, 104, 104, 104, 104, 236, 236}},
    {7, {95, 96, 96, 96, 96, 104, 104, 104, 104, 104, 104, 236, 236}},
    {8, {78, 79, 79, 79, 79, 87, 87, 87, 87, 87, 87, 219, 219}},
    {9, {78, 79, 79, 79, 79, 87, 87, 87, 87, 87, 87, 219, 219}},
    {10, {78, 79, 79, 91, 91, 99, 99, 99, 99, 99, 99, 231, 231}},
    {11, {78, 79, 79, 91, 91, 99, 99, 99, 99, 99, 99, 231, 231}},
    {12, {75, 75, 75, 75, 75, 75, 75, 75, 75, 75, 75, 123, 123}},
    {13, {108, 108, 108, 108, 108, 108, 108, 108, 108, 109, 117, 165, 165}},
    {14, {92, 92, 92, 92, 92, 92, 92, 92, 92, 93, 101, 137, 137}},
    {15, {84, 84, 84, 84, 84, 84, 84, 84, 84, 85, 93, 129, 129}},
    {20, {26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 50, 50}},
    {21, {0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4}},
    {22, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}},
    {25, {60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 139, 172}},
    {30, {0, 0, 37, 37, 37, 37, 73, 37, 37, 37, 37, 73, 73}},
    {32, {0, 0, 0, 0, 0, 89, 89, 89, 89, 89, 89, 173, 173}},
    {33, {0, 0, 0, 0, 0, 47, 47, 47, 47, 47, 47, 83, 83}},
    {34, {0, 0, 0, 0, 0, 117, 117, 117, 117, 117, 117, 201, 201}},
    {36, {0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 9, 33, 33}},
    {37, {0, 0, 0, 0, 0, 0, 0, 0, 107, 107, 107, 143, 143}},
    {38, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 204, 204}},
    {40, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 236}},
    {41, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 236}},
    {42, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 219}},
    {43, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 219}},
    {44, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 231}},
    {45, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 231}},
};

// The sizes that are the same in every table.
int fixed_size(int type)
{
    // Reached for types without a row in k_size_rows. The -1 cases make op_read reject the program
    // as damaged, while the default 0 is a valid operation that consists of its common record
    // alone.
    switch (type) {
    case 0: case 16: case 27: case 31: case 35: return -1;
    case OP_COMMENT: case OP_MG_CODES: return 41;
    case OP_CUTTER_COMP: return 1;
    default: return 0;
    }
}

// The bounds are exclusive, so a version equal to a bound belongs to the next column: 5.05 is not
// below 5.05 but is below 5.11, which gives column 5.
int size_column(double version)
{
    for (int c = 0; c < SIZE_COLUMNS - 1; ++c)
        if (version < k_size_bounds[c])
            return c;
    return SIZE_COLUMNS - 1;
}

}  // namespace

int tsl_stored_record_size(double version, int type)
{
    if (type < 0 || type >= TSL_TYPE_COUNT)
        return -1;
    for (const size_row& r : k_size_rows)
        if (r.type == type)
            return r.sizes[size_column(version)];
    return fixed_size(type);
}

int tsl_record_size(int type)
{
    // 1e9 lies above every bound and so picks the last column, which is the layout that records
    // have in memory.
    return tsl_stored_record_size(1e9, type);
}

// ==== [3] field access ===========================================================================

namespace {

// The bytes of a field of n bytes at offset, or null outside the record.
const uint8_t* field_bytes(const tsl_op_node* node, int offset, int n)
{
    // The limit comes from the node's type, not from the buffer. Whoever changes node->type must
    // therefore see that the record is at least as large as the new type's size.
    const int size = tsl_record_size(node->type);
    if (!node->record || offset < 0 || offset + n > size)
        return nullptr;
    return node->record.get() + offset;
}

uint8_t* field_bytes(tsl_op_node* node, int offset, int n)
{
    // Reuses the const version so that reading and writing obey the same bounds check. The cast is
    // sound because the node passed in is itself not const.
    return const_cast<uint8_t*>(field_bytes(static_cast<const tsl_op_node*>(node), offset, n));
}

// Builds the value from the highest byte down, which makes the result independent of the machine's
// byte order and of alignment: the bytes 34 12 (hex) give 0x1234. Callers cast to a signed type of
// the same width to get the sign back, so FF FF becomes -1 as an int16_t.
uint64_t get_le(const uint8_t* p, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void put_le(uint8_t* p, int n, uint64_t v)
{
    for (int i = 0; i < n; ++i, v >>= 8)
        p[i] = static_cast<uint8_t>(v);
}

double bits_to_f64(uint64_t b)
{
    double d;
    // The bits are copied rather than read through a cast pointer, which would break the
    // language's aliasing rules.
    std::memcpy(&d, &b, sizeof d);
    return d;
}

uint64_t f64_to_bits(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

}  // namespace

// Like the other readers, this gives zero when the node has no record or the field does not lie
// wholly inside it. A caller cannot tell that case from a stored zero.
double op_rec_f64(const tsl_op_node* node, int offset)
{
    const uint8_t* p = field_bytes(node, offset, 8);
    return p ? bits_to_f64(get_le(p, 8)) : 0.0;
}

int16_t op_rec_i16(const tsl_op_node* node, int offset)
{
    const uint8_t* p = field_bytes(node, offset, 2);
    return p ? static_cast<int16_t>(get_le(p, 2)) : 0;
}

int32_t op_rec_i32(const tsl_op_node* node, int offset)
{
    const uint8_t* p = field_bytes(node, offset, 4);
    return p ? static_cast<int32_t>(get_le(p, 4)) : 0;
}

uint8_t op_rec_u8(const tsl_op_node* node, int offset)
{
    const uint8_t* p = field_bytes(node, offset, 1);
    return p ? *p : 0;
}

// The result points into the node's record and is valid only while that record lives. Just the
// first byte is checked against the record; the end of the text relies on the NUL that
// op_rec_set_text and terminate_texts put there.
const char* op_rec_text(const tsl_op_node* node, int offset)
{
    const uint8_t* p = field_bytes(node, offset, 1);
    return p ? reinterpret_cast<const char*>(p) : "";
}

// Like the other setters, this silently does nothing when the field lies outside the record. The
// conversions can therefore set fields without checking first.
void op_rec_set_f64(tsl_op_node* node, int offset, double v)
{
    if (uint8_t* p = field_bytes(node, offset, 8))
        put_le(p, 8, f64_to_bits(v));
}

void op_rec_set_i16(tsl_op_node* node, int offset, int16_t v)
{
    if (uint8_t* p = field_bytes(node, offset, 2))
        put_le(p, 2, static_cast<uint16_t>(v));
}

void op_rec_set_i32(tsl_op_node* node, int offset, int32_t v)
{
    if (uint8_t* p = field_bytes(node, offset, 4))
        put_le(p, 4, static_cast<uint32_t>(v));
}

void op_rec_set_u8(tsl_op_node* node, int offset, uint8_t v)
{
    if (uint8_t* p = field_bytes(node, offset, 1))
        *p = v;
}

void op_rec_set_text(tsl_op_node* node, int offset, const char* text)
{
    const tsl_field* f = tsl_field_at(tsl_type_family(node->type), offset);
    // The size limits the text to its own field. An offset that starts no known field gets
    // everything up to the end of the record, so writing there also clears whatever stands behind
    // it.
    const int size = f ? f->size : tsl_record_size(node->type) - offset;
    uint8_t* p = size > 0 ? field_bytes(node, offset, size) : nullptr;
    if (!p)
        return;
    // Clearing the whole field first removes the tail of a longer old text and supplies the
    // closing NUL, as at most size - 1 characters are copied. The text must not point into this
    // same field, for it would be wiped before the copy.
    std::memset(p, 0, static_cast<size_t>(size));
    const size_t n = text ? strnlen(text, static_cast<size_t>(size - 1)) : 0;
    std::memcpy(p, text, n);
}

// ==== [4] the common record ======================================================================

double tsl_version_number(const char* version_text)
{
    // strtod stops at the first character that does not belong to the number, so a suffix does no
    // harm. Null, or a text without a leading number, gives 0.0 and thus selects the oldest
    // layouts.
    return version_text ? std::strtod(version_text, nullptr) : 0.0;
}

// Writes the layout that common_read takes apart again; the offsets in the two must change
// together. The link bytes and the four bytes at 97 are written but not read back.
void op_common_write(const tsl_op_node* node, uint8_t out[TSL_COMMON_SIZE])
{
    // Gives the bytes not set below a definite value: 89 to 96, and also 97 to 100 when the type
    // has no record of its own.
    std::memset(out, 0, TSL_COMMON_SIZE);
    out[0] = node->type;
    const double pts[6] = {node->start.x, node->start.y, node->start.z, node->end.x, node->end.y, node->end.z};
    // The six coordinates stand without a gap behind the type byte: start.x at 1, end.x (i = 3) at
    // 25, and end.z ends at byte 48.
    for (int i = 0; i < 6; ++i)
        put_le(out + 1 + 8 * i, 8, f64_to_bits(pts[i]));
    std::memcpy(out + 49, node->reserved_a, 16);
    put_le(out + 65, 4, static_cast<uint32_t>(node->in_cleanout));
    for (int i = 0; i < 2; ++i)
        put_le(out + 69 + 4 * i, 4, static_cast<uint32_t>(node->reserved_b[i]));
    for (int i = 0; i < 3; ++i)
        put_le(out + 77 + 4 * i, 4, static_cast<uint32_t>(node->reserved_c[i]));
    // 89 to 96 stand where the links are: zero.
    if (tsl_record_size(node->type) > 0)
        std::memset(out + 97, 0x7B, 4);
    std::memcpy(out + 101, node->reserved_d, 4);
}

namespace {

// The node's fields from a common record of 61 (below 10.00) or 105 bytes.
void common_read(tsl_op_node* node, const uint8_t* in, size_t size)
{
    node->type = in[0];
    double pts[6];
    for (int i = 0; i < 6; ++i)
        pts[i] = bits_to_f64(get_le(in + 1 + 8 * i, 8));
    node->start = {pts[0], pts[1], pts[2]};
    node->end = {pts[3], pts[4], pts[5]};
    // A short record gives just the type and the two points. The remaining fields keep what
    // op_node_bare gave them, and bytes 49 to 60 are not used.
    if (size < TSL_COMMON_SIZE)
        return;
    std::memcpy(node->reserved_a, in + 49, 16);
    node->in_cleanout = static_cast<int32_t>(get_le(in + 65, 4));
    for (int i = 0; i < 2; ++i)
        node->reserved_b[i] = static_cast<int32_t>(get_le(in + 69 + 4 * i, 4));
    for (int i = 0; i < 3; ++i)
        node->reserved_c[i] = static_cast<int32_t>(get_le(in + 77 + 4 * i, 4));
    std::memcpy(node->reserved_d, in + 101, 4);
}

}  // namespace

// ==== [5] conversions ==============================================================================

namespace {

constexpr int RK_FEED = RATE_KIND_FEED, RK_PLUNGE = RATE_KIND_PLUNGE, RK_ROUGH = RATE_KIND_ROUGH;

// The value and mode members are offsets in the current record layout, so the table must not be
// applied to stored bytes that have not been converted yet. The kind picks the remembered rate to
// compare with.
struct rate_place {
    tsl_family family;
    int kind;
    int value;
    int mode;
};
// The rates of each family with their mode words, in record order.
const rate_place k_rates[] = {
    {TF_FAM_LINEAR, RK_FEED, TF_LINEAR_FEED, TF_LINEAR_FEED_MODE},
    {TF_FAM_ARC, RK_FEED, TF_ARC_FEED, TF_ARC_FEED_MODE},
    {TF_FAM_DRILL, RK_PLUNGE, TF_DRILL_PLUNGE, TF_DRILL_PLUNGE_MODE},
    {TF_FAM_BORE, RK_PLUNGE, TF_BORE_PLUNGE, TF_BORE_PLUNGE_MODE},
    {TF_FAM_FACE, RK_PLUNGE, TF_FACE_PLUNGE, TF_FACE_PLUNGE_MODE},
    {TF_FAM_FACE, RK_FEED, TF_FACE_FEED, TF_FACE_FEED_MODE},
    {TF_FAM_RPOCKET, RK_PLUNGE, TF_RPOCKET_PLUNGE, TF_RPOCKET_PLUNGE_MODE},
    {TF_FAM_RPOCKET, RK_ROUGH, TF_RPOCKET_ROUGH_FEED, TF_RPOCKET_ROUGH_FEED_MODE},
    {TF_FAM_RPOCKET, RK_FEED, TF_RPOCKET_FINISH_FEED, TF_RPOCKET_FINISH_FEED_MODE},
    {TF_FAM_CPOCKET, RK_PLUNGE, TF_CPOCKET_PLUNGE, TF_CPOCKET_PLUNGE_MODE},
    {TF_FAM_CPOCKET, RK_ROUGH, TF_CPOCKET_ROUGH_FEED, TF_CPOCKET_ROUGH_FEED_MODE},
    {TF_FAM_CPOCKET, RK_FEED, TF_CPOCKET_FINISH_FEED, TF_CPOCKET_FINISH_FEED_MODE},
    {TF_FAM_FRAME, RK_PLUNGE, TF_FRAME_PLUNGE, TF_FRAME_PLUNGE_MODE},
    {TF_FAM_FRAME, RK_FEED, TF_FRAME_FEED, TF_FRAME_FEED_MODE},
    {TF_FAM_DEPTH_REPEAT, RK_PLUNGE, TF_DEPTH_REPEAT_PLUNGE, TF_DEPTH_REPEAT_PLUNGE_MODE},
    {TF_FAM_REPEAT, RK_PLUNGE, TF_REPEAT_PLUNGE, TF_REPEAT_PLUNGE_MODE},
    {TF_FAM_MIRROR, RK_PLUNGE, TF_MIRROR_PLUNGE, TF_MIRROR_PLUNGE_MODE},
    {TF_FAM_ROTATE, RK_PLUNGE, TF_ROTATE_PLUNGE, TF_ROTATE_PLUNGE_MODE},
    {TF_FAM_THREAD_MILL, RK_PLUNGE, TF_THREAD_MILL_PLUNGE, TF_THREAD_MILL_PLUNGE_MODE},
    {TF_FAM_THREAD_MILL, RK_FEED, TF_THREAD_MILL_FEED, TF_THREAD_MILL_FEED_MODE},
    {TF_FAM_CLEANOUT, RK_PLUNGE, TF_CLEANOUT_PLUNGE, TF_CLEANOUT_PLUNGE_MODE},
    {TF_FAM_CLEANOUT, RK_FEED, TF_CLEANOUT_FINISH_FEED, TF_CLEANOUT_FINISH_FEED_MODE},
};

// Marks each rate that differs from the last one of its kind in this file
// as one that sets the rate (mode 1), and remembers it.
void mark_rates(tsl_op_node* node)
{
    const tsl_family fam = tsl_type_family(node->type);
    for (const rate_place& r : k_rates) {
        if (r.family != fam)
            continue;
        // The last and previous rates are kept per kind outside the node and carry over from one
        // operation to the next. The result therefore depends on operations being converted in
        // file order.
        double* last = tsl_last_rate(r.kind);
        double* prev = tsl_prev_rate(r.kind);
        const double v = op_rec_f64(node, r.value);
        // With plunge rates 5, 5, 8 and a remembered 0, the first and third operations are marked
        // and the second keeps its mode word as it is; afterwards last is 8 and previous is 5. The
        // comparison is exact, without a tolerance.
        if (v != *last) {
            op_rec_set_i16(node, r.mode, RATE_SET);
            *prev = *last;
            *last = v;
        }
    }
}

}  // namespace

// Fills out with the rate places of the type in table order and returns how many there are, 0 for
// a type without rates. The pockets use all three places; entries beyond the returned count are
// left untouched.
int tsl_op_rates(int type, tsl_rate_place out[3])
{
    const tsl_family fam = tsl_type_family(type);
    int n = 0;
    for (const rate_place& r : k_rates)
        if (r.family == fam && n < 3)
            out[n++] = {r.kind, r.value, r.mode};
    return n;
}

namespace {

// The places of the heights the fix-ups of old hole, face, pocket and
// frame records touch (-1: none).
struct height_places {
    // These are offsets in the current layout, not heights. The surface pair is set for every
    // family that height_places_of accepts, while the other four are real offsets for the hole
    // families alone, so test for -1 before using them.
    int surface, surface_inc, clearance, clearance_rel, rapid, rapid_rel;
};

// On false, *h is left unset and must not be read.
bool height_places_of(tsl_family fam, height_places* h)
{
    switch (fam) {
    case TF_FAM_DRILL:
        *h = {TF_DRILL_SURFACE, TF_DRILL_INC_SURFACE, TF_DRILL_CLEARANCE, TF_DRILL_CLEARANCE_REL, TF_DRILL_RAPID_HEIGHT, TF_DRILL_RAPID_REL};
        return true;
    case TF_FAM_BORE:
        *h = {TF_BORE_SURFACE, TF_BORE_INC_SURFACE, TF_BORE_CLEARANCE, TF_BORE_CLEARANCE_REL, TF_BORE_RAPID_HEIGHT, TF_BORE_RAPID_REL};
        return true;
    case TF_FAM_TAP:
        *h = {TF_TAP_SURFACE, TF_TAP_INC_SURFACE, TF_TAP_CLEARANCE, TF_TAP_CLEARANCE_REL, TF_TAP_RAPID_HEIGHT, TF_TAP_RAPID_REL};
        return true;
    case TF_FAM_FACE: *h = {TF_FACE_SURFACE, TF_FACE_INC_SURFACE, -1, -1, -1, -1}; return true;
    case TF_FAM_RPOCKET: *h = {TF_RPOCKET_SURFACE, TF_RPOCKET_INC_SURFACE, -1, -1, -1, -1}; return true;
    case TF_FAM_CPOCKET: *h = {TF_CPOCKET_SURFACE, TF_CPOCKET_INC_SURFACE, -1, -1, -1, -1}; return true;
    case TF_FAM_FRAME: *h = {TF_FRAME_SURFACE, TF_FRAME_INC_SURFACE, -1, -1, -1, -1}; return true;
    default: return false;
    }
}

// A stored record of an older layout, moved into the node's record.
struct old_record {
    // The struct borrows both the node and the stored bytes. The node's record must already be
    // allocated at its current size before mv is called.
    tsl_op_node* node;
    const uint8_t* in;
    size_t n;

    // The stored bytes src .. src + len - 1 to the current offset dst.
    void mv(int dst, int src, int len) const
    {
        const int size = tsl_record_size(node->type);
        // A move that does not fit on either side is dropped whole rather than shortened. The
        // destination then keeps what it had, so a wrong length in a conversion shows up as a
        // field that was not filled, not as an overrun.
        if (src < 0 || dst < 0 || static_cast<size_t>(src + len) > n || dst + len > size)
            return;
        std::memcpy(node->record.get() + dst, in + src, static_cast<size_t>(len));
    }
    uint8_t u8(int src) const { return static_cast<size_t>(src) < n ? in[src] : 0; }
    int16_t i16(int src) const
    {
        return static_cast<size_t>(src + 2) <= n ? static_cast<int16_t>(get_le(in + src, 2)) : 0;
    }
    // A stored text of len bytes, terminated.
    std::string text(int src, int len) const
    {
        // The whole field must be present, or the text is empty. strnlen covers a stored text that
        // fills its field without a closing NUL.
        if (static_cast<size_t>(src + len) > n)
            return "";
        const char* p = reinterpret_cast<const char*>(in + src);
        return std::string(p, strnlen(p, static_cast<size_t>(len)));
    }
    // A skip list of 24 i16 values widened to i32.
    void skip_widened(int dst, int src) const
    {
        // The stored list takes 48 bytes and the current one 96. In the Repeat record it runs from
        // 38 to 85, which is why the next stored field stands at 86. Going through i16 keeps the
        // sign of negative entries.
        for (int i = 0; i < TSL_SKIP_COUNT; ++i)
            op_rec_set_i32(node, dst + 4 * i, i16(src + 2 * i));
    }
};

void convert_rapid(const old_record& r, double v)
{
    if (v >= 7.05) {
        r.mv(0, 0, 64);
        r.mv(TF_RAPID_INC_X, 64, 3);
        r.mv(TF_RAPID_ROTARY_INC, 67, 1);
    } else {
        r.mv(0, 0, 24);
        r.mv(TF_RAPID_ANGLE, 24, 8);
        r.mv(TF_RAPID_LENGTH, 32, 8);
        r.mv(TF_RAPID_INC_X, 40, 3);
        // The older layout ends with the three flags at 40 to 42 and has no byte for this one, so
        // it is set to 1 explicitly.
        op_rec_set_u8(r.node, TF_RAPID_ROTARY_INC, 1);
    }
}

void convert_linear(const old_record& r, double v)
{
    if (v >= 5.24) {
        r.mv(0, 0, 64);
        r.mv(TF_LINEAR_INC_X, 64, 3);
        r.mv(TF_LINEAR_ROTARY_INC, 67, 1);
    } else {
        r.mv(0, 0, 56);
        r.mv(TF_LINEAR_INC_X, 56, 3);
        // The 59 stored bytes end with the three flags at 56 to 58; as in the rapid record, the
        // missing rotary flag is taken as 1.
        op_rec_set_u8(r.node, TF_LINEAR_ROTARY_INC, 1);
    }
}

void convert_arc(const old_record& r, double v)
{
    if (v >= 7.01) {
        r.mv(0, 0, 105);
        r.mv(TF_ARC_END_INC_X, 105, 3);
        r.mv(TF_ARC_MID_INC_X, 108, 3);
        r.mv(TF_ARC_CENTER_INC_X, 111, 3);
        // Bit 7 of the stored byte is dropped and the lower seven are kept, so 0x82 becomes 0x02.
        op_rec_set_u8(r.node, TF_ARC_PLANE_DIR, r.u8(114) & 0x7F);
        r.mv(TF_ARC_OVER_180, 115, 1);
    } else if (v >= 5.24) {
        r.mv(0, 0, 89);  // no connect radius yet
        // Without the connect radius, all that follows stands 8 bytes lower than in the later
        // layout: the first flags are at 97 here and at 105 there.
        r.mv(TF_ARC_FEED, 89, 8);
        r.mv(TF_ARC_END_INC_X, 97, 3);
        r.mv(TF_ARC_MID_INC_X, 100, 3);
        r.mv(TF_ARC_CENTER_INC_X, 103, 3);
        r.mv(TF_ARC_PLANE_DIR, 106, 1);
        r.mv(TF_ARC_OVER_180, 107, 1);
    } else {
        // No mid point yet: it is the end point.
        r.mv(TF_ARC_ARC_TYPE, 0, 1);
        // The arc type takes byte 0, so the end point fills 1 to 24 and the center 25 to 48. The
        // end point is read a second time for the mid point, and its three flags at 73 likewise,
        // so that both points are incremental or absolute in the same way.
        r.mv(TF_ARC_END_X, 1, 24);
        r.mv(TF_ARC_MID_X, 1, 24);
        r.mv(TF_ARC_CENTER_X, 25, 24);
        r.mv(TF_ARC_SWEEP, 49, 8);
        r.mv(TF_ARC_RADIUS, 57, 8);
        r.mv(TF_ARC_FEED, 65, 8);
        r.mv(TF_ARC_END_INC_X, 73, 3);
        r.mv(TF_ARC_MID_INC_X, 73, 3);
        r.mv(TF_ARC_CENTER_INC_X, 76, 3);
        r.mv(TF_ARC_PLANE_DIR, 79, 1);
        r.mv(TF_ARC_OVER_180, 80, 1);
    }
}

void convert_drill(const old_record& r, double v)
{
    // From 5.05 the first 97 bytes already stand as in the current layout, and the count and flags
    // behind them bring the record to 104 bytes. These records carry a rapid height of their own;
    // the layouts handled further down do not, and old_rapid_height works it out after this
    // function.
    if (v >= 5.05) {
        r.mv(0, 0, 97);
        r.mv(TF_DRILL_HOLES, 97, 2);
        r.mv(TF_DRILL_INC_X, 99, 3);
        r.mv(TF_DRILL_CLEARANCE_REL, 102, 1);
        r.mv(TF_DRILL_RAPID_REL, 103, 1);
        return;
    }
    r.mv(0, 0, 33);  // cycle, position, clearance
    r.mv(TF_DRILL_DEPTH, 33, 8);
    if (v >= 4.00) {
        r.mv(TF_DRILL_INCREMENT, 41, 8);
        r.mv(TF_DRILL_PECK_CLEARANCE, 49, 8);
    } else {
        // Below 4.00 the increment stands 8 bytes further on and the peck clearance is not taken
        // from the record. It comes from the module's modal values instead, chosen by the cycle in
        // byte 0: 83 takes the deep hole clearance, any other cycle the chip break clearance.
        r.mv(TF_DRILL_INCREMENT, 49, 8);
        const tsl_modal_record& m = tsl_modal_values;
        op_rec_set_f64(r.node, TF_DRILL_PECK_CLEARANCE,
                       r.u8(0) == 83 ? m.deep_hole_clearance : m.chip_break_clearance);
    }
    r.mv(TF_DRILL_PLUNGE, 57, 8);
    r.mv(TF_DRILL_DWELL, 65, 8);
    r.mv(TF_DRILL_BOLT_RADIUS, 73, 8);
    r.mv(TF_DRILL_START_ANGLE, 81, 8);
    // Below 4.00 the hole count is taken for the BHC type alone; the other drill types get one
    // hole, whatever the stored bytes hold.
    if (v >= 4.00 || r.node->type == OP_DRILL_BHC)
        r.mv(TF_DRILL_HOLES, 89, 2);
    else
        op_rec_set_i16(r.node, TF_DRILL_HOLES, 1);
    // The 96-byte layout has one byte more ahead of the flags than the 95-byte one. The last flag
    // lands on the final byte in both: 92 + 3 = 95 and 91 + 3 = 94.
    const int flags = v >= 4.00 ? 92 : 91;
    r.mv(TF_DRILL_INC_X, flags, 3);
    r.mv(TF_DRILL_CLEARANCE_REL, flags + 3, 1);
}

void convert_bore(const old_record& r, double v)
{
    if (v >= 5.05) {
        r.mv(0, 0, 80);
        r.mv(TF_BORE_HOLES, 80, 2);
        r.mv(TF_BORE_INC_X, 82, 3);
        r.mv(TF_BORE_CLEARANCE_REL, 85, 1);
        r.mv(TF_BORE_RAPID_REL, 86, 1);
        return;
    }
    // A bore record has no cycle byte in front, so its offsets run one lower than those of the
    // drill at first: the depth is at 32, not 33.
    r.mv(0, 0, 32);  // position, clearance
    r.mv(TF_BORE_DEPTH, 32, 8);
    r.mv(TF_BORE_PLUNGE, 40, 8);
    r.mv(TF_BORE_DWELL, 48, 8);
    r.mv(TF_BORE_BOLT_RADIUS, 56, 8);
    r.mv(TF_BORE_START_ANGLE, 64, 8);
    if (v >= 4.00 || r.node->type == OP_BORE_BHC)
        r.mv(TF_BORE_HOLES, 72, 2);
    else
        op_rec_set_i16(r.node, TF_BORE_HOLES, 1);
    // As with the drill, the layout from 4.00 has one extra byte ahead of the flags, for 79 bytes
    // in place of 78.
    const int flags = v >= 4.00 ? 75 : 74;
    r.mv(TF_BORE_INC_X, flags, 3);
    r.mv(TF_BORE_CLEARANCE_REL, flags + 3, 1);
}

void convert_tap(const old_record& r, double v)
{
    if (v >= 5.05) {
        r.mv(0, 0, 64);
        r.mv(TF_TAP_DWELL, 64, 8);
        r.mv(TF_TAP_BOLT_RADIUS, 72, 8);
        r.mv(TF_TAP_START_ANGLE, 80, 8);
        // The head type takes two bytes and the hole count starts at 92; bytes 90 and 91 are
        // passed over.
        r.mv(TF_TAP_HEAD_TYPE, 88, 2);
        r.mv(TF_TAP_HOLES, 92, 2);
        r.mv(TF_TAP_INC_X, 94, 3);
        r.mv(TF_TAP_CLEARANCE_REL, 97, 1);
        r.mv(TF_TAP_RAPID_REL, 98, 1);
    } else if (v >= 4.16) {
        r.mv(0, 0, 32);
        r.mv(TF_TAP_DEPTH, 32, 8);
        r.mv(TF_TAP_THREADS, 40, 8);
        r.mv(TF_TAP_DWELL, 56, 8);
        r.mv(TF_TAP_BOLT_RADIUS, 64, 8);
        r.mv(TF_TAP_START_ANGLE, 72, 8);
        r.mv(TF_TAP_HEAD_TYPE, 80, 2);
        r.mv(TF_TAP_HOLES, 84, 2);
        r.mv(TF_TAP_INC_X, 87, 3);
        r.mv(TF_TAP_CLEARANCE_REL, 90, 1);
    } else {
        // The 79-byte layout of 4.00 (also in the 79 bytes of 4.10 to 4.15),
        // the 78-byte one below 4.00.
        r.mv(0, 0, 32);
        r.mv(TF_TAP_DEPTH, 32, 8);
        r.mv(TF_TAP_THREADS, 40, 8);
        // No dwell is taken from these two layouts, so it gets the fixed value 0.1. The head type
        // is likewise set to 1 below.
        op_rec_set_f64(r.node, TF_TAP_DWELL, 0.1);
        if (v >= 4.00 || r.node->type == OP_TAP_BHC)
            r.mv(TF_TAP_HOLES, 72, 2);
        else
            op_rec_set_i16(r.node, TF_TAP_HOLES, 1);
        r.mv(TF_TAP_BOLT_RADIUS, 56, 8);
        r.mv(TF_TAP_START_ANGLE, 64, 8);
        op_rec_set_i16(r.node, TF_TAP_HEAD_TYPE, 1);
        const int flags = v >= 4.00 ? 75 : 74;
        r.mv(TF_TAP_INC_X, flags, 3);
        r.mv(TF_TAP_CLEARANCE_REL, flags + 3, 1);
    }
    // This must stay behind the copies: the block moves above may bring stored bytes into this
    // field, and they are not to survive for these versions.
    if (v < 7.06)
        op_rec_set_f64(r.node, TF_TAP_INCREMENT, 0.0);
}

void convert_rect_pocket(const old_record& r, double v)
{
    if (v >= 7.05) {
        r.mv(0, 0, 112);
        r.mv(TF_RPOCKET_INC_X, 112, 3);
        r.mv(TF_RPOCKET_PLUNGE_TYPE, 115, 1);
        // Only the low four bits of the stored byte are kept: 0x35 becomes 0x05.
        op_rec_set_u8(r.node, TF_RPOCKET_CUT_DIRECTIONS, r.u8(116) & 0x0F);
        return;
    }
    // The plunge rate stands at 64 in these layouts as in the current one.
    r.mv(0, 0, 72);
    r.mv(TF_RPOCKET_STEPOVER, 72, 8);
    r.mv(TF_RPOCKET_ROUGH_FEED, 80, 8);
    r.mv(TF_RPOCKET_FINISH_AMOUNT, 88, 8);
    r.mv(TF_RPOCKET_FINISH_FEED, 96, 8);
    r.mv(TF_RPOCKET_INC_X, 104, 3);
    // From 7.01 a plunge type byte stands between the flags and the cut directions and pushes the
    // latter from 107 to 108. Reading with the wrong version would take one for the other.
    if (v >= 7.01) {
        r.mv(TF_RPOCKET_PLUNGE_TYPE, 107, 1);
        r.mv(TF_RPOCKET_CUT_DIRECTIONS, 108, 1);
    } else {
        r.mv(TF_RPOCKET_CUT_DIRECTIONS, 107, 1);
    }
}

void convert_circ_pocket(const old_record& r, double v)
{
    if (v >= 7.05) {
        r.mv(0, 0, 96);
        r.mv(TF_CPOCKET_INC_X, 96, 3);
        r.mv(TF_CPOCKET_PLUNGE_TYPE, 99, 1);
        // The low five bits are kept here, one more than in the rectangular pocket.
        op_rec_set_u8(r.node, TF_CPOCKET_CUT_BITS, r.u8(100) & 0x1F);
        return;
    }
    r.mv(0, 0, 56);
    r.mv(TF_CPOCKET_STEPOVER, 56, 8);
    // The roughing feed follows the stepover in these layouts.
    r.mv(TF_CPOCKET_ROUGH_FEED, 64, 8);
    r.mv(TF_CPOCKET_FINISH_AMOUNT, 72, 8);
    r.mv(TF_CPOCKET_FINISH_FEED, 80, 8);
    r.mv(TF_CPOCKET_INC_X, 88, 3);
    // The same inserted byte as in the rectangular pocket: the cut bits stand at 92 from 7.01 and
    // at 91 before.
    if (v >= 7.01) {
        r.mv(TF_CPOCKET_PLUNGE_TYPE, 91, 1);
        r.mv(TF_CPOCKET_CUT_BITS, 92, 1);
    } else {
        r.mv(TF_CPOCKET_CUT_BITS, 91, 1);
    }
}

void convert_frame(const old_record& r, double v)
{
    // The plunge rate stands at 64 in every layout.
    r.mv(0, 0, 72);
    // The plunge angle came in at 72 with 7.05 and moved the feed from 72 to 80 and the flags from
    // 80 to 88.
    if (v >= 7.05) {
        r.mv(TF_FRAME_PLUNGE_ANGLE, 72, 8);
        r.mv(TF_FRAME_FEED, 80, 8);
        r.mv(TF_FRAME_INC_X, 88, 3);
        r.mv(TF_FRAME_PLUNGE_TYPE, 91, 1);
        // The cut direction (bits 0 and 1) and the frame type (bit 2).
        op_rec_set_u8(r.node, TF_FRAME_CUT_BITS, r.u8(92) & 0x07);
        return;
    }
    r.mv(TF_FRAME_FEED, 72, 8);
    r.mv(TF_FRAME_INC_X, 80, 3);
    if (v >= 7.01) {
        r.mv(TF_FRAME_PLUNGE_TYPE, 83, 1);
        r.mv(TF_FRAME_CUT_BITS, 84, 1);
    } else {
        r.mv(TF_FRAME_CUT_BITS, 83, 1);
    }
}

void convert_coolant(const old_record& r, double v)
{
    int32_t code;
    // Files below 4.16 store no coolant record, so there is nothing to read. In 4.16 up to 5.00
    // the word is a choice, not a code: 1 becomes 8 and any other value 7. From 5.00 the stored
    // code is taken as it is.
    if (r.n >= 2) {
        code = r.i16(0);
        if (v < 5.00)
            code = code == 1 ? 8 : 7;
    } else {
        // Without a stored code the module's modal coolant is used if it lies in 7 to 9, otherwise
        // 8. A modal value of 9 stays 9, and 0 gives 8.
        const int16_t kept = tsl_modal_values.coolant;
        code = kept >= 7 && kept <= 9 ? kept : 8;
    }
    op_rec_set_i32(r.node, TF_COOLANT_CODE, code);
}

// The date of an older Header: its day number from the stored date text
// ("Jun 25 2004"); the date text the stored one (kept) or made anew.
void header_date(const old_record& r, int text_at, bool keep_text)
{
    const std::string text = r.text(text_at, 26);
    const int32_t day = date_text_to_days(text.c_str());
    op_rec_set_i32(r.node, TF_HEADER_DAY, day);
    // A day of 0 is treated as a date that could not be read; the stored text is then kept so that
    // it is not replaced by one made from a meaningless day number.
    if (keep_text || day == 0) {
        r.mv(TF_HEADER_DATE_TEXT, text_at, 26);
    } else {
        char made[26];
        format_date(day, made, sizeof made);
        op_rec_set_text(r.node, TF_HEADER_DATE_TEXT, made);
    }
}

void convert_header(const old_record& r, double v)
{
    r.mv(TF_HEADER_NAME, 0, 12);
    // This function is reached by two ways: from op_record_convert for 10.00 up to 80.00 (139
    // bytes) and from convert_old_layout below that (60 bytes). In both, one byte is passed over
    // ahead of the programmer and one ahead of the date.
    if (v >= 10.00) {
        r.mv(TF_HEADER_PROGRAMMER, 20, 20);
        header_date(r, 41, true);
        // This and the next four moves shift one unbroken run by 33: bytes 67 to 138 go to 100 to
        // 171, the end of the 172-byte record.
        r.mv(100, 67, 24);
        r.mv(124, 91, 24);
        r.mv(148, 115, 8);
        r.mv(156, 123, 4);
        r.mv(160, 127, 12);
    } else {
        r.mv(TF_HEADER_PROGRAMMER, 13, 20);
        header_date(r, 34, false);
    }
}

// A record of a layout below 10.00 into the current one.
void convert_old_layout(const old_record& r, double v)
{
    tsl_op_node* node = r.node;
    // Dispatches on the family, so the hole types of one family share a conversion; convert_drill,
    // convert_bore and convert_tap look at node->type again for the hole count.
    switch (tsl_type_family(node->type)) {
    case TF_FAM_RAPID: convert_rapid(r, v); break;
    case TF_FAM_LINEAR: convert_linear(r, v); break;
    case TF_FAM_ARC: convert_arc(r, v); break;
    case TF_FAM_DRILL: convert_drill(r, v); break;
    case TF_FAM_BORE: convert_bore(r, v); break;
    case TF_FAM_TAP: convert_tap(r, v); break;
    case TF_FAM_FACE:
        r.mv(0, 0, 72);
        r.mv(TF_FACE_INC_X, 72, 3);
        break;
    case TF_FAM_RPOCKET: convert_rect_pocket(r, v); break;
    case TF_FAM_CPOCKET: convert_circ_pocket(r, v); break;
    case TF_FAM_FRAME: convert_frame(r, v); break;
    case TF_FAM_TOOL_CHANGE:
        // The current offsets are given by name since the order differs; bytes 16 to 21 of the
        // stored record are not taken over.
        r.mv(TF_TOOL_CHANGE_X, 0, 16);
        r.mv(TF_TOOL_CHANGE_TOOL, 22, 1);
        r.mv(TF_TOOL_CHANGE_ACTUAL, 23, 1);
        r.mv(TF_TOOL_CHANGE_INC_X, 24, 2);
        break;
    case TF_FAM_COOLANT: convert_coolant(r, v); break;
    case TF_FAM_HEADER: convert_header(r, v); break;
    case TF_FAM_DEPTH_REPEAT:
        r.mv(0, 0, 36);
        r.mv(TF_DEPTH_REPEAT_CLEARANCE_REL, 36, 1);
        break;
    case TF_FAM_REPEAT:
        r.mv(0, 0, 36);
        r.mv(TF_REPEAT_COPIES, 36, 2);
        r.mv(TF_REPEAT_RES62, 86, 2);
        // The stored order is copies at 36, skip list at 38 to 85, the word at 86 and the flag at
        // 88, which accounts for all 89 bytes.
        r.skip_widened(TF_REPEAT_SKIP, 38);
        r.mv(TF_REPEAT_CLEARANCE_REL, 88, 1);
        break;
    case TF_FAM_MIRROR:
        r.mv(0, 0, 46);
        r.mv(TF_MIRROR_CLEARANCE_REL, 46, 1);
        break;
    case TF_FAM_ROTATE:
        r.mv(0, 0, 60);
        r.mv(TF_ROTATE_CENTER_INC_X, 60, 6);
        // The list fills 66 to 113, so the copies follow at 114; unlike in the Repeat record, they
        // stand behind it.
        r.skip_widened(TF_ROTATE_SKIP, 66);
        r.mv(TF_ROTATE_COPIES, 114, 2);
        r.mv(TF_ROTATE_CLEARANCE_REL, 116, 1);
        break;
    case TF_FAM_ROTARY:
        r.mv(TF_ROTARY_TARGET, 0, 8);
        r.mv(TF_ROTARY_INC, 8, 1);
        break;
    case TF_FAM_THREAD_MILL:
        r.mv(0, 0, 105);
        r.mv(TF_THREAD_MILL_PASSES, 105, 2);
        break;
    default:
        // Comment, M & G Codes and Cutter Comp kept their layout; the
        // arrays and the cleanout did not exist (a zero record).
        r.mv(0, 0, static_cast<int>(r.n));
        break;
    }
}

// Hole records below 5.05 had no rapid height: the height above the
// surface that the clearance gives, at most the module clearance (P101),
// measured from the surface.
void old_rapid_height(tsl_op_node* node, const height_places& h)
{
    double surface = op_rec_f64(node, h.surface);
    // An incremental surface is measured from the start point's Z. If that Z is the home marker it
    // is no real height, so nothing is added.
    if (op_rec_u8(node, h.surface_inc) && node->start.z != TSL_Z_HOME)
        surface += node->start.z;
    const double clearance = op_rec_f64(node, h.clearance);
    // With the surface at 1.0, an absolute clearance of 1.5 stands 0.5 above it. If P101 is 0.1,
    // the rapid height becomes 0.1 with the relative flag set; a relative clearance is already
    // measured from the surface and is used directly.
    const double above = op_rec_u8(node, h.clearance_rel) ? clearance : clearance - surface;
    op_rec_set_f64(node, h.rapid, std::min(above, param_value(101)));
    op_rec_set_u8(node, h.rapid_rel, 1);
}

// The fix-ups of hole, face, pocket and frame records below 7.07 (7.06 for
// the tap family).
void old_height_fixups(tsl_op_node* node, const height_places& h)
{
    // A home marker as surface counts as 0. This comes before the incremental step so that the
    // marker is not added to the start Z as if it were a height.
    if (op_rec_f64(node, h.surface) == TSL_Z_HOME)
        op_rec_set_f64(node, h.surface, 0.0);
    // Turns an incremental surface into an absolute one: -0.25 from a start Z of 1.0 becomes 0.75.
    // The flag is cleared even if the start Z is the home marker, and the value then stays as
    // stored. The node's start point must have been read before this.
    if (op_rec_u8(node, h.surface_inc)) {
        op_rec_set_u8(node, h.surface_inc, 0);
        if (node->start.z != TSL_Z_HOME)
            op_rec_set_f64(node, h.surface, op_rec_f64(node, h.surface) + node->start.z);
    }
    // Applies to the hole families, as the others have -1 here. A home marker gives way to P101,
    // and the height is flagged as not relative.
    if (h.rapid >= 0 && op_rec_f64(node, h.rapid) == TSL_Z_HOME) {
        op_rec_set_f64(node, h.rapid, param_value(101));
        op_rec_set_u8(node, h.rapid_rel, 0);
    }
}

// Every text field ends in a NUL at its last byte at the latest.
void terminate_texts(tsl_op_node* node)
{
    const tsl_family fam = tsl_type_family(node->type);
    for (size_t i = 0; i < tsl_field_count; ++i) {
        const tsl_field& f = tsl_field_table[i];
        // The last byte is overwritten whatever it holds, so a 26-byte text keeps at most 25
        // characters.
        if (f.family == fam && f.kind == TK_TEXT)
            op_rec_set_u8(node, f.offset + f.size - 1, 0);
    }
}

}  // namespace

// Fills the node's already allocated record from the stored bytes. The branches run from the
// newest format to the oldest and their order matters, as later ones rely on the earlier tests.
// Below 81.00 it also updates the remembered rates, so it should run once for each operation, in
// file order.
void op_record_convert(tsl_op_node* node, double version, const uint8_t* stored, size_t stored_size)
{
    const int size = tsl_record_size(node->type);
    const old_record r{node, stored, stored_size};
    if (version >= 81.00 || size <= 0) {
        r.mv(0, 0, static_cast<int>(stored_size));
    } else if (node->type == OP_CODE22 && version < 80.00) {
        // Older files knew no code 22: it reads as Coolant Off.
        node->type = OP_COOLANT;
        op_rec_set_i32(node, TF_COOLANT_CODE, 9);
    } else if (version >= 10.00) {
        // From 10.00 the Header is the one type whose stored layout still differs from the current
        // one; other records are copied as they stand.
        if (node->type == OP_HEADER && version < 80.00)
            convert_header(r, version);
        else
            r.mv(0, 0, static_cast<int>(stored_size));
        mark_rates(node);
    } else {
        convert_old_layout(r, version);
        height_places h;
        const tsl_family fam = tsl_type_family(node->type);
        if (height_places_of(fam, &h)) {
            // This goes before old_height_fixups because it needs the incremental flag of the
            // surface, which the fix-ups clear.
            if (h.rapid >= 0 && version < 5.05)
                old_rapid_height(node, h);
            if (version < (fam == TF_FAM_TAP ? 7.06 : 7.07))
                old_height_fixups(node, h);
        }
        // Rates are compared after the conversion because mark_rates reads them at their current
        // offsets.
        mark_rates(node);
    }
    // Done on every path, including the plain copies, since a text from a file need not contain a
    // NUL.
    terminate_texts(node);
}

// ==== [6] reading an operation ======================================================================

namespace {

int fail_with(const char* text)
{
    // The message goes through the catalogue lookup here, so callers pass the plain key. The
    // constant -1 lets a reader fail in a single return statement.
    tsl_error_text = tmsg(text);
    return -1;
}

}  // namespace

int op_type_record_read(FILE* file, tsl_op_node* node, const char* version_text)
{
    const double version = tsl_version_number(version_text);
    // 1.
    const int size = tsl_record_size(node->type);
    // A type without a record of its own takes no further bytes from the file, and a record left
    // from before is released.
    if (size <= 0) {
        node->record.reset();
        return 0;
    }
    // 2.
    node->record = tsl_record_new(size);
    if (!node->record)
        return fail_with("Out of memory");
    // 3.
    const int stored_size = tsl_stored_record_size(version, node->type);
    std::unique_ptr<uint8_t[]> stored;
    if (stored_size > 0) {
        stored = tsl_record_new(stored_size);
        if (!stored) {
            node->record.reset();
            return fail_with("Out of memory");
        }
        // A partial read counts as a failure, and the record is dropped so that the node is not
        // left with a half-filled one.
        if (std::fread(stored.get(), 1, static_cast<size_t>(stored_size), file) != static_cast<size_t>(stored_size)) {
            node->record.reset();
            return fail_with("Read error");
        }
    }
    // 4.
    op_record_convert(node, version, stored.get(), stored_size > 0 ? static_cast<size_t>(stored_size) : 0);
    return 0;
}

// Returns a node that the caller owns, or null with tsl_error_text set. The file must stand at the
// first byte of an operation and is left right behind it on success; after a failure its position
// is of no further use.
tsl_op_node* op_read(FILE* file, const char* version_text)
{
    // 1.
    const size_t common = tsl_version_number(version_text) < 10.00 ? TSL_COMMON_SIZE_OLD : TSL_COMMON_SIZE;
    uint8_t in[TSL_COMMON_SIZE] = {};
    // The end of the file also ends up here as a read error, so the caller has to know from
    // elsewhere how many operations to expect.
    if (std::fread(in, 1, common, file) != common) {
        fail_with("Read error");
        return nullptr;
    }
    // 2.
    tsl_op_node* node = op_node_bare();
    if (!node) {
        fail_with("Out of memory");
        return nullptr;
    }
    // 3.
    common_read(node, in, common);
    // The type must be checked before its record is read, as the number of bytes to take depends
    // on it. An unknown type would leave no way to find the next operation.
    if (node->type > TSL_LAST_TYPE || tsl_record_size(node->type) < 0) {
        op_node_free(node);
        fail_with("Program damaged");
        return nullptr;
    }
    // 4.
    if (op_type_record_read(file, node, version_text) != 0) {
        op_node_free(node);
        return nullptr;
    }
    return node;
}
