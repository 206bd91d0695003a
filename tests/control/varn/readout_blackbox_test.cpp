// The built varn's read-out on its screen: dashes before homing and values
// after it.
#include <filesystem>
#include <string>
#include <vector>

#include "front/front.h"
#include "varn_fixture.h"

namespace {

const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

// The read-out's rows in the normal layout: 45 pixels apart from y 20, the
// values from x 52 to the area's right edge (x 336), 32 pixels high.
constexpr int k_row_y = 20, k_pitch = 45, k_row_h = 32, k_value_x = 52, k_right = 336;

class readout_test : public varn_run_test {
protected:
    std::vector<uint32_t> png(const std::string& name) const
    {
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        if (front_read_png(home(name), &w, &h, &px) != 0 || w != 640 || h != 480)
            px.clear();
        return px;
    }
    // The pixels of the value of row n.
    static std::vector<uint32_t> row(const std::vector<uint32_t>& s, int n)
    {
        std::vector<uint32_t> v;
        const int y0 = k_row_y + n * k_pitch;
        for (int y = y0; y < y0 + k_row_h; ++y)
            for (int x = k_value_x; x <= k_right; ++x)
                v.push_back(s[y * 640 + x]);
        return v;
    }
    // The first column of row n's value that differs from the background
    // (the pixel left of the value); -1 none.
    static int first_ink(const std::vector<uint32_t>& s, int n)
    {
        const int y0 = k_row_y + n * k_pitch;
        const uint32_t bg = s[y0 * 640 + k_value_x - 1];
        for (int x = k_value_x; x <= k_right; ++x)
            for (int y = y0; y < y0 + k_row_h; ++y)
                if (s[y * 640 + x] != bg)
                    return x;
        return -1;
    }
    // The pixels of an area (x1, y1)-(x2, y2) other than the screen's
    // background (the gap left of the status window).
    static int ink(const std::vector<uint32_t>& s, int x1, int y1, int x2, int y2)
    {
        const uint32_t bg = s[5 * 640 + 341];
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                n += s[y * 640 + x] != bg;
        return n;
    }
    // Keeps a screenshot in the build folder.
    void keep(const std::string& name, const std::string& as) const
    {
        std::error_code ec;
        std::filesystem::copy_file(home(name), std::string(VARN_BUILD_DIR) + "/" + as,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
};

TEST_F(readout_test, DashesBeforeHomingAndAValueAfterIt)
{
    result r = run("", std::string("wait 4000\n") + k_settle + "shot a.png\nkey Alt-S\nwait 4000\n" + k_settle +
                           "shot b.png\n" + k_end);
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<uint32_t> a = png("a.png"), b = png("b.png");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // "------.----" begins with its first character, "    +0.0000" four
    // characters (13 pixels each) later.
    const int dashes = first_ink(a, 0), value = first_ink(b, 0);
    EXPECT_GE(dashes, k_value_x);
    EXPECT_LT(dashes, k_value_x + 13);
    EXPECT_GE(value, k_value_x + 4 * 13);
    EXPECT_NE(row(a, 0), row(b, 0));
}

}  // namespace
