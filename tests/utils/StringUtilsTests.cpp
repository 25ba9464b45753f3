/*
 * Pins down the text helpers byte by byte: URL encoding, walking UTF-8, splitting, and converting
 * between integers and decimal text. Most tests are tables whose rows sit on the edges of a rule,
 * so a new edge case is a new row. A seeded random test also compares the UTF-8 walk with a small
 * encoder written here, so the expected characters do not come from the code under test.
 */
#include "Utils/StringUtils.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Parts = std::vector<std::string>;

TEST(StringUtilsTests, URLEncodeKeepsOnlyUnreservedBytes)
{
    struct Row {
        std::string input, expected;
    };
    // Encoding works on bytes, not characters: the two bytes C3 A9 become two escapes, with
    // lower-case hex digits. The explicit length of 2 keeps the zero byte in the input.
    const Row rows[] = {
        { "a b&c", "a%20b%26c" },
        { "~._-~", "~._-~" },
        { "AZaz09", "AZaz09" },
        { "\xC3\xA9", "%c3%a9" },
        { "a+b=c/d?", "a%2bb%3dc%2fd%3f" },
        { std::string("\0\xFF", 2), "%00%ff" },
        { "", "" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(zuURLEncode(row.input), row.expected) << "input: " << row.input;
}

TEST(StringUtilsTests, CharacterLengthsFollowTheLeadByte)
{
    struct Row {
        unsigned char lead;
        int32_t expected;
    };
    // The rows take both ends of the lead byte ranges. Continuation bytes, 0x80 to 0xBF, and
    // values from 0xF8 up start no character and give 0.
    const Row rows[] = { { 0x00, 1 }, { 0x41, 1 }, { 0x7F, 1 }, { 0x80, 0 }, { 0xBF, 0 }, { 0xC0, 2 }, { 0xDF, 2 },
                         { 0xE0, 3 }, { 0xEF, 3 }, { 0xF0, 4 }, { 0xF7, 4 }, { 0xF8, 0 }, { 0xFF, 0 } };
    for (const Row& row : rows) {
        std::string text(1, static_cast<char>(row.lead));
        // The text is one byte long, yet 0xE0 still gives 3: the answer comes from the lead byte
        // alone and does not promise that the other bytes are there.
        EXPECT_EQ(getUTF8CharacterLength(text, 0), row.expected) << "lead byte " << int(row.lead);
    }
    // An index equal to the size is already outside, as is a negative one.
    EXPECT_EQ(getUTF8CharacterLength("ab", 2), 0);
    EXPECT_EQ(getUTF8CharacterLength("ab", -1), 0);
}

TEST(StringUtilsTests, WordVectorAndLengthOnMixedText)
{
    const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87"; // two characters, six bytes
    EXPECT_EQ(getUTF8StringLength(chinese.c_str()), 2);
    EXPECT_EQ(getUTF8WordVector("A\xE4\xB8\xAD"), (Parts { "A", "\xE4\xB8\xAD" }));
    EXPECT_EQ(getUTF8WordVector(""), Parts {});
    // A stray continuation byte is kept as a character of its own and the walk moves on.
    EXPECT_EQ(getUTF8WordVector("a\x80z"), (Parts { "a", "\x80", "z" }));
    // A sequence cut short by the end of the text keeps its bytes.
    EXPECT_EQ(getUTF8WordVector("a\xE4\xB8"), (Parts { "a", "\xE4\xB8" }));
    EXPECT_EQ(getUTF8StringLength(nullptr), 0);
}

// Puts the code's bits into one to four bytes, six per continuation byte. 0x4E2D takes three: 0xE0
// | 4, 0x80 | 0x38 and 0x80 | 0x2D give E4 B8 AD. Surrogates are not checked for, so the caller
// must keep them out.
std::string encodeCodePoint(char32_t code)
{
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

TEST(StringUtilsTests, RandomValidTextAgreesWithAnIndependentEncoder)
{
    std::mt19937 random(20261223);
    // One range per encoded length, with the three-byte range split around the surrogates D800 to
    // DFFF. Zero is left out because the length function takes a C string, which would end there.
    const char32_t ranges[][2]
        = { { 0x01, 0x7F }, { 0x80, 0x7FF }, { 0x800, 0xD7FF }, { 0xE000, 0xFFFF }, { 0x10000, 0x10FFFF } };
    for (int round = 0; round < 200; ++round) {
        std::string text;
        Parts expected;
        int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            const auto& range = ranges[random() % 5];
            // The + 1 makes the upper end reachable: 0x01 to 0x7F gives 127 choices.
            char32_t code = range[0] + static_cast<char32_t>(random() % (range[1] - range[0] + 1));
            expected.push_back(encodeCodePoint(code));
            text += expected.back();
        }
        ASSERT_EQ(getUTF8StringLength(text.c_str()), count);
        ASSERT_EQ(getUTF8WordVector(text), expected);
    }
}

TEST(StringUtilsTests, SplitKeepsTrailingAndEmptyParts)
{
    struct Row {
        std::string text, separator;
        Parts expected;
    };
    // Each separator found adds one part, so "__" gives three empty ones and an empty text still
    // gives one. An empty separator leaves the text whole.
    const Row rows[] = {
        { "a_b_c", "_", { "a", "b", "c" } },
        { "a_", "_", { "a", "" } },
        { "", "_", { "" } },
        { "1.2.5", ".", { "1", "2", "5" } },
        { "__", "_", { "", "", "" } },
        { "a::b", "::", { "a", "b" } },
        { "abc", "", { "abc" } },
        { "1,2,3,", ",", { "1", "2", "3", "" } },
    };
    for (const Row& row : rows)
        EXPECT_EQ(split(row.text, row.separator), row.expected) << "text: " << row.text;
}

TEST(StringUtilsTests, IntToStringIsPlainDecimal)
{
    EXPECT_EQ(intToString(-1), "-1");
    EXPECT_EQ(intToString(0), "0");
    EXPECT_EQ(intToString(2147483647), "2147483647");
    // Written as a subtraction because 2147483648 does not fit an int before the minus sign is
    // applied.
    EXPECT_EQ(intToString(-2147483647 - 1), "-2147483648");
}

TEST(StringUtilsTests, DecimalToIntTakesOnlyWholeDecimalTexts)
{
    struct Row {
        std::string text;
        std::optional<int32_t> expected;
    };
    // The whole text must be a number: signs other than a leading minus, blanks and trailing
    // characters give no value, while leading zeros are accepted. One past either limit counts as
    // overflow and is refused, not clamped, as 2147483648 shows. The last row holds a zero byte
    // after the digit, which a check that stops at the C string's end would overlook.
    const Row rows[] = {
        { "215", 215 },
        { "0", 0 },
        { "-7", -7 },
        { "007", 7 },
        { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "2147483648", {} },
        { "99999999999", {} },
        { "", {} },
        { "-", {} },
        { "+5", {} },
        { " 12", {} },
        { "12 ", {} },
        { "12abc", {} },
        { "lots", {} },
        { "1.5", {} },
        { "1e3", {} },
        { std::string("1\0", 2), {} },
    };
    for (const Row& row : rows)
        EXPECT_EQ(decimalToInt(row.text), row.expected) << "text: " << row.text;
}

} // namespace
