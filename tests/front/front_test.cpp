// The operator station headless: the key script, screenshots, quitting.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "front/front.h"
#include "front/keys.h"
#include "pc/bios/clock.h"
#include "pc/kbd/kbd.h"
#include "pc/pump.h"
#include "pc/vga/vgadev.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/hxl/vga.h"

namespace {

using codes = std::vector<uint8_t>;

// Feeds key scripts to the headless front end and checks what the program's keyboard reads, clock,
// screen shots and device handler see of them. A script text is parsed into a list of events,
// front_open_with takes that list, and pc_pump or a key read then moves it on. Keyboard, clock,
// display and front end are global state, so SetUp resets them before each test. Tests that
// install fake_reader set g_reader before a poll to say what kind of read the program is making
// and how many keys it still holds.
class FrontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        front_close();
        pc_pump_reset();
        pc_clock_reset();
        // Simulated and not held: script waits pass in simulated time, so the tests need not sit
        // through them.
        pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
        kbd_reset();
        vgadev_reset();
        vga_driver_reset();
        hxl_reset();
        // The test's name is part of the path, so tests of this class don't meet each other's
        // files.
        dir = std::filesystem::temp_directory_path() /
              ("varn_front_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        front_close();
        std::filesystem::remove_all(dir);
    }
    std::string file(const char* name) const { return (dir / name).string(); }
    std::filesystem::path dir;
};

}  // namespace

TEST_F(FrontTest, ScriptEventsBecomeScanCodes)
{
    // Eleven lines give 13 events. The comment and the blank line give none, and the text line
    // gives five, one for each character including the space.
    front_script sc = front_script_parse(
        "# a comment\n"
        "key F1\n"
        "key Alt-S\n"
        "key Esc\n"
        "down Up\n"
        "up Up\n"
        "\n"
        "text \"G1 X1\"\n"
        "wait 250\n"
        "shot screen.png\n"
        "quit\n");
    EXPECT_TRUE(sc.errors.empty());
    ASSERT_EQ(sc.events.size(), 13u);
    // A release is the press code with bit 7 set: 0x3B down, 0xBB up.
    EXPECT_EQ(sc.events[0].codes, (codes{0x3B, 0xBB}));
    EXPECT_EQ(sc.events[0].line, 2);
    // The modifier encloses the key: Alt down, S down, S up, Alt up.
    EXPECT_EQ(sc.events[1].codes, (codes{0x38, 0x1F, 0x9F, 0xB8}));
    EXPECT_EQ(sc.events[2].codes, (codes{0x01, 0x81}));
    // A "down" line carries the press alone and "up" the release. For an extended key the 0xE0
    // prefix comes before both, and bit 7 goes on the second byte: 0x48 becomes 0xC8.
    EXPECT_EQ(sc.events[3].codes, (codes{0xE0, 0x48}));
    EXPECT_EQ(sc.events[4].codes, (codes{0xE0, 0xC8}));
    EXPECT_EQ(sc.events[5].codes, (codes{0x2A, 0x22, 0xA2, 0xAA}));  // G
    EXPECT_EQ(sc.events[6].codes, (codes{0x02, 0x82}));              // 1
    EXPECT_EQ(sc.events[7].codes, (codes{0x39, 0xB9}));              // space
    EXPECT_EQ(sc.events[10].kind, FRONT_EV_WAIT);
    EXPECT_EQ(sc.events[10].wait_ms, 250u);
    EXPECT_EQ(sc.events[11].kind, FRONT_EV_SHOT);
    EXPECT_EQ(sc.events[11].file, "screen.png");
    EXPECT_EQ(sc.events[12].kind, FRONT_EV_QUIT);
}

TEST_F(FrontTest, BadScriptLinesAreNamedAndSkipped)
{
    // Seven of the eight lines are bad: an unknown key, text without quotes, a wait that is no
    // number, an unknown word, a key without a name, a character outside ASCII and a shot without
    // a file. Parsing goes on after each, so the good last line still gives its event.
    front_script sc = front_script_parse(
        "key F13\n"
        "text G1\n"
        "wait soon\n"
        "fly away\n"
        "key\n"
        "text \"caf\xC3\xA9\"\n"
        "shot\n"
        "key Ctrl-Alt-Del\n");
    ASSERT_EQ(sc.errors.size(), 7u);
    EXPECT_EQ(sc.errors[0], "line 1: unknown key \"F13\"");
    // rfind with position 0 tests for a prefix, so the line number is pinned here but not the
    // wording of the message.
    EXPECT_EQ(sc.errors[3].rfind("line 4:", 0), 0u);
    ASSERT_EQ(sc.events.size(), 1u);
    // Modifiers go down in the order written and come up in reverse: Ctrl, Alt, Del down and up,
    // Alt up, Ctrl up.
    EXPECT_EQ(sc.events[0].codes, (codes{0x1D, 0x38, 0xE0, 0x53, 0xE0, 0xD3, 0xB8, 0x9D}));
    front_script missing;
    EXPECT_FALSE(front_script_load(file("none.keys"), &missing));
}

TEST_F(FrontTest, ScriptGivesOneKeyPerPollWithAnEmptyBuffer)
{
    front_script sc = front_script_parse("key F1\ntext \"aB\"\nwait 500\nkey Esc\n");
    front_open_with(FRONT_HEADLESS, &sc, "");
    EXPECT_EQ(front_current_mode(), FRONT_HEADLESS);
    pc_pump();
    pc_pump();  // the F1 is still unread: nothing more is given
    EXPECT_EQ(bios_kbd_count(), 1);
    // F1 has no ASCII code, so DOS input hands it over in two reads: a 0, then the scan code.
    EXPECT_EQ(dos_direct_input(), 0);
    EXPECT_EQ(dos_direct_input(), 0x3B);
    EXPECT_EQ(dos_direct_input(), 'a');
    // Taken after 'a' is read, so the measured span takes in the wait that stands between 'B' and
    // Esc.
    uint64_t before = pc_clock_elapsed_us();
    EXPECT_EQ(dos_direct_input(), 'B');
    EXPECT_EQ(dos_direct_input(), 27);
    EXPECT_GE(pc_clock_elapsed_us() - before, 500000u);
    EXPECT_TRUE(front_script_done());
    // The Shift pressed for the capital B has been released again.
    EXPECT_EQ(bios_kbd_shift_flags(), 0);
}

TEST_F(FrontTest, ShotWritesTheScreenAsPng)
{
    hxl_enable(1);
    hxl_set_palette(6, 0x3F2000);
    hxl_set_color(6);
    hxl_rect(10, 10, 100, 50, 1);
    hxl_set_color(15);
    hxl_line(0, 479, 639, 0);
    vga_flush();
    // The shot stands before the key, so once Enter has been read the file must already be
    // written.
    front_script sc = front_script_parse("shot " + file("a.png") + "\nkey Enter\n");
    front_open_with(FRONT_HEADLESS, &sc, "");
    EXPECT_EQ(dos_direct_input(), 13);

    std::vector<uint32_t> want(VGA_WIDTH * VGA_HEIGHT), got;
    // Nothing is drawn after the shot, so rendering the device now gives the picture that the file
    // should hold.
    vgadev_render(want.data());
    int w = 0, h = 0;
    ASSERT_EQ(front_read_png(file("a.png"), &w, &h, &got), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(got, want);
    // Pixel (20, 20) lies inside the filled rectangle of colour 6. Palette parts run from 0 to 63
    // and are scaled to 0 to 255: 0x3F gives 0xFF, and 0x20 gives 32 * 255 / 63 = 129, or 0x81.
    EXPECT_EQ(got[20 * 640 + 20], 0xFF8100u);
    // No temporary file may stay behind next to a finished shot.
    EXPECT_FALSE(std::filesystem::exists(file("a.png.tmp")));
    EXPECT_EQ(front_write_png(file("no/such/folder.png"), want.data()), -1);
}

TEST_F(FrontTest, QuitAndTheEndOfTheScriptEndTheProgramWithItsShot)
{
    const std::string shot = file("exit.png");
    // The statement runs in a child process, because the front end ends the whole program. Exit
    // code 3 would mean that the second read came back.
    EXPECT_EXIT(
        {
            front_script sc = front_script_parse("key A\nquit\nkey B\n");
            front_open_with(FRONT_HEADLESS, &sc, shot);
            dos_direct_input();
            dos_direct_input();  // never returns
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    // The child wrote this file as it ended; the parent finds it on disk.
    EXPECT_TRUE(std::filesystem::exists(shot));
    // Removed so that the second case has to write its own shot to pass.
    std::filesystem::remove(shot);
    // No quit line here: the second read finds the script used up, and that alone has to end the
    // program with code 0 and the shot.
    EXPECT_EXIT(
        {
            front_script sc = front_script_parse("key A\n");
            front_open_with(FRONT_HEADLESS, &sc, shot);
            dos_direct_input();
            dos_direct_input();
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(FrontTest, TextShotAndTheBreakKey)
{
    // The low byte is the character, 0x41 for 'A', and the high byte 0x1F its attribute.
    vgadev_text_write(0, 0, 0x1F41);
    front_script sc = front_script_parse("shot " + file("a.txt") + "\ndown Ctrl\nkey Break\nup Ctrl\nkey Enter\n");
    ASSERT_TRUE(sc.errors.empty());
    // Event 2 is Break, after the shot and the Ctrl press. Its press and release each carry the
    // 0xE0 prefix.
    EXPECT_EQ(sc.events[2].codes, (codes{0xE0, 0x46, 0xE0, 0xC6}));
    front_open_with(FRONT_HEADLESS, &sc, "");
    // The first value read is Enter's, so neither Ctrl nor Break leaves anything for this read.
    EXPECT_EQ(dos_direct_input(), 13);
    FILE* f = std::fopen(file("a.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string s;
    // c is an int so that EOF stays distinct from a byte of 0xFF.
    for (int c; (c = std::fgetc(f)) != EOF;)
        s += static_cast<char>(c);
    std::fclose(f);
    // The .txt name gives the screen's text, where a .png name gives a picture.
    EXPECT_EQ(s, vgadev_text_shot());
    EXPECT_EQ(s.substr(0, 2), "A ");
}

namespace {

// A program's key queue as the keyboard sees it.
kbd_reader_state g_reader{KBD_READ_UPKEEP, 0};
// The hook given to kbd_set_reader. It returns g_reader as it stands at the call, so assigning
// g_reader between polls changes what the next poll is taken for.
kbd_reader_state fake_reader()
{
    return g_reader;
}

}  // namespace

TEST_F(FrontTest, ScriptKeysOnlyWhereTheProgramReadsTheOperator)
{
    front_script sc = front_script_parse("key a\nwait 300\nkey b\nshot " + file("s.png") + "\nkey c\n");
    front_open_with(FRONT_HEADLESS, &sc, "");
    kbd_set_reader(fake_reader);
    // The queue's own upkeep, and a read while the queue still holds a key,
    // get nothing.
    g_reader = {KBD_READ_UPKEEP, 0};
    pc_pump();
    EXPECT_EQ(bios_kbd_count(), 0);
    g_reader = {KBD_READ_OPERATOR, 1};
    pc_pump();
    EXPECT_EQ(bios_kbd_count(), 0);
    g_reader = {KBD_READ_OPERATOR, 0};
    pc_pump();
    EXPECT_EQ(bios_kbd_count(), 1);
    pc_pump();  // not read yet: nothing more
    EXPECT_EQ(bios_kbd_count(), 1);
    g_reader = {KBD_READ_UPKEEP, 1};
    // The low byte of the BIOS key word is the character; the high byte, the scan code, is masked
    // off.
    EXPECT_EQ(bios_kbd_read() & 0xFF, 'a');
    // The wait holds the next key until the program's time has passed it;
    // this read also waits for something else, so the clock moves only as
    // the program reads it.
    g_reader = {KBD_READ_OPERATOR, 0};
    uint64_t before = pc_clock_elapsed_us();
    pc_pump();
    EXPECT_EQ(bios_kbd_count(), 0);
    EXPECT_EQ(pc_clock_elapsed_us(), before);
    // Reading the clock is what moves simulated time here. The bound of one second makes a key
    // that doesn't come fail the check below instead of looping for good.
    while (bios_kbd_count() == 0 && pc_clock_elapsed_us() - before < 1000000) {
        pc_clock_read_us();
        pc_pump();
    }
    EXPECT_EQ(bios_kbd_count(), 1);
    EXPECT_GE(pc_clock_elapsed_us() - before, 300000u);
    // The blocking read is an operator read even when the hook says upkeep.
    g_reader = {KBD_READ_UPKEEP, 0};
    EXPECT_EQ(bios_kbd_read() & 0xFF, 'b');
    // The shot stands between b and c, so reading c shows that the script went through it.
    EXPECT_EQ(bios_kbd_read() & 0xFF, 'c');
    EXPECT_TRUE(std::filesystem::exists(file("s.png")));
    kbd_set_reader(nullptr);
}

TEST_F(FrontTest, NoOperatorGivesEscToKeyWaitsAndNeverEnds)
{
    front_script sc = front_script_parse("key a\n");
    front_open_with(FRONT_HEADLESS, &sc, "", FRONT_NO_OPERATOR_ESC);
    kbd_set_reader(fake_reader);
    g_reader = {KBD_READ_GET_KEY, 0};
    pc_pump();
    EXPECT_EQ(dos_direct_input(), 'a');
    // The script is used up after 'a'. In each round an operator poll gets nothing, yet doesn't
    // end the program as it would without FRONT_NO_OPERATOR_ESC, and a get_key wait gets one Esc
    // (27).
    for (int i = 0; i < 3; ++i) {
        g_reader = {KBD_READ_OPERATOR, 0};
        pc_pump();
        EXPECT_EQ(bios_kbd_count(), 0);
        g_reader = {KBD_READ_GET_KEY, 0};
        pc_pump();
        // Stops the test here if no key came, since the read below would have nothing to take.
        ASSERT_EQ(bios_kbd_count(), 1);
        EXPECT_EQ(dos_direct_input(), 27);
    }
    // Without a script the same.
    front_open_with(FRONT_HEADLESS, nullptr, "", FRONT_NO_OPERATOR_ESC);
    // g_reader still says KBD_READ_GET_KEY from the last round, so this poll counts as a key wait.
    pc_pump();
    EXPECT_EQ(dos_direct_input(), 27);
    kbd_set_reader(nullptr);
}

// Plays a one-key script through polls of every kind; only the operator read
// with nothing held after the script is done ends the program.
void play_until_the_end()
{
    front_script sc = front_script_parse("key A\n");
    front_open_with(FRONT_HEADLESS, &sc, "");
    kbd_set_reader(fake_reader);
    g_reader = kbd_reader_state{KBD_READ_OPERATOR, 0};
    pc_pump();
    // Takes the A out of the buffer, so the polls that follow meet a finished script with no key
    // left unread.
    bios_kbd_read();
    g_reader = kbd_reader_state{KBD_READ_UPKEEP, 0};
    pc_pump();
    pc_pump();
    g_reader = kbd_reader_state{KBD_READ_OPERATOR, 1};
    pc_pump();
    // EXPECT_EXIT looks for this text in the child's stderr. It proves that the upkeep polls and
    // the poll with a key held did not end the program.
    std::fprintf(stderr, "still running\n");
    g_reader = kbd_reader_state{KBD_READ_OPERATOR, 0};
    pc_pump();
    // Reached if the last poll returns, and then code 3 fails the test.
    std::_Exit(3);
}

TEST_F(FrontTest, HeadlessEndsWhenTheScriptIsDoneAtAnOperatorRead)
{
    EXPECT_EXIT(play_until_the_end(), ::testing::ExitedWithCode(0), "still running");
}

TEST_F(FrontTest, KeysWithoutABiosKeyWordAreDropped)
{
    front_script sc = front_script_parse("key a\nkey LWin\nkey RWin\nkey Menu\nkey Shift-B\nkey Up\nkey Esc\n");
    ASSERT_TRUE(sc.errors.empty());
    front_open_with(FRONT_HEADLESS, &sc, "");
    std::vector<uint8_t> got;
    // Four keys give five bytes, as Up takes two: 0 and 0x48. LWin, RWin and Menu give none and
    // must not hold up the keys behind them.
    for (int i = 0; i < 5; ++i)
        got.push_back(dos_direct_input());
    EXPECT_EQ(got, (codes{'a', 'B', 0, 0x48, 27}));
}

namespace {

// The program's millisecond clock as it counts: whole BIOS ticks.
double program_ms()
{
    // A tick is 65536 / 1193.18, about 54.93 ms, so the result moves in steps of that size.
    return static_cast<double>(bios_tick_count()) * 65536.0 / 1193.18;
}

}  // namespace

// A wait counts the program's time from the moment the event before it was
// given, and holds every key until the program's clock has passed it; the
// reading of the clock moves a wait on, the read of the operator does not.
TEST_F(FrontTest, WaitCountsTheProgramsTimeFromTheKeyBeforeIt)
{
    // BIOS ticks start again at midnight; starting at noon keeps that away from the differences
    // taken below.
    pc_clock_set_start(2026, 1, 1, 12, 0, 0);
    front_script sc = front_script_parse("key a\nwait 300\nkey b\n");
    front_open_with(FRONT_HEADLESS, &sc, "");
    kbd_set_reader(fake_reader);
    g_reader = {KBD_READ_OPERATOR, 0};
    pc_pump();
    ASSERT_EQ(bios_kbd_count(), 1);
    // The moment a is given is the zero point of the wait.
    const double given = program_ms();
    // The program takes 200 ms to read the key; the wait runs meanwhile.
    pc_clock_advance_us(200000);
    g_reader = {KBD_READ_UPKEEP, 1};
    EXPECT_EQ(bios_kbd_read() & 0xFF, 'a');
    g_reader = {KBD_READ_OPERATOR, 0};
    // Ten operator polls leave the clock where it is, at about 200 of the 300 ms, so b is still
    // held back.
    for (int i = 0; i < 10; ++i)
        pc_pump();
    EXPECT_EQ(bios_kbd_count(), 0);
    while (bios_kbd_count() == 0 && program_ms() - given < 1000) {
        pc_clock_advance_us(1000);
        pc_pump();
    }
    ASSERT_EQ(bios_kbd_count(), 1);
    // In whole ticks the first difference to reach 300 is six ticks, about 329.6 ms; five make
    // only 274.6.
    EXPECT_GE(program_ms() - given, 300.0);
    // The limit is about 464.8 ms. A wait counted from the reading of a, 200 ms later, would end
    // near 500 and fail here.
    EXPECT_LT(program_ms() - given, 300.0 + 3 * 54.93);
    kbd_set_reader(nullptr);
}

// Where only a key ends the program's wait, unheld simulated time is moved on
// to the wait's end at once; the program runs once at its new time before the
// next event.  Elsewhere, and on a held or a real clock, time is left alone.
TEST_F(FrontTest, IdleReadsLetAWaitPassAtOnce)
{
    // Each of the last three rows changes one condition of the first, and each change alone must
    // stop the jump.
    const struct {
        const char* name;
        kbd_read_kind kind;
        pc_clock_mode mode;
        bool held;
        bool jumps;
    } cases[] = {
        {"get_key's key wait", KBD_READ_GET_KEY, PC_CLOCK_SIMULATED, false, true},
        {"a poll that waits for more", KBD_READ_OPERATOR, PC_CLOCK_SIMULATED, false, false},
        {"the held clock", KBD_READ_GET_KEY, PC_CLOCK_SIMULATED, true, false},
        {"the real clock", KBD_READ_GET_KEY, PC_CLOCK_REAL, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc_clock_reset();
        pc_clock_set_mode(c.mode, c.held);
        kbd_reset();
        front_script sc = front_script_parse("wait 30000\nkey b\n");
        front_open_with(FRONT_HEADLESS, &sc, "");
        kbd_set_reader(fake_reader);
        g_reader = {c.kind, 0};
        const uint64_t before = pc_clock_elapsed_us();
        pc_pump();
        EXPECT_EQ(bios_kbd_count(), 0);
        if (!c.jumps) {
            // The real clock runs on by itself, so the check is that the 30 seconds were not
            // skipped, not that time stood still.
            EXPECT_LT(pc_clock_elapsed_us() - before, 30000000u);
            pc_pump();
            EXPECT_EQ(bios_kbd_count(), 0);
        } else {
            // get_key's wait passes 100 ms a turn: the program runs between.
            EXPECT_GE(pc_clock_elapsed_us() - before, 100000u);
            EXPECT_LT(pc_clock_elapsed_us() - before, 30000000u);
            // Starts at 1 for the poll already made above.
            int turns = 1;
            for (uint64_t at = pc_clock_elapsed_us(); bios_kbd_count() == 0 && turns < 400; ++turns) {
                pc_pump();
                // One turn may pass 100 ms, with 10 ms of room, so the wait can't be skipped in a
                // single step.
                EXPECT_LE(pc_clock_elapsed_us() - at, 110000u);
                at = pc_clock_elapsed_us();
            }
            EXPECT_GE(pc_clock_elapsed_us() - before, 30000000u);
            EXPECT_EQ(bios_kbd_count(), 1);
            // 30,000 ms at 100 ms a turn is 300 turns, with a few to spare; the loop's own bound
            // of 400 only stops a wait that doesn't end.
            EXPECT_LT(turns, 310);
        }
        kbd_set_reader(nullptr);
    }
    // The blocking read of a program without a key queue is such a wait: a
    // day's wait costs no host time.
    pc_clock_reset();
    pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
    kbd_reset();
    front_script sc = front_script_parse("wait 86400000\nkey b\n");
    front_open_with(FRONT_HEADLESS, &sc, "");
    EXPECT_EQ(bios_kbd_read() & 0xFF, 'b');
    // 86,400,000 ms is 86,400,000,000 microseconds, more than 32 bits hold.
    EXPECT_GE(pc_clock_elapsed_us(), 86400000000u);
}

namespace {

struct device_seen {
    front_device_event ev;
    int line;
};
// Stands outside the tests so that a handler without captures can add to it.
std::vector<device_seen> g_devices;

}  // namespace

TEST_F(FrontTest, DeviceLinesParseAndBadOnesAreNamed)
{
    struct row {
        const char* line;
        bool ok;
        front_device_kind kind;
        int value;
        // Rows without an index expect 0, and that is checked for the wheel and the handwheel
        // switch too.
        int index = 0;
    };
    // The good and bad rows mark the limits: plc numbers 1 to 240, servo axes 0 to 4 and servo
    // values -127 to 127, whole numbers throughout. In rows with ok false the kind and value are
    // fillers that are not compared.
    const row rows[] = {
        {"wheel 10", true, FRONT_DEVICE_WHEEL, 10},
        {"wheel -3", true, FRONT_DEVICE_WHEEL, -3},
        {"wheel 0", true, FRONT_DEVICE_WHEEL, 0},
        {"handwheel on", true, FRONT_DEVICE_SWITCH, 1},
        {"handwheel off", true, FRONT_DEVICE_SWITCH, 0},
        {"wheel", false, FRONT_DEVICE_WHEEL, 0},
        {"wheel ten", false, FRONT_DEVICE_WHEEL, 0},
        {"wheel --2", false, FRONT_DEVICE_WHEEL, 0},
        {"wheel 2.5", false, FRONT_DEVICE_WHEEL, 0},
        {"handwheel", false, FRONT_DEVICE_WHEEL, 0},
        {"handwheel maybe", false, FRONT_DEVICE_WHEEL, 0},
        {"plc 49 on", true, FRONT_DEVICE_PLC, 1, 49},
        {"plc 240 off", true, FRONT_DEVICE_PLC, 0, 240},
        {"plc 1 on", true, FRONT_DEVICE_PLC, 1, 1},
        {"plc 0 on", false, FRONT_DEVICE_WHEEL, 0},
        {"plc 241 on", false, FRONT_DEVICE_WHEEL, 0},
        {"plc 49", false, FRONT_DEVICE_WHEEL, 0},
        {"plc 49 maybe", false, FRONT_DEVICE_WHEEL, 0},
        {"plc on", false, FRONT_DEVICE_WHEEL, 0},
        {"servo 0 100", true, FRONT_DEVICE_SERVO, 100, 0},
        {"servo 4 -127", true, FRONT_DEVICE_SERVO, -127, 4},
        {"servo 2 0", true, FRONT_DEVICE_SERVO, 0, 2},
        {"servo 5 10", false, FRONT_DEVICE_WHEEL, 0},
        {"servo 0 128", false, FRONT_DEVICE_WHEEL, 0},
        {"servo 0 -128", false, FRONT_DEVICE_WHEEL, 0},
        {"servo 0", false, FRONT_DEVICE_WHEEL, 0},
        {"servo 0 1.5", false, FRONT_DEVICE_WHEEL, 0},
    };
    for (const row& r : rows) {
        front_script sc = front_script_parse(std::string("key a\n") + r.line + "\n");
        if (!r.ok) {
            ASSERT_EQ(sc.errors.size(), 1u) << r.line;
            EXPECT_EQ(sc.errors[0].rfind("line 2: ", 0), 0u) << sc.errors[0];
            EXPECT_EQ(sc.events.size(), 1u) << r.line;
            continue;
        }
        EXPECT_TRUE(sc.errors.empty()) << r.line;
        ASSERT_EQ(sc.events.size(), 2u) << r.line;
        EXPECT_EQ(sc.events[1].kind, FRONT_EV_DEVICE) << r.line;
        EXPECT_EQ(sc.events[1].device.kind, r.kind) << r.line;
        EXPECT_EQ(sc.events[1].device.value, r.value) << r.line;
        EXPECT_EQ(sc.events[1].device.index, r.index) << r.line;
        EXPECT_EQ(sc.events[1].line, 2) << r.line;
    }
}

TEST_F(FrontTest, HandwheelEventsGoToTheDeviceHandlerAtAnOperatorRead)
{
    // The list outlives a test, so it is emptied before the counts below.
    g_devices.clear();
    front_set_device_handler([](const front_device_event& ev, int line) { g_devices.push_back({ev, line}); });
    front_script sc = front_script_parse("wheel 5\nhandwheel on\nkey a\n");
    front_open_with(FRONT_HEADLESS, &sc, "");
    kbd_set_reader(fake_reader);
    g_reader = {KBD_READ_UPKEEP, 0};
    pc_pump();
    EXPECT_TRUE(g_devices.empty());  // not at the queue's upkeep
    g_reader = {KBD_READ_OPERATOR, 0};
    pc_pump();
    ASSERT_EQ(g_devices.size(), 1u);  // one a turn
    EXPECT_EQ(g_devices[0].ev.kind, FRONT_DEVICE_WHEEL);
    EXPECT_EQ(g_devices[0].ev.value, 5);
    EXPECT_EQ(g_devices[0].line, 1);
    pc_pump();
    ASSERT_EQ(g_devices.size(), 2u);
    EXPECT_EQ(g_devices[1].ev.kind, FRONT_DEVICE_SWITCH);
    EXPECT_EQ(g_devices[1].ev.value, 1);
    // The third operator poll reaches the key: device events and keys share one queue and keep the
    // script's order.
    pc_pump();
    EXPECT_EQ(bios_kbd_count(), 1);
    kbd_set_reader(nullptr);
    front_set_device_handler(nullptr);
}
