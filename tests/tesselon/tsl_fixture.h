// tsl_fixture.h - part files and records built from their stored layouts,
// for the tests of the conversational module.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "pc/dos/dos.h"
#include "shared/config/le_io.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "support/le_at.h"
#include "support/temp_root.h"
#include "tesselon/tsl_file.h"
#include "tesselon/tsl_op.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsl_walk.h"

// A type record of a given size, its fields placed by offset.
struct rec_bytes {
    std::string b;
    explicit rec_bytes(size_t size) : b(size, '\0') {}
    // The bytes a writer makes, placed at off.
    template <typename F>
    rec_bytes& put(size_t off, F write)
    {
        le_writer w;
        write(w);
        b.replace(off, w.size(), w.data());
        return *this;
    }
    rec_bytes& f64(size_t off, double v) { return put(off, [v](le_writer& w) { w.f64(v); }); }
    rec_bytes& i16(size_t off, int16_t v) { return put(off, [v](le_writer& w) { w.i16(v); }); }
    rec_bytes& i32(size_t off, int32_t v) { return put(off, [v](le_writer& w) { w.i32(v); }); }
    rec_bytes& u8(size_t off, uint8_t v)
    {
        b[off] = static_cast<char>(v);
        return *this;
    }
    rec_bytes& text(size_t off, const std::string& t)
    {
        b.replace(off, t.size(), t);
        return *this;
    }
};

// One stored operation: a common record (105 bytes, or 61 below 10.00)
// and its type record.
inline std::string stored_op(uint8_t type, const std::string& record, bool old_common = false,
                             tsl_point start = {}, tsl_point end = {})
{
    le_writer w;
    w.u8(type);
    for (double v : {start.x, start.y, start.z, end.x, end.y, end.z})
        w.f64(v);
    if (old_common) {
        w.zeros(12);
    } else {
        w.zeros(48);  // reserved, in_cleanout, the link places
        for (int i = 0; i < 4; ++i)
            w.u8(record.empty() ? 0 : 0x7B);
        w.zeros(4);
    }
    return w.data() + record;
}

// A whole part file of a version; the checksum (computed here) above 5.00.
inline std::string part_file(const std::string& version, const std::string& ops,
                             const std::string& header = "Tesselon Program File v. ")
{
    std::string f = header + version + "\x1A";
    std::string digits;
    for (char c : version)
        if (c != '=')
            digits += c;
    if (std::strtod(digits.c_str(), nullptr) > 5.00) {
        le_writer w;
        w.u32(tsl_crc(ops.data(), ops.size(), 0xFFFFFFFFu));
        f += w.data();
    }
    return f + ops;
}

// The project's LANGUAGE.MSG as the catalogue (a suite's set-up; tmsg_reset
// at its end).
inline void tsl_catalogue_load()
{
    std::ifstream in(VARN_SOURCE_DIR "/data/LANGUAGE.MSG", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    ASSERT_EQ(tmsg_load_main_buffer(ss.str(), "LANGUAGE.MSG", 9), 0);
}

// A fresh module in a temporary machine root (pathm's Tesselon folder
// C:\TESSELON\), every slot empty.
class tsl_module_test : public ::testing::Test {
protected:
    tsl_module_test()
    {
        tsl_op_reset();
        tsl_state_reset();
        tsl_walk_reset();
        tsl_file_reset();
        init_setp();
        param_limits(machine_info.get(), 1);
        tsl_slots_init();
    }
    ~tsl_module_test() override
    {
        tsl_op_reset();
        tsl_state_reset();
    }
    // Reads a file of drive C ("VARN/NCFILES/A.TSL") as a part into slot 0.
    void read(const std::string& rel, int32_t limit = TSL_NO_LIMIT)
    {
        tsl_part_path_set(("C:\\" + rel).c_str());  // '/' becomes '\'
        tsl_read_program(0, limit);
    }
    temp_root root_;
};
