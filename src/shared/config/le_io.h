// le_io.h - little-endian field-by-field reading and writing of file records.
//
// Every binary file of the control is read and written through these two, one
// field at a time, never by copying a struct.  A reader that runs past its
// end returns zeros and clears ok(), so a short file is detected once, at the
// end of a record, instead of at every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class le_writer {
public:
    void u8(uint8_t v) { buf_.push_back(static_cast<char>(v)); }
    void i8(int8_t v) { u8(static_cast<uint8_t>(v)); }
    void u16(uint16_t v);
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void u32(uint32_t v);
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u64(uint64_t v);
    void f32(float v);
    void f64(double v);
    void bytes(const void* data, size_t n);
    // A text field of exactly n bytes: the text, cut to n - 1 bytes, then NULs.
    void text(const char* s, size_t n);
    void zeros(size_t n) { buf_.append(n, '\0'); }
    // n bytes of a text that need not end in a NUL: the text, then NULs.
    void chars(const char* s, size_t n);
    // Writes v at an earlier offset (a length or checksum filled in later).
    void put_u16_at(size_t offset, uint16_t v);

    size_t size() const { return buf_.size(); }
    const std::string& data() const { return buf_; }
    std::string& data() { return buf_; }

private:
    std::string buf_;
};

class le_reader {
public:
    le_reader(const void* data, size_t size)
        : p_(static_cast<const uint8_t*>(data)), n_(size) {}
    explicit le_reader(const std::string& s) : le_reader(s.data(), s.size()) {}

    uint8_t u8();
    int8_t i8() { return static_cast<int8_t>(u8()); }
    uint16_t u16();
    int16_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64();
    float f32();
    double f64();
    void bytes(void* out, size_t n);
    // A text field of n bytes into out (size n + 1 at least is not needed:
    // out holds out_size bytes); always NUL-terminated.
    void text(char* out, size_t out_size, size_t n);
    void skip(size_t n);

    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t size() const { return n_; }
    size_t remaining() const { return pos_ < n_ ? n_ - pos_ : 0; }
    void seek(size_t pos) { pos_ = pos; }

private:
    bool take(size_t n);
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// The two ends of a field walk: one function template lists a record's
// fields once, in file order, and serves both directions:
//     template <class IO> void axis_fields(IO& io, axis_info& a) { io.f64(a.max_rate); ... }
// le_field_in reads them (from any layout the walk describes), le_field_out
// writes them.
struct le_field_in {
    le_reader& r;
    void u8(uint8_t& v) { v = r.u8(); }
    void i16(int16_t& v) { v = r.i16(); }
    void u16(uint16_t& v) { v = r.u16(); }
    void i32(int32_t& v) { v = r.i32(); }
    void f32(float& v) { v = r.f32(); }
    void f64(double& v) { v = r.f64(); }
    void bytes(void* p, size_t n) { r.bytes(p, n); }
    // A text field of n bytes into a buffer of buf_size (always terminated).
    void chars(char* s, size_t buf_size, size_t n) { r.text(s, buf_size, n); }
    void skip(size_t n) { r.skip(n); }
};

struct le_field_out {
    le_writer& w;
    void u8(uint8_t& v) { w.u8(v); }
    void i16(int16_t& v) { w.i16(v); }
    void u16(uint16_t& v) { w.u16(v); }
    void i32(int32_t& v) { w.i32(v); }
    void f32(float& v) { w.f32(v); }
    void f64(double& v) { w.f64(v); }
    void bytes(void* p, size_t n) { w.bytes(p, n); }
    // A text field of exactly n bytes: the text (all n may be used), then NULs.
    void chars(char* s, size_t, size_t n) { w.chars(s, n); }
    void skip(size_t n) { w.zeros(n); }
};
