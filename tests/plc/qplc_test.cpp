// Tests of the QPLC words, the opcode table and the loader of PC.PLC.
#include <gtest/gtest.h>

#include "plc_fixture.h"

namespace {

using qplc_load_test = plc_fixture;

// The opcode sits in bits 8 to 15 and the operand number, less one, in the low byte: input 5 is
// 1Ah and 04h, so 1A04h. Bit 28 marks a destination and bit 31 a constant, so 100 becomes
// 80000064h.
TEST(qplc_words, forms_and_numbers)
{
    EXPECT_EQ(inp(5), 0x1A04u);
    EXPECT_EQ(out_coil(3), 0x10001B02u);
    EXPECT_EQ(k(100), 0x80000064u);
    EXPECT_TRUE(qplc_is_destination(0x10001B02u));
    EXPECT_FALSE(qplc_is_destination(0x1A04u));
    // Bit 28 inside a constant is part of its value.
    EXPECT_TRUE(qplc_is_constant(0x90000000u));
    // The constant bit has to be tested before the destination bit, or a large constant would be
    // taken for a coil.
    EXPECT_FALSE(qplc_is_destination(0x90000000u));
    EXPECT_EQ(0x90000000u & QPLC_CONSTANT_MAX, 0x10000000u);
    EXPECT_TRUE(qplc_is_stage_header(0x1E04u));
    EXPECT_FALSE(qplc_is_stage_header(0x10001E04u));
}

// Position and code must agree for a direct lookup by opcode, and each entry needs a handler, so a
// new opcode has to go in at its own index.
TEST(qplc_words, the_table_is_indexed_by_its_codes)
{
    for (int i = 0; i < QPLC_OPCODE_COUNT; ++i) {
        EXPECT_EQ(qplc_opcodes[i].code, i);
        EXPECT_NE(qplc_opcodes[i].handler, nullptr);
    }
    // The count says how many words behind the opcode belong to it as operands. An undefined code
    // such as 35h claims none, so the word after it is executed as an instruction of its own.
    EXPECT_EQ(qplc_next_word_count(QPLC_WTB), 2);
    EXPECT_EQ(qplc_next_word_count(QPLC_JMP), 1);
    EXPECT_EQ(qplc_next_word_count(QPLC_LP9), 1);
    EXPECT_EQ(qplc_next_word_count(QPLC_MSG), 1);
    EXPECT_EQ(qplc_next_word_count(QPLC_INP), 0);
    EXPECT_EQ(qplc_next_word_count(0x35), 0);
}

// The two words are the end word and the checksum, both counted although there is no instruction.
// Starting from -1 shows that the loader really sets the count.
TEST_F(qplc_load_test, an_empty_program_is_its_two_words)
{
    write_pc_plc(pc_plc_text({}));
    int words = -1;
    EXPECT_EQ(qplc_load(plc_program, &words), QPLC_LOAD_OK);
    EXPECT_EQ(words, 2);
    EXPECT_EQ(plc_console(), "");
}

TEST_F(qplc_load_test, cases)
{
    struct row {
        const char* name;
        std::string text;
        int status;
        const char* printed;
    };
    // The end word and the checksum are added to these: 4093 + 2 = 4095 still loads, 4094 + 2 =
    // 4096 is refused.
    std::vector<qplc_word> full(4093, qplc_instruction(QPLC_NOP17, 0));
    std::vector<qplc_word> over(4094, qplc_instruction(QPLC_NOP17, 0));
    std::string bad_sum = pc_plc_text({inp(1), op(QPLC_THEN), out_coil(1)});
    // The last line is the checksum "1b03" xor ... : change one bit of it.
    size_t at = bad_sum.rfind("\r\n", bad_sum.size() - 3) + 2;
    // The search starts before the final line end, so it finds the one in front of the last line,
    // and two characters on is that line's first digit. Changing 1 to 3 flips a single bit.
    bad_sum[at] = bad_sum[at] == '1' ? '3' : '1';
    // The checksum is the exclusive or of the words before it: 1A00h, 18h and 10001B00h give
    // 10000118h, and the end word 0 changes nothing. Leading zeros don't count towards the eight
    // digits a word may have.
    const row rows[] = {
        {"4095 words", pc_plc_text(full), QPLC_LOAD_OK, ""},
        {"4096 words", pc_plc_text(over), QPLC_LOAD_TOO_LARGE, "File too large.\n"},
        {"checksum bit", bad_sum, QPLC_LOAD_CHECKSUM, "File checksum error.\n"},
        {"no words", "; header\r\n#\r\n", QPLC_LOAD_CHECKSUM, "File checksum error.\n"},
        {"no delimiter", "; header only\r\n1a00\r\n", QPLC_LOAD_NO_HASH, "File error: did not find delimiter #\n"},
        {"# in the source path", pc_plc_text({inp(1), op(QPLC_THEN), out_coil(1)}, "C:\\PLC\\#1.SRC"),
         QPLC_LOAD_OK, ""},
        {"# in a plain header line", "Source C:\\#1.SRC\r\n#\r\n1a00\r\n0\r\n1a00\r\n", QPLC_LOAD_CHECKSUM,
         "File checksum error.\n"},
        {"upper-case words", "#\r\n1A00 18 10001B00\r\n0\r\n10000118\r\n", QPLC_LOAD_OK, ""},
        {"leading zeros", "#\r\n000000001a00\r\n0\r\n1a00\r\n", QPLC_LOAD_OK, ""},
        // Nine significant digits end the reading: the word before is the last.
        {"nine digits", "#\r\n1a00 0 1a00 100000000\r\n", QPLC_LOAD_OK, ""},
        {"text ends the words", "#\r\n1a00 0 1a00 xyz 55\r\n", QPLC_LOAD_OK, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Messages add up in the console text, so it is emptied to compare each row's output
        // exactly.
        plc_console().clear();
        write_pc_plc(r.text);
        EXPECT_EQ(qplc_load(plc_program), r.status);
        EXPECT_EQ(plc_console(), r.printed);
    }
}

TEST_F(qplc_load_test, the_store_holds_the_words_and_zero_behind)
{
    std::vector<qplc_word> full(4093, qplc_instruction(QPLC_NOP17, 0));
    // One word that differs from the rest makes the checksum depend on it and shows that the first
    // word lands in slot 0.
    full[0] = k(100);
    write_pc_plc(pc_plc_text(full));
    ASSERT_EQ(qplc_load(plc_program), QPLC_LOAD_OK);
    EXPECT_EQ(plc_program[0], 0x80000064u);
    EXPECT_EQ(plc_program[4093], 0u);                // the end word
    EXPECT_EQ(plc_program[4094], 0x80000064u ^ 0u);  // checksum: 4092 equal words cancel out
    EXPECT_EQ(plc_program[4095], 0u);
}

// No PC.PLC is written here. This message, unlike the loader's others, has no line end.
TEST_F(qplc_load_test, a_missing_file)
{
    EXPECT_EQ(qplc_load(plc_program), QPLC_LOAD_OPEN);
    EXPECT_EQ(plc_console(), "Error opening file PC.PLC");
}

}  // namespace
