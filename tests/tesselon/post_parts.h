// post_parts.h - conversational parts for the posting tests, written from
// the stored layouts: the operations of a part of moves and the square.
#pragma once

#include <string>

#include "tesselon/tsl_fixture.h"

namespace post_parts {

const tsl_point ZH{0, 0, TSL_Z_HOME};

inline std::string header_op(const char* name = "SQUARE")
{
    return stored_op(OP_HEADER, rec_bytes(172).text(TF_HEADER_NAME, name).text(TF_HEADER_DATE_TEXT, "25-Jun-2004").b,
                     false, {}, ZH);
}

inline std::string rapid_op(tsl_point from, tsl_point to)
{
    return stored_op(OP_RAPID, rec_bytes(104).f64(TF_RAPID_END_X, to.x).f64(TF_RAPID_END_Y, to.y)
                                   .f64(TF_RAPID_END_Z, to.z).b,
                     false, from, to);
}

inline std::string linear_op(tsl_point from, tsl_point to, double feed, double radius = 0)
{
    rec_bytes r(116);
    r.f64(TF_LINEAR_END_X, to.x).f64(TF_LINEAR_END_Y, to.y).f64(TF_LINEAR_END_Z, to.z);
    r.f64(TF_LINEAR_CONNECT_RADIUS, radius).f64(TF_LINEAR_FEED, feed).i16(TF_LINEAR_FEED_MODE, feed > 0 ? 1 : 0);
    return stored_op(OP_LINEAR, r.b, false, from, to);
}

// An arc by its centre and end (arc type 2) in the XY plane.
inline std::string arc_op(tsl_point from, tsl_point centre, tsl_point to, int direction, double feed,
                          bool centre_z_incremental = false)
{
    rec_bytes r(152);
    r.u8(TF_ARC_ARC_TYPE, 2).f64(TF_ARC_END_X, to.x).f64(TF_ARC_END_Y, to.y).f64(TF_ARC_END_Z, to.z);
    r.f64(TF_ARC_CENTER_X, centre.x).f64(TF_ARC_CENTER_Y, centre.y).f64(TF_ARC_CENTER_Z, centre.z);
    r.u8(TF_ARC_CENTER_INC_Z, centre_z_incremental ? 1 : 0);
    r.u8(TF_ARC_PLANE_DIR, static_cast<uint8_t>(17 | (direction << 5)));
    r.f64(TF_ARC_FEED, feed).i16(TF_ARC_FEED_MODE, 1);
    return stored_op(OP_ARC, r.b, false, from, to);
}

inline std::string end_op(tsl_point from)
{
    return stored_op(OP_END_PROGRAM, "", false, from, {from.x, from.y, TSL_Z_HOME});
}

// The square: a plunge, a side with a connecting radius of 0.25 into the
// next, a half circle back about (1, 1), the way out.  In millimetre
// (scale 25.4) the same part in its units.
inline std::string square_part(double scale = 1)
{
    auto p = [scale](double x, double y, double z) { return tsl_point{x * scale, y * scale, z * scale}; };
    const tsl_point above = p(0, 0, 0.1), down = p(0, 0, -0.25), a = p(2, 0, -0.25), b = p(2, 1, -0.25),
                    c = p(0, 1, -0.25);
    std::string ops = header_op();
    ops += rapid_op(ZH, above);
    ops += linear_op(above, down, 10 * scale);
    ops += linear_op(down, a, 20 * scale, 0.25 * scale);
    ops += linear_op(a, b, 0);
    ops += arc_op(b, p(1, 1, 0), c, 3, 20 * scale);
    ops += linear_op(c, down, 0);
    ops += rapid_op(down, above);
    ops += end_op(above);
    return part_file("81", ops);
}

}  // namespace post_parts
