// Colour translation and the small text routines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "door/ttasm.h"

namespace {

// Checks the translation between PC attribute bytes and ANSI colour codes in both directions, then
// the helpers StrChar and bindigit. The colour tests are driven by tables: each row holds an input
// and its exact result, and one test body runs for every row. The helper tests work at the edges
// instead, such as the last byte StrChar searches and the characters next to the digits.
struct AttributeCase {
    int attr, code, expected;
};

class SetTextAttributeTest : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(SetTextAttributeTest, AppliesOneParameter) {
    const AttributeCase& c = GetParam();
    EXPECT_EQ(SetTextAttribute(c.attr, c.code), c.expected)
        << "attr " << std::hex << c.attr << " code " << std::dec << c.code;
}

// Bit 7 is blink, bits 4 to 6 background, bit 3 bright, bits 0 to 2 foreground. Code 34 on 0x8F
// replaces only the foreground: 0x88 with PC blue, 1, gives 0x89.
INSTANTIATE_TEST_SUITE_P(
    Codes, SetTextAttributeTest,
    ::testing::Values(AttributeCase{0x1F, 0, 0x07},   // reset, whatever was set
                      AttributeCase{0xFF, 0, 0x07},
                      AttributeCase{0x07, 1, 0x0F},   // bright
                      AttributeCase{0x07, 5, 0x87},   // blink
                      AttributeCase{0x07, 31, 0x04},  // red on black
                      AttributeCase{0x8F, 34, 0x89},  // blue keeps bright and blink
                      AttributeCase{0x07, 30, 0x00},
                      AttributeCase{0x07, 37, 0x07},
                      AttributeCase{0x07, 33, 0x06},  // ANSI yellow is PC brown
                      AttributeCase{0x07, 44, 0x17},  // white on blue
                      AttributeCase{0x8F, 41, 0xCF},  // red background keeps blink and bright
                      AttributeCase{0x7F, 40, 0x0F},
                      AttributeCase{0x07, 46, 0x37},  // ANSI cyan is PC cyan (3)
                      AttributeCase{0x07, 4, 0x07},   // underline is not supported
                      AttributeCase{0x07, 38, 0x07},
                      AttributeCase{0x07, 48, 0x07},
                      AttributeCase{0x1E, 2, 0x1E}));

TEST(ColourTables, AreInverseOfEachOther) {
    // ANSI and PC swap the red and blue bits. PC blue is 1 and its digit is '4', so AnsiToFore[4]
    // is 1 and AnsiToBack[4] is 0x10.
    ASSERT_STREQ(AnsiDigit, "04261537");
    for (int pc = 0; pc < 8; ++pc) {
        int ansi = AnsiDigit[pc] - '0';
        EXPECT_EQ(AnsiToFore[ansi], pc);
        EXPECT_EQ(AnsiToBack[ansi], pc << 4);
    }
}

struct AnsiCase {
    int attr;
    const char* expected;
};

class IbmToAnsiTest : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(IbmToAnsiTest, WritesResetFirst) {
    char buffer[32];
    // Filled with 'x' so that a missing terminator cannot pass unnoticed.
    std::memset(buffer, 'x', sizeof buffer);
    char* result = ibmtoansi(GetParam().attr, buffer);
    EXPECT_EQ(result, buffer);
    EXPECT_EQ(std::string(buffer), GetParam().expected);
}

// 0x1E splits into background 1, bright and foreground 6, which become 44, 1 and 33.
INSTANTIATE_TEST_SUITE_P(Attributes, IbmToAnsiTest,
                         ::testing::Values(AnsiCase{0x07, "\x1b[0;37;40m"},
                                           AnsiCase{0x8F, "\x1b[0;5;1;37;40m"},
                                           AnsiCase{0x1E, "\x1b[0;1;33;44m"},
                                           AnsiCase{0x70, "\x1b[0;30;47m"},
                                           AnsiCase{0x04, "\x1b[0;31;40m"},
                                           AnsiCase{0xF3, "\x1b[0;5;36;47m"}));

TEST(IbmToAnsi, LongestResultFitsFifteenBytes) {
    // Two bytes of ESC and bracket, eleven of parameters and the final m make 14; the terminator
    // takes the fifteenth.
    char buffer[15];
    ibmtoansi(0xFF, buffer);
    EXPECT_EQ(std::strlen(buffer), 14u);
    EXPECT_STREQ(buffer, "\x1b[0;5;1;37;47m");
}

TEST(StrChar, AppendsOneCharacter) {
    char s[8] = "ab";
    EXPECT_EQ(StrChar(s, 'c'), s);
    EXPECT_STREQ(s, "abc");
    char empty[2] = "";
    StrChar(empty, 0xFE);
    EXPECT_EQ(uint8_t(empty[0]), 0xFE);
    EXPECT_EQ(empty[1], '\0');
}

TEST(StrChar, LeavesAStringWithoutTerminatorWithinTheLimitUnchanged) {
    std::string block(0x10000, 'a');  // NUL only at index 65536, past the search
    StrChar(block.data(), 'z');
    EXPECT_EQ(block.find('z'), std::string::npos);
    EXPECT_EQ(block[0xFFFF], 'a');
}

TEST(StrChar, FindsTheTerminatorAtTheLastSearchedByte) {
    std::string block(0xFFFF, 'a');
    // The search covers 65535 bytes, so index 0xFFFE is the last. The byte pushed next gives the
    // moved terminator its place at 0xFFFF.
    block[0xFFFE] = '\0';
    block.push_back('\0');
    StrChar(block.data(), 'z');
    EXPECT_EQ(block[0xFFFE], 'z');
    EXPECT_EQ(block[0xFFFF], '\0');
}

TEST(Bindigit, IsOneOnlyForDecimalDigits) {
    for (int ch = '0'; ch <= '9'; ++ch) EXPECT_EQ(bindigit(ch), 1) << ch;
    // 0x2F and 0x3A are the neighbours of '0' and '9'. 0x130 has the low byte of '0', so it
    // catches a test that looks at eight bits only.
    for (int ch : {0x2F, 0x3A, -1, 0, 0x61, 0x130, 0xFFFF}) EXPECT_EQ(bindigit(ch), 0) << ch;
}

}  // namespace
