// The project's LANGUAGE.MSG: it loads, survives a round trip, and holds
// every key the sources use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/msg/tmsg_support.h"

namespace {

// Checks the project's LANGUAGE.MSG against the sources and against its own writer. A small
// scanner collects the string literals that are a whole key from the files under src, and each
// must be found among the entries read from the catalogue. A second test writes the parsed
// catalogue to text, reads that back and compares the two. The files are read as raw bytes, and
// one that cannot be opened yields an empty string.
std::string read_host_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string data_file()
{
    return read_host_file(std::filesystem::path(VARN_SOURCE_DIR) / "data" / "LANGUAGE.MSG");
}

// The whole-literal "@KEY" strings of a C++ source, comments and character
// literals skipped.
void collect_keys(const std::string& src, std::set<std::string>* keys)
{
    size_t i = 0;
    while (i < src.size()) {
        const char c = src[i];
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            // Stops on the newline itself, which the last branch then steps over.
            i = src.find('\n', i);
            if (i == std::string::npos) return;
        } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            i = src.find("*/", i + 2);
            if (i == std::string::npos) return;
            i += 2;
        } else if (c == '\'') {
            // A quote character inside a character literal would otherwise be taken for the start
            // of a string.
            ++i;
            while (i < src.size() && src[i] != '\'') i += src[i] == '\\' ? 2 : 1;
            ++i;
        } else if (c == '"') {
            std::string lit;
            ++i;
            while (i < src.size() && src[i] != '"') {
                // The backslash and the character after it are both stored, so an escaped quote
                // does not end the literal, and a literal that starts with an escape cannot pass
                // as a key.
                if (src[i] == '\\' && i + 1 < src.size()) lit.push_back(src[i++]);
                lit.push_back(src[i++]);
            }
            ++i;
            // A lone @ is too short, and one character other than a letter, digit or underscore
            // rejects the whole literal.
            bool key = lit.size() > 1 && lit[0] == '@';
            for (size_t k = 1; key && k < lit.size(); ++k) {
                const char ch = lit[k];
                key = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
            }
            if (key) keys->insert(lit);
        } else {
            ++i;
        }
    }
}

TEST(TmsgData, ScannerFindsKeysOutsideComments)
{
    std::set<std::string> keys;
    // The character literal holding a quote comes before the last two strings, so mishandling it
    // would shift every literal after it.
    collect_keys("tmsg(\"@ONE\"); // \"@NOT_COMMENT\"\n /* \"@NOT_BLOCK\" */ tmsg_fmt(\"@TWO_FMT\", '\"', \"x @NO\");"
                 " s = \"\\\"@NO\"; t = \"@THREE\";",
                 &keys);
    EXPECT_EQ(keys, (std::set<std::string>{"@ONE", "@THREE", "@TWO_FMT"}));
}

TEST(TmsgData, EveryKeyOfTheSourcesIsInLanguageMsg)
{
    msg_group g;
    tmsg_str_list tags;
    tmsg_print_recorder rec;
    ASSERT_EQ(tmsg_read_buffer(data_file(), "LANGUAGE.MSG", "q", &g, &tags, 0), 0) << rec.text();
    std::set<std::string> have;
    // Keyless entries count under their English text, which lets the month names be found below.
    for (const msg_entry& e : g.msg_entries) have.insert(tmsg_entry_key(e));

    std::set<std::string> used;
    for (const auto& f : std::filesystem::recursive_directory_iterator(std::filesystem::path(VARN_SOURCE_DIR) / "src")) {
        const std::string ext = f.path().extension().string();
        if (f.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".c")) collect_keys(read_host_file(f.path()), &used);
    }
    // A non-fatal check, so one run lists all the missing keys.
    for (const std::string& key : used) EXPECT_TRUE(have.count(key)) << key << " is used in src/ but not in data/LANGUAGE.MSG";
    // The month names are English texts used as keys.
    for (const char* m : {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
        EXPECT_TRUE(have.count(m)) << m;
}

TEST(TmsgData, LanguageMsgSurvivesARoundTrip)
{
    tmsg_print_recorder rec;
    msg_group g;
    tmsg_str_list tags;
    ASSERT_EQ(tmsg_read_buffer(data_file(), "LANGUAGE.MSG", "q", &g, &tags, 0), 0) << rec.text();
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags[0], "ENG");
    const std::string written = tmsg_write_buffer(g, tags, 0);
    // Reading into a fresh group and tag list keeps the first parse intact for the comparison.
    msg_group back;
    tmsg_str_list back_tags;
    ASSERT_EQ(tmsg_read_buffer(written, "LANGUAGE.MSG", "q", &back, &back_tags, 0), 0) << rec.text();
    EXPECT_EQ(back_tags, tags);
    expect_same_catalogue(g, back);
    // No English text is missing from the project's file.
    EXPECT_EQ(rec.text().find("Warning"), std::string::npos) << rec.text();
}

}  // namespace
