// The tool, offset and lathe-tool libraries: defaults, byte layout, every
// older version, damage, old text files, and the two builds' start-up loads.
#include <string>

#include "conv_fixture.h"

using namespace std::string_literals;

namespace {

// The image builders assemble library files field by field with le_writer, so a load test does not
// depend on tool_library_save() having the layout right. A test writes an image under its DOS
// name, loads it, and compares the tables, the reported messages and the files left on disk.
class sett_test : public conv_test {
protected:
    // The tables must be allocated before a test indexes them. Tests here that read lathe_tools
    // first switch the build with sett_set_conv_build(true) and then call sett_alloc() again.
    sett_test() { sett_alloc(); }

    // A varn.tl image of a version with every row's fields given by tool.
    std::string tl_image(const std::string& version)
    {
        // After the 40-byte header each row takes 40 bytes: four 16-bit words, the 32-bit speed at
        // offset 8, bin and put-back at 12 and 14, a float at 16 and the text at 20. Row n
        // therefore starts at 40 + 40 * n.
        le_writer w;
        w.bytes(lib_header(version, "tool").data(), 40);
        for (int n = 0; n < MILL_TOOL_ROWS; ++n) {
            // D and H differ from the row number on purpose of the checks: row 7 holds H 9, while
            // the defaults give H 7, so a test can tell a loaded row from a default one.
            w.i16(static_cast<int16_t>(n + 1));  // D
            w.i16(static_cast<int16_t>(n + 2));  // H
            w.i16(8);
            w.i16(3);
            w.i32(1000 * n);
            // Bins run 0 to 9: tools 1 and 7 get bins 1 and 7, tool 200 gets bin 0. Put-back is 1
            // in every row.
            w.i16(static_cast<int16_t>(n % 10));
            w.i16(1);
            w.f32(0);
            std::string d = "TOOL " + std::to_string(n);
            d.resize(20, 'x');  // no NUL: the loader puts one at 19
            w.bytes(d.data(), 20);
        }
        return w.data();
    }
    std::string ol_image(int pairs)
    {
        // Pairs are stored from offset 1, with no pair for index 0, so offset n lies at 40 + (n -
        // 1) * 8, length first and diameter 4 bytes later. A count below 200 gives a file that
        // ends early.
        le_writer w;
        w.bytes(lib_header("8.23", "offset").data(), 40);
        for (int n = 1; n <= pairs; ++n) {
            w.f32(n * 0.5f);
            w.f32(n * 0.25f);
        }
        return w.data();
    }
    std::string ttl_image(const std::string& version, bool old_rows)
    {
        // A row is 74 bytes in the old form and 86 in the new one, which adds six 16-bit words
        // after the description. Mixing up the two sizes would shift every row after the first.
        le_writer w;
        w.bytes(lib_header(version, "Lathe tool").data(), 40);
        for (int i = 0; i < LATHE_TOOL_ROWS; ++i) {
            // The four offsets of row i are i, i + 1, i + 2 and i + 3, so offsets[1] of row 8 must
            // load as 9.
            for (int k = 0; k < 4; ++k)
                w.f32(static_cast<float>(i + k));
            for (int k = 0; k < 5; ++k)
                w.f32(0.5f);
            w.i16(2);                                   // tip
            // Row 5 carries tool number 0 and row 6 the direction 7 below, the two values the
            // loader has to mend. Other rows keep what is stored, such as 48 for row 8.
            w.i16(static_cast<int16_t>(i == 5 ? 0 : 40 + i));  // tool number
            w.zeros(4);
            w.i16(7);                                   // coolant
            w.i16(static_cast<int16_t>(i == 6 ? 7 : -1));  // spindle direction
            w.i16(0);                                   // P1 bit
            w.zeros(4);
            std::string d(19, 'L');
            w.bytes(d.data(), 19);
            w.u8(0);
            if (!old_rows) {
                for (int k = 0; k < 5; ++k)
                    w.i16(9);
                // This last word sits at byte 84 of the row and loads as w84. Its value 4 differs
                // from the default 1, which shows whether it came from the file.
                w.i16(4);
            }
        }
        return w.data();
    }
};

TEST_F(sett_test, DefaultsOfEveryKind)
{
    sett_set_conv_build(true);
    sett_alloc();
    tool_libraries_defaults();
    const mill_tool_entry& t = (*mill_tools)[17];
    EXPECT_EQ(t.d_number, 17);
    EXPECT_EQ(t.h_number, 17);
    EXPECT_EQ(t.coolant, 9);
    EXPECT_EQ(t.spindle_dir, 5);
    EXPECT_EQ(t.spindle_speed, 0);
    EXPECT_EQ(t.atc_bin, -1);
    EXPECT_EQ(t.putback, -1);
    EXPECT_STREQ(t.description, std::string(19, ' ').c_str());
    const lathe_tool_entry& l = (*lathe_tools)[42];
    EXPECT_EQ(l.tool_number, 42);
    EXPECT_EQ(l.coolant, 9);
    EXPECT_EQ(l.spindle_dir, 5);
    EXPECT_EQ(l.w84, 1);
    // A non-zero value goes in first, so the zero below can only come from the reset of the offset
    // library.
    offset_lib->length_offset[3] = 1.5f;
    tool_library_defaults(MILL_OFFSET_LIBRARY);
    EXPECT_EQ(offset_lib->length_offset[3], 0.0f);
}

TEST_F(sett_test, LatheDefaultsTakeBitZeroOfP1)
{
    sett_set_conv_build(true);
    sett_alloc();
    // Parameter 1 is 3, binary 11, so a p1_bit of 1 shows that only bit 0 is taken. It has to be
    // set before the defaults are built, because they read it.
    params({{1, 3}});
    tool_library_defaults(LATHE_TOOL_LIBRARY);
    EXPECT_EQ((*lathe_tools)[1].p1_bit, 1);
}

TEST_F(sett_test, SavesHaveTheirLayoutAndLoadBack)
{
    sett_set_conv_build(true);
    sett_alloc();
    tool_libraries_defaults();
    (*mill_tools)[3].spindle_speed = 1234;
    std::strcpy((*mill_tools)[3].description, "END MILL");
    offset_lib->length_offset[200] = 2.5f;
    offset_lib->diameter_offset[1] = 0.125f;
    (*lathe_tools)[99].offsets[2] = 7.0f;
    // Both flags are raised by hand so that the saves can be seen to clear them.
    tool_lib->tool_modified = tool_lib->offset_modified = 1;
    for (int kind : {LATHE_TOOL_LIBRARY, MILL_TOOL_LIBRARY, MILL_OFFSET_LIBRARY})
        ASSERT_EQ(tool_library_save(kind, DIR), 1) << kind;
    EXPECT_EQ(tool_lib->tool_modified, 0);
    EXPECT_EQ(tool_lib->offset_modified, 0);

    const std::string tl = read("VARN.TL"), ol = read("VARN.OL"), ttl = read("VARN.TTL");
    ASSERT_EQ(tl.size(), TL_FILE_SIZE);
    ASSERT_EQ(ol.size(), OL_FILE_SIZE);
    ASSERT_EQ(ttl.size(), TTL_FILE_SIZE);
    EXPECT_EQ(tl.substr(0, 40), lib_header("8.23", "tool"));
    EXPECT_EQ(ol.substr(0, 40), lib_header("8.23", "offset"));
    EXPECT_EQ(ttl.substr(0, 40), lib_header("8.23", "Lathe tool"));
    // Row 3 starts at 40 + 3 * 40 = 160 and its speed is 8 bytes in, at 168.
    EXPECT_EQ(i32_at(tl, 40 + 3 * 40 + 8), 1234);
    // Nine characters are compared so that the NUL after the eight letters of END MILL is checked
    // too.
    EXPECT_EQ(tl.substr(40 + 3 * 40 + 20, 9), "END MILL\0"s);
    // The length of offset 200 is the first half of the last pair, at 40 + 199 * 8 = 1632. The
    // diameter of offset 1 is the second half of the first pair, at 44.
    EXPECT_EQ(f32_at(ol, 40 + 199 * 8), 2.5f);
    EXPECT_EQ(f32_at(ol, 44), 0.125f);
    // Lathe row 99 starts at 40 + 99 * 86 = 8554, and its third float, offsets[2], follows 8 bytes
    // later.
    EXPECT_EQ(f32_at(ttl, 40 + 99 * 86 + 8), 7.0f);
    EXPECT_EQ(i16_at(ttl, 40 + 99 * 86 + 84), 1);

    // Memory is put back to defaults before loading, otherwise the values set above would still be
    // there and the checks would pass without reading a file.
    tool_libraries_defaults();
    tool_libraries_clear_offsets();
    // Lathe and mill tool loads share tool_header, so the order matters to the header check at the
    // end: with the two swapped it would hold the lathe text.
    for (int kind : {LATHE_TOOL_LIBRARY, MILL_TOOL_LIBRARY, MILL_OFFSET_LIBRARY})
        ASSERT_EQ(tool_library_load(kind, DIR), 1) << kind;
    EXPECT_EQ((*mill_tools)[3].spindle_speed, 1234);
    EXPECT_STREQ((*mill_tools)[3].description, "END MILL");
    EXPECT_EQ(offset_lib->length_offset[200], 2.5f);
    EXPECT_EQ((*lathe_tools)[99].offsets[2], 7.0f);
    EXPECT_EQ(std::string(tool_lib->tool_header, 40), lib_header("8.23", "tool"));  // the kind loaded last
    EXPECT_EQ(std::string(tool_lib->offset_header, 40), lib_header("8.23", "offset"));
}

TEST_F(sett_test, AnOlderToolLibraryLosesItsChangerBins)
{
    write("VARN.TL", tl_image("8.05"));
    ASSERT_EQ(tool_library_load(MILL_TOOL_LIBRARY, DIR), 1);
    // The stored bins are 1, 7 and 0 and the stored put-back is 1, yet a version 8.05 file must
    // give -1 and 0 for each. The rest of the row is still used, as the H number below shows.
    for (int n : {1, 7, 200}) {
        EXPECT_EQ((*mill_tools)[n].atc_bin, -1);
        EXPECT_EQ((*mill_tools)[n].putback, 0);
    }
    EXPECT_EQ((*mill_tools)[7].h_number, 9);
    EXPECT_EQ((*mill_tools)[7].description[19], '\0');
    // The same rows under version 8.1 keep their bin and put-back, so the version in the header
    // alone decides.
    write("VARN.TL", tl_image("8.1"));
    ASSERT_EQ(tool_library_load(MILL_TOOL_LIBRARY, DIR), 1);
    EXPECT_EQ((*mill_tools)[7].atc_bin, 7);
    EXPECT_EQ((*mill_tools)[7].putback, 1);
}

TEST_F(sett_test, LatheRowsAreMendedAndOldRowsWidened)
{
    sett_set_conv_build(true);
    sett_alloc();
    params({{1, 1}, {163, 1}});
    // Old rows have no word at byte 84, so w84 becomes the default 1 instead of 4. The images
    // store 0 as the P1 bit throughout; 8.23 and 8.2 keep that 0, while 8.1 must end with 1.
    struct {
        const char* version;
        bool old_rows;
        int16_t w84, p1;
    } cases[] = {{"8.23", false, 4, 0}, {"8.2", true, 1, 0}, {"8.1", true, 1, 1}};
    for (const auto& c : cases) {
        write("VARN.TTL", ttl_image(c.version, c.old_rows));
        ASSERT_EQ(tool_library_load(LATHE_TOOL_LIBRARY, DIR), 1) << c.version;
        EXPECT_EQ((*lathe_tools)[6].spindle_dir, 5) << c.version;   // 7 is not a direction
        EXPECT_EQ((*lathe_tools)[7].spindle_dir, -1) << c.version;
        EXPECT_EQ((*lathe_tools)[5].tool_number, 5) << c.version;   // 0 reads as the row
        EXPECT_EQ((*lathe_tools)[8].tool_number, 48) << c.version;
        EXPECT_EQ((*lathe_tools)[8].w84, c.w84) << c.version;
        EXPECT_EQ((*lathe_tools)[8].p1_bit, c.p1) << c.version;
        EXPECT_EQ((*lathe_tools)[8].offsets[1], 9.0f) << c.version;
    }
}

TEST_F(sett_test, ShortOffsetFileIsAReadErrorAndVarnRewritesIt)
{
    // The offset file stops after 150 pairs, while the tool file is complete, so a failure of one
    // library can be seen not to disturb the other.
    write("VARN.TL", tl_image("8.23"));
    write("VARN.OL", ol_image(150));
    tool_libraries_load(DIR);
    EXPECT_EQ((*mill_tools)[7].h_number, 9);  // the tool library stays as loaded
    // The file does hold a length of 5.0 for offset 10. Reading 0 shows that pairs read before the
    // error are thrown away and not mixed with defaults.
    EXPECT_EQ(offset_lib->length_offset[10], 0.0f);
    EXPECT_TRUE(rep.has("@ERR_READ@ERR_LOAD_OFFSET_LIB"));
    EXPECT_TRUE(rep.has("@USING_DEFAULTS_MESSAGE"));
    // The damaged file is kept aside, then the defaults are written.
    EXPECT_EQ(read("VARNOL.BAD"), ol_image(150));
    EXPECT_EQ(read("VARN.OL").size(), OL_FILE_SIZE);
    EXPECT_EQ(f32_at(read("VARN.OL"), 40 + 9 * 8), 0.0f);
    EXPECT_EQ(read("VARN.TL"), tl_image("8.23"));
}

TEST_F(sett_test, VarnNamesTheBadPairInVarnconv)
{
    sett_set_conv_build(true);
    write("VARN.OL", ol_image(150));
    // Pairs 1 to 150 are complete, so the first length that cannot be read is number 151, the one
    // named on the console.
    EXPECT_EQ(tool_library_load(MILL_OFFSET_LIBRARY, DIR), 0);
    EXPECT_EQ(rep.count(recording_reporter::CONSOLE, "bad length offset at #151"), 1);
    EXPECT_EQ(read("VARN.OL"), ol_image(150));  // VARNCONV never rewrites
}

TEST_F(sett_test, MissingLibrariesAreWrittenWithDefaultsAtVarnStartUp)
{
    tool_libraries_load(DIR);
    EXPECT_TRUE(rep.has("@ERR_OPEN@ERR_LOAD_TOOL_LIB"));
    EXPECT_EQ(read("VARN.TL").size(), TL_FILE_SIZE);
    EXPECT_EQ(read("VARN.OL").size(), OL_FILE_SIZE);
    EXPECT_EQ(tool_lib->is_mill, 1);
}

TEST_F(sett_test, OldVersionAndOldTextFilesAreLeftForTheConverter)
{
    // One file has a proper header with too old a version, the other is plain text with no library
    // header. Both must be refused as CFG_FAIL_VERSION, not as read errors.
    const std::string old_binary = tl_image("3.9");
    const std::string text = dos_lines({"tool table", "T1 H1 D1 drill"});
    for (const std::string& file : {old_binary, text}) {
        // The message counts below must be exactly 1, so entries from the previous pass have to
        // go.
        rep.entries.clear();
        write("VARN.TL", file);
        int st = CFG_OK;
        EXPECT_EQ(tool_library_load(MILL_TOOL_LIBRARY, DIR, &st), 0);
        EXPECT_EQ(st, CFG_FAIL_VERSION);
        EXPECT_EQ(rep.count(recording_reporter::BOX, "@ERR_CONVERT@ERR_TOOL_LIB_OLD"), 1);
        EXPECT_EQ(rep.count(recording_reporter::BOX, "@MSG_RUN_CONVERT"), 1);
        EXPECT_EQ((*mill_tools)[7].h_number, 7);  // the defaults stand
        // A start-up load writes defaults over a missing or damaged library. A file that still
        // awaits conversion must be exempt, or the user's tools would be lost.
        tool_libraries_load(DIR);
        EXPECT_EQ(read("VARN.TL"), file);  // never overwritten before it is converted
        EXPECT_FALSE(exists("VARNTL.BAD"));
    }
}

TEST_F(sett_test, AFailedSaveKeepsTheModifiedFlagAndTheHeader)
{
    tool_libraries_defaults();
    tool_lib->tool_modified = 1;
    // The save fails on a write to this file. Keeping tool_modified at 1 means the unsaved change
    // is still known, and no partial VARN.TL stays behind.
    dos_fault_write_once("VARN.TL");
    int st = CFG_OK;
    EXPECT_EQ(tool_library_save(MILL_TOOL_LIBRARY, DIR, &st), 0);
    EXPECT_EQ(st, CFG_FAIL_WRITE);
    EXPECT_EQ(tool_lib->tool_modified, 1);
    EXPECT_EQ(tool_lib->tool_header[0], '\0');
    EXPECT_TRUE(rep.has("@ERR_WRITE@ERR_SAVE_TOOL_LIB"));
    EXPECT_FALSE(exists("VARN.TL"));
}

TEST_F(sett_test, VarnconvFindsALatheByItsFileAndMillFilesSilentlyOtherwise)
{
    sett_set_conv_build(true);
    write("VARN.TL", tl_image("8.23"));
    write("VARN.OL", ol_image(200));
    EXPECT_EQ(tool_libraries_load(DIR), 1);
    EXPECT_EQ(tool_lib->is_mill, 1);
    // With valid mill files the lathe probe may leave no timed message: each entry is either a box
    // removal or has a time of 0.
    for (const auto& e : rep.entries)
        EXPECT_TRUE(e.kind == recording_reporter::BOX_REMOVE || e.ms == 0) << e.key;
    // The mill files are still present, so is_mill turning 0 shows that a lathe file takes
    // precedence over them.
    write("VARN.TTL", ttl_image("8.23", false));
    EXPECT_EQ(tool_libraries_load(DIR), 1);
    EXPECT_EQ(tool_lib->is_mill, 0);
}

TEST_F(sett_test, AShortLibraryHeaderIsAReadError)
{
    sett_set_conv_build(true);
    // Seven bytes are well short of the 40-byte header, so the load must stop before any row is
    // looked at.
    write("VARN.TTL", "VARN v.");
    EXPECT_EQ(tool_library_load(LATHE_TOOL_LIBRARY, DIR), 0);
    EXPECT_TRUE(rep.has("@ERR_READ@ERR_LOAD_TOOL_LIB"));
    EXPECT_EQ(rep.count(recording_reporter::CONSOLE, "Bad library header"), 1);
}

}  // namespace

namespace {

// A description of 20 characters without its NUL (a damaged row) is read as
// 19 characters and a NUL: no text of a row ever runs past its field.
TEST(sett_rows, DescriptionWithoutItsNulIsReadTerminated)
{
    // One 40-byte mill row is built by hand, in the same field order as tl_image().
    le_writer full;
    full.i16(1);
    full.i16(2);
    full.i16(9);
    full.i16(5);
    full.i32(1000);
    full.i16(-1);
    full.i16(-1);
    full.f32(0.5f);
    full.bytes(std::string(20, 'A').data(), 20);
    le_reader r(full.data());
    mill_tool_entry t;
    mill_tool_read(r, &t);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(std::string(t.description), std::string(19, 'A'));
    EXPECT_EQ(t.spindle_speed, 1000);
    le_writer back;
    mill_tool_write(back, t);
    // Writing the row again keeps its 40 bytes, but the last one is now NUL where the input had an
    // A.
    EXPECT_EQ(back.size(), full.size());
    EXPECT_EQ(back.data().back(), '\0');
}

}  // namespace
