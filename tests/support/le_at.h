// le_at.h - little-endian fields read at an offset of a file image (tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "shared/config/le_io.h"

// Each named reader pairs a value type with the matching le_reader member, and the shared template
// builds a fresh reader over the image, seeks to the byte offset and decodes one value there, so
// no position carries over between calls.
template <typename T, T (le_reader::*Read)()>
T le_field_at(const std::string& b, size_t off)
{
    le_reader r(b);
    r.seek(off);
    return (r.*Read)();
}

inline double f64_at(const std::string& b, size_t off) { return le_field_at<double, &le_reader::f64>(b, off); }
inline float f32_at(const std::string& b, size_t off) { return le_field_at<float, &le_reader::f32>(b, off); }
inline int16_t i16_at(const std::string& b, size_t off) { return le_field_at<int16_t, &le_reader::i16>(b, off); }
inline uint16_t u16_at(const std::string& b, size_t off) { return le_field_at<uint16_t, &le_reader::u16>(b, off); }
inline int32_t i32_at(const std::string& b, size_t off) { return le_field_at<int32_t, &le_reader::i32>(b, off); }
