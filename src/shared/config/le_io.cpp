// le_io.cpp - little-endian field reader and writer.
#include "shared/config/le_io.h"

#include <cstring>

// Builds and takes apart byte buffers with the low byte first, whatever the byte order of the
// machine. The writer splits each wide value into narrower ones, so 0x1234 becomes 34 12, and
// floating-point values travel as their bit patterns. The reader passes its reads through take(),
// which checks the remaining length before any byte is touched.
void le_writer::u16(uint16_t v)
{
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
}

void le_writer::u32(uint32_t v)
{
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
}

void le_writer::u64(uint64_t v)
{
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
}

void le_writer::f32(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32(bits);
}

void le_writer::f64(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    u64(bits);
}

void le_writer::bytes(const void* data, size_t n)
{
    buf_.append(static_cast<const char*>(data), n);
}

void le_writer::text(const char* s, size_t n)
{
    if (n == 0)
        return;
    // One byte is kept back for the NUL: "ABCD" in a field of 4 is stored as "ABC" and a NUL. A
    // null s fills the field with NULs.
    size_t len = s ? strnlen(s, n - 1) : 0;
    buf_.append(s ? s : "", len);
    buf_.append(n - len, '\0');
}

void le_writer::chars(const char* s, size_t n)
{
    size_t len = s ? strnlen(s, n) : 0;
    buf_.append(s ? s : "", len);
    buf_.append(n - len, '\0');
}

void le_writer::put_u16_at(size_t offset, uint16_t v)
{
    // Only bytes already written can be patched; the buffer never grows here.
    if (offset + 2 > buf_.size())
        return;
    buf_[offset] = static_cast<char>(v & 0xFF);
    buf_[offset + 1] = static_cast<char>(v >> 8);
}

bool le_reader::take(size_t n)
{
    // The second test catches a sum that wrapped round to a small number.
    if (pos_ + n > n_ || pos_ + n < pos_) {
        ok_ = false;
        // Standing at the end makes later non-empty reads fail too, until a seek; ok_ stays false
        // even then.
        pos_ = n_;
        return false;
    }
    return true;
}

uint8_t le_reader::u8()
{
    if (!take(1))
        return 0;
    return p_[pos_++];
}

uint16_t le_reader::u16()
{
    if (!take(2))
        return 0;
    uint16_t v = static_cast<uint16_t>(p_[pos_] | (p_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

uint32_t le_reader::u32()
{
    if (!take(4))
        return 0;
    uint32_t v = static_cast<uint32_t>(p_[pos_]) | (static_cast<uint32_t>(p_[pos_ + 1]) << 8) |
                 (static_cast<uint32_t>(p_[pos_ + 2]) << 16) | (static_cast<uint32_t>(p_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
}

uint64_t le_reader::u64()
{
    // Separate statements fix the order, low half first.
    uint64_t lo = u32();
    uint64_t hi = u32();
    return lo | (hi << 32);
}

float le_reader::f32()
{
    uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

double le_reader::f64()
{
    uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

void le_reader::bytes(void* out, size_t n)
{
    if (!take(n)) {
        std::memset(out, 0, n);
        return;
    }
    std::memcpy(out, p_ + pos_, n);
    pos_ += n;
}

void le_reader::text(char* out, size_t out_size, size_t n)
{
    if (out_size == 0) {
        skip(n);
        return;
    }
    std::memset(out, 0, out_size);
    if (!take(n))
        return;
    size_t copy = n < out_size - 1 ? n : out_size - 1;
    std::memcpy(out, p_ + pos_, copy);
    out[out_size - 1] = '\0';
    // The whole field is passed over even when the copy was cut, so the next field starts in the
    // right place.
    pos_ += n;
}

void le_reader::skip(size_t n)
{
    if (take(n))
        pos_ += n;
}
