// The catalogue in memory: lookup, language selection, sorting, merging, copying.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/msg/tmsg_support.h"

namespace {

// Exercises the message catalogue in memory, from looking up a text to merging whole groups. The
// lookup tests share the global main_tmsgs, which is reset before and after each of them; they
// load a small catalogue, select a language by index and compare the answers. The list, sort, find
// and merge tests build their own groups entry by entry. Where they need rows they build the
// cross-reference table, whose order shows the result of a sort.
class TmsgLookup : public ::testing::Test {
protected:
    void SetUp() override { tmsg_reset(); }
    void TearDown() override { tmsg_reset(); }

    // Loads a catalogue into main_tmsgs with language lang.
    void load(const std::string& file, int lang)
    {
        // Keeps the loader's messages for the failure text. A failed ASSERT here leaves only this
        // helper, so the calling test still runs on.
        tmsg_print_recorder rec;
        ASSERT_EQ(tmsg_load_main_buffer(file, "LANGUAGE.MSG", lang), 0) << rec.text();
    }
};

// The position of a language's text is its index. Section [c] therefore spells out empty SPA, FRC,
// ROC and PRC lines, which bring GER to index 5.
const char* const k_file =
    "[a]\n ENG: @ONE = \"One\"\n SPA: \"Uno\"\n FRC: \"Un\"\n\n"
    "[b]\n ENG: @ES_EMPTY = \"Only English\"\n SPA: \"\"\n\n"
    "[c]\n ENG: @GER_ONLY = \"Ger only\"\n SPA: \"\"\n FRC: \"\"\n ROC: \"\"\n PRC: \"\"\n GER: \"Nur deutsch\"\n\n"
    "[d]\n ENG: \"Cancel\"\n SPA: \"Cancelar\"\n\n"
    "[e]\n ENG: \"Retry\"\n\n"
    "[f]\n ENG: @NO_ENGLISH = \"\"\n FRC: \"Sans anglais\"\n\n";

TEST_F(TmsgLookup, NoCatalogueGivesTheKey)
{
    EXPECT_STREQ(tmsg("@ANY", "test", 1), "@ANY");
    EXPECT_STREQ(tmsg("Cancel"), "Cancel");
    EXPECT_STREQ(tmsg(nullptr), "");
}

TEST_F(TmsgLookup, KeysAndEnglishTextsByLanguage)
{
    // lookup, then the answer per language 0 (ENG), 1 (SPA), 2 (FRC), 5 (GER)
    struct row {
        const char* lookup;
        const char* eng;
        const char* spa;
        const char* frc;
        const char* ger;
    };
    // Whether an empty text is stored decides the answer. @ES_EMPTY has nothing after its Spanish
    // line, so slot 1 stays absent and English is used; @GER_ONLY needs slots 1 to 4 as fillers,
    // so Spanish finds a stored empty text.
    const row rows[] = {
        {"@ONE", "One", "Uno", "Un", "One"},
        // An empty line stores nothing: the text falls back to English.
        {"@ES_EMPTY", "Only English", "Only English", "Only English", "Only English"},
        // Empty texts before a later translation come back empty.
        {"@GER_ONLY", "Ger only", "", "", "Nur deutsch"},
        // An English text used as key; an empty translation gives the argument back.
        {"Cancel", "Cancel", "Cancelar", "Cancel", "Cancel"},
        {"Retry", "Retry", "Retry", "Retry", "Retry"},
        // A key whose English text is empty.
        {"@NO_ENGLISH", "", "", "Sans anglais", ""},
        // Missing keys come back unchanged.
        {"@MISSING", "@MISSING", "@MISSING", "@MISSING", "@MISSING"},
        {"Not there", "Not there", "Not there", "Not there", "Not there"},
    };
    // Member pointers tie each language index to its column, so one loop checks the whole table.
    const std::pair<int, const char* row::*> langs[] = {
        {0, &row::eng}, {1, &row::spa}, {2, &row::frc}, {5, &row::ger}};
    load(k_file, 0);
    // k_file names six tags and leaves out KOR, so 0 to 5 are the valid indexes.
    ASSERT_EQ(lang_tags_anchor.size(), 6u);
    for (const auto& [lang, field] : langs) {
        tmsg_select_language(lang, &main_tmsgs);
        for (const row& r : rows) EXPECT_STREQ(tmsg(r.lookup, "t", 1), r.*field) << r.lookup << " lang " << lang;
    }
}

TEST_F(TmsgLookup, LanguageOutOfRangeGivesEnglish)
{
    load(k_file, 0);
    // 6 is the first index past the end; the others test a negative, a larger and a huge value.
    for (int lang : {-1, 6, 9, 1000000000}) {
        tmsg_select_language(lang, &main_tmsgs);
        EXPECT_EQ(main_tmsgs.language, 0) << lang;
        EXPECT_STREQ(tmsg("@ONE"), "One");
        EXPECT_STREQ(tmsg("@ES_EMPTY"), "Only English");
        EXPECT_STREQ(tmsg("Cancel"), "Cancel");
    }
    // Loading with such a P9 does the same.
    load(k_file, 42);
    EXPECT_STREQ(tmsg("@ONE"), "One");
}

TEST_F(TmsgLookup, LanguageWithoutTextFallsBackToEnglishOnce)
{
    // Language 3 (ROC) exists as a tag: @ONE has no text there and falls back
    // to English; @NO_ENGLISH has neither and gets an empty text stored.
    load(k_file, 3);
    EXPECT_STREQ(tmsg("@ONE"), "One");
    EXPECT_STREQ(tmsg("@NO_ENGLISH"), "");
    const msg_entry* e = nullptr;
    for (const msg_entry& x : main_tmsgs.msg_entries)
        if (!x.keys.empty() && x.keys[0] == "@NO_ENGLISH") e = &x;
    ASSERT_NE(e, nullptr);
    // Slots 0 to 3 now exist: empty English, an empty filler for Spanish, the French text and the
    // empty text stored for ROC.
    EXPECT_EQ(e->texts.size(), 4u);
}

TEST_F(TmsgLookup, EnglishAccessor)
{
    // Spanish is selected, so an accessor that followed the selection would return Uno.
    load(k_file, 1);
    EXPECT_STREQ(tmsg_english("@ONE"), "One");
    EXPECT_STREQ(tmsg_english("Cancel"), "Cancel");
    // An empty English text and a missing key both give null here, where tmsg gives an empty
    // string and the key itself.
    EXPECT_EQ(tmsg_english("@NO_ENGLISH"), nullptr);
    EXPECT_EQ(tmsg_english("@MISSING"), nullptr);
}

TEST(TmsgLists, Operations)
{
    tmsg_str_list l;
    // Setting index 2 of an empty list first fills 0 and 1 with empty strings.
    EXPECT_EQ(tmsg_list_set_nth(2, "c", &l), 0);
    EXPECT_EQ(l, (tmsg_str_list{"", "", "c"}));
    EXPECT_EQ(tmsg_list_set_nth(0, nullptr, &l), 0);
    EXPECT_EQ(tmsg_list_set_nth(-1, "x", &l), -1);
    // A null still adds an element, which takes the count from 3 to 4.
    EXPECT_EQ(tmsg_list_append(nullptr, &l), 0);
    EXPECT_EQ(count_tmsg_strs_in_list(l), 4);
    EXPECT_EQ(tmsg_list_index_of("c", l), 2);
    EXPECT_EQ(tmsg_list_index_of("C", l), -1);
    EXPECT_EQ(tmsg_list_nth(4, l), nullptr);
    EXPECT_EQ(tmsg_list_nth(-1, l), nullptr);
    tmsg_str_list s{"beta", "Alpha", "alpha", "B", "a"};
    tmsg_list_sort(&s);
    EXPECT_EQ(s, (tmsg_str_list{"a", "Alpha", "alpha", "B", "beta"}));
    tmsg_list_move(&s, &l);
    EXPECT_TRUE(s.empty());
    // The four elements already in l stay and the five of s join them.
    EXPECT_EQ(l.size(), 9u);
    // The nine old elements are replaced, not added to.
    EXPECT_EQ(tmsg_make_language_tags(&l), 0);
    EXPECT_EQ(l, (tmsg_str_list{"ENG", "SPA", "FRC", "ROC", "PRC", "GER", "KOR"}));
}

msg_entry& add(msg_group* g, const char* key, tmsg_str_list texts)
{
    msg_entry* e = tmsg_group_new_entry(g, TMSG_SECTION_CURRENT);
    // A null key leaves the entry keyless; building a string from a null pointer would be
    // undefined.
    if (key) e->keys = {key};
    e->texts = std::move(texts);
    return *e;
}

// Reads the table rows, which sorting reorders. The row of a keyless entry carries its English
// text as the key, which is how Apple appears among the results.
std::vector<std::string> row_keys(const msg_group& g)
{
    std::vector<std::string> r;
    for (const msg_xref& x : g.xref) r.push_back(x.key);
    return r;
}

TEST(TmsgSort, ByKeyTagTextAndHeaderCount)
{
    msg_group g;
    add(&g, "@b", {"zz"});
    add(&g, nullptr, {"Apple"});
    add(&g, "@A", {"yy", "uno"}).header_words = {"X", "Y"};
    add(&g, "@C", {"xx"}).header_words = {"X"};
    add(&g, nullptr, {"apple"});
    // The rows must exist before sorting, since the checks read their order from the table and not
    // from the entry list.
    ASSERT_EQ(tmsg_group_build_xref(&g), 0);
    EXPECT_EQ(g.msg_entry_count, 5);

    // Uppercase sorts before lowercase, so @C precedes @b, and the @ sign comes just before A,
    // which puts the keyless entries last.
    tmsg_sort_group(&g, TMSG_SORT_BY_KEY);  // bytes
    EXPECT_EQ(row_keys(g), (std::vector<std::string>{"@A", "@C", "@b", "Apple", "apple"}));
    tmsg_sort_group(&g, TMSG_SORT_BY_TAG);  // keys without case first, keyless last
    EXPECT_EQ(row_keys(g), (std::vector<std::string>{"@A", "@b", "@C", "Apple", "apple"}));
    // Both apples tie without case, so key bytes put Apple first; then come xx, yy and zz, the
    // texts of @C, @A and @b.
    tmsg_sort_group(&g, 0);  // English text without case, key bytes on a tie
    EXPECT_EQ(row_keys(g), (std::vector<std::string>{"Apple", "apple", "@C", "@A", "@b"}));
    // Only @A has a text at index 1, so the other four tie on the empty string and it goes last.
    tmsg_sort_group(&g, 1);  // a missing text counts as ""
    EXPECT_EQ(row_keys(g).back(), "@A");
    // Larger counts come first: @A has two header words, @C one and the rest none.
    tmsg_sort_group(&g, TMSG_SORT_BY_HEADER_COUNT);
    EXPECT_EQ(row_keys(g), (std::vector<std::string>{"@A", "@C", "@b", "Apple", "apple"}));
    EXPECT_EQ(g.sort_type, TMSG_SORT_BY_HEADER_COUNT);
}

TEST(TmsgEntries, FindAndCompare)
{
    msg_group g;
    add(&g, "@A", {"Alpha"});
    add(&g, nullptr, {"Beta"});
    msg_entry probe;
    probe.keys = {"@A"};
    // No table has been built yet, so this search works on the entries themselves.
    EXPECT_EQ(tmsg_find_entry(probe, &g, TMSG_SEARCH_BY_KEY), &g.msg_entries.front());
    probe.keys = {"@X"};
    probe.texts = {"Beta"};
    EXPECT_EQ(tmsg_find_entry(probe, &g, TMSG_SEARCH_BY_KEY), &g.msg_entries.back());  // falls back to English
    ASSERT_EQ(tmsg_group_build_xref(&g), 0);
    tmsg_sort_group(&g, TMSG_SORT_BY_KEY);
    EXPECT_EQ(tmsg_find_entry(probe, &g, TMSG_SEARCH_BY_KEY), nullptr);  // the sorted table answers alone
    EXPECT_EQ(tmsg_find_entry(probe, &g, TMSG_SEARCH_BY_ENG), &g.msg_entries.back());
    probe.texts.clear();
    // Without an English text the probe has nothing to search by.
    EXPECT_EQ(tmsg_find_entry(probe, &g, TMSG_SEARCH_BY_ENG), nullptr);

    msg_entry a, b;
    a.keys = {"@K"};
    a.texts = {"x", "y"};
    b.keys = {"@K"};
    b.texts = {"x", "z"};
    EXPECT_EQ(tmsg_compare_entries(a, b, TMSG_TAG), 0);
    EXPECT_EQ(tmsg_compare_entries(a, b, 0), 0);
    // The result 1 says that the texts differ, not which sorts first: y comes before z.
    EXPECT_EQ(tmsg_compare_entries(a, b, 1), 1);
    // Neither entry has a text at index 2, and -1 reports that nothing could be compared.
    EXPECT_EQ(tmsg_compare_entries(a, b, 2), -1);
    EXPECT_EQ(tmsg_compare_entries(a, b, 7), -1);
}

TEST(TmsgMerge, EntryMergeMarksRetranslation)
{
    msg_entry src, dst;
    src.keys = {"@K"};
    src.texts = {"New English", "", "frc-new"};
    src.comments = {"src eng comment", "", "", "", "", "", "", "", "c8"};
    src.header_words = {"B", "A"};
    src.header_marks = {"M"};
    dst.texts = {"Old English", "spa-old"};
    dst.comments = {"dst eng comment"};
    dst.header_words = {"A", "C"};
    ASSERT_EQ(tmsg_merge_entry(src, &dst), 0);
    EXPECT_EQ(dst.keys, (tmsg_str_list{"@K"}));
    // The source's English wins, its empty Spanish leaves spa-old alone, and its French fills a
    // slot the target lacked.
    EXPECT_EQ(dst.texts, (tmsg_str_list{"New English", "spa-old", "frc-new"}));
    // The words are united without the duplicate A and end up sorted; plain appending would give
    // A, C, B.
    EXPECT_EQ(dst.header_words, (tmsg_str_list{"A", "B", "C"}));
    EXPECT_EQ(dst.header_marks, (tmsg_str_list{"M"}));
    ASSERT_EQ(dst.comments.size(), 9u);
    EXPECT_EQ(dst.comments[0], "dst eng comment");  // kept: it had one
    // The changed English marks slots 1 to 7, even slot 2, whose French text has just arrived from
    // the source.
    for (size_t i = 1; i < 8; ++i)
        EXPECT_EQ(dst.comments[i], " ** Needs re-translation; English text changed") << i;
    EXPECT_EQ(dst.comments[8], "c8");
}

TEST(TmsgMerge, GroupsMergeAgreeingEntriesAndAppendTheRest)
{
    msg_group src, dst;
    add(&dst, "@A", {"Alpha"});
    add(&dst, "@B", {"Beta", "beta-es"});
    add(&src, "@A", {"Alpha", "alfa"});          // agrees: merged
    add(&src, "@B", {"Beta", "other-es"});       // Spanish differs: appended
    add(&src, "@C", {"Gamma"});                  // new: appended
    // Entries agree when no slot filled on both sides differs. For @A the Spanish exists only in
    // the source and fills the gap; for @B it differs, so a second @B is added and the count goes
    // from two to four.
    ASSERT_EQ(tmsg_merge_groups(&src, &dst), 0);
    EXPECT_EQ(src.msg_entry_count, 0);
    EXPECT_TRUE(src.msg_entries.empty());
    EXPECT_EQ(dst.msg_entry_count, 4);
    EXPECT_EQ(dst.msg_entries.size(), 4u);
    EXPECT_TRUE(dst.has_xref);
    EXPECT_EQ(dst.sort_type, TMSG_UNSORTED);
    EXPECT_EQ(dst.msg_entries.front().texts, (tmsg_str_list{"Alpha", "alfa"}));
    EXPECT_EQ(row_keys(dst), (std::vector<std::string>{"@A", "@B", "@B", "@C"}));
}

TEST(TmsgMerge, CopyTranslationsByEnglishText)
{
    msg_group from, to;
    tmsg_str_list tags;
    tmsg_make_language_tags(&tags);
    add(&from, "@X", {"Stop", "Parar", "Arreter"}).comments = {"from comment"};
    add(&to, "@Y", {"Stop"});
    add(&to, "@Z", {"Stop", "", "keep"}).comments = {"own"};
    add(&to, "@W", {"Other"});
    ASSERT_EQ(tmsg_group_build_xref(&to), 0);
    tmsg_select_language(1, &to, &tags);
    // Only index 1 is wanted, so Arreter is not copied and the French text keep stays.
    const bool wanted[7] = {false, true, false, false, false, false, false};
    // Entries are matched by English text, not key: @Y and @Z both say Stop, which makes two. The
    // source comment goes only to @Y, because @Z has its own.
    EXPECT_EQ(tmsg_copy_translations(&from, &to, wanted), 2);
    auto it = to.msg_entries.begin();
    EXPECT_EQ(it->texts, (tmsg_str_list{"Stop", "Parar"}));
    EXPECT_EQ(it->comments, (tmsg_str_list{"from comment"}));
    ++it;
    EXPECT_EQ(it->texts, (tmsg_str_list{"Stop", "Parar", "keep"}));
    EXPECT_EQ(it->comments, (tmsg_str_list{"own"}));
    // The selected rows follow the new texts.
    EXPECT_STREQ(to.xref[0].text, "Parar");
    // @W has no Spanish text, so its row shows the English one.
    EXPECT_STREQ(to.xref[2].text, "Other");

    msg_group empty;
    // The error goes to standard output, so it is captured to check its wording.
    testing::internal::CaptureStdout();
    EXPECT_EQ(tmsg_copy_translations(&from, &empty, wanted), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: At least one Group contains no entries.\n");
}

}  // namespace
