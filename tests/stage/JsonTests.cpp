/*
 * These tests check two halves of JSON handling against each other: JsonTree parses text into a
 * tree read through JsonItem handles, and JsonValue builds a document and writes it out as text.
 * The tree tests feed literal texts and compare what the handles answer, including for wrong
 * types, missing members and broken input. The value tests compare the written text, or send it
 * back through the tree to see that numbers and strings survive. A handle reads from its tree, so
 * the tests keep the tree alive while they use its items.
 */
#include "stage/JsonTree.h"
#include "stage/JsonValue.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using stage::JsonItem;
using stage::JsonTree;
using stage::JsonValue;

namespace {

// Uses EXPECT rather than ASSERT because gtest's fatal assertions can only stand in functions that
// return void. After a failed parse the test is marked failed, but the tree is still returned and
// the caller goes on.
JsonTree parsed(std::string_view text)
{
    JsonTree tree;
    EXPECT_TRUE(tree.parse(text)) << text << ": " << tree.errorMessage();
    return tree;
}

// Builds text nested to exactly the given depth. With depth 2, brackets give [[]] and braces give
// {"k":{"k":1}}, so both kinds reach the same depth and stay valid JSON.
std::string nested(std::size_t depth, char open, char close, std::string_view inner = "")
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += open;
        if (open == '{')
            text += "\"k\":";
    }
    // The innermost brace has already been followed by a key, so it needs a value to be valid,
    // while an innermost bracket may stay empty.
    text += inner.empty() ? (open == '{' ? "1" : "") : inner;
    text.append(depth, close);
    return text;
}

} // namespace

TEST(JsonTree, ObjectMembersKeepDocumentOrderByKeyAndPosition)
{
    JsonTree tree = parsed(R"({"zeta":1,"alpha":"two","mid":[3,4],"alpha":"dup"})");
    JsonItem root = tree.root();
    ASSERT_TRUE(root.isObject());
    ASSERT_EQ(root.size(), 4u);
    const char* names[] = { "zeta", "alpha", "mid", "alpha" };
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(root.memberName(i), names[i]) << i;
    EXPECT_EQ(root.memberValue(0).getInt(), 1);
    EXPECT_EQ(root.memberValue(3).getString(), "dup");
    // A repeated key answers its first value.
    EXPECT_EQ(root.get("alpha").getString(), "two");
    EXPECT_EQ(root.get("mid").at(1).getInt(), 4);
    EXPECT_FALSE(root.get("missing").exists());
    // Four members mean that index 4 is one past the end; it answers a none item and an empty name
    // instead of failing.
    EXPECT_FALSE(root.memberValue(4).exists());
    EXPECT_EQ(root.memberName(4), "");
}

TEST(JsonTree, WrongTypeAccessAnswersNotThatType)
{
    // Every accessor on every kind of item: only the matching one answers.
    struct Row {
        const char* text;
        JsonItem::Type type;
        bool isString, isBool, isInt, isInt64, isNumber;
    };
    // The number rows sit on type borders. 2147483648 is one more than a 32-bit int holds, so only
    // getInt64 and getDouble answer, and 9223372036854775808 is one more than a 64-bit int holds,
    // which leaves getDouble alone. The text 1e2 has a whole value, yet its exponent spelling
    // keeps it from answering as an integer.
    const Row rows[] = {
        { "\"7\"", JsonItem::Type::String, true, false, false, false, false },
        { "true", JsonItem::Type::Bool, false, true, false, false, false },
        { "7", JsonItem::Type::Number, false, false, true, true, true },
        { "-2147483648", JsonItem::Type::Number, false, false, true, true, true },
        { "2147483648", JsonItem::Type::Number, false, false, false, true, true },
        { "9223372036854775808", JsonItem::Type::Number, false, false, false, false, true },
        { "3.5", JsonItem::Type::Number, false, false, false, false, true },
        { "1e2", JsonItem::Type::Number, false, false, false, false, true },
        { "null", JsonItem::Type::Null, false, false, false, false, false },
        { "[1]", JsonItem::Type::Array, false, false, false, false, false },
        { "{\"a\":1}", JsonItem::Type::Object, false, false, false, false, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        JsonTree tree = parsed(row.text);
        JsonItem item = tree.root();
        EXPECT_EQ(item.type(), row.type);
        EXPECT_EQ(item.getString().has_value(), row.isString);
        EXPECT_EQ(item.getBool().has_value(), row.isBool);
        EXPECT_EQ(item.getInt().has_value(), row.isInt);
        EXPECT_EQ(item.getInt64().has_value(), row.isInt64);
        EXPECT_EQ(item.getDouble().has_value(), row.isNumber);
        // Container accessors on non-containers, and key access on arrays, answer none.
        if (row.type != JsonItem::Type::Array) {
            EXPECT_FALSE(item.at(0).exists());
        }
        if (row.type != JsonItem::Type::Object) {
            EXPECT_FALSE(item.get("a").exists());
            EXPECT_FALSE(item.memberValue(0).exists());
        }
    }
    // A none item answers none and nullopt to everything.
    JsonItem none;
    EXPECT_EQ(none.type(), JsonItem::Type::None);
    EXPECT_FALSE(none.getString() || none.getBool() || none.getInt() || none.getDouble());
    EXPECT_EQ(none.size(), 0u);
    // Lookups on a none item give another none item, so callers can chain them and check only the
    // final result.
    EXPECT_FALSE(none.get("x").at(3).get("y").exists());
}

TEST(JsonTree, NumbersReadExactly)
{
    // The value 9007199254740993 is 2^53 + 1, which a double can't hold, so reading it correctly
    // as an int64 shows that integers don't pass through a double on the way.
    JsonTree tree
        = parsed("[0.1, 0.75, 2.2250738585072011e-308, 1.7976931348623157e308, -0.0, 9007199254740993, 123456789012]");
    JsonItem root = tree.root();
    EXPECT_EQ(root.at(0).getDouble(), 0.1);
    EXPECT_EQ(root.at(1).getDouble(), 0.75);
    EXPECT_EQ(root.at(2).getDouble(), 2.2250738585072011e-308);
    EXPECT_EQ(root.at(3).getDouble(), 1.7976931348623157e308);
    // Comparing with == would accept plain zero here, because -0.0 equals 0.0; only the sign bit
    // tells them apart.
    EXPECT_TRUE(std::signbit(*root.at(4).getDouble()));
    EXPECT_EQ(root.at(5).getInt64(), 9007199254740993);
    EXPECT_EQ(root.at(6).getInt64(), 123456789012);
    EXPECT_FALSE(root.at(6).getInt());
}

TEST(JsonTree, NumbersBelowTheSmallestDoubleReadAsZeroWithoutOverflow)
{
    // Long mantissas far below the subnormal range once overflowed the exact conversion's exponent
    // arithmetic (caught by UndefinedBehaviorSanitizer in the asan build).
    std::string zeros = "[0." + std::string(380, '0') + "]";
    std::string zerosThenDigits = "[0." + std::string(339, '0') + "95402222221]";
    // The list holds bare char pointers, so the two built strings are named variables that outlive
    // the loop. The last text also puts something that looks like a tiny number inside a string,
    // ahead of the real one.
    for (const char* text :
         { "[2.01221115511111101111E-331]", "[9.99999999999999999999E-345]", "[1e-400]", zeros.c_str(),
           zerosThenDigits.c_str(), "{\"a\":\"1e-999 in a string\",\"b\":[0.5, 9.99999999999999999999E-1000]}" }) {
        JsonTree tree = parsed(text);
        // Array texts carry the number at index 0; the one object text carries it as the second
        // element of "b".
        JsonItem number = tree.root().isArray() ? tree.root().at(0) : tree.root().get("b").at(1);
        EXPECT_EQ(number.getDouble(), 0.0) << text;
    }
    JsonTree mixed = parsed("[0.1, 4.9406564584124654e-324, 1e-330]");
    EXPECT_EQ(mixed.root().at(0).getDouble(), 0.1);
    EXPECT_EQ(mixed.root().at(1).getDouble(), 4.9406564584124654e-324) << "the smallest subnormal survives";
}

TEST(JsonTree, RefusesBrokenTextsCleanly)
{
    // The last two texts are well formed but too large: 35E307 is 3.5e308, above the largest
    // double of about 1.8e308. Overflow is therefore a parse error, while underflow reads as zero.
    const char* texts[] = { "",      " ",         "{",     "[1,]", "{\"a\":1} x", "nul", "\"abc",  "NaN",
                            "[1 2]", "{\"a\" 1}", "{1:2}", "'a'",  "[\"\\x\"]",   "01",  "35E307", "[-1e400]" };
    for (const char* text : texts) {
        JsonTree tree;
        EXPECT_FALSE(tree.parse(text)) << text;
        EXPECT_FALSE(tree.root().exists()) << text;
        EXPECT_FALSE(tree.errorMessage().empty()) << text;
    }
}

TEST(JsonTree, FailedParseDropsThePreviousTree)
{
    JsonTree tree = parsed("{\"a\":1}");
    // The second parse fails on a tree that already holds a document, and afterwards neither the
    // new text nor the old member can be read.
    EXPECT_FALSE(tree.parse("{"));
    EXPECT_FALSE(tree.isValid());
    EXPECT_FALSE(tree.root().get("a").exists());
}

TEST(JsonTree, ReadsOnlyTheGivenLength)
{
    const char buffer[] = "[1]trailing garbage";
    JsonTree tree;
    // Three characters cover just "[1]", so the rest of the buffer must not be looked at. Five
    // characters take in "[1]tr", where the extra letters make the text invalid.
    ASSERT_TRUE(tree.parse(std::string_view(buffer, 3)));
    EXPECT_EQ(tree.root().at(0).getInt(), 1);
    EXPECT_FALSE(tree.parse(std::string_view(buffer, 5)));
}

TEST(JsonTree, HostileNestingIsRefusedWithoutCrashing)
{
    for (char open : { '[', '{' }) {
        const char close = open == '[' ? ']' : '}';
        SCOPED_TRACE(open);
        JsonTree tree;
        EXPECT_FALSE(tree.parse(nested(100000, open, close)));
        EXPECT_NE(tree.errorMessage().find("nesting"), std::string::npos) << tree.errorMessage();
        // Unclosed nesting of the same depth fails the same way.
        EXPECT_FALSE(tree.parse(std::string(100000, open)));

        EXPECT_TRUE(tree.parse(nested(JsonTree::kMaxDepth, open, close))) << tree.errorMessage();
        // One level past kMaxDepth is refused while kMaxDepth itself is accepted, which pins the
        // limit as inclusive for arrays and objects alike.
        EXPECT_FALSE(tree.parse(nested(JsonTree::kMaxDepth + 1, open, close)));
    }
}

TEST(JsonValue, StyledAndCompactOutputKeepInsertionOrder)
{
    JsonValue document = JsonValue::makeObject();
    document.set("name", "Ann");
    document.set("level", 12);
    document.set("won", 0.75);
    // A whole double is written as 1.0, not 1, so its text still reads back as a floating-point
    // number.
    document.set("whole", 1.0);
    document.set("isSoundOn", true);
    // The returned reference is the value stored in the document, so the appends below show up in
    // the written output.
    JsonValue& list = document.set("list", JsonValue::makeArray());
    list.append("a,b");
    list.append(nullptr);
    document.set("empty", JsonValue::makeArray());
    document.set("level", 13); // replaced in place, not moved to the end

    EXPECT_EQ(document.toCompactString(),
              R"({"name":"Ann","level":13,"won":0.75,"whole":1.0,"isSoundOn":true,"list":["a,b",null],"empty":[]})");
    EXPECT_EQ(document.toStyledString(),
              "{\n"
              "    \"name\": \"Ann\",\n"
              "    \"level\": 13,\n"
              "    \"won\": 0.75,\n"
              "    \"whole\": 1.0,\n"
              "    \"isSoundOn\": true,\n"
              "    \"list\": [\n"
              "        \"a,b\",\n"
              "        null\n"
              "    ],\n"
              "    \"empty\": []\n"
              "}");
    // The result tells whether a member was there to remove. Seven distinct keys were set, since
    // the second "level" only replaced the first, so six are left.
    EXPECT_TRUE(document.remove("whole"));
    EXPECT_FALSE(document.remove("whole"));
    EXPECT_EQ(document.size(), 6u);
}

TEST(JsonValue, DoublesRoundTripBitForBit)
{
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937_64 random(42);
    JsonValue array = JsonValue::makeArray();
    std::vector<double> numbers = { 0.1, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, -0.0, 1e21, 123456.789 };
    while (numbers.size() < 2000) {
        // Taking 64 random bits as a double spreads the samples over the whole exponent range.
        // Infinities and NaNs are skipped because the writer turns them into null, which can't be
        // read back as a number.
        const double number = std::bit_cast<double>(random());
        if (std::isfinite(number))
            numbers.push_back(number);
    }
    for (double number : numbers)
        array.append(number);
    JsonTree tree = parsed(array.toCompactString());
    ASSERT_EQ(tree.root().size(), numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::optional<double> back = tree.root().at(i).getDouble();
        ASSERT_TRUE(back);
        // Comparing the bits also catches a lost sign on -0.0, which a plain == would miss.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(numbers[i])) << numbers[i];
    }
}

TEST(JsonValue, TextsRoundTripThroughWriterAndTree)
{
    std::string everyByte;
    // Bytes 1 to 255 in a row are not valid UTF-8, so this text checks that raw bytes come back
    // unchanged. Zero is left to the text with the embedded nul, whose length of 10 is given
    // because a plain C string would end at that nul.
    for (int c = 1; c < 256; ++c)
        everyByte += static_cast<char>(c);
    const std::string texts[] = { "",
                                  "quote \" backslash \\ slash /",
                                  "line\nbreak\ttab\r",
                                  "草莓 ümlaut 🍫",
                                  std::string("nul\0inside", 10),
                                  everyByte };
    for (const std::string& text : texts) {
        JsonValue object = JsonValue::makeObject();
        // The text serves as both key and value, so names and strings go through the same escaping
        // check.
        object.set(text, text);
        for (const std::string& written : { object.toCompactString(), object.toStyledString() }) {
            JsonTree tree = parsed(written);
            EXPECT_EQ(tree.root().memberName(0), text);
            EXPECT_EQ(tree.root().get(text).getString(), text);
        }
    }
}

TEST(JsonValue, NonFiniteNumbersAreWrittenAsNull)
{
    JsonValue array = JsonValue::makeArray();
    array.append(std::numeric_limits<double>::quiet_NaN());
    array.append(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(array.toCompactString(), "[null,null]");
}

TEST(JsonValue, FromItemCopiesTheWholeTree)
{
    const std::string text = R"({"b":[1,2.5,"x",false,null,{"c":{}}],"a":-9007199254740993,"b":0})";
    // The copy is declared outside the block so that it is written out after the tree is gone; it
    // must own its data and not refer back into the tree.
    JsonValue copy;
    {
        JsonTree tree = parsed(text);
        copy = JsonValue::fromItem(tree.root());
    }
    // The first of a repeated key is kept, like JsonItem::get answers.
    EXPECT_EQ(copy.toCompactString(), R"({"b":[1,2.5,"x",false,null,{"c":{}}],"a":-9007199254740993})");
    EXPECT_TRUE(JsonValue::fromItem(JsonItem()).isNull());
}

TEST(JsonValue, SettersTurnTheValueIntoTheNeededKind)
{
    JsonValue value = 5;
    // Appending to a number drops the 5 and starts an array, giving [1]; setting a key then drops
    // that array and starts an object. Old contents are not carried into the new kind.
    value.append(1);
    EXPECT_EQ(value.toCompactString(), "[1]");
    value.set("k", "v");
    EXPECT_EQ(value.toCompactString(), R"({"k":"v"})");
    EXPECT_EQ(value.find("k")->getString(), "v");
    EXPECT_EQ(value.find("none"), nullptr);
    EXPECT_FALSE(value.getInt64());
    // An integer value answers as a double, but a string of digits is not converted.
    EXPECT_EQ(JsonValue(7).getDouble(), 7.0);
    EXPECT_FALSE(JsonValue("7").getDouble());
}
