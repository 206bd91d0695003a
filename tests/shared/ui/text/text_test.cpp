// Tests of UTF-8 decoding, the code-point map, widths, word wrap and the
// supplementary font.
#include <gtest/gtest.h>

#include <vector>

#include "shared/ui/text/text_fixture.h"

namespace {

struct Decoded {
    std::vector<int32_t> codes;
    std::vector<int> advances;
};

Decoded decode_all(const char* s)
{
    Decoded d;
    const char* p = s;
    while (*p) {
        const char* before = p;
        d.codes.push_back(utf8_decode(&p));
        d.advances.push_back(static_cast<int>(p - before));
    }
    return d;
}

TEST(Utf8Decode, ValidCutAndOverlongSequences)
{
    struct Case {
        const char* in;
        std::vector<int32_t> codes;
        std::vector<int> advances;
    } cases[] = {
        {"A", {0x41}, {1}},
        {"\xC3\xA9", {-0xE9}, {2}},
        {"\xC3" "A", {0xC3, 0x41}, {1, 1}},
        {"\xE0\x80\x80", {0xE0, 0x80, 0x80}, {1, 1, 1}},  // overlong
        {"\xE0\xA0\x80", {-0x800}, {3}},
        {"\xE2\x82\xAC", {-0x20AC}, {3}},
        {"\xF0\x90\x80\x80", {-0x10000}, {4}},
        {"\xF0\x80\x80\x80", {0xF0, 0x80, 0x80, 0x80}, {1, 1, 1, 1}},
        {"\x80", {0x80}, {1}},
        {"\xC1\xBF", {0xC1, 0xBF}, {1, 1}},  // C0, C1 are never leads
        {"\xF5\x80", {0xF5, 0x80}, {1, 1}},
        // cut by the end of the text: the lead byte, then the rest singly
        {"\xE2\x82", {0xE2, 0x82}, {1, 1}},
        {"\xF0\x9F\x98", {0xF0, 0x9F, 0x98}, {1, 1, 1}},
        {"\xFF", {0xFF}, {1}},
    };
    for (const Case& c : cases) {
        Decoded d = decode_all(c.in);
        EXPECT_EQ(d.codes, c.codes) << c.in;
        EXPECT_EQ(d.advances, c.advances) << c.in;
    }
    const char* empty = "";
    const char* p = empty;
    EXPECT_EQ(utf8_decode(&p), 0);
    EXPECT_EQ(p, empty);  // the cursor never passes the NUL
}

TEST(CodepointMap, PairsRangesAndTheRest)
{
    EXPECT_EQ(codepoint_pair_count(), 135);
    struct Case {
        int32_t in, out;
    } cases[] = {
        {0x02B9, 0x27}, {0x02DC, 0x7E}, {0x2000, 0x20}, {0x2006, 0x20}, {0x2007, 0xA0},
        {0x2014, 0x2D}, {0x201D, 0x22}, {0x2212, 0x2D}, {0x3000, 0x20}, {0xFF61, 0x2E},
        {0xFF62, 0x300C}, {0xFF65, 0x30FB}, {0xFF71, 0x30A2}, {0xFF9F, 0x309A},
        {0xFFE2, 0xA3}, {0xFFE6, 0x20A9},
        {0xFF01, 0x21}, {0xFF21, 0x41}, {0xFF5E, 0x7E}, {0xFFA1, 0x3131}, {0xFFBE, 0x314E},
        {0xFFDC, 0x3163},
        {0x0041, 0x41}, {0x4E2D, 0x4E2D}, {0xFF5F, 0xFF5F}, {0xFFC0, 0xFFC0}, {0x201E, 0x201E},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codepoint_map(c.in), c.out) << std::hex << c.in;
}

class TextLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        text_modules_reset();
        // 8-pixel letters, a 4-pixel blank, 'w' 3 wide (a tab is 6).
        root.write("C/VARN/T.HXF",
                   hxf_blocks("abcdefghijklmnopqrstuvxyz", 8, 2) + hxf_blocks(" ", 4, 2) +
                       hxf_blocks("w", 3, 2) + hxf_blocks("\xE9", 5, 2));
        ASSERT_EQ(hxl_font_open("T.HXF", &fs), 0);
        font_state_select(&fs);
    }
    void TearDown() override { text_modules_reset(); }
    void load_supplementary(const char* file, const std::string& text)
    {
        root.write(std::string("C/VARN/") + file, text);
        text_links_set_language_tag("roc");
        ASSERT_EQ(uc_font_load(""), 0);
    }
    temp_root root;
    font_state fs;
};

TEST_F(TextLayer, WidthsOfCodesAndLines)
{
    EXPECT_EQ(text_char_width('a'), 8);
    EXPECT_EQ(text_char_width('\t'), 6);
    EXPECT_EQ(text_char_width(0xE9), 5);
    EXPECT_EQ(text_char_width(-0xE9), 5);   // no supplementary font: |code|
    EXPECT_EQ(text_char_width(-0x10000), 0);  // beyond the fonts
    EXPECT_EQ(text_width("ab c"), 8 + 8 + 4 + 8);
    EXPECT_EQ(text_width("ab\ncdef"), 16);
    EXPECT_EQ(text_width_multiline("ab\ncdef\nz"), 32);
    EXPECT_EQ(text_width("\xC3\xA9"), 5);
    EXPECT_EQ(text_height(), 2);
}

TEST_F(TextLayer, WrapAndSplit)
{
    struct Case {
        const char* text;
        int width;
        const char* first;
        const char* rest;
    } cases[] = {
        // exactly the first two words and their blank
        {"ab cd ef", 36, "ab cd", "ef"},
        {"ab cd ef", 35, "ab", "cd ef"},
        // the first word alone is too wide: it stands alone
        {"abcdef gh", 10, "abcdef", "gh"},
        {"ab cd", 100, "ab cd", ""},
        // a newline ends the first line; blanks after the break are skipped
        {"ab\n  cd", 100, "ab", "cd"},
        {"ab    \t cd ef", 30, "ab", "cd ef"},
        // leading blanks stay on the first line
        {"  ab cd", 24, "  ab", "cd"},
        {"", 10, "", ""},
    };
    for (const Case& c : cases) {
        char first[64], rest[64];
        text_wrap(c.text, c.width, first, sizeof first, rest, sizeof rest);
        EXPECT_STREQ(first, c.first) << c.text << " at " << c.width;
        EXPECT_STREQ(rest, c.rest) << c.text << " at " << c.width;
    }
    char first[64], rest[64];
    text_split_half("ab cd ef gh", first, sizeof first, rest, sizeof rest);  // width 76, half 38
    EXPECT_STREQ(first, "ab cd");
    EXPECT_STREQ(rest, "ef gh");
    text_split_half("abcd efgh", first, sizeof first, rest, sizeof rest);
    EXPECT_STREQ(first, "abcd");
    EXPECT_STREQ(rest, "efgh");
}

TEST_F(TextLayer, WrapBuffersKeepTheirSizes)
{
    char first[4], rest[5];
    text_wrap("abcdef ghijklmn", 10, first, sizeof first, rest, sizeof rest);
    EXPECT_STREQ(first, "abc");
    EXPECT_STREQ(rest, "ghij");
    // a cut never splits a character
    char small[3];
    text_wrap("a\xC3\xA9 b", 100, small, sizeof small, rest, sizeof rest);
    EXPECT_STREQ(small, "a");
}

TEST_F(TextLayer, SupplementaryFontByLanguageAndMap)
{
    // 16-wide and 3-high glyphs for U+4E2D and U+0027 (the map's target of U+2019)
    load_supplementary("UC-ROC-W.HXF", hxf_blocks("", 1, 1) + hxf_glyph(0x4E2D, {"OOOOOOOOOOOOOOOO",
        "OOOOOOOOOOOOOOOO", "OOOOOOOOOOOOOOOO"}) + hxf_glyph(0x27, {"OO", "OO", "OO"}));
    EXPECT_EQ(uc_font_kind, 'W');
    EXPECT_EQ(text_char_width(-0x4E2D), 16);
    EXPECT_EQ(text_char_width(-0x2019), 2);  // through the map
    EXPECT_EQ(text_char_width(-0x4E2E), 0);
    EXPECT_EQ(text_char_width(-0xE9), 0);    // multi-byte codes come from the supplementary font
    EXPECT_EQ(text_char_width(0xE9), 5);     // single bytes from the screen font
    EXPECT_EQ(text_height(), 3);
    uc_font_unload();
    EXPECT_EQ(uc_font_slot, -1);
    EXPECT_EQ(text_height(), 2);
}

TEST_F(TextLayer, SupplementaryFontNamesTriedInOrder)
{
    const std::string glyph = hxf_glyph(0x4E2D, {"OO"});
    root.write("C/VARN/UC-DEF-W.HXF", glyph);
    text_links_set_language_tag("");
    EXPECT_EQ(uc_font_load(""), -1);  // no language tag: none
    text_links_set_language_tag("KOR");
    ASSERT_EQ(uc_font_load("C:\\VARN"), 0);
    EXPECT_EQ(uc_font_kind, 'W');
    root.write("C/VARN/UC-KOR-U.HXF", glyph);
    ASSERT_EQ(uc_font_load("C:\\VARN\\"), 0);
    EXPECT_EQ(uc_font_kind, 'U');
    int slot = uc_font_slot;
    ASSERT_EQ(uc_font_load(""), 0);
    EXPECT_EQ(uc_font_slot, slot) << "the previous one is freed first";
}

TEST_F(TextLayer, UnspacedScriptBreaksAfterEveryWideCharacter)
{
    load_supplementary("UC-ROC-U.HXF", hxf_glyph(0x4E2D, {"OOOOOOOOOO"}));
    EXPECT_EQ(uc_font_kind, 'U');
    char first[64], rest[64];
    // four characters of 10 pixels in a width of 25
    text_wrap("\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD", 25, first, sizeof first, rest,
              sizeof rest);
    EXPECT_STREQ(first, "\xE4\xB8\xAD\xE4\xB8\xAD");
    EXPECT_STREQ(rest, "\xE4\xB8\xAD\xE4\xB8\xAD");
}

}  // namespace
