// tsl_rec.h - operation records: the common record and the type records as
// they are stored, the record sizes of every program version, and the
// conversion of older records to the current layout while they are read.
//
// A node's record is the stored bytes of the current layout; every field is
// read and written through the accessors below by its offset
// (little-endian), never through a struct laid over the bytes.  The field
// offsets are TF_<FAMILY>_<FIELD> (tsl_fields.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "tesselon/tsl_fields.h"
#include "tesselon/tsl_op.h"

// ---- the field table ------------------------------------------------------------

enum tsl_family : int {
    TF_FAM_NONE = -1,
    TF_FAM_RAPID,
    TF_FAM_LINEAR,
    TF_FAM_ARC,
    TF_FAM_COMMENT,
    TF_FAM_CUTTER_COMP,
    TF_FAM_DRILL,
    TF_FAM_BORE,
    TF_FAM_TAP,
    TF_FAM_FACE,
    TF_FAM_RPOCKET,
    TF_FAM_CPOCKET,
    TF_FAM_FRAME,
    TF_FAM_TOOL_CHANGE,
    TF_FAM_COOLANT,
    TF_FAM_CODE22,
    TF_FAM_HEADER,
    TF_FAM_MG_CODES,
    TF_FAM_DEPTH_REPEAT,
    TF_FAM_REPEAT,
    TF_FAM_MIRROR,
    TF_FAM_ROTATE,
    TF_FAM_ROTARY,
    TF_FAM_THREAD_MILL,
    TF_FAM_CLEANOUT,
    TF_FAM_COUNT,
};

enum tsl_field_kind : int { TK_REAL, TK_I16, TK_I32, TK_U8, TK_TEXT, TK_SKIP, TK_RES };

#define TSL_FIELD_OFFSET(fam, field, off, size, kind, name) TF_##fam##_##field = off,
enum : int { TSL_RECORD_FIELDS(TSL_FIELD_OFFSET) };
#undef TSL_FIELD_OFFSET

struct tsl_field {
    tsl_family family;
    int offset;
    int size;
    tsl_field_kind kind;
    const char* name;
};
extern const tsl_field tsl_field_table[];
extern const size_t tsl_field_count;

// The record family of a type (TF_FAM_NONE for a type without a record).
tsl_family tsl_type_family(int type);
// The field of a family at an offset, or null.
const tsl_field* tsl_field_at(tsl_family family, int offset);

// ---- record sizes ------------------------------------------------------------------

// The current record size of a type: -1 no such operation, 0 no record.
int tsl_record_size(int type);
// The record size a file of this version stores for the type.
int tsl_stored_record_size(double version, int type);

constexpr size_t TSL_COMMON_SIZE = 105;      // from version 10.00
constexpr size_t TSL_COMMON_SIZE_OLD = 61;   // below 10.00
constexpr int TSL_SKIP_COUNT = 24;

// ---- field access by offset ------------------------------------------------------
// Out of the record's bounds (or without a record) a read gives 0 and a
// write does nothing.

double op_rec_f64(const tsl_op_node* node, int offset);
int16_t op_rec_i16(const tsl_op_node* node, int offset);
int32_t op_rec_i32(const tsl_op_node* node, int offset);
uint8_t op_rec_u8(const tsl_op_node* node, int offset);
// The text of a TEXT field (always terminated: a record's text fields hold
// their NUL); "" when there is none.
const char* op_rec_text(const tsl_op_node* node, int offset);
void op_rec_set_f64(tsl_op_node* node, int offset, double v);
void op_rec_set_i16(tsl_op_node* node, int offset, int16_t v);
void op_rec_set_i32(tsl_op_node* node, int offset, int32_t v);
void op_rec_set_u8(tsl_op_node* node, int offset, uint8_t v);
// Writes the text, cut to the field's size less one, NUL-filled.
void op_rec_set_text(tsl_op_node* node, int offset, const char* text);

// ---- rates ------------------------------------------------------------------------

enum : int { RATE_KIND_FEED, RATE_KIND_PLUNGE, RATE_KIND_ROUGH };
struct tsl_rate_place {
    int kind;   // RATE_KIND_*
    int value;  // the rate's offset
    int mode;   // its rate mode word's offset
};
// The rates of a type in record order (at most 3); their count.
int tsl_op_rates(int type, tsl_rate_place out[3]);

// ---- reading and writing ----------------------------------------------------------

// The version text of a file as a decimal number.
double tsl_version_number(const char* version_text);
// The 105-byte common record of a node.
void op_common_write(const tsl_op_node* node, uint8_t out[TSL_COMMON_SIZE]);
// Reads one operation at the file's position; the new unlinked node, or
// null with tsl_error_text set ("Read error", "Out of memory",
// "Program damaged").
tsl_op_node* op_read(FILE* file, const char* version_text);
// Reads the node's type record in its stored size and gives the node the
// record of the current layout (converted when the layouts differ); 0, or
// -1 with tsl_error_text set.
int op_type_record_read(FILE* file, tsl_op_node* node, const char* version_text);

// The conversion alone: from a stored record of the version (stored_size
// bytes) into the node's zeroed record of the current layout; the node's
// type may change (code 22 of older files).  Rates are marked as the
// reader marks them.
void op_record_convert(tsl_op_node* node, double version, const uint8_t* stored, size_t stored_size);
