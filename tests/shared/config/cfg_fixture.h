// cfg_fixture.h - a fresh machine root, reset modules and a recording reporter for each test,
// and a small offset-table writer that builds file images of any layout.
#pragma once

#include "support/le_at.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "pc/dos/dos.h"
#include "shared/config/cfgfile.h"
#include "shared/config/le_io.h"
#include "shared/msg/reporter.h"
#include "shared/services.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "support/temp_root.h"

// A file image written field by field at given offsets (little-endian);
// the image grows as fields are put beyond its end.
class image {
public:
    // Starts with size zero bytes, so fields that a test leaves out read as 0.
    explicit image(size_t size = 0) : b_(size, '\0') {}
    // Overwrites in place: the replaced span has the same length as the new bytes, so later fields
    // never shift. Writing 4 bytes at offset 10 of an empty image gives 14 bytes, the first ten
    // zero. Returns the image so that calls can be chained.
    image& raw(size_t off, const std::string& bytes)
    {
        if (b_.size() < off + bytes.size())
            b_.resize(off + bytes.size(), '\0');
        b_.replace(off, bytes.size(), bytes);
        return *this;
    }
    // Adds no NUL and no padding; what follows the text in the field keeps its old bytes.
    image& text(size_t off, const std::string& s) { return raw(off, s); }
    image& u8(size_t off, uint8_t v) { return raw(off, std::string(1, static_cast<char>(v))); }
    image& i16(size_t off, int16_t v) { return put(off, [&](le_writer& w) { w.i16(v); }); }
    image& u16(size_t off, uint16_t v) { return put(off, [&](le_writer& w) { w.u16(v); }); }
    image& i32(size_t off, int32_t v) { return put(off, [&](le_writer& w) { w.i32(v); }); }
    image& f32(size_t off, float v) { return put(off, [&](le_writer& w) { w.f32(v); }); }
    image& f64(size_t off, double v) { return put(off, [&](le_writer& w) { w.f64(v); }); }
    // Cuts the image or extends it with zeros, for files of an exact or short length.
    image& size(size_t n)
    {
        b_.resize(n, '\0');
        return *this;
    }
    const std::string& bytes() const { return b_; }
    std::string& bytes() { return b_; }

private:
    template <class F>
    image& put(size_t off, F f)
    {
        // A new writer for each field holds just that field's bytes, which raw then places at the
        // offset.
        le_writer w;
        f(w);
        return raw(off, w.data());
    }
    std::string b_;
};


// A 40-byte header "VARN v. <version> <kind> file" CR LF Ctrl-Z.
inline std::string header40(const std::string& version, const std::string& kind)
{
    std::string h = "VARN v. " + version + " " + kind + " file\r\n\x1a";
    // Pads with NULs or cuts to 40 bytes. Version 8.23 with "job info" takes 29 bytes and gets 11
    // NULs.
    h.resize(40, '\0');
    return h;
}

class cfg_test : public ::testing::Test {
protected:
    // The modules are reset before and after a test because their state is global. The destructor
    // body runs before the members are destroyed, so the resets there still have the root and the
    // reporter.
    cfg_test() : rep_scope_(&rep)
    {
        cfgfile_reset();
        services_reset();
        varnsetp_reset();
        varnsetf_reset();
        varnsetj_reset();
        varnsetw_reset();
    }
    ~cfg_test() override
    {
        cfgfile_reset();
        services_reset();
        varnsetp_reset();
        varnsetf_reset();
        varnsetj_reset();
        varnsetw_reset();
    }

    static constexpr const char* DIR = "C:\\VARN";

    std::string host(const std::string& name) { return root_.path() + "/C/VARN/" + name; }
    void write(const std::string& name, const std::string& bytes)
    {
        // The temporary stream is closed at the end of the statement, so the whole file is on disk
        // before the next call.
        std::ofstream(host(name), std::ios::binary) << bytes;
    }
    // Returns an empty string when the file can't be opened; use exists to tell that from an empty
    // file.
    std::string read(const std::string& name)
    {
        std::ifstream f(host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& name)
    {
        struct stat st;
        return ::stat(host(name).c_str(), &st) == 0;
    }
    // False for a missing file as well as for one the owner may write.
    bool read_only(const std::string& name)
    {
        struct stat st;
        return ::stat(host(name).c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
    }
    void make_read_only(const std::string& name) { ::chmod(host(name).c_str(), 0444); }

    temp_root root_;
    // Must stay declared before rep_scope_, which holds its address and is destroyed first.
    recording_reporter rep;
    scoped_reporter rep_scope_;
};
