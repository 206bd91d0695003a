// Operation records: the field table, the conversion of every older
// layout, the rate marking and the reading of single operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tesselon/tsl_fixture.h"

namespace {

// A field value at an offset: d real, w i16, l i32, b byte, t text.
struct fv {
    // Byte offset from the start of the record. Offsets need not be aligned: a record that opens
    // with a single byte has its first real at 1 and the next at 9.
    int off;
    char kind;
    // Carries the number for all four numeric kinds. A double holds each 32-bit integer exactly,
    // so the cast back in image() loses nothing.
    double num = 0;
    std::string text;
};
// The one-letter helpers keep the tables below readable. The letter fixes the width that is
// written, so W(96, 1) fills two bytes and L(64, 2) fills four; picking the wrong one changes
// neighbouring bytes of the image.
fv D(int off, double v) { return {off, 'd', v, ""}; }
fv W(int off, int v) { return {off, 'w', static_cast<double>(v), ""}; }
fv L(int off, int v) { return {off, 'l', static_cast<double>(v), ""}; }
fv B(int off, int v) { return {off, 'b', static_cast<double>(v), ""}; }
fv T(int off, const std::string& t) { return {off, 't', 0, t}; }

// Builds the raw bytes of a record from a list of fields. Bytes that no field covers keep the
// value rec_bytes starts with, and a later field overwrites an earlier one where they overlap.
// Stored and expected records both come from here, so they share the same background.
std::string image(size_t size, const std::vector<fv>& fields)
{
    rec_bytes r(size);
    for (const fv& f : fields) {
        switch (f.kind) {
        case 'd': r.f64(f.off, f.num); break;
        case 'w': r.i16(f.off, static_cast<int16_t>(f.num)); break;
        case 'l': r.i32(f.off, static_cast<int32_t>(f.num)); break;
        case 'b': r.u8(f.off, static_cast<uint8_t>(f.num)); break;
        // Kind 't' lands here, as would any letter the switch does not know. The cases with 41
        // characters rely on the text filling the whole field, with no byte left for a NUL.
        default: r.text(f.off, f.text); break;
        }
    }
    return r.b;
}

// One row of the conversion table: the same stored fields are converted once for each listed
// version and must give the same current record each time.
struct conversion_case {
    const char* what;
    int type;
    // The lists mostly name versions at the edges of a layout's range, so that a shifted limit
    // shows up: the linear layouts meet at 5.23 and 5.24, the rapid ones at 7.04 and 7.05. The
    // stored size is looked up per version, so one row can cover layouts of different length that
    // share their fields.
    std::vector<const char*> versions;  // each reads the same stored fields
    std::vector<fv> stored;
    // Has to be complete, because the whole record is compared. A value that the conversion drops
    // is checked by leaving it out: the older tap rows store 0.1 at offset 56 and expect nothing
    // there.
    std::vector<fv> want;
    // Set only where the conversion turns the operation into another type, as for code 22 below
    // 80.00, which becomes a coolant operation. The expected record size then follows this type
    // too.
    int want_type = 0;  // 0: the type read
    // Goes into the node before the conversion, which needs it for incremental surfaces: a stored
    // surface of 0.5 with a start of 2.0 becomes 2.5. With a start of TSL_Z_HOME the surface stays
    // 0.5, and a home surface of 100000 in the 7.06 face record becomes the start itself, 2.
    double start_z = 0;
};

// Stored fields of a drill record of the 4.00 layout (96 bytes, no rapid
// height); below 4.00 the flags sit one byte lower.
const std::vector<fv> k_drill_4 = {B(0, 81), D(1, 1), D(9, 2), D(17, -0.5), D(25, 2), D(33, -1), D(41, 0.2),
                                   D(49, 0.03), D(57, 5), D(65, 0.5), D(73, 2), D(81, 30), W(89, 4), B(92, 1)};
// The current layout has a real at 33 that the 4.00 layout lacks, so the reals stored from 33 on
// move up by eight bytes: -1 goes from 33 to 41 and 30 from 81 to 89. The 0.1 now at 33 has no
// stored source and equals parameter 101 as the test sets it. The flags at 127 and 136 are filled
// in by the conversion as well.
const std::vector<fv> k_drill_4_want = {B(0, 81), D(1, 1), D(9, 2), D(17, -0.5), D(25, 2), D(33, 0.1), D(41, -1),
                                        D(49, 0.2), D(57, 0.03), D(65, 5), D(73, 0.5), D(81, 2), D(89, 30),
                                        W(121, 4), B(123, 1), B(127, 1), W(136, 1)};

// Grouped by operation, newest layout first in most groups. Some flag bytes lose bits on the way:
// 0xD1 becomes 0x51 in the arc, 0xF6 becomes 0x06 in the rectangular pocket, 0xF5 becomes 0x15 in
// the circular one and 0xFE becomes 0x06 in the frame. In the 3.99 rows plain drill, bore and tap
// operations end with a count of 1 whatever was stored, while the bolt hole types keep theirs,
// such as 6. When the current layout changes, the expected fields of each affected row must move
// with it.
const std::vector<conversion_case> k_conversions = {
    // Rapid
    {"rapid 68", OP_RAPID, {"7.05", "9.99"},
     {D(0, 1), D(8, 2), D(16, 3), D(24, 45), D(32, 5), D(56, 90), B(64, 1), B(66, 1), B(67, 1)},
     {D(0, 1), D(8, 2), D(16, 3), D(24, 45), D(32, 5), D(56, 90), B(100, 1), B(102, 1), B(103, 1)}},
    {"rapid 43", OP_RAPID, {"7.04", "1.00"},
     {D(0, 1), D(8, 2), D(16, 3), D(24, 45), D(32, 5), B(40, 1), B(42, 1)},
     {D(0, 1), D(8, 2), D(16, 3), D(24, 45), D(32, 5), B(100, 1), B(102, 1), B(103, 1)}},
    // Linear
    {"linear 68", OP_LINEAR, {"5.24", "9.99"},
     {D(0, 1), D(8, 2), D(16, 3), D(40, 0.5), D(48, 20), D(56, 90), B(64, 1), B(67, 0)},
     {D(0, 1), D(8, 2), D(16, 3), D(40, 0.5), D(48, 20), D(56, 90), W(96, 1), B(112, 1), B(115, 0)}},
    {"linear 59", OP_LINEAR, {"5.23", "5.00"},
     {D(0, 1), D(48, 20), B(56, 1)},
     {D(0, 1), D(48, 20), W(96, 1), B(112, 1), B(115, 1)}},
    {"linear current", OP_LINEAR, {"10.00", "80.00"},
     {D(0, 1), D(48, 20), B(112, 1)},
     {D(0, 1), D(48, 20), W(96, 1), B(112, 1)}},
    {"linear 81 kept", OP_LINEAR, {"81"},
     {D(0, 1), D(48, 20), B(112, 1)},
     {D(0, 1), D(48, 20), B(112, 1)}},
    // Arc
    {"arc 116", OP_ARC, {"7.01", "9.99"},
     {B(0, 1), D(1, 1), D(25, 2), D(49, 3), D(73, 90), D(81, 2.5), D(89, 0.5), D(97, 15), B(105, 1), B(108, 1),
      B(111, 1), B(114, 0xD1), B(115, 1)},
     {B(0, 1), D(1, 1), D(25, 2), D(49, 3), D(73, 90), D(81, 2.5), D(89, 0.5), D(97, 15), B(129, 1), B(132, 1),
      B(135, 1), B(138, 0x51), B(139, 1), W(140, 1)}},
    {"arc 108", OP_ARC, {"5.24", "7.00"},
     {B(0, 2), D(1, 1), D(25, 2), D(49, 3), D(73, 90), D(81, 2.5), D(89, 15), B(97, 1), B(100, 1), B(103, 1),
      B(106, 0x71), B(107, 1)},
     {B(0, 2), D(1, 1), D(25, 2), D(49, 3), D(73, 90), D(81, 2.5), D(97, 15), B(129, 1), B(132, 1), B(135, 1),
      B(138, 0x71), B(139, 1), W(140, 1)}},
    {"arc 81: mid point = end", OP_ARC, {"5.23", "5.00"},
     {B(0, 0), D(1, 1), D(9, 2), D(17, 3), D(25, 4), D(49, 90), D(57, 2.5), D(65, 15), B(73, 1), B(76, 1),
      B(79, 0x51), B(80, 1)},
     {D(1, 1), D(9, 2), D(17, 3), D(25, 1), D(33, 2), D(41, 3), D(49, 4), D(73, 90), D(81, 2.5), D(97, 15),
      B(129, 1), B(132, 1), B(135, 1), B(138, 0x51), B(139, 1), W(140, 1)}},
    // Drill family
    {"drill 104", OP_DRILL, {"5.05", "7.07"},
     {B(0, 83), D(1, 1), D(9, 2), D(17, -0.5), D(25, 0.1), D(33, 0.05), D(41, -1), D(49, 0.2), D(57, 0.03),
      D(65, 5), D(73, 0.5), D(81, 2), D(89, 30), W(97, 4), B(99, 1), B(102, 1), B(103, 1)},
     {B(0, 83), D(1, 1), D(9, 2), D(17, -0.5), D(25, 0.1), D(33, 0.05), D(41, -1), D(49, 0.2), D(57, 0.03),
      D(65, 5), D(73, 0.5), D(81, 2), D(89, 30), W(121, 4), B(123, 1), B(126, 1), B(127, 1), W(136, 1)}},
    {"drill 96: rapid height from the clearance", OP_DRILL, {"4.00", "5.04"}, k_drill_4, k_drill_4_want},
    {"drill 95: one hole, remembered peck clearance", OP_DRILL, {"3.99"},
     {B(0, 83), D(1, 1), D(9, 2), D(17, -0.5), D(25, 2), D(33, -1), D(49, 0.2), D(57, 5), D(65, 0.5), D(73, 2),
      D(81, 30), W(89, 4), B(91, 1), B(94, 1)},
     {B(0, 83), D(1, 1), D(9, 2), D(17, -0.5), D(25, 2), D(33, 0.1), D(41, -1), D(49, 0.2), D(57, 0.07), D(65, 5),
      D(73, 0.5), D(81, 2), D(89, 30), W(121, 1), B(123, 1), B(126, 1), B(127, 1), W(136, 1)}},
    {"drill bolt holes 95: its count", OP_DRILL_BHC, {"3.99"},
     {B(0, 81), D(25, 2), W(89, 6)},
     {B(0, 81), D(25, 2), D(33, 0.1), D(57, 0.04), W(121, 6), B(127, 1)}},
    {"drill 7.06: home rapid height", OP_DRILL, {"7.06"},
     {B(0, 81), D(17, -0.5), D(33, 100000), B(103, 1)},
     {B(0, 81), D(17, -0.5), D(33, 0.1), B(127, 0)}},
    {"drill 7.07: home rapid height stays", OP_DRILL, {"7.07"},
     {B(0, 81), D(17, -0.5), D(33, 100000), B(103, 1)},
     {B(0, 81), D(17, -0.5), D(33, 100000), B(127, 1)}},
    {"drill 5.04, incremental surface: start z added", OP_DRILL, {"5.04"},
     {B(0, 81), D(17, 0.5), D(25, 4), B(94, 1)},
     {B(0, 81), D(17, 2.5), D(25, 4), D(33, 0.1), B(127, 1)}, 0, 2.0},
    // Bore family
    {"bore 87", OP_BORE, {"5.05", "9.99"},
     {D(0, 1), D(8, 2), D(16, -0.5), D(24, 0.1), D(32, 0.05), D(40, -1), D(48, 5), D(56, 0.5), D(64, 2), D(72, 30),
      W(80, 4), B(82, 1), B(85, 1), B(86, 1)},
     {D(0, 1), D(8, 2), D(16, -0.5), D(24, 0.1), D(32, 0.05), D(40, -1), D(48, 5), D(56, 0.5), D(64, 2), D(72, 30),
      W(104, 4), B(106, 1), B(109, 1), B(110, 1), W(215, 1)}},
    {"bore 79", OP_BORE, {"4.00", "5.04"},
     {D(0, 1), D(8, 2), D(16, -0.5), D(24, 2), D(32, -1), D(40, 5), D(48, 0.5), D(56, 2), D(64, 30), W(72, 4),
      B(75, 1)},
     {D(0, 1), D(8, 2), D(16, -0.5), D(24, 2), D(32, 0.1), D(40, -1), D(48, 5), D(56, 0.5), D(64, 2), D(72, 30),
      W(104, 4), B(106, 1), B(110, 1), W(215, 1)}},
    {"bore 78: relative clearance", OP_BORE, {"3.99"},
     {D(16, -0.5), D(24, 2), D(40, 5), W(72, 4), B(74, 1), B(77, 1)},
     {D(16, -0.5), D(24, 2), D(32, 0.1), D(48, 5), W(104, 1), B(106, 1), B(109, 1), B(110, 1), W(215, 1)}},
    {"bore bolt holes 78: its count", OP_BORE_BHC, {"3.99"},
     {D(24, 2), W(72, 6)},
     {D(24, 2), D(32, 0.1), W(104, 6), B(110, 1)}},
    // Tap family
    {"tap 99, depth increment dropped", OP_TAP, {"5.05", "7.05"},
     {D(0, 1), D(8, 2), D(16, -0.5), D(24, 0.1), D(32, 0.05), D(40, -1), D(48, 20), D(56, 0.1), D(64, 0.5),
      D(72, 2), D(80, 30), W(88, 1), W(92, 4), B(94, 1), B(97, 1), B(98, 1)},
     {D(0, 1), D(8, 2), D(16, -0.5), D(24, 0.1), D(32, 0.05), D(40, -1), D(48, 20), D(72, 0.5), D(80, 2),
      D(88, 30), W(112, 1), W(116, 4), B(118, 1), B(121, 1), B(122, 1)}},
    {"tap 99, depth increment kept", OP_TAP, {"7.06", "9.99"},
     {D(16, -0.5), D(56, 0.1), W(92, 4)},
     {D(16, -0.5), D(56, 0.1), W(116, 4)}},
    {"tap 91", OP_TAP, {"4.16", "5.04"},
     {D(0, 1), D(8, 2), D(16, -0.5), D(24, 2), D(32, -1), D(40, 20), D(56, 0.5), D(64, 2), D(72, 30), W(80, 2),
      W(84, 4), B(87, 1)},
     {D(0, 1), D(8, 2), D(16, -0.5), D(24, 2), D(32, 0.1), D(40, -1), D(48, 20), D(72, 0.5), D(80, 2), D(88, 30),
      W(112, 2), W(116, 4), B(118, 1), B(122, 1)}},
    {"tap 79 (also 4.10 to 4.15)", OP_TAP, {"4.00", "4.09", "4.10", "4.15"},
     {D(0, 1), D(8, 2), D(16, -0.5), D(24, 2), D(32, -1), D(40, 20), D(56, 2), D(64, 30), W(72, 4), B(75, 1)},
     {D(0, 1), D(8, 2), D(16, -0.5), D(24, 2), D(32, 0.1), D(40, -1), D(48, 20), D(72, 0.1), D(80, 2), D(88, 30),
      W(112, 1), W(116, 4), B(118, 1), B(122, 1)}},
    {"tap 78: one hole", OP_TAP, {"3.99"},
     {D(24, 2), W(72, 4), B(74, 1), B(77, 1)},
     {D(24, 2), D(32, 0.1), D(72, 0.1), W(112, 1), W(116, 1), B(118, 1), B(121, 1), B(122, 1)}},
    {"tap bolt holes 78: its count", OP_TAP_BHC, {"3.99"},
     {D(24, 2), W(72, 6)},
     {D(24, 2), D(32, 0.1), D(72, 0.1), W(112, 1), W(116, 6), B(122, 1)}},
    // Face
    {"face 75", OP_FACE, {"7.07", "9.99"},
     {D(0, 1), D(8, 2), D(16, -0.5), D(24, 3), D(32, 4), D(40, -0.1), D(48, 0.5), D(56, 20), D(64, 5), B(72, 1)},
     {D(0, 1), D(8, 2), D(16, -0.5), D(24, 3), D(32, 4), D(40, -0.1), D(48, 0.5), D(56, 20), D(64, 5), W(104, 1),
      W(106, 1), B(120, 1)}},
    {"face 7.06: home surface, incremental surface", OP_FACE, {"7.06"},
     {D(16, 100000), B(74, 1)},
     {D(16, 2)}, 0, 2.0},
    {"face 7.06: incremental surface from a home start", OP_FACE, {"7.06"},
     {D(16, 0.5), B(74, 1)},
     {D(16, 0.5)}, 0, TSL_Z_HOME},
    // Rectangular Pocket
    {"rect pocket 117", OP_RECT_POCKET, {"7.05", "9.99"},
     {D(0, 1), D(8, 2), D(16, -0.5), D(24, 3), D(32, 4), D(40, 0.25), D(48, -1), D(56, -0.2), D(64, 5), D(72, 10),
      D(80, 0.1), D(88, 30), D(96, 0.01), D(104, 15), B(112, 1), B(115, 1), B(116, 0xF6)},
     {D(0, 1), D(8, 2), D(16, -0.5), D(24, 3), D(32, 4), D(40, 0.25), D(48, -1), D(56, -0.2), D(64, 5), D(72, 10),
      D(80, 0.1), D(88, 30), D(96, 0.01), D(104, 15), W(144, 1), W(146, 1), W(148, 1), B(160, 1), B(163, 1),
      B(164, 0x06)}},
    {"rect pocket 109", OP_RECT_POCKET, {"7.01", "7.04"},
     {D(0, 1), D(56, -0.2), D(64, 5), D(72, 0.1), D(80, 30), D(88, 0.01), D(96, 15), B(104, 1), B(107, 1),
      B(108, 0x06)},
     {D(0, 1), D(56, -0.2), D(64, 5), D(80, 0.1), D(88, 30), D(96, 0.01), D(104, 15), W(144, 1), W(146, 1),
      W(148, 1), B(160, 1), B(163, 1), B(164, 0x06)}},
    {"rect pocket 108", OP_RECT_POCKET, {"7.00"},
     {D(64, 5), D(72, 0.1), B(104, 1), B(107, 0x06)},
     {D(64, 5), D(80, 0.1), W(144, 1), B(160, 1), B(164, 0x06)}},
    // Circular Pocket
    {"circ pocket 101", OP_CIRC_POCKET, {"7.05", "9.99"},
     {D(0, 1), D(8, 2), D(16, -0.5), D(24, 3), D(32, -1), D(40, -0.2), D(48, 5), D(56, 10), D(64, 0.1), D(72, 30),
      D(80, 0.01), D(88, 15), B(96, 1), B(99, 1), B(100, 0xF5)},
     {D(0, 1), D(8, 2), D(16, -0.5), D(24, 3), D(32, -1), D(40, -0.2), D(48, 5), D(56, 10), D(64, 0.1), D(72, 30),
      D(80, 0.01), D(88, 15), B(120, 1), B(123, 1), B(124, 0x15), W(125, 1), W(127, 1), W(129, 1)}},
    {"circ pocket 93", OP_CIRC_POCKET, {"7.01", "7.04"},
     {D(0, 1), D(24, 3), D(48, 5), D(56, 0.1), D(64, 30), D(72, 0.01), D(80, 15), B(88, 1), B(91, 1), B(92, 0x15)},
     {D(0, 1), D(24, 3), D(48, 5), D(64, 0.1), D(72, 30), D(80, 0.01), D(88, 15), B(120, 1), B(123, 1),
      B(124, 0x15), W(125, 1), W(127, 1), W(129, 1)}},
    {"circ pocket 92", OP_CIRC_POCKET, {"7.00"},
     {D(48, 5), B(88, 1), B(91, 0x15)},
     {D(48, 5), B(120, 1), B(124, 0x15), W(125, 1)}},
    // Frame
    {"frame 93", OP_FRAME, {"7.05", "9.99"},
     {D(0, 1), D(24, 3), D(40, 0.25), D(56, -0.2), D(64, 5), D(72, 10), D(80, 20), B(88, 1), B(91, 1), B(92, 0xFE)},
     {D(0, 1), D(24, 3), D(40, 0.25), D(56, -0.2), D(64, 5), D(72, 10), D(80, 20), B(112, 1), B(115, 1),
      B(116, 0x06), W(117, 1), W(119, 1)}},
    {"frame 85", OP_FRAME, {"7.01", "7.04"},
     {D(0, 1), D(56, -0.2), D(64, 5), D(72, 20), B(80, 1), B(83, 1), B(84, 0x06)},
     {D(0, 1), D(56, -0.2), D(64, 5), D(80, 20), B(112, 1), B(115, 1), B(116, 0x06), W(117, 1), W(119, 1)}},
    {"frame 84", OP_FRAME, {"7.00"},
     {D(72, 20), B(80, 1), B(83, 0x05)},
     {D(80, 20), B(112, 1), B(116, 0x05), W(119, 1)}},
    // Tool Change
    {"tool change 26", OP_TOOL_CHANGE, {"9.99"},
     {D(0, 1), D(8, 2), B(22, 7), B(23, 'Y'), B(24, 1)},
     {D(0, 1), D(8, 2), B(38, 7), B(39, 'Y'), B(40, 1)}},
    {"tool change 50", OP_TOOL_CHANGE, {"10.00"},
     {D(0, 1), B(38, 7), B(39, 'N')},
     {D(0, 1), B(38, 7), B(39, 'N')}},
    // Coolant
    {"coolant 2 bytes", OP_COOLANT, {"5.00", "9.99"}, {W(0, 8)}, {L(0, 8)}},
    {"coolant 2 bytes below 5.00: 1 is flood", OP_COOLANT, {"4.16", "4.99"}, {W(0, 1)}, {L(0, 8)}},
    {"coolant 2 bytes below 5.00: else mist", OP_COOLANT, {"4.99"}, {W(0, 0)}, {L(0, 7)}},
    {"coolant without a record", OP_COOLANT, {"4.15"}, {}, {L(0, 8)}},
    // Code 22
    {"code 22 below 80.00", OP_CODE22, {"79.99", "9.00"}, {}, {L(0, 9)}, OP_COOLANT},
    {"code 22 from 80.00", OP_CODE22, {"80.00", "81"}, {L(0, 5)}, {L(0, 5)}},
    // Header
    {"header 60", OP_HEADER, {"9.99"},
     {T(0, "PART1"), T(13, "J. SMITH"), T(34, "Jun 25 2004")},
     {T(0, "PART1"), T(20, "J. SMITH"), L(70, 731757), T(74, "25-Jun-2004")}},
    {"header 60, no date", OP_HEADER, {"9.99"},
     {T(0, "ABCDEFGHIJKL"), T(34, "no date")},
     {T(0, "ABCDEFGHIJKL"), T(74, "no date")}},
    {"header 139", OP_HEADER, {"10.00", "79.99"},
     {T(0, "PART2"), T(20, "ANNA"), T(41, "Jun 25 2004"), D(67, 1), D(91, 2), D(115, 3), L(123, 4), L(127, 5)},
     {T(0, "PART2"), T(20, "ANNA"), L(70, 731757), T(74, "Jun 25 2004"), D(100, 1), D(124, 2), D(148, 3),
      L(156, 4), L(160, 5)}},
    {"header 172", OP_HEADER, {"80.00"},
     {T(0, "PART3"), T(41, "DESCRIPTION"), L(70, 731757), T(74, "25-Jun-2004")},
     {T(0, "PART3"), T(41, "DESCRIPTION"), L(70, 731757), T(74, "25-Jun-2004")}},
    // Repeats
    {"repeat to depth 37 and 73", OP_DEPTH_REPEAT, {"4.16", "5.10", "5.11", "5.23", "5.24", "9.99"},
     {W(0, 30), W(2, 50), D(4, -1), D(12, 0.2), D(20, 0.1), D(28, 5), B(36, 1)},
     {W(0, 30), W(2, 50), D(4, -1), D(12, 0.2), D(20, 0.1), D(28, 5), B(60, 1), W(61, 1)}},
    {"repeat 89", OP_REPEAT, {"5.11", "9.99"},
     {W(0, 30), W(2, 50), D(4, 10), D(12, 5), D(20, 0.1), D(28, 5), W(36, 3), W(38, 2), W(84, 9), W(86, 7), B(88, 1)},
     {W(0, 30), W(2, 50), D(4, 10), D(12, 5), D(20, 0.1), D(28, 5), W(60, 3), W(62, 7), L(64, 2), L(156, 9),
      B(160, 1), W(161, 1)}},
    {"mirror 47", OP_MIRROR, {"5.11", "9.99"},
     {W(0, 30), W(2, 50), W(4, 2), D(6, 1), D(14, 2), D(22, 45), D(30, 0.1), D(38, 5), B(46, 1)},
     {W(0, 30), W(2, 50), W(4, 2), D(6, 1), D(14, 2), D(22, 45), D(30, 0.1), D(38, 5), B(70, 1), W(71, 1)}},
    {"rotate 117", OP_ROTATE, {"5.11", "9.99"},
     {W(0, 30), W(2, 50), D(4, 1), D(12, 2), D(20, 3), D(28, 10), D(36, 90), D(44, 0.1), D(52, 5), W(60, 1),
      W(64, 1), W(66, 2), W(112, 9), W(114, 4), B(116, 1)},
     {W(0, 30), W(2, 50), D(4, 1), D(12, 2), D(20, 3), D(28, 10), D(36, 90), D(44, 0.1), D(52, 5), W(84, 1),
      W(88, 1), W(90, 4), L(92, 2), L(184, 9), B(188, 1), W(189, 1)}},
    {"rotary 9", OP_ROTARY, {"5.24", "9.99"}, {D(0, 90), B(8, 1)}, {D(0, 90), B(24, 1)}},
    {"thread mill 107", OP_THREAD_MILL, {"7.01", "9.99"},
     {D(0, 1), D(45, 0.5), D(63, 20), D(71, 5), D(89, 0.1), W(105, 3)},
     {D(0, 1), D(45, 0.5), D(63, 20), D(71, 5), D(89, 0.1), W(129, 3), W(131, 1), W(133, 1)}},
    // Texts always end in a NUL.
    {"comment without a NUL", OP_COMMENT, {"81", "5.00"},
     {T(0, std::string(41, 'A'))},
     {T(0, std::string(40, 'A'))}},
    {"M & G codes without a NUL", OP_MG_CODES, {"81"},
     {T(0, std::string(41, 'G'))},
     {T(0, std::string(40, 'G'))}},
};

class Records : public tsl_module_test {};

// Converts each row in memory, without a file: the stored bytes are built, converted into a fresh
// node and compared with the expected image byte by byte.
TEST_F(Records, EveryOlderLayoutConverts)
{
    // Supplies the 0.1 that many rows expect without storing it, for example at offset 33 of the
    // drill records. Changing it here means changing those rows.
    param_set(machine_info.get(), 101, 0.1);
    for (const conversion_case& c : k_conversions) {
        for (const char* version : c.versions) {
            // The modal state is global, so it is put back before every version; otherwise the
            // result of a row could depend on the rows before it.
            tsl_modal_rates_reset();
            tsl_modal_values = tsl_modal_record{};
            // The two clearances differ so that the result tells which one was used. In the 3.99
            // rows, drill cycle 83 ends with 0.07 at offset 57 and the bolt hole row with cycle 81
            // ends with 0.04.
            tsl_modal_values.deep_hole_clearance = 0.07;
            tsl_modal_values.chip_break_clearance = 0.04;
            const double v = tsl_version_number(version);
            const int stored_size = tsl_stored_record_size(v, c.type);
            // Zero is a valid size, for layouts that stored no record, such as coolant at 4.15. A
            // negative one must stop the test here, since the cast below would turn it into a huge
            // length. No node exists yet, so the early return leaks nothing.
            ASSERT_GE(stored_size, 0) << c.what;
            const std::string stored = image(static_cast<size_t>(stored_size), c.stored);
            // The node is put together by hand because the converter works on a node that already
            // has its type, its start point and a record of the current size.
            tsl_op_node* n = op_node_bare();
            n->type = static_cast<uint8_t>(c.type);
            n->start.z = c.start_z;
            n->record = tsl_record_new(tsl_record_size(c.type));
            op_record_convert(n, v, reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
            const int type = c.want_type ? c.want_type : c.type;
            EXPECT_EQ(n->type, type) << c.what << " " << version;
            // Uses the expected type, not the one the node began with, so after a change of type
            // the node's record must be at least as long as the new type needs.
            const size_t size = static_cast<size_t>(tsl_record_size(type));
            const std::string want = image(size, c.want);
            const std::string got(reinterpret_cast<const char*>(n->record.get()), size);
            if (got != want) {
                // Finds the offset of the first wrong byte, which can be looked up directly in the
                // row's expected fields. Both strings have the same length and are known to
                // differ, so the loop stops before the end. The failure is not fatal, and the
                // remaining versions and rows still run.
                size_t at = 0;
                while (at < size && got[at] == want[at])
                    ++at;
                ADD_FAILURE() << c.what << " " << version << ": first difference at byte " << at;
            }
            op_node_free(n);
        }
    }
}

// Checks that the fields of each record type, taken in order of offset, start at 0, follow one
// another without gap or overlap and end exactly at the record size.
TEST_F(Records, FieldTableTilesEveryRecord)
{
    // Grouped by family because fields are listed once per family, while several types can share
    // one.
    std::map<int, std::vector<const tsl_field*>> by_family;
    for (size_t i = 0; i < tsl_field_count; ++i)
        by_family[tsl_field_table[i].family].push_back(&tsl_field_table[i]);
    for (int type = 0; type < TSL_TYPE_COUNT; ++type) {
        const int size = tsl_record_size(type);
        const tsl_family fam = tsl_type_family(type);
        // A type without a record must have no family either; the two tables have to agree in both
        // directions, hence the opposite check below.
        if (size <= 0) {
            EXPECT_EQ(fam, TF_FAM_NONE) << type;
            continue;
        }
        ASSERT_NE(fam, TF_FAM_NONE) << type;
        // Sorting a copy makes the order of the entries in the field table irrelevant. A family
        // with no entries gives an empty list, leaves the position at 0 and fails the final size
        // check.
        std::vector<const tsl_field*> f = by_family[fam];
        std::sort(f.begin(), f.end(), [](const tsl_field* a, const tsl_field* b) { return a->offset < b->offset; });
        int at = 0;
        for (const tsl_field* x : f) {
            EXPECT_EQ(x->offset, at) << "type " << type << " field " << x->name;
            // Continues from the field's own offset instead of adding up sizes, so one misplaced
            // field is reported at that spot and does not make all later fields fail.
            at = x->offset + x->size;
        }
        EXPECT_EQ(at, size) << type;
    }
    // A few of the names the posting reads by.
    EXPECT_EQ(TF_LINEAR_FEED, 48);
    // These literal offsets match the linear rows above, which store the feed with D(48, 20) and
    // expect the mode at W(96, 1). They catch a shift that keeps the tiling intact.
    EXPECT_EQ(TF_LINEAR_FEED_MODE, 96);
    EXPECT_EQ(TF_DRILL_CYCLE, 0);
    EXPECT_EQ(TF_RPOCKET_CORNER_RADIUS, 40);
}

// The accessors must check offset and width against the record: writes that do not fit are dropped
// or cut, and reads that do not fit give zero or an empty text.
TEST_F(Records, AccessorsStayInsideTheRecord)
{
    tsl_op_node* n = op_node_new(OP_COMMENT);
    // The comment record has 41 bytes, so of the 60 characters 40 are kept and the last byte stays
    // free for the NUL.
    op_rec_set_text(n, TF_COMMENT_TEXT, std::string(60, 'x').c_str());
    EXPECT_EQ(std::string(op_rec_text(n, TF_COMMENT_TEXT)), std::string(40, 'x'));
    op_rec_set_f64(n, 38, 1.0);  // would run past the 41 bytes
    // Bytes 38 and 39 hold 'x' from the text above, so 0.0 shows that the read itself was refused
    // and not just that the write was dropped.
    EXPECT_EQ(op_rec_f64(n, 38), 0.0);
    // Valid offsets run from 0 to 40, which makes 41 the first one outside.
    EXPECT_EQ(op_rec_u8(n, 41), 0);
    // Stands for an operation without a record. Setting a value must do nothing, and the text
    // accessor must return an empty string that callers can use, not a null pointer.
    tsl_op_node* none = op_node_new(OP_SPINDLE_CW);
    op_rec_set_i32(none, 0, 5);
    EXPECT_EQ(op_rec_i32(none, 0), 0);
    EXPECT_STREQ(op_rec_text(none, 0), "");
    op_node_free(n);
    op_node_free(none);
}

// Pins the byte positions of the common record that precedes each operation's own record: the type
// at 0, the start point from 1 and the end point from 25, each as three reals of eight bytes. That
// puts the z of the end point at 41.
TEST_F(Records, CommonRecordLayout)
{
    tsl_op_node* n = op_node_new(OP_LINEAR);
    n->start = {1, 2, 3};
    n->end = {4, 5, 6};
    n->in_cleanout = 7;
    n->reserved_d[3] = 9;
    uint8_t c[TSL_COMMON_SIZE];
    op_common_write(n, c);
    // The length is given explicitly because the bytes contain NULs, which would otherwise end the
    // string early.
    const std::string b(reinterpret_cast<const char*>(c), sizeof c);
    EXPECT_EQ(b[0], OP_LINEAR);
    EXPECT_EQ(f64_at(b, 1), 1.0);
    EXPECT_EQ(f64_at(b, 41), 6.0);
    EXPECT_EQ(i32_at(b, 65), 7);
    EXPECT_EQ(b.substr(89, 8), std::string(8, '\0'));
    EXPECT_EQ(b.substr(97, 4), std::string(4, '\x7B'));
    // Index 3 of the reserved bytes is found at 104, so they begin at 101, right after the four
    // fill bytes.
    EXPECT_EQ(b[104], 9);
    tsl_op_node* e = op_node_new(OP_END_PROGRAM);
    // Writes into the same buffer, which still holds the 0x7B bytes of the linear move. The zeros
    // expected next therefore show that the writer stores them itself and does not leave those
    // bytes untouched.
    op_common_write(e, c);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c) + 97, 4), std::string(4, '\0'));
    op_node_free(n);
    op_node_free(e);
}

// Reads a whole program and checks that a move is marked when its feed differs from the one
// before: feeds 20, 20, 30 give the marks 1, 0, 1. The first move counts as a change because no
// feed precedes it.
TEST_F(Records, RatesOfAFileAreMarkedWhereTheyChange)
{
    std::string ops = stored_op(OP_HEADER, std::string(139, '\0'));  // the 10.00 Header
    for (double feed : {20.0, 20.0, 30.0})
        ops += stored_op(OP_LINEAR, rec_bytes(116).f64(TF_LINEAR_FEED, feed).b);
    ops += stored_op(OP_END_PROGRAM, "");
    root_.write("C/VARN/NCFILES/RATES.TSL", part_file("10.00", ops));
    read("VARN/NCFILES/RATES.TSL");
    ASSERT_EQ(tsl_error_text, "");
    std::vector<int> modes;
    // The operations form a ring whose head is the slot node itself, so the walk starts after the
    // head and ends on reaching it again. Header and End Program are passed over by type.
    for (tsl_op_node* p = tsl_slot(0)->next; p != tsl_slot(0); p = p->next)
        if (p->type == OP_LINEAR)
            modes.push_back(op_rec_i16(p, TF_LINEAR_FEED_MODE));
    EXPECT_EQ(modes, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(tsl_modal_feed, 30.0);
    // After the last move the current feed is 30 and the previous one 20, the last two different
    // values, so the repeated 20 has not shifted them.
    EXPECT_EQ(tsl_prev_feed, 20.0);
}

// In each case op_read must return null and leave the matching message in the global error text:
// unknown types, data that ends too early and each allocation that can fail.
TEST_F(Records, OperationsThatCannotBeRead)
{
    // The numbers in the last column follow the order in which op_read allocates: node, record,
    // stored record. An allocation added or moved there shifts them. The two cuts, at 50 and 200
    // bytes, fall on either side of the end of the common record.
    struct Case {
        const char* what;
        std::string ops;
        const char* text;
        int fail_at;  // the allocation that fails, 0 none
    } cases[] = {
        {"type 46", stored_op(46, ""), "Program damaged", 0},
        {"type 16", stored_op(16, ""), "Program damaged", 0},
        {"cut in the common record", stored_op(OP_LINEAR, std::string(116, '\0')).substr(0, 50), "Read error", 0},
        {"cut in the record", stored_op(OP_LINEAR, std::string(116, '\0')).substr(0, 200), "Read error", 0},
        {"no memory for the node", stored_op(OP_LINEAR, std::string(116, '\0')), "Out of memory", 1},
        {"no memory for the record", stored_op(OP_LINEAR, std::string(116, '\0')), "Out of memory", 2},
        {"no memory for the stored record", stored_op(OP_LINEAR, std::string(116, '\0')), "Out of memory", 3},
    };
    for (const Case& c : cases) {
        root_.write("C/VARN/NCFILES/OP.TSL", part_file("81", c.ops));
        FILE* f = dos_fopen("C:\\VARN\\NCFILES\\OP.TSL", "rb");
        ASSERT_NE(f, nullptr);
        // op_read starts at the current file position, so the 32 bytes that part_file puts before
        // the first operation are skipped by hand. The sum has to follow any change of that
        // layout.
        std::fseek(f, 25 + 2 + 1 + 4, SEEK_SET);
        // Without this, the message of the previous case would still be there and could hide a
        // case that reports nothing.
        tsl_error_text.clear();
        // Armed only after the file is open, so that the count starts with the allocations of
        // op_read itself.
        tsl_alloc_fail_at(c.fail_at);
        EXPECT_EQ(op_read(f, "81"), nullptr) << c.what;
        EXPECT_EQ(tsl_error_text, c.text) << c.what;
        std::fclose(f);
        // Disarmed before the next round, which allocates again while writing and opening its
        // file.
        tsl_alloc_fail_at(0);
    }
}

// Follows the same rule as the comment row of the conversion table, but through the complete
// reading of a file in the current layout.
TEST_F(Records, CommentReadWithoutItsNulIsTerminated)
{
    std::string ops = stored_op(OP_HEADER, std::string(172, '\0')) +
                      stored_op(OP_COMMENT, std::string(41, 'C')) + stored_op(OP_END_PROGRAM, "");
    root_.write("C/VARN/NCFILES/NOTE.TSL", part_file("81", ops));
    read("VARN/NCFILES/NOTE.TSL");
    ASSERT_EQ(tsl_error_text, "");
    tsl_op_node* c = tsl_op_at_block(0, 20);
    // Checked with ASSERT so that the text is read only from a node known to be the comment.
    ASSERT_EQ(c->type, OP_COMMENT);
    EXPECT_EQ(std::string(op_rec_text(c, TF_COMMENT_TEXT)), std::string(40, 'C'));
}

}  // namespace
