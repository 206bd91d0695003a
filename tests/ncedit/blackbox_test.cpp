// The built ncedit from outside: headless with key scripts and text shots,
// in a prepared machine folder, run from C:\VARN\NCFILES as an operator
// would start it.
#include <cstring>

#include "front/front.h"
#include "ncedit_fixture.h"
#include "shared/config/cfgfile.h"
#include "shared/config/le_io.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/reporter.h"
#include "support/console_row.h"
#include "support/test_job.h"

namespace {

// Three lines, each ending in CR LF. They show on screen rows 2 to 4 because row 1 is the status
// line, so text line n is row n + 1.
const std::string k_three = "G0 X1\r\nG1 Y2\r\nM2\r\n";

// Reads a signed little-endian word; the caller makes sure that at + 1 lies inside the string. The
// casts to unsigned stop a byte of 80h or more from spreading its sign: FF FF gives -1, and 07 00
// gives 7.
int16_t le16(const std::string& b, size_t at)
{
    return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Adds two writers of machine files to the base fixture. Both have to be called before run, since
// the editor is a separate program that finds its settings in the folder.
class blackbox : public ncedit_test {
protected:
    // VARN.JOB naming another program with part count 7.
    void write_job(const char* program = "C:\\VARN\\NCFILES\\OTHER.CNC")
    {
        write_test_job("C:\\VARN\\", program, 7);
    }
    // VARN.PRM with P7 set.
    void write_params(double p7)
    {
        // Keeps the messages of loading and saving out of the test's output for the length of this
        // helper.
        recording_reporter quiet;
        scoped_reporter use(&quiet);
        cfgfile_reset();
        varnsetp_reset();
        // Defaults first, then the file over them, then the one changed value, so the other
        // parameters are written back as they were loaded.
        init_setp();
        load_parameter_file("C:\\VARN\\");
        machine_info->p[7] = p7;
        save_parameter_file("C:\\VARN\\");
        // Leaves none of the loaded parameters behind in the test process.
        varnsetp_reset();
    }
};

}  // namespace

TEST_F(blackbox, ScreenTypingSaveAndTheJobAtTheEnd)
{
    put("PROG.CNC", k_three);
    // The job starts with another program and a part count of 7, so that the name and the zero
    // checked at the end can only come from the editor.
    write_job();
    // The file already exists, which is why F2 asks before it overwrites. After Y the text counts
    // as unmodified, and F10 leaves without a question.
    ASSERT_EQ(run("prog.cnc", "shot @start\n"
                              "text \"N5 \"\nshot @typed\n"
                              "key F2\nshot @asked\n"
                              "key Y\nshot @saved\n"
                              "key Ins\nshot @overwrite\n"
                              "key F10\n"),
              0);
    text_shot s = shot("start");
    // A missing shot would make the screen checks below meaningless, so the test stops here.
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.at(1, 1, 4), "Line");
    EXPECT_EQ(s.at(1, 5, 18), " 1            ");
    EXPECT_EQ(s.at(1, 19, 24), "Column");
    EXPECT_EQ(s.at(1, 26, 32), "1      ");
    EXPECT_EQ(s.at(1, 33, 41), "Insert   ");
    EXPECT_EQ(s.at(1, 43, 50), std::string(8, ' '));
    EXPECT_EQ(s.at(1, 53, 60), "PROG.CNC");
    for (int c = 1; c <= 80; ++c)
        EXPECT_EQ(s.attr(1, c), 0x30) << c;
    for (int r = 2; r <= 22; ++r)
        for (int c = 1; c <= 80; ++c)
            ASSERT_EQ(s.attr(r, c), 0x1F) << r << " " << c;
    EXPECT_EQ(s.line(2), "G0 X1");
    EXPECT_EQ(s.line(4), "M2");
    // Code page 437: C4h is the horizontal rule, C2h a rule with a branch downwards and B3h the
    // vertical bar. The branches stand in columns 8, 16 and so on to 72, above the bars of the two
    // key rows. Screen columns count from 1, string indexes from 0.
    std::string sep(80, '\xC4'), bars(80, ' ');
    for (int c = 8; c <= 72; c += 8) {
        sep[static_cast<size_t>(c - 1)] = '\xC2';
        EXPECT_EQ(s.at(24, c, c), "\xB3") << c;
        EXPECT_EQ(s.at(25, c, c), "\xB3") << c;
    }
    EXPECT_EQ(s.row(23), sep);
    EXPECT_EQ(s.at(24, 3, 6), "Help");
    EXPECT_EQ(s.at(25, 4, 5), "F1");
    EXPECT_EQ(s.at(25, 75, 77), "F10");
    // An underline cursor means insert mode, a solid one overwrite; the shot after Ins below shows
    // the other shape.
    EXPECT_EQ(s.cursor, "cursor 2 1 underline");

    s = shot("typed");
    EXPECT_EQ(s.at(1, 43, 50), "Modified");
    // Three typed characters move the cursor from column 1 to 4.
    EXPECT_EQ(s.at(1, 26, 32), "4      ");
    EXPECT_EQ(s.line(2), "N5 G0 X1");
    EXPECT_TRUE(shot("asked").shows("Overwrite PROG.CNC Y/N?"));
    s = shot("saved");
    EXPECT_EQ(s.at(1, 43, 50), std::string(8, ' '));
    EXPECT_EQ(s.row(23), sep);
    EXPECT_EQ(shot("overwrite").cursor, "cursor 2 4 solid");
    EXPECT_EQ(get("PROG.CNC"), "N5 " + k_three);

    const std::string job = root_.read("C/VARN/VARN.JOB");
    // The part count occupies bytes 120 and 121, so the file needs at least 122 bytes before it is
    // read at fixed offsets.
    ASSERT_GE(job.size(), 122u);
    EXPECT_STREQ(job.c_str() + 40, "C:\\VARN\\NCFILES\\PROG.CNC");
    // The part count of 7 was reset along with the new program name.
    EXPECT_EQ(le16(job, 120), 0);
    EXPECT_FALSE(root_.exists("C/VARN/CLIP_BRD.$$$"));
    EXPECT_EQ(shot("exit").cursor, "cursor 1 1 underline");
}

TEST_F(blackbox, NewFilesExistAndEndWithTheMark)
{
    // A new file left empty is created with no bytes at all, while the saved text of the second
    // run gets a closing 1Ah.
    ASSERT_EQ(run("new2.cnc", "key F10\n"), 0);
    ASSERT_TRUE(has("NEW2.CNC"));
    EXPECT_EQ(get("NEW2.CNC"), "");
    ASSERT_EQ(run("new.cnc", "text \"G0\"\nkey F2\nshot @saved\nkey F10\n"), 0);
    EXPECT_EQ(get("NEW.CNC"), "G0\x1A");
    EXPECT_FALSE(shot("saved").shows("Overwrite"));
}

TEST_F(blackbox, QuitAsksToSaveAModifiedText)
{
    put("PROG.CNC", k_three);
    // Esc goes back to the text with the edit intact. At the second question M leaves without
    // saving.
    ASSERT_EQ(run("prog.cnc", "text \"X\"\nkey F10\nshot @asked\nkey Esc\nshot @back\nkey F10\nkey M\n"), 0);
    EXPECT_TRUE(shot("asked").shows("Save changes to PROG.CNC Y/N?"));
    text_shot back = shot("back");
    EXPECT_EQ(back.line(2), "XG0 X1");
    EXPECT_FALSE(back.shows("Save changes"));
    EXPECT_EQ(get("PROG.CNC"), k_three);
    // Z is no answer: the question stays up and still accepts Y.
    ASSERT_EQ(run("prog.cnc", "text \"X\"\nkey F10\nkey Z\nkey Y\n"), 0);
    EXPECT_EQ(get("PROG.CNC"), "X" + k_three);
}

TEST_F(blackbox, EndOfALongLineAndTypingPastTheLastColumn)
{
    put("LONG.CNC", std::string(100, 'A') + "\r\nB\r\n");
    ASSERT_EQ(run("long.cnc", "key End\nshot @end\nkey Home\nkey Down\nkey Down\n"
                              "text \"0123456789012345678901234567890123456789012345678901234567890123456789012345678\"\n"
                              "shot @col79\ntext \"9\"\nshot @scrolled\ntext \"abcd\"\nshot @again\nkey F10\nkey N\n"),
              0);
    text_shot s = shot("end");
    // Position 101 at screen column 76 means the view starts at text column 26, leaving 75 of the
    // A's visible.
    EXPECT_EQ(s.cursor, "cursor 2 76 underline");
    EXPECT_EQ(s.at(1, 26, 32), "101    ");
    EXPECT_EQ(s.at(2, 1, 75), std::string(75, 'A'));
    EXPECT_EQ(shot("col79").cursor, "cursor 4 80 underline");
    s = shot("scrolled");
    EXPECT_EQ(s.cursor, "cursor 4 76 underline");
    // The 80th digit puts the cursor at position 81. With the view starting at column 6 that is
    // screen column 76, and the first digit shown is a 5.
    EXPECT_EQ(s.at(4, 1, 5), "56789");  // the view moved 5 columns
    EXPECT_EQ(s.at(1, 26, 32), "81     ");
    s = shot("again");
    int row = 0, col = 0;
    // Position 85 is screen column 80 if the view has not moved again; a further shift is accepted
    // as long as the cursor stays in columns 76 to 80.
    ASSERT_EQ(std::sscanf(s.cursor.c_str(), "cursor %d %d", &row, &col), 2);
    EXPECT_GE(col, 76) << s.cursor;
    EXPECT_LE(col, 80) << s.cursor;
    EXPECT_EQ(s.at(1, 26, 32), "85     ");
}

TEST_F(blackbox, ReplaceAllDoublesNineThousandCharacters)
{
    put("XS.CNC", std::string(9000, 'X'));
    // No F2 is sent: the overwrite question comes up out of the replacement itself, and Y lets it
    // run on to the end.
    ASSERT_EQ(run("xs.cnc", "key F5\ntext \"X\"\nkey Enter\ntext \"XX\"\nkey Enter\nshot @ask\nkey A\n"
                            "shot @overwrite\nkey Y\nshot @done\nkey F10\n"),
              0);
    EXPECT_TRUE(shot("ask").shows("Replace this occurrence? Yes/No/All/Cancel"));
    EXPECT_TRUE(shot("overwrite").shows("Overwrite XS.CNC Y/N?"));
    // Exactly 18,000 characters show that the inserted X's were not searched again. Comparing
    // inside EXPECT_TRUE prints only the size on failure, not the whole text.
    EXPECT_TRUE(get("XS.CNC") == std::string(18000, 'X')) << get("XS.CNC").size();
    EXPECT_EQ(shot("done").at(1, 43, 50), std::string(8, ' '));
}

TEST_F(blackbox, PromptsAndMessages)
{
    put("PROG.CNC", k_three);
    ASSERT_EQ(run("prog.cnc", "key F6\ntext \"12A\"\nkey Enter\nshot @again\nkey Esc\n"
                              "key F6\ntext \"9\"\nkey Enter\nshot @past\nkey Space\n"
                              "key F6\ntext \"3\"\nkey Enter\nshot @line3\n"
                              "key F3\ntext \"ZZ\"\nkey Enter\nshot @absent\nkey Space\n"
                              "key Ctrl-Home\nkey F3\ntext \"Y2\"\nkey Enter\nshot @found\nkey F10\n"),
              0);
    text_shot s = shot("again");
    EXPECT_EQ(s.line(25), "Line #:");
    EXPECT_EQ(shot("past").line(25), "Line number is past end of file...press any key");
    s = shot("line3");
    EXPECT_EQ(s.cursor, "cursor 4 1 underline");
    EXPECT_EQ(s.attr(4, 1), 0x30);
    EXPECT_EQ(s.attr(3, 1), 0x1F);
    EXPECT_EQ(shot("absent").line(25), "String not found...press any key");
    s = shot("found");
    EXPECT_EQ(s.cursor, "cursor 3 4 underline");
    // Only the two characters of the match, columns 4 and 5, are highlighted.
    EXPECT_EQ(s.attr(3, 4), 0x71);
    EXPECT_EQ(s.attr(3, 5), 0x71);
    EXPECT_EQ(s.attr(3, 6), 0x1F);
}

TEST_F(blackbox, SelectionCopyPasteAndKeysThatDoNothing)
{
    put("PROG.CNC", k_three);
    ASSERT_EQ(run("prog.cnc", "down Shift\nkey Right\nkey Right\nup Shift\nshot @selected\n"
                              "key Ctrl-Ins\nkey Down\nkey End\ndown Shift\nkey Ins\nup Shift\nshot @pasted\n"
                              "down Shift\ndown RShift\nkey Right\nup RShift\nup Shift\nshot @both\n"
                              "key Tab\nkey Ctrl-C\ndown Ctrl\nkey Break\nup Ctrl\nshot @nothing\n"
                              "key F10\nkey N\n"),
              0);
    text_shot s = shot("selected");
    EXPECT_EQ(s.attr(2, 1), 0x71);
    EXPECT_EQ(s.attr(2, 2), 0x71);
    // The selection ends before the cursor, so column 3 keeps the normal colour.
    EXPECT_EQ(s.attr(2, 3), 0x1F);
    s = shot("pasted");
    EXPECT_EQ(s.line(3), "G1 Y2G0");
    EXPECT_EQ(s.attr(2, 1), 0x1F);
    s = shot("both");
    // With both shift keys down, Right must not select anything.
    for (int c = 1; c <= 10; ++c)
        EXPECT_EQ(s.attr(3, c), 0x1F) << c;
    text_shot n = shot("nothing");
    // Tab, Ctrl-C and Ctrl-Break leave text and cursor exactly as in the shot before them.
    EXPECT_EQ(n.rows, s.rows);
    EXPECT_EQ(n.cursor, s.cursor);
}

TEST_F(blackbox, MonochromeSchemeAndTheTwoHelpScreens)
{
    put("PROG.CNC", k_three);
    // P7 at 1 gives the monochrome colours checked below.
    write_params(1);
    // A keypad console (the sample machine's is the PC keyboard's).
    ASSERT_EQ(set_folder_console(root_.path(), "Omnipad-2"), 0);
    ASSERT_EQ(run("prog.cnc", "shot @mono\nshot " + root_.host("mono.png") + "\nkey F1\nshot @help\nkey Space\nkey F10\n"), 0);
    text_shot s = shot("mono");
    // 70h is black on light grey for the text, and the status line is the reverse, 07h.
    EXPECT_EQ(s.attr(2, 1), 0x70);
    EXPECT_EQ(s.attr(1, 1), 0x07);
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_EQ(front_read_png(root_.host("mono.png"), &w, &h, &px), 0);
    // The middle of a character cell: 40 lines of border, 16 for row 1 and 8 into row 2 give y =
    // 64, and 79 x 8 + 4 gives x = 636. The light grey background has to come out as pure white
    // there.
    EXPECT_EQ(px[static_cast<size_t>(40 + 16 + 8) * 640 + 79 * 8 + 4], 0xFFFFFFu);  // row 2, column 80
    s = shot("help");
    EXPECT_EQ(s.at(5, 3, 32), "\x18 arrow       One character up");  // keypad variant (Omnipad-2)
    EXPECT_EQ(s.line(23), "Press any key to return to editor screen.");

    write_params(0);
    // Converts the machine folder with the built tool, after which F1 shows the help of the PC
    // keyboard instead of the keypad's.
    ASSERT_EQ(std::system(("cd '" + root_.host("C/VARN") + "' && VARN_ROOT='" + root_.path() + "' '" VARN_BUILD_DIR
                           "/varnconv' -cc dro >/dev/null 2>&1")
                              .c_str()),
              0);
    ASSERT_EQ(run("prog.cnc", "key F1\nshot @pchelp\nkey Space\nkey F10\n"), 0);
    s = shot("pchelp");
    // C9h, CDh and BBh are the top of a double-line frame in code page 437; 1 + 78 + 1 fills the
    // 80 columns.
    EXPECT_EQ(s.row(2), "\xC9" + std::string(78, '\xCD') + "\xBB");
    EXPECT_EQ(s.at(5, 1, 40), "\xBA Ins key       Insert/Overwrite toggle ");
    EXPECT_EQ(s.at(5, 50, 67), "F2 key   Save file");
    EXPECT_EQ(s.at(6, 3, 3), "\x18");
    EXPECT_EQ(s.row(22), "\xC8" + std::string(78, '\xCD') + "\xBC");
}

TEST_F(blackbox, BadFilesAtStartUp)
{
    // The second line ends in a bare LF. Answering N has to leave the file byte for byte as it
    // was.
    put("BARE.CNC", "A\r\nB\nC\r\n");
    ASSERT_EQ(run("bare.cnc", "shot @warned\nkey N\n"), 0);
    EXPECT_TRUE(shot("warned").shows("Warning:  CRLF inconsistency in the file...continue Y/N?"));
    EXPECT_EQ(get("BARE.CNC"), "A\r\nB\nC\r\n");

    // Nine characters before the dot are one too many for a DOS name.
    ASSERT_EQ(run("ABCDEFGHI.CNC", "shot @bad\nkey Space\nkey F10\n"), 0);
    EXPECT_TRUE(shot("bad").shows("Inadmissible file name specified...press any key"));

    put("RO.CNC", k_three);
    std::filesystem::permissions(root_.host("C/VARN/NCFILES/RO.CNC"), std::filesystem::perms::owner_read);
    // On a protected file F2 asks for a new name instead of offering to overwrite.
    ASSERT_EQ(run("ro.cnc", "shot @ro\nkey Space\nkey F2\nshot @new\nkey Esc\nkey F10\n"), 0);
    EXPECT_TRUE(shot("ro").shows("Warning:  file is write protected; cannot save changes...press any key"));
    EXPECT_EQ(shot("new").line(25), "New file:");
}

TEST_F(blackbox, DriveNotReadyOnTheFloppy)
{
    put("PROG.CNC", k_three);
    // Without its folder the drive acts like one with no disk in it.
    std::filesystem::remove_all(root_.host("A"));
    // Two levels of escaping, C++ and key script, leave A:\X.CNC. Answering F gives up on the
    // drive and returns to the file prompt.
    ASSERT_EQ(run("prog.cnc", "key F9\ntext \"A:\\\\X.CNC\"\nkey Enter\nshot @error\nkey F\nshot @again\nkey Esc\nkey F10\n"),
              0);
    EXPECT_EQ(shot("error").line(25), "Error: drive not ready on drive A!     A)bort, R)etry, F)ail:");
    EXPECT_EQ(shot("again").line(25), "Load file:");
}

TEST_F(blackbox, TheAutomaticSaveAndTooLittleMemory)
{
    std::string script = "text \"" + std::string(8200, 'x') + "\"\nkey F10\nkey M\n";
    ASSERT_EQ(run("big.cnc", script), 0);
    const std::string big = get("BIG.CNC");
    EXPECT_EQ(big.size(), 8001u);
    // The automatic save wrote the first 8000 characters and the 1Ah mark. The 200 typed after it
    // are lost because M quits without saving.
    EXPECT_TRUE(big == std::string(8000, 'x') + "\x1A");

    // The two heap sizes bracket what the editor needs: 60,000 is too little, 80,000 is enough.
    ASSERT_EQ(run("big2.cnc", "key F10\n", "VARN_FAULT=heap=60000"), 0);
    EXPECT_TRUE(shot("exit").shows("not enough memory ")) << shot("exit").line(1);
    ASSERT_EQ(run("big3.cnc", "key F10\n", "VARN_FAULT=heap=80000"), 0);
    EXPECT_TRUE(has("BIG3.CNC"));
}
