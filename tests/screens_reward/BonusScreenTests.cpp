// The daily bonus as the top bar claims it against the reference server: the first press of a
// server day announces the 30 coins the server credited once, a second press the same day is
// refused, the next day works again; confirm, share and the advertisements.
#include "RewardTestSupport.h"

#include "frame/NotificationNames.h"
#include "frame/ScreenConnections.h"
#include "model/Player.h"
#include "scenes/reward/GameOverButtonLayer.h"
#include "scenes/reward/GameOverScene.h"
#include "scenes/reward/GetBonusLayer.h"
#include "social/FbMessageBoxLayer.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/InputDriver.h"

#include <gtest/gtest.h>

using namespace screenkit;
using namespace playtest;
using namespace rewardtest;

namespace {

using Parameters = std::vector<std::pair<std::string, std::string>>;

// Presses the daily bonus button and compares three views of the result: the layer on screen, the
// account on the server and the logged events. A test starts a player, opens the screen with
// showScreen() and then calls claim(), which returns once the bonus layer or a new error
// notification appears. The two outcomes are told apart through errors, the notification count
// taken before the press. That count is cumulative, so it has to be taken again before a claim
// that follows an earlier refusal.
class BonusScreenTest : public ServerScreenTest {
protected:
    // A screen with the bonus button: the game over scene of a player who has played everything.
    GameOverButtonLayer* showScreen()
    {
        // EXPECT is used here because the fatal ASSERT macros need a function returning void. A
        // failed cast gives null instead, which callers must check.
        EXPECT_TRUE(ScreenConnections::replaceWithGameOverScene());
        EXPECT_TRUE(untilScene("gameOverScene"));
        EXPECT_TRUE(game->untilNotification(REQUEST_LIST_API_NAME));
        game->step();
        auto* scene = dynamic_cast<GameOverScene*>(stage::Director::getInstance().getRunningScene());
        return scene ? scene->getButtonLayer() : nullptr;
    }

    ::testing::AssertionResult claim()
    {
        // A failed tap is returned at once, so the failure names the button and not a wait that
        // ran out.
        if (auto tapped = game->tap(by::name("bonusButton")); !tapped)
            return tapped;
        // Success means that an answer came, not that the bonus was granted: a refusal satisfies
        // the wait as well. Tests therefore check for the bonus layer themselves.
        return game->runUntil(
            [this] {
                return game->exists(by::name("bonusLayer")) || game->driver().postedCount(ERROR_DELEGATE_NAME) > errors;
            },
            "the bonus call's answer");
    }

    int errors = 0;
};

// One account goes through three claims: 500 + 30 = 530, a refusal that leaves 530, then 530 + 30
// = 560 a day later.
TEST_F(BonusScreenTest, TheFirstPressOfADayCreditsThirtyOnceTheSecondIsRefusedAndTheNextDayWorks)
{
    start(deviceAccount("bonus-daily", 121, 500, 3));
    GameOverButtonLayer* screen = showScreen();
    ASSERT_TRUE(screen);

    ASSERT_TRUE(claim());
    ASSERT_TRUE(game->exists(by::name("bonusLayer")));
    EXPECT_EQ(game->text(by::name("bonusTitleLabel")), "Congratulations!");
    EXPECT_EQ(game->text(by::name("bonusReasonLabel")), "You are rewarded for daily login");
    EXPECT_EQ(game->text(by::name("bonusAmountLabel")), "x 30");
    EXPECT_EQ(serverAccount(*server)->coins, 530);
    EXPECT_EQ(lastEvent("getDailyLoginReward"), (Parameters { { "player_coins", "500" } }))
        << "the coins the profile knew when the layer came";
    EXPECT_TRUE(game->host().isBannerShowing());
    EXPECT_FALSE(screen->getBonusButton()->isEnabled()) << "the screen waits under the layer";
    EXPECT_FALSE(screen->getShareButton()->isEnabled());
    // The top bar's coin title learns the credited balance from a status refresh.
    EXPECT_TRUE(game->runUntil([this] { return game->text(by::name("coinLabel")) == "x530"; },
                               "the coin title showing the bonus", 120))
        << "the title reads " << game->text(by::name("coinLabel")).value_or("nothing");
    EXPECT_EQ(Player::shareInstance()->coins, 530);
    game->capture("bonus-layer");

    // Confirm: the interstitial for a player without premium, then the screen again.
    const int adsBefore = game->driver().postedCount(AD_CLOSE_EVENT_NAME);
    ASSERT_TRUE(game->tap(by::name("bonusConfirmButton")));
    EXPECT_FALSE(game->host().isBannerShowing());
    ASSERT_TRUE(game->untilNotification(AD_CLOSE_EVENT_NAME)) << "the interstitial was shown";
    EXPECT_EQ(game->driver().postedCount(AD_CLOSE_EVENT_NAME), adsBefore + 1);
    EXPECT_FALSE(game->exists(by::name("bonusLayer")));
    EXPECT_TRUE(screen->getBonusButton()->isEnabled());
    EXPECT_TRUE(screen->getShareButton()->isEnabled());

    // The same day: the server refuses, nothing is shown and the buttons come back.
    errors = game->driver().postedCount(ERROR_DELEGATE_NAME);
    ASSERT_TRUE(claim());
    // The wait ends as soon as the error is counted; one more step gives a layer or alert the
    // chance to appear before its absence is checked.
    game->step();
    EXPECT_FALSE(game->exists(by::name("bonusLayer")));
    EXPECT_EQ(alertsShown(), 0);
    EXPECT_TRUE(screen->getBonusButton()->isEnabled());
    EXPECT_EQ(serverAccount(*server)->coins, 530);
    EXPECT_EQ(eventCount("getDailyLoginReward"), 1);

    // The next day of the server's clock: 30 more.
    game->passTime(86400);
    // The refusal above raised the count past the old baseline, so keeping that baseline would let
    // claim() return on its first check.
    errors = game->driver().postedCount(ERROR_DELEGATE_NAME);
    ASSERT_TRUE(claim());
    ASSERT_TRUE(game->exists(by::name("bonusLayer")));
    auto account = accountOfDevice(*server, "bonus-daily");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->coins, 560);
    EXPECT_TRUE(game->runUntil([this] { return game->text(by::name("coinLabel")) == "x560"; },
                               "the coin title showing the second bonus", 120));
    EXPECT_EQ(eventCount("getDailyLoginReward"), 2);
}

TEST_F(BonusScreenTest, APremiumPlayerSeesNeitherTheBannerNorTheInterstitial)
{
    // The spent amount is what sets this seed apart from an ordinary one. The premium flag is
    // asserted before the screen opens, since the missing advertisements mean nothing without it.
    PlayerSeed premium = deviceAccount("bonus-premium", 121, 100, 3);
    premium.spentCents = 999;
    start(premium);
    ASSERT_TRUE(Player::shareInstance()->isPremiumUser);
    GameOverButtonLayer* screen = showScreen();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(claim());
    ASSERT_TRUE(game->exists(by::name("bonusLayer")));
    EXPECT_FALSE(game->host().isBannerShowing());
    const int adsBefore = game->driver().postedCount(AD_CLOSE_EVENT_NAME);
    ASSERT_TRUE(game->tap(by::name("bonusConfirmButton")));
    // There is no notification to wait for when nothing should happen, so 30 steps leave room for
    // an unwanted interstitial to show up.
    game->step(30);
    EXPECT_EQ(game->driver().postedCount(AD_CLOSE_EVENT_NAME), adsBefore);
    EXPECT_FALSE(game->exists(by::name("bonusLayer")));
    EXPECT_TRUE(screen->getBonusButton()->isEnabled());
}

TEST_F(BonusScreenTest, SharingInvitesFriendsAfterTheSocialSignInAndLogsNothing)
{
    start(deviceAccount("bonus-share", 121, 100, 3));
    ASSERT_TRUE(showScreen());
    ASSERT_TRUE(claim());
    // The cast also covers a refused claim: with no layer found the pointer is null and the test
    // stops here.
    auto* bonus = dynamic_cast<GetBonusLayer*>(game->find(by::name("bonusLayer")));
    ASSERT_TRUE(bonus);

    ASSERT_TRUE(game->tap(by::name("bonusShareButton")));
    EXPECT_FALSE(game->host().isBannerShowing());
    auto* signIn = stage::InputDriver::findFirst<FbMessageBoxLayer>();
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->getPosition(), "RewardLayer");
    ASSERT_TRUE(game->tap(by::name("fbLoginCancelButton")));
    EXPECT_TRUE(bonus->areButtonsEnabled());

    // Putting a token into the profile replaces a real sign-in and sends the same button down the
    // posting path instead of to the dialog.
    Player::shareInstance()->facebookToken = "a-token-from-an-earlier-sign-in";
    ASSERT_TRUE(game->tap(by::name("bonusShareButton")));
    // Checked before the wait, because buttons that had never been disabled would satisfy the wait
    // immediately.
    EXPECT_FALSE(bonus->areButtonsEnabled());
    ASSERT_TRUE(game->runUntil([bonus] { return bonus->areButtonsEnabled(); }, "the host's answer"));
    EXPECT_EQ(eventCount("postFeedEvent"), 0) << "a post without an answer logs nothing";
    EXPECT_TRUE(game->exists(by::name("bonusLayer")));

    const int walls = game->host().offerWallsOpened();
    ASSERT_TRUE(game->tap(by::name("bonusFreeCoinButton")));
    EXPECT_EQ(game->host().offerWallsOpened(), walls + 1);
}

} // namespace
