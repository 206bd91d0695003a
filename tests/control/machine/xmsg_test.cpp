// The PLC message files plcmsg.txt and varnxmsg.txt, and the card's fault texts.
#include <string>
#include <vector>

#include "support/card_fixture.h"
#include "support/temp_root.h"
#include "control/interp/varnerr.h"
#include "control/machine/varnxmsg.h"
#include "shared/config/varnsetf.h"
#include "shared/msg/reporter.h"
#include "shared/msg/tmsg_fmt.h"

// Writes small message files into a temporary machine folder, loads them and looks the texts up by
// number; the last test turns card fault codes into texts without a file. SetUp and TearDown both
// reset the message tables, so nothing loaded carries over. The current DOS directory is the
// folder the files go to, which lets plc_msg_load take no path. A recording reporter collects the
// errors for the tests to read.
class plc_messages : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        varnxmsg_reset();
        dos_set_drive(3);
        dos_chdir("C:\\VARN");
    }
    void TearDown() override
    {
        varnxmsg_reset();
        CardTest::TearDown();
    }
    temp_root root;
    recording_reporter messages;
    scoped_reporter use{&messages};
};

TEST_F(plc_messages, plcmsg_texts_by_number)
{
    struct lookup {
        int32_t n;
        const char* text;  // null: none
    };
    // The table row keeps only the pointer from c_str(), so this string has to outlive the table.
    const std::string x80(80, 'x');
    struct row {
        const char* name;
        std::string file;  // "" no file
        int result;
        std::vector<lookup> lookups;
    } rows[] = {
        {"later line wins", "5 Door open\r\n5 Door closed\r\n", 0, {{5, "Door closed"}, {6, nullptr}}},
        {"sign, blanks, empty lines", "-3 Minus\r\n\r\n  12   Spaced text  \r\n", 0,
         {{-3, "Minus"}, {12, "Spaced text  "}}},
        {"number alone", "7\r\n", 0, {{7, ""}}},
        {"80 characters kept", "1 " + std::string(100, 'x') + "\r\n", 0, {{1, x80.c_str()}}},
        {"a long line read whole", "1 " + std::string(1500, 'y') + "\r\n2 next\r\n", 0, {{2, "next"}}},
        {"blanks only", "5 ok\r\n   \r\n", 1, {{5, nullptr}}},
        {"no number", "5 ok\r\nabc\r\n", 1, {{5, nullptr}}},
        {"missing", "", 0, {{5, nullptr}}},
    };
    for (const row& r : rows) {
        // Without this the last row, which writes no file, would load the one left by the row
        // before.
        std::remove(root.host("C/VARN/PLCMSG.TXT").c_str());
        if (!r.file.empty())
            root.write("C/VARN/PLCMSG.TXT", r.file);
        EXPECT_EQ(plc_msg_load(), r.result) << r.name;
        // A missing file gives result 0 with the flag at 0, while one bad line gives 1 and also
        // drops the good lines before it.
        EXPECT_EQ(plc_msg_loaded, r.result == 0 && !r.file.empty() ? 1 : 0) << r.name;
        for (const lookup& l : r.lookups) {
            const char* t = plc_msg_text(l.n);
            if (!l.text) {
                EXPECT_EQ(t, nullptr) << r.name << " " << l.n;
            } else {
                EXPECT_EQ(std::string(t ? t : "?"), l.text) << r.name << " " << l.n;
            }
        }
    }
    EXPECT_TRUE(messages.entries.empty());
    plc_msg_free();
    EXPECT_EQ(plc_msg_text(5), nullptr);
}

TEST_F(plc_messages, varnxmsg_pairs_of_name_and_message)
{
    // An entry is a name line followed by a message line. Blank and ; lines are passed over, case
    // and leading blanks do not matter, and a quoted text runs to its last quote, so the inner
    // quotes stay and the trailing word goes.
    root.write("C/VARN/VARNXMSG.TXT",
               "; extended machine messages\r\n"
               "\r\n"
               "mem 3\r\n"
               "   \"Door open\"\r\n"
               "  INP80\r\n"
               "Spindle hot\r\n"
               "Out 1\r\n"
               "\"quoted \"inner\" end\" trailing\r\n"
               "MEM41\r\n\"" + std::string(60, 'm') + "\"\r\n"
               "MEM72\r\n\"last\"\r\n"
               "MEM40\r\n\"not mapped\"\r\n");
    plc_xmsg_load("C:\\VARN\\");
    EXPECT_EQ(plc_xmsg_loaded, 1);
    // INP n is found under n, OUT n under 80 + n and MEM n under 160 + n, so "mem 3" is at 163.
    EXPECT_STREQ(plc_xmsg_text(163), "Door open");
    EXPECT_STREQ(plc_xmsg_text(80), "Spindle hot");
    EXPECT_STREQ(plc_xmsg_text(81), "quoted \"inner\" end");
    EXPECT_EQ(std::string(plc_xmsg_text(201)), std::string(60, 'm'));
    EXPECT_STREQ(plc_xmsg_text(232), "last");
    EXPECT_EQ(plc_xmsg_text(1), nullptr);
    // The bit number is n - 41, so 72 - 41 = 31 fills the word.
    EXPECT_EQ(xmsg_memory_map, 0x80000001u);  // MEM41 bit 0, MEM72 bit 31, MEM40 none
    EXPECT_TRUE(messages.entries.empty());
}

TEST_F(plc_messages, varnxmsg_errors_drop_every_message)
{
    struct row {
        std::string file;
        const char* key;
        const char* line;
    } rows[] = {
        {"INP81\r\n\"x\"\r\n", "@INVALID_PLC_NAME_ERROR", "1"},
        {"MEM1\r\n\"a\"\r\n; fine\r\nXYZ5\r\n", "@INVALID_PLC_NAME_ERROR", "4"},
        {"OUT\r\n\"no number\"\r\n", "@INVALID_PLC_NAME_ERROR", "1"},
        {"MEM0\r\n\"zero\"\r\n", "@INVALID_PLC_NAME_ERROR", "1"},
        {"MEM1\r\n\"a\"\r\nMEM2\r\n\"" + std::string(61, 'z') + "\"\r\n", "@INVALID_MESSAGE_LENGTH_ERROR", "4"},
    };
    for (const row& r : rows) {
        messages.entries.clear();
        root.write("C/VARN/VARNXMSG.TXT", r.file);
        plc_xmsg_load("C:\\VARN\\");
        EXPECT_EQ(plc_xmsg_loaded, 0) << r.file;
        // 161 is MEM1, which two of the rows define correctly before their bad line; it must be
        // gone as well.
        EXPECT_EQ(plc_xmsg_text(161), nullptr) << r.file;
        EXPECT_EQ(xmsg_memory_map, 0u) << r.file;
        ASSERT_EQ(messages.entries.size(), 1u) << r.file;
        EXPECT_EQ(messages.entries[0].key, r.key) << r.file;
        EXPECT_EQ(messages.entries[0].args, report_args{r.line}) << r.file;
        EXPECT_EQ(messages.entries[0].ms, 3000) << r.file;
        EXPECT_NE(report_key(r.key, {r.line}).find(r.line), std::string::npos);
    }
    // A missing file: no messages, no error.
    messages.entries.clear();
    std::remove(root.host("C/VARN/VARNXMSG.TXT").c_str());
    plc_xmsg_load("C:\\VARN\\");
    EXPECT_EQ(plc_xmsg_loaded, 0);
    EXPECT_TRUE(messages.entries.empty());
}

TEST_F(plc_messages, card_fault_texts)
{
    const char labels[5] = {'X', 'Y', 'Z', 'A', 'B'};
    for (int a = 0; a < 5; ++a)
        axis_table[a].label = labels[a];
    // A fault code is 8 x kind + axis slot: 9 is kind 1 on slot 1, shown as axis 2.
    EXPECT_EQ(card_fault_text(9), tmsg_fmt("@POSITION_ERROR_MESSAGE", 'Y', 2));
    EXPECT_EQ(card_fault_text(9), "Y axis (2) position error");
    EXPECT_EQ(card_fault_text(0), "X axis (1) following error");
    EXPECT_EQ(card_fault_text(14 * 8 + 4), "B axis (5) noise on the index line");
    // Slots 5 to 7 have no axis.
    EXPECT_EQ(card_fault_text(8 + 5), "? axis (6) position error");
    EXPECT_EQ(card_fault_text(7), "? axis (8) following error");
    // Kind 14 is the last with a text, so the spare codes begin at 15 x 8 = 120.
    for (unsigned code : {120u, 127u, 200u, 255u})
        EXPECT_EQ(card_fault_text(code), "SPARE MESSAGE") << code;
    // Every key has a text that takes the letter and the number.
    for (const char* key : card_fault_keys)
        EXPECT_NE(tmsg_fmt(key, 'X', 1), key) << key;
}
