// The PLC link: PLC bits of the card's image, VARN.PLC into the card, the
// display names, and the resident PLC executor through the multiplex
// stand-in (in this program and served from a second one).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/card_fixture.h"
#include "support/plcrun_sample.h"
#include "support/temp_root.h"
#include "control/machine/varnplc.h"
#include "pc/mux/mux.h"
#include "pc/mux/plcrun_double.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsett.h"
#include "shared/msg/reporter.h"

namespace {

// Writes n bytes as hex text, sixteen pairs to a line. The values count up from 00 and start over
// after FF, so byte 766 of hex_bytes(767) is 766 & 0xFF, FE. A pair, its blank and the closing
// null just fill b.
std::string hex_bytes(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X ", i & 0xFF);
        s += b;
        if (i % 16 == 15)
            s += "\r\n";
    }
    return s + "\r\n";
}

}  // namespace

class plc_link : public CardTest {
protected:
    // The base fixture goes first, then the multiplex and the module state that an earlier test
    // may have changed. The current directory is the folder where the tests put VARN.PLC through
    // root.
    void SetUp() override
    {
        CardTest::SetUp();
        mux_reset();
        varnplc_reset();
        varnsetj_reset();
        init_setp();
        job_record_alloc();
        sett_alloc();
        dos_set_drive(3);
        dos_chdir("C:\\VARN");
    }
    void TearDown() override
    {
        mux_reset();
        varnplc_reset();
        CardTest::TearDown();
    }
    // The members exist before SetUp runs and go after TearDown. use holds the address of messages
    // and so stands after it: members are destroyed in reverse order.
    temp_root root;
    recording_reporter messages;
    scoped_reporter use{&messages};
};

TEST_F(plc_link, plc_bits_at_the_group_edges)
{
    bare_window();
    struct row {
        // PLC bits count from 1, so the place is byte (n - 1) / 8 and bit (n - 1) % 8: for 155
        // that is 154 / 8 = 19, rest 2.
        int n;
        int byte, bit;  // image byte and bit that hold it
    } rows[] = {{1, 0, 0}, {80, 9, 7}, {81, 10, 0}, {160, 19, 7}, {161, 20, 0}, {240, 29, 7}, {155, 19, 2}};
    for (const row& r : rows) {
        for (int i = 0; i < 30; ++i)
            dp_poke(DP_PLC_IMAGE + i, 0);
        EXPECT_EQ(plc_bit(r.n), 0) << r.n;
        dp_poke(DP_PLC_IMAGE + r.byte, 1 << r.bit);
        EXPECT_EQ(plc_bit(r.n), 1) << r.n;
        // The neighbour must stay clear, which shows that one bit is read and not its whole byte.
        // 240 is the last bit, so it is checked against 239.
        EXPECT_EQ(plc_bit(r.n == 240 ? 239 : r.n + 1), 0) << r.n;
        // The same image seen as rows of ten bytes: byte 19 is row 1, byte 9.
        EXPECT_EQ(plc_image_row_byte(r.byte / 10, r.byte % 10), 1 << r.bit) << r.n;
    }
    for (int i = 0; i < 30; ++i)
        dp_poke(DP_PLC_IMAGE + i, 0xFF);
    // With the image full of ones a 0 can't come from the image, so it shows that numbers outside
    // 1-240 are turned away.
    EXPECT_EQ(plc_bit(0), 0);
    EXPECT_EQ(plc_bit(241), 0);
}

TEST_F(plc_link, symbol_files_name_the_plc_objects)
{
    plc_symbols_load();
    EXPECT_STREQ(plc_names[0][0], "INP1");
    EXPECT_STREQ(plc_names[1][255], "OUT256");
    EXPECT_STREQ(plc_names[3][255], "STG256");
    const std::string forty(40, 'N');
    // A line is a name, a kind and an index counted from 0, while the default names count from 1.
    // DOOR 0 4 therefore takes the place of INP5.
    root.write("C/PLC/PLC.SYM", "DOOR 0 4\r\nSPINDLE_ON 1 0\r\nWRONG 4 1\r\nWRONG 1 256\r\n" + forty +
                                    " 2 9\r\nbroken line\r\nFIRST 3 1\r\n");
    root.write("C/PLC/QPLC.SYM", "SECOND 3 1\r\n");
    plc_symbols_load();
    EXPECT_STREQ(plc_names[0][4], "DOOR");
    EXPECT_STREQ(plc_names[1][0], "SPINDLE_ON");
    EXPECT_STREQ(plc_names[1][1], "OUT2");      // kind 4 ignored
    // A name of 40 characters is cut to its first 32.
    EXPECT_STREQ(plc_names[2][9], forty.substr(0, 32).c_str());
    EXPECT_STREQ(plc_names[3][1], "SECOND");    // qplc.sym read last
    EXPECT_STREQ(plc_names[0][5], "INP6");
}

// VARN.PLC as the card stores it: the code bytes, or the message that refused it.
TEST_F(plc_link, varn_plc_reaches_the_card_as_one_class_9_record)
{
    // A row with a null key is a file that is accepted, and code is what the card must hold.
    // Digits pair up across blanks and tabs in either case, and an odd last digit is dropped:
    // 12345 gives 12 34.
    struct row {
        const char* name;
        std::string file;  // "" no file
        std::vector<uint8_t> code;
        const char* key;
    } rows[] = {
        {"pair with a blank", "; ours\r\n0A 1B\r\n", {0x0A, 0x1B}, nullptr},
        {"pair without", "0A1B\r\n", {0x0A, 0x1B}, nullptr},
        {"five digits", "12345\r\n", {0x12, 0x34}, nullptr},
        {"pair split by a blank", "0 a\tF\tf\r\n", {0x0A, 0xFF}, nullptr},
        {"300 characters", std::string(300, 'a') + "\r\n", std::vector<uint8_t>(150, 0xAA), nullptr},
        {"stray letter", "0A 1G\r\n", {}, "@PLC_FILE_DATA_ERROR"},
        {"comments only", "; one\r\n;two\r\n", {}, "@PLC_FILE_DATA_ERROR"},
        {"missing", "", {}, "@PLC_FILE_OPEN_ERROR"},
        {"768 bytes", hex_bytes(768), {}, "@PLC_FILE_TOO_LONG_ERROR"},
    };
    for (const row& r : rows) {
        // Every row starts from a reset card and link, so a program stored for the row before
        // can't pass for this one's.
        mpx5_reset();
        dpmi_reset();
        dpram_reset();
        cmdring_reset();
        varnplc_reset();
        messages.entries.clear();
        // The file of the row before has to go, or the row without a file would find it.
        std::remove(root.host("C/VARN/VARN.PLC").c_str());
        if (!r.file.empty())
            root.write("C/VARN/VARN.PLC", r.file);
        power(MPX5_POWER_FIRMWARE);
        int st = -1;
        int ret = send_plc_program(1, &st);
        EXPECT_EQ(ret, st) << r.name;
        std::vector<uint8_t> stored = mpx5_plc_program();
        if (r.key) {
            EXPECT_EQ(st, 1) << r.name;
            EXPECT_EQ(messages.count(recording_reporter::BOX, r.key), 1) << r.name;
            // The count above doesn't end the test when it fails. at() then throws on an empty
            // list, where an index would read past it.
            EXPECT_EQ(messages.entries.at(0).ms, 3000) << r.name;
            EXPECT_TRUE(stored.empty()) << r.name;
            continue;
        }
        EXPECT_EQ(st, 0) << r.name;
        EXPECT_TRUE(messages.entries.empty()) << r.name;
        // A header of 16 bytes and the code, rounded up to whole blocks of 16: 2 bytes of code
        // make 32, 150 bytes make 176.
        const size_t length = (16 + r.code.size() + 15) / 16 * 16;
        // A wrong size ends the test here, because the lines below index into the record.
        ASSERT_EQ(stored.size(), length) << r.name;
        EXPECT_EQ(stored[0], 9);
        // The header holds the code's own length, low byte first, so the padding at the end can be
        // told from code.
        EXPECT_EQ(stored[14] | (stored[15] << 8), static_cast<int>(r.code.size())) << r.name;
        EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 16, stored.begin() + 16 + r.code.size()), r.code) << r.name;
    }
}

TEST_F(plc_link, the_largest_program_fills_the_record)
{
    // One byte less than the size refused above. 16 + 767 = 783 rounds up to 784, which leaves a
    // single byte of padding.
    root.write("C/VARN/VARN.PLC", hex_bytes(767));
    power(MPX5_POWER_FIRMWARE);
    EXPECT_EQ(send_plc_program(1), 0);
    std::vector<uint8_t> stored = mpx5_plc_program();
    ASSERT_EQ(stored.size(), 784u);
    EXPECT_EQ(stored[14] | (stored[15] << 8), 767);
    EXPECT_EQ(stored[16 + 766], 766 & 0xFF);
    EXPECT_EQ(cmdq_class_length(9), 784);
}

// ---- the resident PLC executor ----------------------------------------------------------

class plcrun_link : public plc_link {
protected:
    void SetUp() override
    {
        plc_link::SetUp();
        plc_symbols_load();
    }
    // Kept out of SetUp because some tests need the multiplex without the executor or with another
    // one. d is a member, so it still exists when TearDown resets the multiplex.
    void install() { plcrun_double_install(&d); }
    plcrun_double d;
};

TEST_F(plcrun_link, attach_passes_the_tool_values_and_takes_the_area_address)
{
    install();
    (*mill_tools)[5].putback = 42;
    job_record->tool_bin = 6;
    // The fraction is dropped and not rounded: 3.7 arrives as 3 in CX.
    param_set(machine_info.get(), 161, 3.7);
    struct row {
        int p160;
        int tool;
        uint16_t bx, cx, dx;
    } rows[] = {
        {0, 5, 0, 0, 0},   // no tool changer: nothing
        {1, 5, 42, 3, 6},  // the tool's put-back field
        {2, 5, 5, 3, 6},   // the tool number
        {3, 5, 0, 3, 6},   // no kind of ours
        {1, 0, 0, 3, 6},   // a tool outside 1-200
        {2, 201, 0, 3, 6},
    };
    for (const row& r : rows) {
        param_set(machine_info.get(), 160, r.p160);
        job_record->tool_in_spindle = static_cast<int16_t>(r.tool);
        plcrun_attach();
        EXPECT_EQ(d.activation[0], r.bx) << r.p160 << " " << r.tool;
        EXPECT_EQ(d.activation[1], r.cx) << r.p160 << " " << r.tool;
        EXPECT_EQ(d.activation[2], r.dx) << r.p160 << " " << r.tool;
        // The area's address is taken on every row, also where P160 is 0 and no tool values are
        // passed.
        EXPECT_EQ(plcrun_base, plcrun_double_linear(d));
    }
    EXPECT_TRUE(d.active);
    // The mirror copies the area.
    plcrun_sample_fill(d.area);
    plcrun_copy_area();
    EXPECT_EQ(plcrun_w_register(3), 1234);
    EXPECT_EQ(plcrun_stage_flag(7), 1);
    EXPECT_EQ(plcrun_watch_count(), 3);
}

TEST_F(plcrun_link, parameters_message_value_and_bit_requests)
{
    install();
    // The .9 tells cutting from rounding: 20.9 must arrive as 20, where rounding would give 21.
    for (int i = 0; i < 10; ++i)
        param_set(machine_info.get(), 170 + i, 10 * i + 0.9);
    plcrun_attach();
    plcrun_send_params();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(d.lp_words[i], 10 * i) << i;

    d.msg_value = 0x12345678;
    EXPECT_EQ(plcrun_get_value(), 0x12345678);
    // Reading takes the value away, so a message is handed out once.
    EXPECT_EQ(plcrun_get_value(), 0);

    // Requests count from 1 and the executor's arrays from 0, so memory bit 5 is mem_bits[4].
    plc_request_put(2, 5, 1);  // memory bit 5 at once
    EXPECT_EQ(d.mem_bits[4], 1);
    EXPECT_EQ(plc_request_get(2, 5), 1);
    plc_request_put(0, 3, 1);  // input 3 from the next scan on
    EXPECT_EQ(plc_request_get(0, 3), 0);
    plcrun_double_scan(&d);
    EXPECT_EQ(plc_request_get(0, 3), 1);
    d.out_bits[255] = 1;
    EXPECT_EQ(plc_request_get(1, 256), 1);
    EXPECT_EQ(plc_request_get(1, 255), 0);
}

TEST_F(plcrun_link, without_the_executor_nothing_is_attached)
{
    plcrun_attach();
    EXPECT_EQ(plcrun_base, 0u);
    plcrun_send_params();
    EXPECT_EQ(plcrun_get_value(), 0);
    // A mark in the mirror: a copy made without an executor would overwrite it.
    plcrun_mirror[PLCRUN_AREA_WATCH_COUNT] = 9;
    plcrun_copy_area();
    EXPECT_EQ(plcrun_mirror[PLCRUN_AREA_WATCH_COUNT], 9);  // not touched
    plc_lao_write();
    EXPECT_FALSE(root.exists("C/VARN/PLC.LAO"));
    EXPECT_EQ(plc_request_get(2, 1), 0);
    // An executor that does not answer the activation is not attached either.
    install();
    d.area = nullptr;
    // The handler from install() makes room for one that sets BX and gives no area address. The
    // call is answered, yet the attach must leave the base at 0.
    mux_remove(PLCRUN_MUX_AH);
    mux_install(PLCRUN_MUX_AH, [](mux_regs& r, void*) { r.bx = 1; }, nullptr);
    plcrun_attach();
    EXPECT_EQ(plcrun_base, 0u);
}

TEST_F(plcrun_link, plc_lao_gets_its_header_once_and_each_sample_once)
{
    install();
    plcrun_attach();
    plcrun_area_set_watch_count(d.area, 0);
    plc_lao_write();  // no watch bits: nothing
    EXPECT_FALSE(root.exists("C/VARN/PLC.LAO"));
    plcrun_sample_fill(d.area);
    plc_lao_write();
    EXPECT_EQ(root.read("C/VARN/PLC.LAO"), plcrun_sample_lao());
    // Nothing new since the last call, so the file must stay the same to the byte, with no second
    // header and no repeated sample.
    plc_lao_write();
    EXPECT_EQ(root.read("C/VARN/PLC.LAO"), plcrun_sample_lao());
    // A new sample with stamp 20h and the two lowest bits set. It adds one line: the stamp in
    // eight hex digits, then the 32 bits with the highest first.
    plcrun_area_set_sample(d.area, 4, 0x20, 0x3);
    plc_lao_write();
    EXPECT_EQ(root.read("C/VARN/PLC.LAO"),
              std::string(plcrun_sample_lao()) + "00000020        00000000000000000000000000000011\r\n");
    EXPECT_EQ(lao_last_stamp, 0x20u);
    // A damaged count reads no further than the list.
    plcrun_area_set_watch_count(d.area, 1000);
    plcrun_copy_area();
    EXPECT_EQ(plcrun_watch_count(), 32);
}

TEST_F(plcrun_link, the_background_service_appends_samples_when_bit_155_rises)
{
    bare_window();
    install();
    plcrun_attach();
    plcrun_sample_fill(d.area);
    bg_hooks.plc_lao = plc_lao_write;
    // Bit 155 is bit 2 of image byte 19, hence the mask 04h.
    auto bit155 = [](bool on) { dp_poke(DP_PLC_IMAGE + 19, on ? 0x04 : 0); };
    background_service(0);
    EXPECT_FALSE(root.exists("C/VARN/PLC.LAO"));
    bit155(true);
    // This pass must not use up the rise either: the level 0 pass after it still finds it and
    // writes the dump.
    background_service(1);  // only level 0 serves the dump
    EXPECT_FALSE(root.exists("C/VARN/PLC.LAO"));
    background_service(0);
    EXPECT_EQ(root.read("C/VARN/PLC.LAO"), plcrun_sample_lao());
    plcrun_area_set_sample(d.area, 4, 0x20, 0x3);
    background_service(0);  // still set: no new dump
    EXPECT_EQ(root.read("C/VARN/PLC.LAO"), plcrun_sample_lao());
    bit155(false);
    // A pass has to see the bit low before the next rise counts. Without it the new sample would
    // stay unwritten.
    background_service(0);
    bit155(true);
    background_service(0);
    EXPECT_EQ(root.read("C/VARN/PLC.LAO"),
              std::string(plcrun_sample_lao()) + "00000020        00000000000000000000000000000011\r\n");
}

// The executor's stand-in as another program of the machine folder.
TEST_F(plcrun_link, served_from_a_second_program_and_gone_when_it_ends)
{
    // The pipe is the child's standard output. The read below blocks until the server reports
    // ready, so the attach can't come too early.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl(PLCRUN_SERVER_BIN, PLCRUN_SERVER_BIN, dos_root().c_str(), static_cast<char*>(nullptr));
        // Reached when execl fails. _exit leaves without running the test program's own clean-up a
        // second time in the child.
        _exit(127);
    }
    // With this end left open here, the read would wait forever if the child died without a word.
    close(out[1]);
    char ready[16] = {};
    ssize_t got = read(out[0], ready, sizeof ready - 1);
    close(out[0]);
    ASSERT_GT(got, 0);
    EXPECT_STREQ(ready, "ready\n");

    plcrun_attach();
    // The serving double lives in the other process, so a fresh one stands in for the address.
    EXPECT_EQ(plcrun_base, plcrun_double_linear(plcrun_double{}));
    plc_lao_write();
    EXPECT_EQ(root.read("C/VARN/PLC.LAO"), plcrun_sample_lao());

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    // Waiting for the child makes sure it is gone before the multiplex is called again.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // With nobody to answer, the registers come back as they went in.
    mux_regs r{0xF00A, 1, 2, 3};
    mux_call(r);
    EXPECT_EQ(r.ax, 0xF00A);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.dx, 3);
    plcrun_attach();
    EXPECT_EQ(plcrun_base, 0u);
}
