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

TEST(AchievementRules, TheWallStandsFurtherRightWithEachCell)
{
    struct Case {
        int count;
        float cellWidth;
        int wallX;
    };
    // Three cells 60 points wide: 180 + 20 + 30 = 230 points.
    for (const Case& c : { Case { 3, 60, 230 }, Case { 1, 60, 90 }, Case { 2, 60, 160 }, Case { 2, 66, 172 } })
        EXPECT_EQ(AchievementBackgroundLayer::wallX(c.count, c.cellWidth), c.wallX) << c.count << " x " << c.cellWidth;
}

TEST(AchievementRules, ARowHoldsTheFriendsThatRestWithinItsPanel)
{
    // 66-point cells on a 600-point panel from 20 to 620: seven fit, an eighth would rest past its
    // right edge. At rest the last cell's left edge is 17 points inside the panel, whatever the
    // row's length.
    for (int count : { 0, 1, 2, 6, 7 })
        EXPECT_EQ(AchievementBackgroundLayer::friendsShown(count, 66, 20, 620), count) << count;
    for (int count : { 8, 9, 30, 200 })
        EXPECT_EQ(AchievementBackgroundLayer::friendsShown(count, 66, 20, 620), 7) << count;
    // A wider panel (ending at 1000) holds more.
    EXPECT_GT(AchievementBackgroundLayer::friendsShown(30, 66, 20, 1000), 7);
}

} // namespace
