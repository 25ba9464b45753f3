/*
 * Checks the two source parsers and the board rules on texts held in memory, without building a
 * pack. The parser tests cover what a CSV record may contain and how a failure tells its place, by
 * line for CSV and by chapter and question for JSON. The board tests tie the width of the slot row
 * and the number of pieces to values just inside and just outside the limits.
 */
#include "BoardRules.h"
#include "PackSource.h"

#include <gtest/gtest.h>

namespace {

TEST(PackSource, CsvRecords)
{
    const std::string text = "# a content set\n"
                             "kind,a,b,c\n"
                             "pool,ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n"
                             "\n"
                             "chapter,\"Food, and drink\",box.svg,chapter.svg\n"
                             "question,pizza.svg,PIZZA,\"Say \"\"cheese\"\"\"\n"
                             "question,\"two\nlines.svg\",ICE=CREAM,Food\n"
                             "question,tea.svg,TEA,Food";
    pack::PackSource source;
    std::string error;
    ASSERT_TRUE(pack::parseCsvSource(text, source, error)) << error;
    ASSERT_EQ(source.chapters.size(), 1u);
    const auto& chapter = source.chapters[0];
    EXPECT_EQ(chapter.name, "Food, and drink");
    EXPECT_EQ(chapter.box, "box.svg");
    ASSERT_EQ(chapter.questions.size(), 3u);
    EXPECT_EQ(chapter.questions[0].category, "Say \"cheese\"");
    EXPECT_EQ(chapter.questions[0].line, 6);
    EXPECT_EQ(chapter.questions[1].picture, "two\nlines.svg");
    EXPECT_EQ(chapter.questions[2].line, 9) << "lines are counted inside quoted fields";
    EXPECT_EQ(chapter.questions[2].answer, "TEA");
}

TEST(PackSource, MalformedSourcesSayWhere)
{
    // The csv flag picks the parser. The expected text is only searched for inside the message, so
    // words around it may change.
    struct Case {
        const char* name;
        bool csv;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        { "question first", true, "question,a.svg,CAT,Pets\n", "line 1: a question before the first chapter record" },
        { "short record", true, "chapter,A,b.svg,c.svg\nquestion,a.svg,CAT\n",
          "line 2: a \"question\" record has 4 fields, this one has 3" },
        { "unknown kind", true, "chapter,A,b.svg,c.svg\nquiz,a,b,c\n", "line 2: unknown record kind \"quiz\"" },
        { "open quote", true, "chapter,\"A,b.svg,c.svg\n", "line 1: a quoted field is not closed" },
        { "stray quote", true, "chapter,A\"B,b.svg,c.svg\n", "line 1: a quote inside an unquoted field" },
        { "not JSON", false, "{\"chapters\": [", "not valid JSON" },
        { "no chapters", false, "{}", "member \"chapters\" must be an array" },
        { "missing answer", false,
          R"({"chapters":[{"name":"A","box":"b","picture":"c","questions":[{"picture":"p","category":"x"}]}]})",
          "chapter 1, question 1: member \"answer\" is missing" },
        { "answer not text", false,
          R"({"chapters":[{"name":"A","box":"b","picture":"c","questions":[{"picture":"p","answer":7,"category":"x"}]}]})",
          "chapter 1, question 1: member \"answer\" must be a text" },
    };
    for (const auto& c : cases) {
        // A new source for each row, so that what was parsed before one failure does not reach the
        // next.
        pack::PackSource source;
        std::string error;
        const bool ok
            = c.csv ? pack::parseCsvSource(c.text, source, error) : pack::parseJsonSource(c.text, source, error);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    }
    pack::PackSource source;
    std::string error;
    // readSource starts from a file, so here the message has to name the path.
    EXPECT_FALSE(pack::readSource("/nonexistent/source.json", source, error));
    EXPECT_NE(error.find("cannot read /nonexistent/source.json"), std::string::npos) << error;
}

TEST(BoardRules, SlotRowWidthFollowsTheSlotPicture)
{
    struct Case {
        int slotWidth;
        int places;
    };
    // u places take u * 0.9 w + 15 (u - 1) points of the 640.
    for (const Case c : { Case { 64, 9 }, Case { 80, 7 }, Case { 40, 12 }, Case { 100, 6 } }) {
        // At width 64 a place takes 57.6 points: 9 places need 518.4 + 120 = 638.4 and fit, while
        // 10 need 576 + 135 = 711.
        pack::BoardLimits limits;
        limits.slotPictureWidth = c.slotWidth;
        EXPECT_EQ(limits.maxPlacesPerRow(), c.places) << "slot width " << c.slotWidth;
        // The width is worked out again here from both sides, so a wrong number in the table fails
        // too: the given places must fit and one more must not.
        const double width = c.places * 0.9 * c.slotWidth + 15.0 * (c.places - 1);
        const double wider = (c.places + 1) * 0.9 * c.slotWidth + 15.0 * c.places;
        EXPECT_LE(width, 640.0);
        EXPECT_GT(wider, 640.0);
    }
}

TEST(BoardRules, AnswersThatFit)
{
    // The default limits apply. ABCDEFG=HIJKLMN uses all 14 pieces in two rows of 7, and A needs
    // 13 wrong pieces from the 25 other letters. The marks _ and = use no piece, though _ takes a
    // place in its row.
    const std::string pool = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (const char* answer : { "CAT", "HOT_DOG", "ICE=CREAM", "ABCDEFG=HIJKLMN", "A", "SUN_MOON=STARS" })
        EXPECT_TRUE(pack::answerProblems(answer, pool, {}).empty())
            << answer << ": " << testing::PrintToString(pack::answerProblems(answer, pool, {}));
    EXPECT_EQ(pack::strippedAnswer("SUN_MOON=STARS"), "SUNMOONSTARS");
    // Exactly enough fillers: eleven pool letters besides C, A and T.
    EXPECT_TRUE(pack::answerProblems("CAT", "ABCDEFGHIJKLMT", {}).empty());
    // Without M the pool has 13 letters, so 10 remain besides C, A and T, one short of the 14 - 3
    // = 11 needed.
    EXPECT_FALSE(pack::answerProblems("CAT", "ABCDEFGHIJKLT", {}).empty());
    // Fourteen letters need no wrong piece at all.
    EXPECT_TRUE(pack::answerProblems("ABCDEFG=HIJKLMN", "ABCDEFGHIJKLMN", {}).empty());
}

} // namespace
