// The achievement scene's figures on their own: the title's and the post's share of players, the
// plaque's digits, and where a row's wall stands and how many friends a row holds.
#include "scenes/map/AchievementBackgroundLayer.h"
#include "scenes/map/AchievementButtonLayer.h"

#include <gtest/gtest.h>

namespace {

TEST(AchievementRules, TheShareOfPlayersIsWrittenWithTwoDecimals)
{
    EXPECT_EQ(AchievementBackgroundLayer::wonText(0.1234f), "You beat  12.34% of the players");
    EXPECT_EQ(AchievementBackgroundLayer::wonText(0), "You beat  0.00% of the players");
    EXPECT_EQ(AchievementBackgroundLayer::wonText(1), "You beat  100.00% of the players");
    EXPECT_EQ(AchievementButtonLayer::postMessage(0.1234f),
              "I beat 12.34% of all players in BonBrix. Come try it yourself!");
}

TEST(AchievementRules, ThePlaqueShowsTheQuestionsDoneDigitByDigit)
{
    struct Case {
        int done;
        std::vector<int> digits;
    };
    for (const Case& c : { Case { 5, { 5 } }, Case { 45, { 4, 5 } }, Case { 100, { 1, 0, 0 } },
                           Case { 995, { 9, 9, 5 } }, Case { 1000, { 1, 0, 0, 0 } }, Case { 2345, { 2, 3, 4, 5 } } })
        EXPECT_EQ(AchievementBackgroundLayer::plaqueDigits(c.done), c.digits) << "done " << c.done;
}

TEST(AchievementRules, TheWallStandsAtTheWholeMetreLeftOfItsPlace)
{
    struct Case {
        int count;
        int wallX;
        float stand;
    };
    // Three cells 60 points wide: 180 + 20 + 30 = 230 points, standing at 7 metres = 210.
    for (const Case& c : { Case { 3, 230, 210 }, Case { 1, 90, 90 }, Case { 2, 160, 150 } })
        EXPECT_EQ(AchievementBackgroundLayer::wallX(c.count, 60), c.wallX) << c.count;
    for (const Case& c : { Case { 3, 230, 210 }, Case { 1, 90, 90 }, Case { 2, 160, 150 } })
        EXPECT_EQ(AchievementBackgroundLayer::wallStandX(c.count, 60), c.stand) << c.count;
}

TEST(AchievementRules, ARowHoldsTheFriendsThatRestWithinItsBounds)
{
    // 66-point cells between the screen's left edge and a panel ending at 620: eight fit.
    for (int count : { 0, 1, 2, 7, 8 })
        EXPECT_EQ(AchievementBackgroundLayer::friendsShown(count, 66, 0, 620), count) << count;
    for (int count : { 9, 30, 200 })
        EXPECT_EQ(AchievementBackgroundLayer::friendsShown(count, 66, 0, 620), 8) << count;
    // A wider screen (panel ending at 1000) holds more.
    EXPECT_GT(AchievementBackgroundLayer::friendsShown(30, 66, 0, 1000), 8);
}

} // namespace
