// Writing LANGUAGE.MSG: the canonical layout and round trips through the reader.
#include <gtest/gtest.h>

#include <string>

#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "support/temp_root.h"
#include "shared/msg/tmsg_support.h"

namespace {

// Builds catalogues in memory, writes them and checks the result against an exact layout or by
// reading it back. The tests make entries with add, which returns the new entry so that comments
// and header data can be filled in before writing; a null key leaves the English text as the
// lookup key. Layout tests compare the bytes through lf, round trips go through read_back and
// expect_same_catalogue, and the last test uses real files under a temporary root.
msg_entry& add(msg_group* g, const char* key, std::vector<std::string> texts, int section = TMSG_SECTION_CURRENT)
{
    msg_entry* e = tmsg_group_new_entry(g, section);
    if (key) e->keys = {key};
    e->texts = std::move(texts);
    return *e;
}

// The line ends of the writer are CR LF; the expected texts below use LF.
std::string lf(std::string s)
{
    // Only a CR directly before an LF is dropped; a stray one stays and makes the comparison fail.
    std::string r;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) r.push_back(s[i]);
    return r;
}

// Returns nothing because ASSERT_EQ needs a void function. A failure ends only this helper, and
// the calling test goes on.
void read_back(const std::string& bytes, msg_group* g, tmsg_str_list* tags)
{
    tmsg_print_recorder rec;
    ASSERT_EQ(tmsg_read_buffer(bytes, "LANGUAGE.MSG", "q", g, tags, 0), 0) << rec.text() << bytes;
}

TEST(TmsgWriter, CanonicalLayout)
{
    msg_group g;
    tmsg_str_list tags{"ENG", "SPA", "FRC", "ROC", "PRC", "GER", "KOR"};
    msg_entry& a = add(&g, "@A", {"Alpha", "Alfa"}, TMSG_SECTION_CURRENT);
    a.comments = {"note"};
    // Words are written in lower case after the marks; the reader turns them back to upper case.
    a.header_words = {"MENU", "SETUP"};
    a.header_marks = {"X"};
    add(&g, nullptr, {"Cancel"}, TMSG_SECTION_UNUSED);
    msg_entry& k = add(&g, "@K", {"Korean"}, TMSG_SECTION_NEEDS_TRANSLATION);
    k.texts.resize(7);
    k.texts[6] = "ko";
    // Sections come out in the order 0, 1, 2, not in the order of adding. The first five tags get
    // a line even without a text; @K has one at index 6, so its lines run on to KOR with an empty
    // GER between.
    EXPECT_EQ(lf(tmsg_write_buffer(g, tags, 0)),
              "{NEEDS TRANSLATION}\n"
              "[]\n"
              " ENG: @K = \"Korean\"\n SPA: \"\"\n FRC: \"\"\n ROC: \"\"\n PRC: \"\"\n GER: \"\"\n KOR: \"ko\"\n"
              "\n"
              "{UNUSED}\n"
              "[]\n"
              " ENG: \"Cancel\"\n SPA: \"\"\n FRC: \"\"\n ROC: \"\"\n PRC: \"\"\n"
              "\n"
              "{CURRENT}\n"
              "[(X) menu setup ]\n"
              " ENG: @A = \"Alpha\" // note\n SPA: \"Alfa\"\n FRC: \"\"\n ROC: \"\"\n PRC: \"\"\n"
              "\n");
    // English only; and a tag list shorter than five lines.
    EXPECT_EQ(lf(tmsg_write_buffer(g, tags, TMSG_WRITE_ENGLISH_ONLY)).find(" SPA:"), std::string::npos);
    const tmsg_str_list two{"ENG", "SPA"};
    EXPECT_EQ(lf(tmsg_write_buffer(g, two, 0)).find(" FRC:"), std::string::npos);
    EXPECT_NE(tmsg_write_buffer(g, tags, 0).find("\r\n"), std::string::npos);
}

TEST(TmsgWriter, TextEscapesAndBreaks)
{
    msg_group g;
    tmsg_str_list tags{"ENG"};
    // The ESC byte is followed by the digit 2. The writer uses three octal digits, \033, and the
    // reader stops after three, so the 2 stays text. The line also breaks after the newline
    // escape.
    add(&g, "@E", {std::string("q\" b\\ t\t n\n r\r c\001\0332 d\177", 22) + "\xC3\xA4"});
    // The blank at the break stays inside the first piece, since the reader joins pieces without
    // adding anything.
    add(&g, "@L", {"word word word word word word word word word word word word word word end"});
    EXPECT_EQ(lf(tmsg_write_buffer(g, tags, 0)),
              "{CURRENT}\n"
              "[]\n"
              " ENG: @E = \"q\\\" b\\\\ t\\t n\\n\" +\n"
              "     \" r\\r c\\001\\0332 d\\177\xC3\xA4\"\n"
              "\n"
              "[]\n"
              " ENG: @L = \"word word word word word word word word word word \" +\n"
              "     \"word word word word end\"\n"
              "\n");
}

TEST(TmsgWriter, LongHeaderBreaksIntoLinesOfOneEntry)
{
    msg_group g;
    tmsg_str_list tags{"ENG"};
    msg_entry& e = add(&g, "@H", {"h"});
    // WORD10 to WORD21 are too many for one header line. Two header lines in a row belong to one
    // entry, so the reader gets all twelve words back.
    for (int i = 0; i < 12; ++i) e.header_words.push_back("WORD" + std::to_string(10 + i));
    e.header_marks = {"MARK"};
    const std::string bytes = lf(tmsg_write_buffer(g, tags, 0));
    EXPECT_EQ(bytes.substr(0, bytes.find(" ENG")),
              "{CURRENT}\n[(MARK) word10 word11 word12 word13 word14 word15 word16 word17 ]\n"
              "[word18 word19 word20 word21 ]\n");
    msg_group back;
    tmsg_str_list back_tags;
    read_back(bytes, &back, &back_tags);
    expect_same_catalogue(g, back);
}

// Seven tags (an entry with KOR and no GER among them), control characters,
// backslashes, UTF-8, comments, sections, headers and a 2,900-character
// text: written and read back, the same catalogue with the same tags.
TEST(TmsgWriter, RoundTripKeepsEveryLanguageAndText)
{
    msg_group g;
    tmsg_str_list tags;
    ASSERT_EQ(tmsg_make_language_tags(&tags), 0);

    msg_entry& k = add(&g, "@KOR_ONLY", {"Korean only"});
    tmsg_list_set_nth(6, "\xED\x95\x9C\xEA\xB5\xAD\\\xEC\x96\xB4", &k.texts);
    tmsg_list_set_nth(6, "ko comment", &k.comments);
    // The length of 16 is given because the text holds a zero byte, at which a plain literal would
    // end. Digits follow some control characters to show that escapes do not swallow them.
    msg_entry& c = add(&g, "@CTRL", {std::string("a\0b\001" "7\t\\9\x1f" "8\x7f end\n", 16), "spa\\n", "frc"});
    c.comments = {"english comment", "", "frc comment"};
    c.header_words = {"ALPHA", "BETA"};
    c.header_marks = {"M"};
    std::string long_text;
    for (int i = 0; long_text.size() < 2900; ++i) long_text += (i % 7 == 0) ? ' ' : static_cast<char>('a' + i % 26);
    long_text.resize(2900);
    // The second text has no blank at which a line could be broken.
    add(&g, "@LONG", {long_text, std::string(2900, 'x')}, TMSG_SECTION_UNUSED);
    add(&g, nullptr, {"Cancel", "Cancelar"}, TMSG_SECTION_NEEDS_TRANSLATION);
    // These backslashes are plain text: unless the writer doubles them, \x41 would come back as
    // 'A'.
    msg_entry& quote = add(&g, "@Q", {"\"quoted\" \\x41 \\101"});
    quote.header_words = {"Q"};
    ASSERT_EQ(tmsg_group_build_xref(&g), 0);

    const std::string bytes = tmsg_write_buffer(g, tags, 0);
    size_t longest = 0;
    for (size_t start = 0; start < bytes.size();) {
        const size_t e = bytes.find("\r\n", start);
        longest = std::max(longest, e - start);
        start = e + 2;
    }
    EXPECT_LT(longest, 3000u);

    msg_group back;
    tmsg_str_list back_tags;
    read_back(bytes, &back, &back_tags);
    // Texts are compared by index, so they match by language only if the tag order is the same.
    EXPECT_EQ(back_tags, tags);
    expect_same_catalogue(g, back);

    // And once more: the writer's own file is a fixed point.
    EXPECT_EQ(tmsg_write_buffer(back, back_tags, 0), bytes);
}

TEST(TmsgWriter, FilesThroughTheDosLayer)
{
    temp_root root;
    msg_group g;
    tmsg_str_list tags{"ENG", "SPA"};
    // The header word keeps @A out of UNUSED.MSG; @B has none and is written there, while
    // LANGUAGE.MSG holds both.
    add(&g, "@A", {"a", "a-es"}).header_words = {"USED"};
    add(&g, "@B", {"b"});

    tmsg_print_recorder rec;
    EXPECT_EQ(tmsg_write_file(&g, &tags, "C:\\VARN\\LANGUAGE.MSG", TMSG_WRITE_MODE_UNUSED, "", 0), 0);
    EXPECT_EQ(rec.text(), "// Writing LANGUAGE.MSG\n");
    ASSERT_TRUE(root.exists("C/VARN/LANGUAGE.MSG"));
    ASSERT_TRUE(root.exists("C/VARN/UNUSED.MSG"));
    EXPECT_EQ(root.read("C/VARN/LANGUAGE.MSG"), tmsg_write_buffer(g, tags, 0));
    EXPECT_EQ(lf(root.read("C/VARN/UNUSED.MSG")), "{CURRENT}\n[]\n ENG: @B = \"b\"\n SPA: \"\"\n\n");
    EXPECT_EQ(tmsg_write_file(&g, &tags, "C:\\VARN\\LANGUAGE.MSG", 0, nullptr, 0), TMSG_WRITE_ERROR);
    EXPECT_EQ(tmsg_write_file(&g, &tags, "C:\\NOFOLDER\\LANGUAGE.MSG", 0, "", 0), TMSG_WRITE_ERROR);

    msg_group back;
    tmsg_str_list back_tags;
    // The lower-case path must find the file written under upper-case names.
    EXPECT_EQ(tmsg_read_file("c:\\varn\\language.msg", "q", &back, &back_tags, 0), 0);
    expect_same_catalogue(g, back);
    EXPECT_EQ(tmsg_read_file("C:\\VARN\\MISSING.MSG", "q", &back, &back_tags, 0), TMSG_READ_ERROR);
    EXPECT_EQ(back.msg_entry_count, 0);
    EXPECT_EQ(tmsg_status_text(TMSG_READ_ERROR), "// Read error, file = MISSING.MSG, line = 0");
}

}  // namespace
