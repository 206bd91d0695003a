// griddemo run headless with key scripts in a prepared home folder, as a new
// user would run it: the grid menu as its owner runs it, and the project's
// pictures drawn from varn.pic and from their files.
#include <gtest/gtest.h>

#include <cstring>

#include "support/demo_run.h"
#include "support/screen_pattern.h"

namespace {

// A BMP image of the generator (4 or 24 bits): its pixels as 0xRRGGBB.
struct bmp_pixels {
    // Height is taken as positive, so a picture whose rows are stored top-down is not handled.
    int width = 0, height = 0;
    // Top row first and left to right, whatever the order in the file, so pixel (x, y) is rgb[y *
    // width + x].
    std::vector<uint32_t> rgb;
};

// Reads four bytes, lowest first; at + 3 must lie inside the string.
uint32_t le32(const std::string& s, size_t at)
{
    // The uint8_t casts stop bytes of 0x80 and above from being sign-extended, and the top byte is
    // widened to uint32_t first so that the shift by 24 cannot overflow an int.
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
           static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// Takes the data offset from byte 10, the width from 18, the height from 22 and the bit depth from
// 28. Any depth other than 24 is read as 4 bits, and the compression field is not looked at, so
// only plain images may be passed in.
bmp_pixels decode(const std::string& s)
{
    bmp_pixels p;
    p.width = static_cast<int>(le32(s, 18));
    p.height = static_cast<int>(le32(s, 22));
    int bits = static_cast<uint8_t>(s[28]);
    size_t data = le32(s, 10);
    // Rows are padded to a multiple of 4 bytes. A 24-bit row of 65 pixels has 1560 bits: (1560 +
    // 31) / 32 * 4 gives 196 bytes for 195 bytes of pixels.
    size_t row_size = (bits * p.width + 31) / 32 * 4;
    // Blue, green and red are stored in that order, both in 24-bit pixels and in palette entries,
    // so one helper serves both depths.
    auto colour = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
               static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at]);
    };
    for (int y = 0; y < p.height; ++y) {
        // The file holds the bottom row first, so y = 0 reads the last stored row.
        size_t row = data + (p.height - 1 - y) * row_size;
        for (int x = 0; x < p.width; ++x) {
            if (bits == 24) {
                p.rgb.push_back(colour(row + 3 * x));
            } else {
                uint8_t b = static_cast<uint8_t>(s[row + x / 2]);
                // Two pixels share a byte, the left one in the high four bits: x = 0 gives b >> 4
                // and x = 1 gives b & 15.
                int index = x % 2 ? b & 15 : b >> 4;
                // The palette follows 54 bytes of headers with 4 bytes an entry, so index 3 is
                // read at byte 66.
                p.rgb.push_back(colour(54 + 4 * index));
            }
        }
    }
    return p;
}

// Each test runs the demo with a key script and compares its printed lines, its screenshots and
// the files it leaves in the home folder.
class GridDemo : public DemoRun {
protected:
    // Hides the base's run so that the tests pass just a key script and the demo's arguments.
    int run(const std::string& script, const std::string& args) { return DemoRun::run(GRIDDEMO_PATH, script, args); }
    // The named image of varn.pic ("" when absent).
    std::string container_image(const std::string& name)
    {
        // The container has its image count at byte 4, the start of the image data at byte 8, and
        // a directory of 92-byte entries from byte 12. An entry starts with its name and holds at
        // byte 88 the image's offset from the data start. The name must match in case here, and
        // the returned string runs on to the end of the container, which decode does not mind.
        std::string pic = demo_read_file(home / "varn.pic");
        int count = static_cast<int>(le32(pic, 4));
        uint32_t base = le32(pic, 8);
        for (int i = 0; i < count; ++i)
            if (std::strcmp(pic.data() + 12 + 92 * i, name.c_str()) == 0)
                return pic.substr(base + le32(pic, 12 + 92 * i + 88));
        return "";
    }
    // How many pixels of the box at (10, 10) differ from the picture; the
    // top-left colour's pixels must stay the background when keyed.
    int mismatches(const std::vector<uint32_t>& shot, const bmp_pixels& p, bool keyed, uint32_t bg)
    {
        int n = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                // Shot pixels carry more than the colour in their 32 bits, so they are masked to
                // 24 bits before the comparison. Picture pixel (0, 0) is compared with shot index
                // 10 * 640 + 10 = 6410.
                uint32_t want = p.rgb[y * p.width + x];
                if (keyed && want == p.rgb[0])
                    want = bg;
                n += (shot[(10 + y) * 640 + 10 + x] & 0xFFFFFF) != want;
            }
        return n;
    }
    // Counts over full 640-pixel rows, with y1 and y2 both included.
    static int count_in(const std::vector<uint32_t>& s, int y1, int y2, uint32_t not_colour)
    {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = 0; x < 640; ++x)
                n += (s[y * 640 + x] & 0xFFFFFF) != not_colour;
        return n;
    }
};

TEST_F(GridDemo, EveryContainerEntryDrawsItsPixels)
{
    const char* entries[] = {"XMove.BMP",   "YMove.BMP",   "ZMove.BMP",   "rottable.bmp", "toolheight1.bmp",
                             "tooldiam1.bmp", "SetXLft.BMP", "SetXRgt.BMP", "SetXCtr.BMP", "SetYFnt.BMP",
                             "SetYBck.BMP", "SetYCtr.BMP", "setZPos.bmp", "SetRTNeg.bmp", "SetRTPos.bmp",
                             "SetRTZro.bmp", "digmenu1.bmp", "digmenu2.bmp", "digmenu3.bmp", "digmenu4.bmp"};
    int n = 0;
    for (const char* e : entries) {
        SCOPED_TRACE(e);
        std::string image = container_image(e);
        ASSERT_FALSE(image.empty());
        bmp_pixels p = decode(image);
        // Every fifth entry, from the first on, is also drawn keyed: 4 of the 20, which keeps the
        // number of program runs down.
        std::vector<bool> flags = n++ % 5 == 0 ? std::vector<bool>{false, true} : std::vector<bool>{false};
        for (bool keyed : flags) {
            // The shot must come before Esc, because Esc ends the demo's wait and with it the
            // program.
            ASSERT_EQ(run("shot e.png\nkey Esc\n", std::string("entry ") + e + (keyed ? " 1" : " 0")), 0) << err;
            EXPECT_EQ(out, std::string("entry ") + e + " 0\n");
            std::vector<uint32_t> s = shot("e.png");
            ASSERT_FALSE(s.empty());
            // The bottom right corner serves as the background sample, so a picture must not reach
            // it.
            uint32_t bg = s[479 * 640 + 639] & 0xFFFFFF;
            EXPECT_EQ(mismatches(s, p, keyed, bg), 0);
            // The first pixel to the right of the picture and the first one below it must still be
            // background, so nothing is drawn past its size.
            EXPECT_EQ(s[10 * 640 + 10 + p.width] & 0xFFFFFF, bg);
            EXPECT_EQ(s[(10 + p.height) * 640 + 10] & 0xFFFFFF, bg);
            if (!keyed)  // one look at each for a person
                std::filesystem::copy_file(home / "e.png",
                                           std::filesystem::path(VARN_BINARY_DIR) / (std::string("picture-") + e + ".png"),
                                           std::filesystem::copy_options::overwrite_existing);
        }
    }
    // The container's entry is spelled XMove.BMP; the demo must find it in lower case too, and it
    // prints the name as it was given.
    ASSERT_EQ(run("shot e.png\nkey Esc\n", "entry xmove.bmp 0"), 0) << err;
    EXPECT_EQ(out, "entry xmove.bmp 0\n");
}

TEST_F(GridDemo, ThePictureFilesDrawTheirPixels)
{
    // The same file under two spellings: the demo gets the backslash path, the test reads it
    // through the host path.
    struct file {
        const char* dos;
        const char* host;
        int width, height;
    } files[] = {{"BMPS\\M_RHSET.BMP", "BMPS/M_RHSET.BMP", 210, 160},
                 {"BMPS\\M_MHSET.BMP", "BMPS/M_MHSET.BMP", 210, 160},
                 {"GEN_AD.BMP", "GEN_AD.BMP", 381, 216},
                 {"GEN_LOGO.BMP", "GEN_LOGO.BMP", 65, 65}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.dos);
        bmp_pixels p = decode(demo_read_file(home / f.host));
        EXPECT_EQ(p.width, f.width);
        EXPECT_EQ(p.height, f.height);
        for (int flag : {0, 1}) {
            ASSERT_EQ(run("shot p.png\nkey Esc\n", std::string("picture '") + f.dos + "' " + std::to_string(flag)), 0)
                << err;
            EXPECT_EQ(out, std::string("picture ") + f.dos + " 0\n");
            std::vector<uint32_t> s = shot("p.png");
            ASSERT_FALSE(s.empty());
            EXPECT_EQ(mismatches(s, p, flag == 1, s[479 * 640 + 639] & 0xFFFFFF), 0);
            // The + 5 steps over "BMPS/", so that the picture's name has no folder in it.
            std::string png = std::string("picture-") + (std::strchr(f.host, '/') ? f.host + 5 : f.host) + ".png";
            if (flag == 1)
                std::filesystem::copy_file(home / "p.png", std::filesystem::path(VARN_BINARY_DIR) / png,
                                           std::filesystem::copy_options::overwrite_existing);
        }
    }
}

TEST_F(GridDemo, UnreadablePicturesLeaveTheBox)
{
    std::string ad = demo_read_file(home / "GEN_AD.BMP");
    // The last 500 bytes are pixel data, so the header of the cut file still promises the full
    // size.
    std::string compressed = ad, wide = ad, cut = ad.substr(0, ad.size() - 500);
    // Byte 30 is the compression field, where 0 means plain pixels.
    compressed[30] = 1;
    // 5000 is 0x1388, so byte 18 becomes 0x88 and byte 19 becomes 0x13.
    wide[18] = static_cast<char>(5000 & 0xFF);
    wide[19] = static_cast<char>(5000 >> 8);
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // demo opens it.
    std::ofstream(home / "COMP.BMP", std::ios::binary) << compressed;
    std::ofstream(home / "WIDE.BMP", std::ios::binary) << wide;
    std::ofstream(home / "CUT.BMP", std::ios::binary) << cut;
    ASSERT_EQ(run("shot a.png\nkey Esc\n", "entry NOSUCH.BMP 0"), 0) << err;
    EXPECT_EQ(out, "entry NOSUCH.BMP -1\n");
    std::vector<uint32_t> blank = shot("a.png");
    ASSERT_FALSE(blank.empty());
    // The whole screen must have one colour, which makes this shot the reference for the refused
    // files below.
    EXPECT_EQ(count_in(blank, 0, 479, blank[0] & 0xFFFFFF), 0);
    for (const char* f : {"COMP.BMP", "WIDE.BMP", "CUT.BMP"}) {
        ASSERT_EQ(run("shot b.png\nkey Esc\n", std::string("picture ") + f + " 0"), 0) << err;
        EXPECT_EQ(out, std::string("picture ") + f + " -1\n");
        // Comparing the full screen shows that nothing was drawn in part, not even the rows that
        // the cut file still has.
        EXPECT_EQ(shot("b.png"), blank) << f;
    }
}

TEST_F(GridDemo, Kind12TogglesEditsAndThePrompt)
{
    // Space toggles the cell in column 3 after the box has gone; the moves that follow end on row
    // 1, column 2, where 42 is typed, and F10 leaves with event 0.
    ASSERT_EQ(run("shot c2.png\nkey Right\nshot c3.png\nkey x\nshot box.png\nwait 400\nkey Space\n"
                  "key Down\nkey Down\nkey End\nkey Right\ntext \"42\"\nkey Enter\nkey F10\n",
                  "grid 12"),
              0)
        << err;
    std::vector<std::string> events = demo_lines(out, "event");
    ASSERT_EQ(events.size(), 3u) << out;
    EXPECT_EQ(events[0].rfind("event 3 row 1 col 3", 0), 0u) << events[0];
    // The demo prints the text before it stores it, so the padding to five characters already
    // comes from the menu.
    EXPECT_EQ(events[1], "event 3 row 1 col 2 text '   42'");
    EXPECT_EQ(events[2].rfind("event 0 ", 0), 0u) << events[2];
    EXPECT_EQ(demo_lines(out, "row 1:"), std::vector<std::string>{"row 1: R01|   42|On|"});
    std::vector<uint32_t> c2 = shot("c2.png"), c3 = shot("c3.png"), box = shot("box.png");
    ASSERT_FALSE(c2.empty() || c3.empty() || box.empty());
    uint32_t bg = c2[300 * 640 + 639] & 0xFFFFFF;
    // The strip of rows 415 to 434 is empty while the cursor is in column 2 and has the prompt
    // once it is in column 3.
    EXPECT_EQ(count_in(c2, 415, 434, bg), 0);
    EXPECT_GT(count_in(c3, 415, 434, bg), 0);
    // What the wrong key x added to the screen must reach across x = 320, the middle of the
    // screen.
    view_rect d = screen_difference(c3, box);
    EXPECT_GE(d.x1, 0);
    EXPECT_LT(d.x1, 320);
    EXPECT_GT(d.x2, 320);
    std::vector<std::string> hot = demo_lines(out, "hot_key");
    EXPECT_FALSE(hot.empty());
    // The context is the last number on the line, and it must be 29 for each key passed on.
    for (const std::string& h : hot)
        EXPECT_EQ(h.substr(h.size() - 3), " 29") << h;
    std::filesystem::copy_file(home / "c3.png", std::filesystem::path(VARN_BINARY_DIR) / "grid-menu.png",
                               std::filesystem::copy_options::overwrite_existing);
}

TEST_F(GridDemo, Kind7MeasuresScrollsAndKeepsItsRow)
{
    // Three Downs lead from row 1 to row 4. The first F2 returns event 12; the second, in column
    // 2, returns none but changes the screen, which the two shots show.
    ASSERT_EQ(run("key Down\nkey Down\nkey Down\nkey F2\nkey Right\nshot a.png\nkey F2\nshot b.png\nwait 2100\nkey Esc\n",
                  "grid 7"),
              0)
        << err;
    std::vector<std::string> events = demo_lines(out, "event");
    ASSERT_EQ(events.size(), 2u) << out;
    EXPECT_EQ(events[0].rfind("event 12 row 4 col 2", 0), 0u);
    EXPECT_EQ(events[1].rfind("event 1 ", 0), 0u);
    EXPECT_NE(shot("a.png"), shot("b.png"));
    EXPECT_EQ(demo_lines(out, "job row"), std::vector<std::string>{"job row 4"});
    std::string job = demo_read_file(home / "VARN.JOB");
    ASSERT_GT(job.size(), 6153u);
    // The row is kept in the job file as a 16-bit word, low byte first.
    EXPECT_EQ(static_cast<uint8_t>(job[6152]) | static_cast<uint8_t>(job[6153]) << 8, 4);

    // This run uses the same home folder, so it starts on row 4 from the saved job without any
    // Down.
    ASSERT_EQ(run("text \"5\"\nkey Enter\nkey End\nkey Down\nkey PgDn\nkey Home\nkey Up\nkey Esc\n", "grid 7"), 0)
        << err;
    events = demo_lines(out, "event");
    ASSERT_FALSE(events.empty()) << out;
    EXPECT_EQ(events[0], "event 3 row 4 col 2 text '    5'");
    // With 30 rows and 10 visible, the top stays within 1 to 21. End asks for 300 rows and gets
    // from 1 to 21; Down and PgDn then cannot move it and report 0. Home goes back to 1, where Up
    // reports 0.
    EXPECT_EQ(demo_lines(out, "scroll"),
              (std::vector<std::string>{"scroll 101 300 1", "scroll 101 1 0", "scroll 101 10 0",
                                        "scroll 100 300 1", "scroll 100 1 0"}));
    EXPECT_EQ(demo_lines(out, "job row"), std::vector<std::string>{"job row 1"});
}

TEST_F(GridDemo, Kind9CycleStart)
{
    // The first Alt-S comes with no edit open and gives event 2. The second comes while 7 is being
    // typed and gives event 21 with the typed text, which the demo stores just as it does for
    // event 3.
    ASSERT_EQ(run("key Alt-S\nkey F1\ntext \"7\"\nkey Alt-S\nkey Esc\n", "grid 9"), 0) << err;
    std::vector<std::string> events = demo_lines(out, "event");
    ASSERT_EQ(events.size(), 4u) << out;
    EXPECT_EQ(events[0].rfind("event 2 ", 0), 0u);
    EXPECT_EQ(events[1].rfind("event 13 ", 0), 0u);
    EXPECT_EQ(events[2], "event 21 row 1 col 2 text '    7'");
    EXPECT_EQ(demo_lines(out, "hot_key 287").front(), "hot_key 287 29");
    EXPECT_EQ(demo_lines(out, "row 1:"), std::vector<std::string>{"row 1: R01|    7|Off|"});
}

}  // namespace

namespace {

TEST_F(GridDemo, FileSelectorMarks)
{
    // C.TXT is there to show that the pattern keeps other extensions out of the list.
    for (const char* f : {"A.CNC", "B.CNC", "C.TXT", "D.CNC"})
        std::ofstream(home / f) << "G0 X0\n";
    // The cases cover marking one by one, Esc dropping the marks, F2 marking all, Enter taking the
    // current file in single choice, Space in single choice, and a pattern without a match, which
    // needs no key to end.
    struct files_case {
        const char* script;
        const char* args;
        std::vector<std::string> marked;
    } cases[] = {
        {"key Space\nkey Down\nkey Down\nkey Space\nkey Enter\n", "'*.CNC' 1 0", {"marked A.CNC", "marked D.CNC"}},
        {"key Space\nkey Down\nkey Space\nkey Esc\n", "'*.CNC' 1 0", {"marked none"}},
        {"key F2\nkey Enter\n", "'*.CNC' 1 0", {"marked A.CNC", "marked B.CNC", "marked D.CNC"}},
        {"key Down\nkey Enter\n", "'*.CNC' 0 0", {"marked B.CNC"}},
        {"key Space\nshot box.png\nwait 400\nkey Enter\n", "'*.CNC' 0 1", {"marked A.CNC"}},
        {"shot none.png\nwait 2100\n", "'*.XYZ' 1 0", {"marked none"}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run(c.script, std::string("files ") + c.args), 0) << err;
        EXPECT_EQ(demo_lines(out, "marked"), c.marked) << c.script << c.args << out << err;
    }
    // Both shots come from earlier runs of the loop and are still in the home folder.
    std::vector<uint32_t> none = shot("none.png"), box = shot("box.png");
    ASSERT_FALSE(none.empty() || box.empty());
    uint32_t bg = none[300 * 640 + 639] & 0xFFFFFF;
    EXPECT_GT(count_in(none, 200, 280, bg), 0);  // the box of the empty match
    // This run is only for the picture of the list, so its marks are not checked.
    ASSERT_EQ(run("shot list.png\nkey Enter\n", "files '*.CNC' 1 0"), 0) << err;
    std::filesystem::copy_file(home / "list.png", std::filesystem::path(VARN_BINARY_DIR) / "file-selector.png",
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
