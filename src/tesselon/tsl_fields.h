// tsl_fields.h - the field layout of every type record, as one table.
//
// Each line: family, field, offset, size, kind, name.  The fields of a
// family tile its record without gap or overlap; res fields carry nothing
// for the editor (zero in a new operation, kept as read from a file).  A
// family serves several types: DRILL is 6, 7, 40 and 41, BORE 8, 9, 42 and
// 43, TAP 10, 11, 44 and 45.  Kinds: REAL a 64-bit double, I16 and I32
// signed integers, U8 a byte or flag, TEXT a zero-terminated text of the
// field's size, SKIP the skip list of 24 i32, RES reserved bytes.
#pragma once

// Holds the byte layout of the operation records as a macro list: code that needs it passes its
// own ROW macro and gets one expansion per field, so whatever is generated from the table follows
// the same offsets. The layout is byte-packed, not aligned. In ARC the one-byte ARC_TYPE at 0 puts
// END_X at 1, so a REAL there can't be reached through an ordinary double pointer. A family's size
// is its last offset plus that size: RAPID 103 + 1 = 104, TAP 227 + 4 = 231. Equal field names
// don't share offsets (X is 1 in DRILL, 0 in BORE), and RES rows are named after theirs.
#define TSL_RECORD_FIELDS(ROW) \
    ROW(RAPID, END_X, 0, 8, REAL, "end x") \
    ROW(RAPID, END_Y, 8, 8, REAL, "end y") \
    ROW(RAPID, END_Z, 16, 8, REAL, "end z") \
    ROW(RAPID, ANGLE, 24, 8, REAL, "angle") \
    ROW(RAPID, LENGTH, 32, 8, REAL, "length") \
    ROW(RAPID, RES40, 40, 8, RES, "res") \
    ROW(RAPID, RES48, 48, 8, RES, "res") \
    ROW(RAPID, ROTARY, 56, 8, REAL, "rotary target") \
    ROW(RAPID, RES64, 64, 24, RES, "res") \
    ROW(RAPID, RES88, 88, 12, RES, "res") \
    ROW(RAPID, INC_X, 100, 1, U8, "incremental x") \
    ROW(RAPID, INC_Y, 101, 1, U8, "incremental y") \
    ROW(RAPID, INC_Z, 102, 1, U8, "incremental z") \
    ROW(RAPID, ROTARY_INC, 103, 1, U8, "rotary incremental") \
    ROW(LINEAR, END_X, 0, 8, REAL, "end x") \
    ROW(LINEAR, END_Y, 8, 8, REAL, "end y") \
    ROW(LINEAR, END_Z, 16, 8, REAL, "end z") \
    ROW(LINEAR, ANGLE, 24, 8, REAL, "angle") \
    ROW(LINEAR, LENGTH, 32, 8, REAL, "length") \
    ROW(LINEAR, CONNECT_RADIUS, 40, 8, REAL, "connect radius") \
    ROW(LINEAR, FEED, 48, 8, REAL, "feed rate") \
    ROW(LINEAR, ROTARY, 56, 8, REAL, "rotary target") \
    ROW(LINEAR, RES64, 64, 32, RES, "res") \
    ROW(LINEAR, FEED_MODE, 96, 2, I16, "feed rate mode") \
    ROW(LINEAR, RES98, 98, 2, RES, "res") \
    ROW(LINEAR, RES100, 100, 12, RES, "res") \
    ROW(LINEAR, INC_X, 112, 1, U8, "incremental x") \
    ROW(LINEAR, INC_Y, 113, 1, U8, "incremental y") \
    ROW(LINEAR, INC_Z, 114, 1, U8, "incremental z") \
    ROW(LINEAR, ROTARY_INC, 115, 1, U8, "rotary incremental") \
    ROW(ARC, ARC_TYPE, 0, 1, U8, "arc type") \
    ROW(ARC, END_X, 1, 8, REAL, "end x") \
    ROW(ARC, END_Y, 9, 8, REAL, "end y") \
    ROW(ARC, END_Z, 17, 8, REAL, "end z") \
    ROW(ARC, MID_X, 25, 8, REAL, "mid point x") \
    ROW(ARC, MID_Y, 33, 8, REAL, "mid point y") \
    ROW(ARC, MID_Z, 41, 8, REAL, "mid point z") \
    ROW(ARC, CENTER_X, 49, 8, REAL, "centre x") \
    ROW(ARC, CENTER_Y, 57, 8, REAL, "centre y") \
    ROW(ARC, CENTER_Z, 65, 8, REAL, "centre z") \
    ROW(ARC, SWEEP, 73, 8, REAL, "angle swept") \
    ROW(ARC, RADIUS, 81, 8, REAL, "radius") \
    ROW(ARC, CONNECT_RADIUS, 89, 8, REAL, "connect radius") \
    ROW(ARC, FEED, 97, 8, REAL, "feed rate") \
    ROW(ARC, RES105, 105, 24, RES, "res") \
    ROW(ARC, END_INC_X, 129, 1, U8, "end incremental x") \
    ROW(ARC, END_INC_Y, 130, 1, U8, "end incremental y") \
    ROW(ARC, END_INC_Z, 131, 1, U8, "end incremental z") \
    ROW(ARC, MID_INC_X, 132, 1, U8, "mid point incremental x") \
    ROW(ARC, MID_INC_Y, 133, 1, U8, "mid point incremental y") \
    ROW(ARC, MID_INC_Z, 134, 1, U8, "mid point incremental z") \
    ROW(ARC, CENTER_INC_X, 135, 1, U8, "centre incremental x") \
    ROW(ARC, CENTER_INC_Y, 136, 1, U8, "centre incremental y") \
    ROW(ARC, CENTER_INC_Z, 137, 1, U8, "centre incremental z") \
    ROW(ARC, PLANE_DIR, 138, 1, U8, "plane and direction") \
    ROW(ARC, OVER_180, 139, 1, U8, "angle above 180") \
    ROW(ARC, FEED_MODE, 140, 2, I16, "feed rate mode") \
    ROW(ARC, RES142, 142, 2, RES, "res") \
    ROW(ARC, RES144, 144, 8, RES, "res") \
    ROW(COMMENT, TEXT, 0, 41, TEXT, "comment") \
    ROW(CUTTER_COMP, CODE, 0, 1, U8, "compensation code") \
    ROW(DRILL, CYCLE, 0, 1, U8, "cycle") \
    ROW(DRILL, X, 1, 8, REAL, "position x") \
    ROW(DRILL, Y, 9, 8, REAL, "position y") \
    ROW(DRILL, SURFACE, 17, 8, REAL, "surface height") \
    ROW(DRILL, CLEARANCE, 25, 8, REAL, "clearance height") \
    ROW(DRILL, RAPID_HEIGHT, 33, 8, REAL, "rapid height") \
    ROW(DRILL, DEPTH, 41, 8, REAL, "hole depth") \
    ROW(DRILL, INCREMENT, 49, 8, REAL, "depth increment") \
    ROW(DRILL, PECK_CLEARANCE, 57, 8, REAL, "peck clearance") \
    ROW(DRILL, PLUNGE, 65, 8, REAL, "plunge rate") \
    ROW(DRILL, DWELL, 73, 8, REAL, "dwell time") \
    ROW(DRILL, BOLT_RADIUS, 81, 8, REAL, "bolt-circle radius") \
    ROW(DRILL, START_ANGLE, 89, 8, REAL, "start angle") \
    ROW(DRILL, ARRAY_INC_X, 97, 8, REAL, "array increment x") \
    ROW(DRILL, ARRAY_INC_Y, 105, 8, REAL, "array increment y") \
    ROW(DRILL, RES113, 113, 8, RES, "res") \
    ROW(DRILL, HOLES, 121, 2, I16, "number of holes") \
    ROW(DRILL, INC_X, 123, 1, U8, "incremental x") \
    ROW(DRILL, INC_Y, 124, 1, U8, "incremental y") \
    ROW(DRILL, INC_SURFACE, 125, 1, U8, "incremental surface") \
    ROW(DRILL, CLEARANCE_REL, 126, 1, U8, "clearance relative") \
    ROW(DRILL, RAPID_REL, 127, 1, U8, "rapid height relative") \
    ROW(DRILL, ARRAY_COUNT_X, 128, 2, I16, "array count x") \
    ROW(DRILL, ARRAY_COUNT_Y, 130, 2, I16, "array count y") \
    ROW(DRILL, START_BLOCK, 132, 2, I16, "start block") \
    ROW(DRILL, END_BLOCK, 134, 2, I16, "end block") \
    ROW(DRILL, PLUNGE_MODE, 136, 2, I16, "plunge rate mode") \
    ROW(DRILL, RES138, 138, 2, RES, "res") \
    ROW(DRILL, SKIP, 140, 96, SKIP, "skip list") \
    ROW(BORE, X, 0, 8, REAL, "position x") \
    ROW(BORE, Y, 8, 8, REAL, "position y") \
    ROW(BORE, SURFACE, 16, 8, REAL, "surface height") \
    ROW(BORE, CLEARANCE, 24, 8, REAL, "clearance height") \
    ROW(BORE, RAPID_HEIGHT, 32, 8, REAL, "rapid height") \
    ROW(BORE, DEPTH, 40, 8, REAL, "hole depth") \
    ROW(BORE, PLUNGE, 48, 8, REAL, "plunge rate") \
    ROW(BORE, DWELL, 56, 8, REAL, "dwell time") \
    ROW(BORE, BOLT_RADIUS, 64, 8, REAL, "bolt-circle radius") \
    ROW(BORE, START_ANGLE, 72, 8, REAL, "start angle") \
    ROW(BORE, ARRAY_INC_X, 80, 8, REAL, "array increment x") \
    ROW(BORE, ARRAY_INC_Y, 88, 8, REAL, "array increment y") \
    ROW(BORE, RES96, 96, 8, RES, "res") \
    ROW(BORE, HOLES, 104, 2, I16, "number of holes") \
    ROW(BORE, INC_X, 106, 1, U8, "incremental x") \
    ROW(BORE, INC_Y, 107, 1, U8, "incremental y") \
    ROW(BORE, INC_SURFACE, 108, 1, U8, "incremental surface") \
    ROW(BORE, CLEARANCE_REL, 109, 1, U8, "clearance relative") \
    ROW(BORE, RAPID_REL, 110, 1, U8, "rapid height relative") \
    ROW(BORE, SKIP, 111, 96, SKIP, "skip list") \
    ROW(BORE, ARRAY_COUNT_X, 207, 2, I16, "array count x") \
    ROW(BORE, ARRAY_COUNT_Y, 209, 2, I16, "array count y") \
    ROW(BORE, START_BLOCK, 211, 2, I16, "start block") \
    ROW(BORE, END_BLOCK, 213, 2, I16, "end block") \
    ROW(BORE, PLUNGE_MODE, 215, 2, I16, "plunge rate mode") \
    ROW(BORE, RES217, 217, 2, RES, "res") \
    ROW(TAP, X, 0, 8, REAL, "position x") \
    ROW(TAP, Y, 8, 8, REAL, "position y") \
    ROW(TAP, SURFACE, 16, 8, REAL, "surface height") \
    ROW(TAP, CLEARANCE, 24, 8, REAL, "clearance height") \
    ROW(TAP, RAPID_HEIGHT, 32, 8, REAL, "rapid height") \
    ROW(TAP, DEPTH, 40, 8, REAL, "hole depth") \
    ROW(TAP, THREADS, 48, 8, REAL, "threads per unit") \
    ROW(TAP, INCREMENT, 56, 8, REAL, "depth increment") \
    ROW(TAP, RES64, 64, 8, RES, "res") \
    ROW(TAP, DWELL, 72, 8, REAL, "dwell time") \
    ROW(TAP, BOLT_RADIUS, 80, 8, REAL, "bolt-circle radius") \
    ROW(TAP, START_ANGLE, 88, 8, REAL, "start angle") \
    ROW(TAP, ARRAY_INC_X, 96, 8, REAL, "array increment x") \
    ROW(TAP, ARRAY_INC_Y, 104, 8, REAL, "array increment y") \
    ROW(TAP, HEAD_TYPE, 112, 2, I16, "tap head type") \
    ROW(TAP, RES114, 114, 2, RES, "res") \
    ROW(TAP, HOLES, 116, 2, I16, "number of holes") \
    ROW(TAP, INC_X, 118, 1, U8, "incremental x") \
    ROW(TAP, INC_Y, 119, 1, U8, "incremental y") \
    ROW(TAP, INC_SURFACE, 120, 1, U8, "incremental surface") \
    ROW(TAP, CLEARANCE_REL, 121, 1, U8, "clearance relative") \
    ROW(TAP, RAPID_REL, 122, 1, U8, "rapid height relative") \
    ROW(TAP, SKIP, 123, 96, SKIP, "skip list") \
    ROW(TAP, ARRAY_COUNT_X, 219, 2, I16, "array count x") \
    ROW(TAP, ARRAY_COUNT_Y, 221, 2, I16, "array count y") \
    ROW(TAP, START_BLOCK, 223, 2, I16, "start block") \
    ROW(TAP, END_BLOCK, 225, 2, I16, "end block") \
    ROW(TAP, RES227, 227, 4, RES, "res") \
    ROW(FACE, X, 0, 8, REAL, "start corner x") \
    ROW(FACE, Y, 8, 8, REAL, "start corner y") \
    ROW(FACE, SURFACE, 16, 8, REAL, "surface height") \
    ROW(FACE, LENGTH, 24, 8, REAL, "length") \
    ROW(FACE, WIDTH, 32, 8, REAL, "width") \
    ROW(FACE, DEPTH, 40, 8, REAL, "depth") \
    ROW(FACE, STEP, 48, 8, REAL, "step increment") \
    ROW(FACE, FEED, 56, 8, REAL, "feed rate") \
    ROW(FACE, PLUNGE, 64, 8, REAL, "plunge rate") \
    ROW(FACE, RES72, 72, 32, RES, "res") \
    ROW(FACE, PLUNGE_MODE, 104, 2, I16, "plunge rate mode") \
    ROW(FACE, FEED_MODE, 106, 2, I16, "feed rate mode") \
    ROW(FACE, RES108, 108, 12, RES, "res") \
    ROW(FACE, INC_X, 120, 1, U8, "incremental x") \
    ROW(FACE, INC_Y, 121, 1, U8, "incremental y") \
    ROW(FACE, INC_SURFACE, 122, 1, U8, "incremental surface") \
    ROW(RPOCKET, X, 0, 8, REAL, "centre x") \
    ROW(RPOCKET, Y, 8, 8, REAL, "centre y") \
    ROW(RPOCKET, SURFACE, 16, 8, REAL, "surface height") \
    ROW(RPOCKET, LENGTH, 24, 8, REAL, "length") \
    ROW(RPOCKET, WIDTH, 32, 8, REAL, "width") \
    ROW(RPOCKET, CORNER_RADIUS, 40, 8, REAL, "corner radius") \
    ROW(RPOCKET, DEPTH, 48, 8, REAL, "depth") \
    ROW(RPOCKET, DEPTH_PER_PASS, 56, 8, REAL, "depth per pass") \
    ROW(RPOCKET, PLUNGE, 64, 8, REAL, "plunge rate") \
    ROW(RPOCKET, PLUNGE_ANGLE, 72, 8, REAL, "plunge angle") \
    ROW(RPOCKET, STEPOVER, 80, 8, REAL, "stepover") \
    ROW(RPOCKET, ROUGH_FEED, 88, 8, REAL, "roughing feed rate") \
    ROW(RPOCKET, FINISH_AMOUNT, 96, 8, REAL, "finish amount") \
    ROW(RPOCKET, FINISH_FEED, 104, 8, REAL, "finish feed rate") \
    ROW(RPOCKET, RES112, 112, 32, RES, "res") \
    ROW(RPOCKET, PLUNGE_MODE, 144, 2, I16, "plunge rate mode") \
    ROW(RPOCKET, ROUGH_FEED_MODE, 146, 2, I16, "roughing feed rate mode") \
    ROW(RPOCKET, FINISH_FEED_MODE, 148, 2, I16, "finish feed rate mode") \
    ROW(RPOCKET, RES150, 150, 2, RES, "res") \
    ROW(RPOCKET, RES152, 152, 8, RES, "res") \
    ROW(RPOCKET, INC_X, 160, 1, U8, "incremental x") \
    ROW(RPOCKET, INC_Y, 161, 1, U8, "incremental y") \
    ROW(RPOCKET, INC_SURFACE, 162, 1, U8, "incremental surface") \
    ROW(RPOCKET, PLUNGE_TYPE, 163, 1, U8, "plunge type") \
    ROW(RPOCKET, CUT_DIRECTIONS, 164, 1, U8, "cut directions") \
    ROW(CPOCKET, X, 0, 8, REAL, "centre x") \
    ROW(CPOCKET, Y, 8, 8, REAL, "centre y") \
    ROW(CPOCKET, SURFACE, 16, 8, REAL, "surface height") \
    ROW(CPOCKET, DIAMETER, 24, 8, REAL, "diameter") \
    ROW(CPOCKET, DEPTH, 32, 8, REAL, "depth") \
    ROW(CPOCKET, DEPTH_PER_PASS, 40, 8, REAL, "depth per pass") \
    ROW(CPOCKET, PLUNGE, 48, 8, REAL, "plunge rate") \
    ROW(CPOCKET, PLUNGE_ANGLE, 56, 8, REAL, "plunge angle") \
    ROW(CPOCKET, STEPOVER, 64, 8, REAL, "stepover") \
    ROW(CPOCKET, ROUGH_FEED, 72, 8, REAL, "roughing feed rate") \
    ROW(CPOCKET, FINISH_AMOUNT, 80, 8, REAL, "finish amount") \
    ROW(CPOCKET, FINISH_FEED, 88, 8, REAL, "finish feed rate") \
    ROW(CPOCKET, RES96, 96, 24, RES, "res") \
    ROW(CPOCKET, INC_X, 120, 1, U8, "incremental x") \
    ROW(CPOCKET, INC_Y, 121, 1, U8, "incremental y") \
    ROW(CPOCKET, INC_SURFACE, 122, 1, U8, "incremental surface") \
    ROW(CPOCKET, PLUNGE_TYPE, 123, 1, U8, "plunge type") \
    ROW(CPOCKET, CUT_BITS, 124, 1, U8, "cut directions and cleanout") \
    ROW(CPOCKET, PLUNGE_MODE, 125, 2, I16, "plunge rate mode") \
    ROW(CPOCKET, ROUGH_FEED_MODE, 127, 2, I16, "roughing feed rate mode") \
    ROW(CPOCKET, FINISH_FEED_MODE, 129, 2, I16, "finish feed rate mode") \
    ROW(CPOCKET, RES131, 131, 2, RES, "res") \
    ROW(CPOCKET, RES133, 133, 4, RES, "res") \
    ROW(FRAME, X, 0, 8, REAL, "centre x") \
    ROW(FRAME, Y, 8, 8, REAL, "centre y") \
    ROW(FRAME, SURFACE, 16, 8, REAL, "surface height") \
    ROW(FRAME, LENGTH, 24, 8, REAL, "length") \
    ROW(FRAME, WIDTH, 32, 8, REAL, "width") \
    ROW(FRAME, CORNER_RADIUS, 40, 8, REAL, "corner radius") \
    ROW(FRAME, DEPTH, 48, 8, REAL, "depth") \
    ROW(FRAME, DEPTH_PER_PASS, 56, 8, REAL, "depth per pass") \
    ROW(FRAME, PLUNGE, 64, 8, REAL, "plunge rate") \
    ROW(FRAME, PLUNGE_ANGLE, 72, 8, REAL, "plunge angle") \
    ROW(FRAME, FEED, 80, 8, REAL, "feed rate") \
    ROW(FRAME, RES88, 88, 24, RES, "res") \
    ROW(FRAME, INC_X, 112, 1, U8, "incremental x") \
    ROW(FRAME, INC_Y, 113, 1, U8, "incremental y") \
    ROW(FRAME, INC_SURFACE, 114, 1, U8, "incremental surface") \
    ROW(FRAME, PLUNGE_TYPE, 115, 1, U8, "plunge type") \
    ROW(FRAME, CUT_BITS, 116, 1, U8, "cut direction and frame type") \
    ROW(FRAME, PLUNGE_MODE, 117, 2, I16, "plunge rate mode") \
    ROW(FRAME, FEED_MODE, 119, 2, I16, "feed rate mode") \
    ROW(FRAME, RES121, 121, 8, RES, "res") \
    ROW(TOOL_CHANGE, X, 0, 8, REAL, "tool-change position x") \
    ROW(TOOL_CHANGE, Y, 8, 8, REAL, "tool-change position y") \
    ROW(TOOL_CHANGE, RES16, 16, 16, RES, "res") \
    ROW(TOOL_CHANGE, RES32, 32, 6, RES, "res") \
    ROW(TOOL_CHANGE, TOOL, 38, 1, U8, "tool number") \
    ROW(TOOL_CHANGE, ACTUAL, 39, 1, U8, "actual change") \
    ROW(TOOL_CHANGE, INC_X, 40, 1, U8, "incremental x") \
    ROW(TOOL_CHANGE, INC_Y, 41, 1, U8, "incremental y") \
    ROW(TOOL_CHANGE, RES42, 42, 8, RES, "res") \
    ROW(COOLANT, CODE, 0, 4, I32, "coolant code") \
    ROW(CODE22, VALUE, 0, 4, I32, "value") \
    ROW(HEADER, NAME, 0, 13, TEXT, "program name") \
    ROW(HEADER, RES13, 13, 7, RES, "res") \
    ROW(HEADER, PROGRAMMER, 20, 21, TEXT, "programmer") \
    ROW(HEADER, DESCRIPTION, 41, 26, TEXT, "program description") \
    ROW(HEADER, RES67, 67, 3, RES, "res") \
    ROW(HEADER, DAY, 70, 4, I32, "day number") \
    ROW(HEADER, DATE_TEXT, 74, 26, TEXT, "date text") \
    ROW(HEADER, RES100, 100, 72, RES, "res") \
    ROW(MG_CODES, TEXT, 0, 41, TEXT, "code text") \
    ROW(DEPTH_REPEAT, START_BLOCK, 0, 2, I16, "start block") \
    ROW(DEPTH_REPEAT, END_BLOCK, 2, 2, I16, "end block") \
    ROW(DEPTH_REPEAT, TOTAL_DEPTH, 4, 8, REAL, "total depth") \
    ROW(DEPTH_REPEAT, INCREMENT, 12, 8, REAL, "depth increment") \
    ROW(DEPTH_REPEAT, CLEARANCE, 20, 8, REAL, "clearance height") \
    ROW(DEPTH_REPEAT, PLUNGE, 28, 8, REAL, "plunge rate") \
    ROW(DEPTH_REPEAT, RES36, 36, 24, RES, "res") \
    ROW(DEPTH_REPEAT, CLEARANCE_REL, 60, 1, U8, "clearance relative") \
    ROW(DEPTH_REPEAT, PLUNGE_MODE, 61, 2, I16, "plunge rate mode") \
    ROW(DEPTH_REPEAT, RES63, 63, 2, RES, "res") \
    ROW(DEPTH_REPEAT, RES65, 65, 8, RES, "res") \
    ROW(REPEAT, START_BLOCK, 0, 2, I16, "start block") \
    ROW(REPEAT, END_BLOCK, 2, 2, I16, "end block") \
    ROW(REPEAT, INCREMENT_X, 4, 8, REAL, "increment x") \
    ROW(REPEAT, INCREMENT_Y, 12, 8, REAL, "increment y") \
    ROW(REPEAT, CLEARANCE, 20, 8, REAL, "clearance height") \
    ROW(REPEAT, PLUNGE, 28, 8, REAL, "plunge rate") \
    ROW(REPEAT, RES36, 36, 24, RES, "res") \
    ROW(REPEAT, COPIES, 60, 2, I16, "number of copies") \
    ROW(REPEAT, RES62, 62, 2, RES, "res") \
    ROW(REPEAT, SKIP, 64, 96, SKIP, "skip list") \
    ROW(REPEAT, CLEARANCE_REL, 160, 1, U8, "clearance relative") \
    ROW(REPEAT, PLUNGE_MODE, 161, 2, I16, "plunge rate mode") \
    ROW(REPEAT, RES163, 163, 2, RES, "res") \
    ROW(REPEAT, RES165, 165, 8, RES, "res") \
    ROW(MIRROR, START_BLOCK, 0, 2, I16, "start block") \
    ROW(MIRROR, END_BLOCK, 2, 2, I16, "end block") \
    ROW(MIRROR, LINE, 4, 2, I16, "mirror line") \
    ROW(MIRROR, OFFSET_X, 6, 8, REAL, "x offset") \
    ROW(MIRROR, OFFSET_Y, 14, 8, REAL, "y offset") \
    ROW(MIRROR, ANGLE, 22, 8, REAL, "angle") \
    ROW(MIRROR, CLEARANCE, 30, 8, REAL, "clearance height") \
    ROW(MIRROR, PLUNGE, 38, 8, REAL, "plunge rate") \
    ROW(MIRROR, RES46, 46, 24, RES, "res") \
    ROW(MIRROR, CLEARANCE_REL, 70, 1, U8, "clearance relative") \
    ROW(MIRROR, PLUNGE_MODE, 71, 2, I16, "plunge rate mode") \
    ROW(MIRROR, RES73, 73, 2, RES, "res") \
    ROW(MIRROR, RES75, 75, 8, RES, "res") \
    ROW(ROTATE, START_BLOCK, 0, 2, I16, "start block") \
    ROW(ROTATE, END_BLOCK, 2, 2, I16, "end block") \
    ROW(ROTATE, CENTER_X, 4, 8, REAL, "centre x") \
    ROW(ROTATE, CENTER_Y, 12, 8, REAL, "centre y") \
    ROW(ROTATE, CENTER_Z, 20, 8, REAL, "centre z") \
    ROW(ROTATE, START_ANGLE, 28, 8, REAL, "start angle") \
    ROW(ROTATE, ANGLE_INCREMENT, 36, 8, REAL, "angle increment") \
    ROW(ROTATE, CLEARANCE, 44, 8, REAL, "clearance height") \
    ROW(ROTATE, PLUNGE, 52, 8, REAL, "plunge rate") \
    ROW(ROTATE, RES60, 60, 24, RES, "res") \
    ROW(ROTATE, CENTER_INC_X, 84, 2, I16, "centre incremental x") \
    ROW(ROTATE, CENTER_INC_Y, 86, 2, I16, "centre incremental y") \
    ROW(ROTATE, CENTER_INC_Z, 88, 2, I16, "centre incremental z") \
    ROW(ROTATE, COPIES, 90, 2, I16, "number of copies") \
    ROW(ROTATE, SKIP, 92, 96, SKIP, "skip list") \
    ROW(ROTATE, CLEARANCE_REL, 188, 1, U8, "clearance relative") \
    ROW(ROTATE, PLUNGE_MODE, 189, 2, I16, "plunge rate mode") \
    ROW(ROTATE, RES191, 191, 2, RES, "res") \
    ROW(ROTATE, RES193, 193, 8, RES, "res") \
    ROW(ROTARY, TARGET, 0, 8, REAL, "rotary target") \
    ROW(ROTARY, RES8, 8, 16, RES, "res") \
    ROW(ROTARY, INC, 24, 1, U8, "incremental") \
    ROW(ROTARY, RES25, 25, 8, RES, "res") \
    ROW(THREAD_MILL, X, 0, 8, REAL, "centre x") \
    ROW(THREAD_MILL, Y, 8, 8, REAL, "centre y") \
    ROW(THREAD_MILL, SURFACE, 16, 8, REAL, "surface height") \
    ROW(THREAD_MILL, CLEARANCE, 24, 8, REAL, "clearance height") \
    ROW(THREAD_MILL, RAPID_HEIGHT, 32, 8, REAL, "rapid height") \
    ROW(THREAD_MILL, INC_X, 40, 1, U8, "incremental x") \
    ROW(THREAD_MILL, INC_Y, 41, 1, U8, "incremental y") \
    ROW(THREAD_MILL, INC_SURFACE, 42, 1, U8, "incremental surface") \
    ROW(THREAD_MILL, CLEARANCE_REL, 43, 1, U8, "clearance relative") \
    ROW(THREAD_MILL, RAPID_REL, 44, 1, U8, "rapid height relative") \
    ROW(THREAD_MILL, DIAMETER, 45, 8, REAL, "thread diameter") \
    ROW(THREAD_MILL, HAND, 53, 1, U8, "thread type") \
    ROW(THREAD_MILL, DIRECTION, 54, 1, U8, "thread direction") \
    ROW(THREAD_MILL, THREADS, 55, 8, REAL, "threads per unit") \
    ROW(THREAD_MILL, FEED, 63, 8, REAL, "feed rate") \
    ROW(THREAD_MILL, PLUNGE, 71, 8, REAL, "plunge rate") \
    ROW(THREAD_MILL, TOOL_TYPE, 79, 1, U8, "tool type") \
    ROW(THREAD_MILL, THREAD_DEPTH, 80, 8, REAL, "thread depth") \
    ROW(THREAD_MILL, APPROACH, 88, 1, U8, "thread approach") \
    ROW(THREAD_MILL, CLEARANCE_AMOUNT, 89, 8, REAL, "clearance amount") \
    ROW(THREAD_MILL, CLEARANCE_ANGLE, 97, 8, REAL, "clearance angle") \
    ROW(THREAD_MILL, RES105, 105, 24, RES, "res") \
    ROW(THREAD_MILL, PASSES, 129, 2, I16, "number of passes") \
    ROW(THREAD_MILL, PLUNGE_MODE, 131, 2, I16, "plunge rate mode") \
    ROW(THREAD_MILL, FEED_MODE, 133, 2, I16, "feed rate mode") \
    ROW(THREAD_MILL, RES135, 135, 8, RES, "res") \
    ROW(CLEANOUT, X, 0, 8, REAL, "start point x") \
    ROW(CLEANOUT, Y, 8, 8, REAL, "start point y") \
    ROW(CLEANOUT, Z, 16, 8, REAL, "start point z") \
    ROW(CLEANOUT, SURFACE, 24, 8, REAL, "surface height") \
    ROW(CLEANOUT, CLEARANCE, 32, 8, REAL, "clearance height") \
    ROW(CLEANOUT, RAPID_HEIGHT, 40, 8, REAL, "rapid height") \
    ROW(CLEANOUT, DEPTH, 48, 8, REAL, "depth") \
    ROW(CLEANOUT, ROUGH_FEED, 56, 8, REAL, "roughing feed rate") \
    ROW(CLEANOUT, FINISH_FEED, 64, 8, REAL, "finish feed rate") \
    ROW(CLEANOUT, PLUNGE, 72, 8, REAL, "plunge rate") \
    ROW(CLEANOUT, RES80, 80, 8, RES, "res") \
    ROW(CLEANOUT, STEPOVER, 88, 8, REAL, "stepover") \
    ROW(CLEANOUT, DEPTH_PER_PASS, 96, 8, REAL, "depth per pass") \
    ROW(CLEANOUT, FINISH_AMOUNT, 104, 8, REAL, "finish amount") \
    ROW(CLEANOUT, RES112, 112, 32, RES, "res") \
    ROW(CLEANOUT, INC_SURFACE, 144, 4, I32, "surface incremental") \
    ROW(CLEANOUT, CLEARANCE_REL, 148, 4, I32, "clearance relative") \
    ROW(CLEANOUT, RAPID_REL, 152, 4, I32, "rapid height relative") \
    ROW(CLEANOUT, W156, 156, 4, I32, "unnamed (1 when new)") \
    ROW(CLEANOUT, W160, 160, 4, I32, "unnamed (0 when new)") \
    ROW(CLEANOUT, ROUGH_CUTS, 164, 4, I32, "rough cuts") \
    ROW(CLEANOUT, FINISH_PASS, 168, 4, I32, "finish pass") \
    ROW(CLEANOUT, W172, 172, 4, I32, "unnamed (1 when new)") \
    ROW(CLEANOUT, W176, 176, 4, I32, "unnamed (0 when new)") \
    ROW(CLEANOUT, TOOL, 180, 4, I32, "roughing tool") \
    ROW(CLEANOUT, FINISH_TOOL, 184, 4, I32, "finish tool") \
    ROW(CLEANOUT, PLUNGE_MODE, 188, 2, I16, "plunge rate mode") \
    ROW(CLEANOUT, ROUGH_FEED_MODE, 190, 2, I16, "roughing feed rate mode") \
    ROW(CLEANOUT, FINISH_FEED_MODE, 192, 2, I16, "finish feed rate mode") \
    ROW(CLEANOUT, RES194, 194, 10, RES, "res")
