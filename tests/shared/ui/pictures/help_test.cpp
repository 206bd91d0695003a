// Help pictures from generated fixtures: each element at its pixels, the
// result codes, damaged files, the file of the language.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "shared/config/le_io.h"
#include "shared/config/varnsetp.h"
#include "shared/ui/pictures/help.h"
#include "support/toolkit_fixture.h"

namespace {

std::string fixture_bytes()
{
    std::ifstream f(HELP_FIXTURE, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class HelpTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        help_reset();
        clr_picture_text = 14;
        clr_picture_bg = 1;
        bytes = fixture_bytes();
        ASSERT_FALSE(bytes.empty());
        install(bytes);
        ASSERT_EQ(help_open(), 0);
        pattern();
    }
    // The test pattern, then background colour 0 for the pictures.
    static void pattern()
    {
        fill_pattern();
        hxl_set_bg_color(0);
    }
    void install(const std::string& b, const char* name = "C/VARN/VARNSCR.ENG") { root.write(name, b); }
    int show(int id) { return help_screen_show(&window, id); }
    // Offset of screen i's data (its index record).
    int32_t offset_of(int i) const
    {
        le_reader r(bytes);
        r.seek(2 + 6 * static_cast<size_t>(i));
        return r.i32();
    }
    static void put16(std::string& b, size_t at, int16_t v)
    {
        b[at] = static_cast<char>(v & 0xFF);
        b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    static void put32(std::string& b, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    int pixel(int x, int y) const { return px(window.x1 + x, window.y1 + y); }
    std::string bytes;
    view_rect window{100, 100, 299, 299};
};

TEST_F(HelpTest, EachElementAtItsPixels)
{
    // A line from (50, 50) to (100, 50).
    ASSERT_EQ(show(1), HELP_OK);
    EXPECT_EQ(pixel(50, 50), 15);
    EXPECT_EQ(pixel(100, 50), 15);
    EXPECT_EQ(pixel(75, 50), 15);
    EXPECT_EQ(pixel(75, 51), 0);
    EXPECT_EQ(pixel(0, 0), 0);  // cleared
    // The first screen of an id: the second screen 1 is never drawn.
    EXPECT_NE(pixel(150, 150), 9);
    // An arc of the box (50, 50)-(150, 150) from 0 to 90 degrees.
    ASSERT_EQ(show(2), HELP_OK);
    EXPECT_EQ(pixel(150, 100), 14);
    EXPECT_EQ(pixel(100, 50), 14);
    EXPECT_EQ(pixel(50, 100), 0);
    // A circle of radius 25 around (100, 100).
    ASSERT_EQ(show(3), HELP_OK);
    EXPECT_EQ(pixel(125, 100), 12);
    EXPECT_EQ(pixel(100, 75), 12);
    EXPECT_EQ(pixel(100, 100), 0);
    // A cross at (50, 50) in the line colour.
    ASSERT_EQ(show(4), HELP_OK);
    EXPECT_EQ(pixel(50, 47), pixel(50, 52));  // HXL's lines end before their last point
    EXPECT_NE(pixel(50, 47), 0);
    EXPECT_NE(pixel(47, 50), 0);
    EXPECT_EQ(pixel(51, 51), 0);
    // A centred text at (100, 40): "Hi" is 12 pixels wide, 8 high.
    ASSERT_EQ(show(5), HELP_OK);
    EXPECT_EQ(pixel(94, 40), clr_picture_text);
    EXPECT_EQ(pixel(105, 47), clr_picture_text);
    EXPECT_NE(pixel(93, 40), clr_picture_text);
    EXPECT_NE(pixel(106, 40), clr_picture_text);
    EXPECT_EQ(text_scheme_current(), 0);
}

TEST_F(HelpTest, ResultCodes)
{
    const std::vector<int> before = screen();
    EXPECT_EQ(show(4711), HELP_NO_SUCH_ID);
    EXPECT_EQ(screen(), before);  // not even cleared
    ASSERT_EQ(show(6), HELP_OK);
    EXPECT_EQ(pixel(0, 0), 0);
    EXPECT_EQ(pixel(199, 199), 0);
    // A line of style 2: the lines before it are drawn, then 3.
    pattern();
    EXPECT_EQ(show(7), HELP_BAD_DATA);
    EXPECT_EQ(pixel(75, 50), 15);
    EXPECT_EQ(pixel(75, 100), 0);
    EXPECT_EQ(pixel(75, 150), 0);
}

TEST_F(HelpTest, DamagedFiles)
{
    const float nan = std::nanf("");
    uint32_t nan_bits;
    std::memcpy(&nan_bits, &nan, 4);
    const size_t text_screen = static_cast<size_t>(offset_of(4));
    const size_t line_screen = static_cast<size_t>(offset_of(0));
    const struct {
        const char* what;
        std::function<void(std::string&)> damage;
        int id;
        int result;
    } cases[] = {
        {"no screen", [](std::string& b) { put16(b, 0, 0); }, 1, HELP_BAD_DATA},
        {"negative count", [&](std::string& b) { put16(b, line_screen, -1); }, 1, HELP_BAD_DATA},
        {"text length 0", [&](std::string& b) { put16(b, text_screen + 10 + 14, 0); }, 5, HELP_BAD_DATA},
        {"coordinate NaN", [&](std::string& b) { put32(b, line_screen + 10 + 6, nan_bits); }, 1, HELP_BAD_DATA},
        {"huge coordinate", [&](std::string& b) { put32(b, line_screen + 10 + 6, 0x7F000000u); }, 1, HELP_OK},
        {"offset outside", [](std::string& b) { put32(b, 2, 0x7FFFFFF0u); }, 1, HELP_READ_ERROR},
        {"truncated", [&](std::string& b) { b.resize(line_screen + 12); }, 1, HELP_READ_ERROR},
        {"short index", [](std::string& b) { b.resize(5); }, 1, HELP_READ_ERROR},
    };
    for (const auto& c : cases) {
        std::string b = bytes;
        c.damage(b);
        install(b);
        EXPECT_EQ(show(c.id), c.result) << c.what;
    }
    // A text without its NUL is cut at its length less one.
    std::string b = bytes;
    size_t hi = b.find("Hi");
    ASSERT_NE(hi, std::string::npos);
    b[hi + 2] = 'X';
    install(b);
    EXPECT_EQ(show(5), HELP_OK);
    EXPECT_NE(pixel(107, 40), clr_picture_text);

    // A missing file.
    std::remove(root.host("C/VARN/VARNSCR.ENG").c_str());
    EXPECT_EQ(show(1), HELP_CANNOT_OPEN);
}

TEST_F(HelpTest, FileOfTheLanguage)
{
    box_recorder rec;
    param_set(machine_info.get(), 9, 4);  // prc: English pictures, no message
    EXPECT_EQ(help_open(), 0);
    EXPECT_STREQ(help_file_name, "VARNSCR.ENG");
    EXPECT_TRUE(rec.events.empty());
    param_set(machine_info.get(), 9, 1);  // spa without its file
    EXPECT_EQ(help_open(), 0);
    EXPECT_STREQ(help_file_name, "VARNSCR.ENG");
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].text, "@NO_PICTURES_FMT");
    EXPECT_EQ(rec.events[0].value, 2000);
    install(bytes, "C/VARN/VARNSCR.SPA");
    EXPECT_EQ(help_open(), 0);
    EXPECT_STREQ(help_file_name, "VARNSCR.SPA");
    param_set(machine_info.get(), 9, 0.6);  // rounded: spa
    EXPECT_EQ(help_open(), 0);
    EXPECT_STREQ(help_file_name, "VARNSCR.SPA");
    std::remove(root.host("C/VARN/VARNSCR.SPA").c_str());
    std::remove(root.host("C/VARN/VARNSCR.ENG").c_str());
    EXPECT_EQ(help_open(), -1);
    EXPECT_STREQ(help_file_name, "");
    EXPECT_EQ(show(1), HELP_CANNOT_OPEN);
}

}  // namespace
