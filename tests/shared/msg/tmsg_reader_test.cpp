// Reading LANGUAGE.MSG: line kinds, escapes, entry boundaries, every error status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/msg/tmsg_support.h"

namespace {

// Feeds small catalogue texts to the reader from memory and checks what it makes of them: keys,
// texts, comments, headers, sections and tags, or else a status and the line it belongs to. Most
// tests go through read_text, which gathers the status, the filled group, the tag list and the
// printed output into one result. The reader also remembers the file name and line of its last
// run, which tmsg_status_line and tmsg_status_text report afterwards, so those calls must come
// before another read.
struct read_result {
    int status;
    msg_group group;
    tmsg_str_list tags;
    std::string printed;
};

// The tags passed in are the list the reader starts from and extends; the result holds the list as
// it stands after the read.
read_result read_text(const std::string& file, tmsg_str_list tags = {})
{
    tmsg_print_recorder rec;
    read_result r;
    r.tags = std::move(tags);
    r.status = tmsg_read_buffer(file, "C:\\VARN\\LANGUAGE.MSG", "quiet", &r.group, &r.tags, 0);
    // Copied, because the recorder's text is one shared string that the next recorder clears.
    r.printed = rec.text();
    return r;
}

// Walks the list from its front without a bounds check, so n must be below the number of entries.
const msg_entry& nth_entry(const msg_group& g, size_t n)
{
    auto it = g.msg_entries.begin();
    std::advance(it, static_cast<long>(n));
    return *it;
}

// One entry read from a small file: its key, a text and a comment of one language.
struct text_case {
    const char* name;
    const char* file;
    size_t entry;
    size_t lang;
    const char* key;
    // A std::string, unlike its neighbours, so that an expected text can hold a zero byte and
    // still be compared at full length.
    std::string text;
    const char* comment;
};

TEST(TmsgReader, TextsKeysAndComments)
{
    // Numeric escapes differ in length. Octal stops after three digits, so \1012 is 'A' followed
    // by '2'; hex takes every digit and keeps the low byte, so \x4142 gives 0x42, 'B'. Joined
    // comments get a single blank between them, even where a piece such as "two " already ends in
    // one. The literals with "\x9F" "e" are split because the C++ compiler would otherwise read
    // the e as another hex digit.
    const std::vector<text_case> cases = {
        {"plain", "[a]\n ENG: @K = \"Hello\"\n", 0, 0, "@K", "Hello", ""},
        {"no blanks", "[a]\nENG:@K=\"x\"\n", 0, 0, "@K", "x", ""},
        {"blanks around", "[a]\n\t ENG \t:  @K_2  =  \"x\"  \n", 0, 0, "@K_2", "x", ""},
        {"lower-case tag", "[a]\n eng: @K = \"x\"\n", 0, 0, "@K", "x", ""},
        {"English as key", "[a]\n ENG: \"Cancel\"\n", 0, 0, "", "Cancel", ""},
        {"comment", "[a]\n ENG: @K = \"x\" // a note\n", 0, 0, "@K", "x", "a note"},
        {"comment blanks skipped", "[a]\n ENG: @K = \"x\" //    \t note \n", 0, 0, "@K", "x", "note "},
        {"continuation", "[a]\n ENG: @K = \"a\" +\n  \"b\" // c\n", 0, 0, "@K", "ab", "c"},
        {"continuation comments joined",
         "[a]\n ENG: @K = \"a\" + // one\n \"b\" + // two \n \"c\" // three\n", 0, 0, "@K", "abc", "one two three"},
        {"rest after text ignored", "[a]\n ENG: @K = \"x\" junk\n", 0, 0, "@K", "x", ""},
        {"rest after plus ignored", "[a]\n ENG: @K = \"x\" + junk\n \"y\"\n", 0, 0, "@K", "xy", ""},
        {"percent kept", "[a]\n ENG: @K_FMT = \"%d of %s\"\n", 0, 0, "@K_FMT", "%d of %s", ""},
        {"second language", "[a]\n ENG: @K = \"x\"\n SPA: \"y\" // es\n", 0, 1, "@K", "y", "es"},
        {"same language twice", "[a]\n ENG: @K = \"x\"\n SPA: \"y\"\n SPA: \"z\"\n", 0, 1, "@K", "z", ""},
        {"UTF-8 kept", "[a]\n ENG: @K = \"x\"\n GER: \"Stra\xC3\x9F" "e\"\n", 0, 1, "@K", "Stra\xC3\x9F" "e", ""},
        {"CR LF", "[a]\r\n ENG: @K = \"x\" // c\r\n", 0, 0, "@K", "x", "c"},
        {"Ctrl-Z ends the file", "[a]\n ENG: @K = \"x\"\n\x1A garbage", 0, 0, "@K", "x", ""},
        // Escapes.
        {"escaped quote", "[a]\n ENG: @K = \"say \\\"hi\\\"\"\n", 0, 0, "@K", "say \"hi\"", ""},
        {"letter escapes", "[a]\n ENG: @K = \"\\a\\b\\f\\n\\r\\t\\v\"\n", 0, 0, "@K", "\a\b\f\n\r\t\v", ""},
        {"hex escape", "[a]\n ENG: @K = \"\\x41\"\n", 0, 0, "@K", "A", ""},
        {"octal escape", "[a]\n ENG: @K = \"\\101\"\n", 0, 0, "@K", "A", ""},
        {"octal takes three digits", "[a]\n ENG: @K = \"\\1012\"\n", 0, 0, "@K", "A2", ""},
        {"short octal", "[a]\n ENG: @K = \"\\7x\"\n", 0, 0, "@K", "\ax", ""},
        {"hex takes every digit", "[a]\n ENG: @K = \"\\x4142\"\n", 0, 0, "@K", "B", ""},
        {"other escaped char", "[a]\n ENG: @K = \"\\\\ \\q\"\n", 0, 0, "@K", "\\ q", ""},
        {"octal zero", "[a]\n ENG: @K = \"a\\000b\"\n", 0, 0, "@K", std::string("a\0b", 3), ""},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.name);
        read_result r = read_text(c.file);
        ASSERT_EQ(r.status, 0) << r.printed;
        // Must be fatal: nth_entry below would run past the end of a shorter list.
        ASSERT_GT(r.group.msg_entries.size(), c.entry);
        const msg_entry& e = nth_entry(r.group, c.entry);
        // A missing string reads as "", so an entry without a key matches the empty key of the
        // "English as key" case.
        EXPECT_EQ(tmsg_test_at(e.keys, 0), c.key);
        EXPECT_EQ(tmsg_test_at(e.texts, c.lang), c.text);
        EXPECT_EQ(tmsg_test_at(e.comments, c.lang), c.comment);
    }
}

TEST(TmsgReader, HeaderWordsAndMarks)
{
    // Blanks, tabs and commas separate words, and parentheses enclose marks. The x stuck to "(m2)"
    // is dropped, as are the empty "()" and all that follows "]"; the bracket also ends the
    // unclosed mark. The second header line adds GAMMA to the same entry. Words and marks come out
    // in upper case and sorted, not in file order.
    read_result r = read_text("[zeta, alpha (Mark1) beta\t(m2)x (unclosed]ignored (x)\n"
                              "[Gamma ()]\n"
                              " ENG: @K = \"x\"\n");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.group.msg_entry_count, 1);
    const msg_entry& e = nth_entry(r.group, 0);
    EXPECT_EQ(e.header_words, (tmsg_str_list{"ALPHA", "BETA", "GAMMA", "ZETA"}));
    EXPECT_EQ(e.header_marks, (tmsg_str_list{"M2", "MARK1", "UNCLOSED"}));

    tmsg_print_recorder rec;
    msg_group g;
    tmsg_str_list tags;
    // With 1 as the last argument the same kind of header is accepted but its words and marks are
    // not stored.
    ASSERT_EQ(tmsg_read_buffer("[a (b)]\n ENG: @K = \"x\"\n", "L.MSG", "q", &g, &tags, 1), 0);
    EXPECT_TRUE(g.msg_entries.front().header_words.empty());
    EXPECT_TRUE(g.msg_entries.front().header_marks.empty());
}

TEST(TmsgReader, EntryBoundariesAndSections)
{
    // Two header lines in a row: one entry.  A blank line between: two.
    // A second English line begins a new entry without a header.
    read_result r = read_text("// leading comment\n"
                              "[one]\n[two]\n ENG: @A = \"a\"\n SPA: \"a-es\"\n ENG: @B = \"b\"\n\n"
                              "{UNUSED}\n"
                              "[three]\n\n[four]\n ENG: @C = \"c\"\n"
                              "{ NEEDS TRANSLATION }\n"
                              "[five]\n ENG: @D = \"d\"\n"
                              "{OTHER}\n"
                              "{CURRENTX}\n"
                              "{CURRENT\n"
                              "[six]\n ENG: @E = \"e\"\n"
                              "{CURRENT} rest ignored\n"
                              "[seven]\n ENG: @F = \"f\"\n");
    // The entry of [three] has no key and no English text.
    EXPECT_EQ(r.status, TMSG_INCOMPLETE_ENTRY);
    EXPECT_EQ(tmsg_status_line(), 10);  // the line before the header that ended it
    // @A and @B were complete before the failure, yet a failed read leaves no entries behind.
    EXPECT_EQ(r.group.msg_entry_count, 0);

    // The same text without the [three] entry, so that the read runs to the end.
    r = read_text("[one]\n[two]\n ENG: @A = \"a\"\n SPA: \"a-es\"\n ENG: @B = \"b\"\n\n"
                  "{UNUSED}\n"
                  "[four]\n ENG: @C = \"c\"\n"
                  "{ NEEDS TRANSLATION }\n"
                  "[five]\n ENG: @D = \"d\"\n"
                  "{OTHER}\n{CURRENTX}\n{CURRENT\n"
                  "[six]\n ENG: @E = \"e\"\n"
                  "{CURRENT} rest ignored\n"
                  "[seven]\n ENG: @F = \"f\"\n");
    ASSERT_EQ(r.status, 0) << r.printed;
    ASSERT_EQ(r.group.msg_entry_count, 6);
    // Entries before any section line count as current, 2. {UNUSED} gives 1 and { NEEDS
    // TRANSLATION } gives 0, blanks inside the braces allowed. The unknown names and the unclosed
    // {CURRENT change nothing, so @E keeps the 0 of @D until the proper {CURRENT} sets 2 for @F.
    const std::vector<std::pair<std::string, int>> want = {{"@A", 2}, {"@B", 2}, {"@C", 1},
                                                           {"@D", 0}, {"@E", 0}, {"@F", 2}};
    for (size_t i = 0; i < want.size(); ++i) {
        const msg_entry& e = nth_entry(r.group, i);
        EXPECT_EQ(e.keys[0], want[i].first);
        EXPECT_EQ(e.section_id, want[i].second) << want[i].first;
    }
    EXPECT_EQ(nth_entry(r.group, 0).header_words, (tmsg_str_list{"ONE", "TWO"}));
    // @B was opened by a second English line and does not inherit the header of @A.
    EXPECT_TRUE(nth_entry(r.group, 1).header_words.empty());
    EXPECT_EQ(r.tags, (tmsg_str_list{"ENG", "SPA"}));
    EXPECT_TRUE(r.group.has_xref);
    EXPECT_EQ(r.group.sort_type, TMSG_UNSORTED);
}

TEST(TmsgReader, TagsFollowFirstAppearanceAndExtendTheList)
{
    // ENG and SPA keep their places 0 and 1, KOR is appended as 2 and the lower-case ger as 3. The
    // first entry has no Spanish line, so its index 1 reads as empty while its Korean text still
    // sits at 2.
    read_result r = read_text("[a]\n ENG: @A = \"a\"\n KOR: \"a-ko\"\n\n[b]\n ENG: @B = \"b\"\n ger: \"b-de\"\n",
                              tmsg_str_list{"ENG", "SPA"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.tags, (tmsg_str_list{"ENG", "SPA", "KOR", "GER"}));
    EXPECT_EQ(tmsg_test_at(nth_entry(r.group, 0).texts, 2), "a-ko");
    EXPECT_EQ(tmsg_test_at(nth_entry(r.group, 0).texts, 1), "");
    EXPECT_EQ(tmsg_test_at(nth_entry(r.group, 1).texts, 3), "b-de");
}

TEST(TmsgReader, MissingEnglishTextWarnsAndLoads)
{
    // The key identifies the entry, so an empty English text is only a warning here. Without a key
    // the same empty text makes the entry incomplete and fails the read.
    read_result r = read_text("[a]\n ENG: @K = \"\"\n SPA: \"s\"\n");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.printed.find("// Warning: English message text is missing, file = LANGUAGE.MSG, line = 2\n"),
              std::string::npos)
        << r.printed;
    EXPECT_EQ(nth_entry(r.group, 0).keys[0], "@K");
}

TEST(TmsgReader, ReadingLineAndErrorLinePrinted)
{
    tmsg_print_recorder rec;
    msg_group g;
    tmsg_str_list tags;
    // An empty message makes the reader print its own "Reading" line. The error line then names
    // the full path, while the status text uses the bare file name.
    EXPECT_EQ(tmsg_read_buffer("[a]\n ENG: @K = x\n", "C:\\VARN\\LANGUAGE.MSG", "", &g, &tags, 0), TMSG_PARSE_ERROR);
    EXPECT_EQ(rec.text(), "// Reading LANGUAGE.MSG\nError reading line 2 of C:\\VARN\\LANGUAGE.MSG.\n");
    EXPECT_EQ(tmsg_status_text(TMSG_PARSE_ERROR), "// Parse error, file = LANGUAGE.MSG, line = 2");
}

// A file that fails: its status and the line the error is reported for.
struct error_case {
    const char* name;
    std::string file;
    int status;
    int line;
};

std::string many_tags(int n)
{
    std::string f = "[a]\n ENG: @K = \"x\"\n";
    for (int i = 1; i < n; ++i) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "T%02d", i);
        f += std::string(" ") + tag + ": \"t\"\n";
    }
    return f;
}

TEST(TmsgReader, ErrorStatusesWithTheirLines)
{
    const std::vector<error_case> cases = {
        {"language line before any header", "// c\n ENG: @K = \"x\"\n", TMSG_INCOMPLETE_ENTRY, 2},
        {"entry without key or English at end", "[a]\n ENG: @K = \"x\"\n\n[b]\n SPA: \"s\"\n", TMSG_INCOMPLETE_ENTRY, 5},
        {"entry without key, empty English", "[a]\n ENG: \"\"\n\n[b]\n ENG: \"b\"\n", TMSG_INCOMPLETE_ENTRY, 3},
        {"single slash", "[a]\n/ comment\n", TMSG_PARSE_ERROR, 2},
        {"tag with a bad character", "[a]\n EN-: @K = \"x\"\n", TMSG_PARSE_ERROR, 2},
        {"short tag", "[a]\n EN\n", TMSG_PARSE_ERROR, 2},
        {"missing colon", "[a]\n ENGL: @K = \"x\"\n", TMSG_PARSE_ERROR, 2},
        {"missing equals after key", "[a]\n ENG: @K \"x\"\n", TMSG_PARSE_ERROR, 2},
        {"key on a foreign line", "[a]\n ENG: @K = \"x\"\n SPA: @K = \"y\"\n", TMSG_PARSE_ERROR, 3},
        {"text without quote", "[a]\n ENG: @K = x\n", TMSG_PARSE_ERROR, 2},
        {"unterminated text", "[a]\n ENG: @K = \"x\n", TMSG_PARSE_ERROR, 2},
        {"backslash at line end", "[a]\n ENG: @K = \"x\\\n", TMSG_PARSE_ERROR, 2},
        {"single slash after text", "[a]\n ENG: @K = \"x\" / c\n", TMSG_PARSE_ERROR, 2},
        {"plus on the last line", "[a]\n ENG: @K = \"x\" +\n", TMSG_PARSE_ERROR, 2},
        {"plus then no quote", "[a]\n ENG: @K = \"x\" +\n\n", TMSG_PARSE_ERROR, 3},
        {"bad continuation after CR LF lines", "// c\r\n\r\n[b]\r\n ENG: @K = \"x\" +\r\n y\r\n", TMSG_PARSE_ERROR,
         5},
        {"21st tag", many_tags(21), TMSG_TOO_MANY_TAGS, 22},
        {"text too long", "[a]\n ENG: @K = \"" + std::string(2000, 'x') + "\" +\n \"" + std::string(1001, 'y') + "\"\n",
         TMSG_TEXT_TOO_LONG, 3},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.name);
        read_result r = read_text(c.file);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(tmsg_status_line(), c.line);
        // A failure leaves neither entries nor a cross-reference, even if earlier entries were
        // good.
        EXPECT_EQ(r.group.msg_entry_count, 0);
        EXPECT_FALSE(r.group.has_xref);
        EXPECT_NE(r.printed.find("Error reading line " + std::to_string(c.line) + " of C:\\VARN\\LANGUAGE.MSG.\n"),
                  std::string::npos)
            << r.printed;
    }
}

TEST(TmsgReader, LimitsOfTextsCommentsAndTags)
{
    // Twenty tags load; a text of exactly 3000 characters loads; a longer
    // comment is cut; a physical line longer than 3000 bytes is read whole.
    EXPECT_EQ(read_text(many_tags(20)).status, 0);
    const std::string text(3000, 't');
    const std::string comment(3500, 'c');
    // Text and comment share one physical line of more than 6,500 bytes. The text is at its limit
    // and stays whole, while the comment loses its last 500 characters without an error.
    read_result r = read_text("[a]\n ENG: @K = \"" + text + "\" // " + comment + "\n");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(nth_entry(r.group, 0).texts[0], text);
    EXPECT_EQ(nth_entry(r.group, 0).comments[0], std::string(3000, 'c'));
}

TEST(TmsgReader, StatusTexts)
{
    tmsg_print_recorder rec;
    msg_group g;
    tmsg_str_list tags;
    tmsg_read_buffer("[a]\n\n\n ENG: @K = \"x\" /\n", "A:\\X\\L.MSG", "q", &g, &tags, 0);
    // OK and out of memory carry no file or line, and a status without a text of its own gives an
    // empty string.
    const std::vector<std::pair<int, std::string>> texts = {
        {0, "// OK"},
        {-5, "// Read error, file = L.MSG, line = 4"},
        {-6, "// Write error, file = L.MSG, line = 4"},
        {-7, "// Parse error, file = L.MSG, line = 4"},
        {-8, "// Out of Memory"},
        {-9, "// Too many language tags, file = L.MSG, line = 4"},
        {-10, "// Illegal control character, file = L.MSG, line = 4"},
        {-11, "// Text too long, file = L.MSG, line = 4"},
        {-12, "// Incomplete Message Entry, file = L.MSG, line = 4"},
        {-13, "// Warning: Foreign language format mismatch, file = L.MSG, line = 4"},
        {-14, "// Warning: English message text is missing, file = L.MSG, line = 4"},
        {-1, ""},
        {-4, ""},
    };
    for (const auto& [status, text] : texts) EXPECT_EQ(tmsg_status_text(status), text) << status;
}

}  // namespace
