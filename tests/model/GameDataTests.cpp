/*
 * Checks that progress in the GameData singleton reaches the settings store as one JSON document
 * and comes back from it. The tests set public fields, save or reset, then call restart(), which
 * reloads the settings file and builds the singleton again, so that what they read afterwards
 * comes from disk and not from memory. Others write the stored text by hand to see how wrong types
 * and unreadable text load, or parse it to check its layout. The singleton reads the store when it
 * is built, so text planted there needs resetForTests() before the next shareInstance().
 */
#include "ModelTestSupport.h"

#include "model/GameData.h"

#include "stage/JsonTree.h"

namespace {

using GameDataTests = FreshProgress;

TEST_F(GameDataTests, FreshInstallationHasNoProgress)
{
    GameData* data = GameData::shareInstance();
    EXPECT_TRUE(data->chapterFilesUrlList.empty());
    EXPECT_TRUE(data->candidate.empty());
    EXPECT_FALSE(data->isAnswerCorrect);
    EXPECT_FALSE(data->hasOpenChapterByCoinOrFBHelp);
    EXPECT_FALSE(data->hasGameData());
}

TEST_F(GameDataTests, EverythingSurvivesARestartIncludingAwkwardTexts)
{
    GameData* data = GameData::shareInstance();
    // The comma inside the second name shows that a list entry is not split at a separator
    // character.
    data->chapterFilesUrlList = { "packs/q1.zip", "packs/q,2.zip" };
    // 50 ^ 128 is 178 and 51 ^ 128 is 179, so the list holds 0, 178 and -179: an empty slot and
    // one value of each sign, all of which must come back unchanged.
    data->answerButtontTagList = { 0, 50 ^ 128, -(51 ^ 128) };
    data->biteByItemIndexList = { 52, 53, 54 };
    data->biteByFreeIndexList = { 55 };
    data->inCorrectWordIndexList = { 1, 13 };
    data->totalHelperUrlList = { "http://h/\"quoted\".png" };
    // A multi-byte UTF-8 character, a comma, a quote and a backslash: the last two must be escaped
    // in JSON, or the stored document would not parse again.
    data->candidate = { "A", "\xE4\xB8\xAD", ",", "\"", "\\" };
    data->isAnswerCorrect = true;
    data->hasOpenChapterByCoinOrFBHelp = true;
    data->answer = "ICE_CREAM";
    data->saveGameDataToLocal();

    // From here on the values are read through the rebuilt singleton; reading through the old
    // pointer would prove nothing about the file.
    GameData* again = restart();
    EXPECT_EQ(again->chapterFilesUrlList, (std::vector<std::string> { "packs/q1.zip", "packs/q,2.zip" }));
    EXPECT_EQ(again->answerButtontTagList, (std::vector<int32_t> { 0, 50 ^ 128, -(51 ^ 128) }));
    EXPECT_EQ(again->biteByItemIndexList, (std::vector<int32_t> { 52, 53, 54 }));
    EXPECT_EQ(again->biteByFreeIndexList, (std::vector<int32_t> { 55 }));
    EXPECT_EQ(again->inCorrectWordIndexList, (std::vector<int32_t> { 1, 13 }));
    EXPECT_EQ(again->totalHelperUrlList, (std::vector<std::string> { "http://h/\"quoted\".png" }));
    EXPECT_EQ(again->candidate, (std::vector<std::string> { "A", "\xE4\xB8\xAD", ",", "\"", "\\" }));
    EXPECT_TRUE(again->isAnswerCorrect);
    EXPECT_TRUE(again->hasOpenChapterByCoinOrFBHelp);
    EXPECT_EQ(again->answer, "ICE_CREAM");
}

TEST_F(GameDataTests, StoredDocumentHasTheTenMembersInOrderWithTheirTypes)
{
    GameData* data = GameData::shareInstance();
    // One entry is needed so that the check of candidate's element type at the end has an element
    // to look at.
    data->candidate = { "x" };
    data->saveGameDataToLocal();
    stage::JsonTree tree;
    ASSERT_TRUE(tree.parse(stage::SettingsStore::getInstance()->getStringForKey("jsonGameData")));
    const char* expected[] = { "chapterFilesUrlList",
                               "answerButtontTagList",
                               "biteByItemIndexList",
                               "biteByFreeIndexList",
                               "inCorrectWordIndexList",
                               "totalHelperUrlList",
                               "candidate",
                               "isAnswerCorrect",
                               "hasOpenChapterByCoinOrFBHelp",
                               "answer" };
    stage::JsonItem root = tree.root();
    // Stops the test on a wrong count, since the loop below indexes ten members and ten expected
    // names.
    ASSERT_EQ(root.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(root.memberName(i), expected[i]);
        stage::JsonItem value = root.memberValue(i);
        // The order groups the types: indexes 0 to 6 are lists, 7 and 8 are flags, and 9 is the
        // answer text.
        if (i < 7)
            EXPECT_TRUE(value.isArray()) << expected[i];
        else if (i < 9)
            EXPECT_TRUE(value.isBool()) << expected[i];
        else
            EXPECT_TRUE(value.isString()) << expected[i];
    }
    EXPECT_TRUE(root.get("candidate").at(0).isString());
}

// A reset clears what belongs to the current puzzle, while chapterFilesUrlList and
// hasOpenChapterByCoinOrFBHelp must outlive it. All ten members get non-default values first, so a
// member that is wrongly kept or wrongly cleared shows up.
TEST_F(GameDataTests, ResetKeepsThePackListAndTheOpeningFlag)
{
    GameData* data = GameData::shareInstance();
    data->chapterFilesUrlList = { "a.zip", "b.zip" };
    data->hasOpenChapterByCoinOrFBHelp = true;
    data->answerButtontTagList = { 178 };
    data->biteByItemIndexList = { 52, 53, 54 };
    data->biteByFreeIndexList = { 50 };
    data->inCorrectWordIndexList = { 1, 13 };
    data->totalHelperUrlList = { "p" };
    data->candidate = { "A" };
    data->isAnswerCorrect = true;
    data->answer = "A";
    data->saveGameDataToLocal();
    // No save follows the reset before the restart, so the emptied state can only be found
    // afterwards if ResetGameData() writes it itself.
    data->ResetGameData();
    EXPECT_FALSE(data->hasGameData());

    GameData* again = restart();
    EXPECT_EQ(again->chapterFilesUrlList, (std::vector<std::string> { "a.zip", "b.zip" }));
    EXPECT_TRUE(again->hasOpenChapterByCoinOrFBHelp);
    EXPECT_TRUE(again->answerButtontTagList.empty());
    EXPECT_TRUE(again->biteByItemIndexList.empty());
    EXPECT_TRUE(again->biteByFreeIndexList.empty());
    EXPECT_TRUE(again->inCorrectWordIndexList.empty());
    EXPECT_TRUE(again->totalHelperUrlList.empty());
    EXPECT_TRUE(again->candidate.empty());
    EXPECT_FALSE(again->isAnswerCorrect);
    EXPECT_EQ(again->answer, "");
}

TEST_F(GameDataTests, ProgressMeansAPlacedLetterOrAnEatenPiece)
{
    struct Row {
        std::vector<int32_t> slots, byItem, byFree;
        bool expected;
    };
    // Slots that are all 0 count as empty, so { 0, 0, 0 } is no progress, while a single non-zero
    // slot of either sign is. One entry in either bite list is enough even when no slot is filled.
    const Row rows[] = {
        { {}, {}, {}, false },         { { 0, 0, 0 }, {}, {}, false }, { { 0, 178, 0 }, {}, {}, true },
        { { 0, -178 }, {}, {}, true }, { { 0 }, { 50 }, {}, true },    { {}, {}, { 63 }, true },
    };
    GameData* data = GameData::shareInstance();
    for (const Row& row : rows) {
        data->answerButtontTagList = row.slots;
        data->biteByItemIndexList = row.byItem;
        data->biteByFreeIndexList = row.byFree;
        EXPECT_EQ(data->hasGameData(), row.expected);
    }
}

TEST_F(GameDataTests, WrongTypesAndDamageNeitherCrashNorDestroyTheStoredText)
{
    auto* settings = stage::SettingsStore::getInstance();
    settings->setStringForKey(
        "jsonGameData",
        R"({"candidate":["A",5,null],"answerButtontTagList":["x",178,2.5],"isAnswerCorrect":1,"answer":7})");
    GameData::resetForTests();
    GameData* data = GameData::shareInstance();
    // Entries of the wrong type become empty text but keep their place, so the list still has
    // three entries and later indexes do not shift.
    EXPECT_EQ(data->candidate, (std::vector<std::string> { "A", "", "" }));
    // Text gives 0 and 2.5 is cut to 2. The flag stored as 1 loads as false and the answer stored
    // as 7 loads as empty text.
    EXPECT_EQ(data->answerButtontTagList, (std::vector<int32_t> { 0, 178, 2 }));
    EXPECT_FALSE(data->isAnswerCorrect);
    EXPECT_EQ(data->answer, "");

    const std::string damaged = R"({"candidate":["A","B"],"answer":"AB")"; // cut short
    settings->setStringForKey("jsonGameData", damaged);
    GameData::resetForTests();
    data = GameData::shareInstance();
    EXPECT_TRUE(data->candidate.empty());
    // The reset writes a fresh document under the main key, which is the moment the unreadable
    // text would be lost had it not been copied to its own key.
    data->ResetGameData();
    GameData* again = restart();
    EXPECT_TRUE(again->candidate.empty());
    EXPECT_EQ(stage::SettingsStore::getInstance()->getStringForKey("jsonGameData.damaged"), damaged)
        << "the unreadable text is kept aside, not overwritten";
}

// As for the profile: a string literal must not pick the flag overload, another pointer must not
// compile.
template <typename Owner>
concept SetsTextFromACharacterPointer = requires
{
    static_cast<void (Owner::*)(const std::string&, const char*)>(&Owner::savaGameDataToLocal);
};
// Asks whether the call compiles for a given argument type, so the choice of overload is checked
// at build time.
template <typename Value>
concept ProgressMemberFrom = requires(GameData& data, Value value)
{
    data.savaGameDataToLocal(std::string(), value);
};
static_assert(SetsTextFromACharacterPointer<GameData>);
static_assert(ProgressMemberFrom<const char*> && ProgressMemberFrom<char*>);
// Every object pointer converts to bool implicitly, so these calls would compile and store true if
// the class offered only a flag overload and did not rule them out.
static_assert(!ProgressMemberFrom<const int*> && !ProgressMemberFrom<void*> && !ProgressMemberFrom<GameData*>);

TEST_F(GameDataTests, AMemberSetFromAStringLiteralIsStoredAsText)
{
    GameData* data = GameData::shareInstance();
    // "note" is not one of the ten fixed members, so this also shows that an extra member is still
    // in the document after saveGameDataToLocal().
    data->savaGameDataToLocal("note", "HOT_DOG");
    data->saveGameDataToLocal();
    stage::JsonTree tree;
    ASSERT_TRUE(tree.parse(stage::SettingsStore::getInstance()->getStringForKey("jsonGameData")));
    EXPECT_EQ(tree.root().get("note").getString().value_or("<not text>"), "HOT_DOG");
}

} // namespace
