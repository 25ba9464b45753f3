// The game over scene against the reference server, at both limits of the test content's three
// chapters: the last chapter bought for 360 coins once and opened, too few coins, the used button,
// rating, the fan page and sharing.
#include "RewardTestSupport.h"

#include "frame/AppSettings.h"
#include "frame/NotificationNames.h"
#include "frame/ScreenConnections.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"
#include "scenes/game/GameButtonLayer.h"
#include "scenes/game/QuestionBoard.h"
#include "scenes/reward/GameOverButtonLayer.h"
#include "scenes/reward/GameOverScene.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/InputDriver.h"
#include "stage/NineSliceSprite.h"
#include "stage/Texture2D.h"

#include <gtest/gtest.h>

using namespace screenkit;
using namespace playtest;
using namespace rewardtest;

namespace {

using Parameters = std::vector<std::pair<std::string, std::string>>;

// Opens the game over scene directly and follows its buttons through to the server's account, the
// local profile and the logged events. The seeded level decides the case: with three chapters of
// 40 questions the game ends at 121, so level 81 has the last chapter for sale and level 121 has
// nothing left to buy. Seeds and profile changes come before showGameOver(), then a tap, then a
// wait for a notification or scene, and the balances are compared last. The fixture supplies the
// server and the running game that the tests share.
class GameOverScreenTest : public ServerScreenTest {
protected:
    // The game over scene as the map's package or the reward opens it.
    GameOverButtonLayer* showGameOver()
    {
        // Failures are recorded without stopping, as a function with a return value cannot use
        // ASSERT. Null comes back if another scene is running, so callers assert the pointer
        // before using it.
        EXPECT_TRUE(ScreenConnections::replaceWithGameOverScene());
        EXPECT_TRUE(untilScene("gameOverScene"));
        game->step();
        auto* scene = dynamic_cast<GameOverScene*>(stage::Director::getInstance().getRunningScene());
        return scene ? scene->getButtonLayer() : nullptr;
    }
};

// The picture a button shows in a state.
std::string pictureOf(ZuControlButton* button, stage::ControlState state)
{
    // A background that is not a nine-slice sprite, or has no texture, yields an empty name, which
    // fails a comparison with a file name instead of crashing.
    auto* sprite = dynamic_cast<stage::NineSliceSprite*>(button->getBackgroundForState(state));
    if (!sprite || !sprite->getTexture())
        return "";
    const std::string& path = sprite->getTexture()->getPath();
    // Keeps what follows the last slash, so "a/b.png" becomes "b.png". Without a slash
    // find_last_of gives npos, and adding 1 wraps it to 0, which keeps the whole path.
    return path.substr(path.find_last_of('/') + 1);
}

// Follows a purchase from start to finish: 400 coins less 360 leave 40, on the server, in the
// profile and in the coin title.
TEST_F(GameOverScreenTest, AtTheFirstQuestionOfTheLastChapterItIsBoughtOnceForThreeHundredSixtyAndOpened)
{
    start(deviceAccount("over-buy", 81, 400, 2));
    EXPECT_EQ(Player::shareInstance()->experienceLevel, 81) << "the server's max_level 121 minus 40";
    EXPECT_EQ(Player::shareInstance()->gameOverLevel, 121);
    EXPECT_FALSE(Player::shareInstance()->chapterOpened);
    GameOverButtonLayer* layer = showGameOver();
    ASSERT_TRUE(layer);
    EXPECT_EQ(eventCount("enterBeatPageEvent"), 1);
    ASSERT_TRUE(layer->canBuyLastChapter());
    EXPECT_EQ(pictureOf(layer->getExperienceButton(), stage::ControlState::Normal), "button_experience_normal.png");
    EXPECT_TRUE(game->exists(by::name("gameOverCongrats")));
    EXPECT_TRUE(game->exists(by::name("bonusButton")));
    game->capture("game-over-last-chapter-for-sale");

    // Two taps in a row: the second lands on a disabled button.
    const stage::Vec2 at = stage::InputDriver::worldCentre(layer->getExperienceButton());
    ASSERT_TRUE(game->tap(by::name("gameOverExperienceButton")));
    game->driver().tapAt(at);
    EXPECT_TRUE(game->exists(by::name("loadingLayer")));
    ASSERT_TRUE(game->untilNotification(USE_ITEM_BY_OPEN_CHAPTER_API_NAME));
    // Has to be read between the notification and the wait for "game 81", while the game over
    // scene and its coin title are still there.
    EXPECT_EQ(game->text(by::name("coinLabel")), "x40") << "the new balance before the game scene opens";
    ASSERT_TRUE(untilScene("game 81"));
    game->step(10);

    // Together with the balance below this shows that the second tap sent no purchase of its own;
    // two charges of 360 would not even fit into 400 coins.
    EXPECT_EQ(game->driver().postedCount(USE_ITEM_BY_OPEN_CHAPTER_API_NAME), 1);
    EXPECT_EQ(serverAccount(*server)->coins, 40) << "charged 360 once";
    EXPECT_TRUE(serverChapterOpened(*server)) << "the last chapter is open on the server";
    Player* profile = Player::shareInstance();
    EXPECT_TRUE(profile->chapterOpened);
    EXPECT_EQ(profile->coins, 40);
    // The 40 questions are those of one chapter, 81 to 120.
    EXPECT_EQ(Question::shareInstance()->questionOrder.size(), 40u);
    EXPECT_FALSE(GameData::shareInstance()->hasOpenChapterByCoinOrFBHelp);
    EXPECT_EQ(lastEvent("useItemEvent"),
              (Parameters { { "propName", "打開關卡" }, { "question", "NewChapterStage" } }));
    auto tracked = trackerEvents(*game, "useItemEvent");
    // The size is asserted fatally because the lines below index the first element.
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0].action, "打開關卡");
    EXPECT_EQ(tracked[0].label, "NewChapterStage");
}

// 359 is one coin below the price, the highest balance that must still be turned down.
TEST_F(GameOverScreenTest, WithTooFewCoinsTheItemAlertSaysNotEnoughGoldAndNothingIsCharged)
{
    start(deviceAccount("over-poor", 81, 359, 2));
    GameOverButtonLayer* layer = showGameOver();
    ASSERT_TRUE(layer);
    ASSERT_TRUE(game->tap(by::name("gameOverExperienceButton")));
    // Checked straight after the tap with no wait for the server, so the refusal comes from the
    // balance in the profile.
    ASSERT_TRUE(game->exists(by::name("itemAlertDialog")));
    EXPECT_EQ(game->text(by::name("dialogMessage")), "Not enough gold");
    EXPECT_FALSE(layer->getShareButton()->isEnabled());
    game->capture("game-over-not-enough-gold");
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    EXPECT_TRUE(layer->getExperienceButton()->isEnabled());
    EXPECT_TRUE(layer->getShareButton()->isEnabled());
    // Gives a request that should not have been sent time to reach the server before the account
    // is compared.
    game->step(10);
    EXPECT_EQ(serverAccount(*server)->coins, 359);
    EXPECT_FALSE(serverChapterOpened(*server));
    EXPECT_EQ(eventCount("useItemEvent"), 0);
}

// With 500 coins in the profile the local check against 360 passes, and the refusal has to come
// from the server, which holds 100. This is the counterpart of the test above, where the request
// is never made.
TEST_F(GameOverScreenTest, TheServerRefusingThePurchaseShowsTheCommonAlertAndTheButtonsComeBack)
{
    start(deviceAccount("over-refused", 81, 100, 2));
    // The profile believes in more coins than the server holds.
    Player::shareInstance()->coins = 500;
    GameOverButtonLayer* layer = showGameOver();
    ASSERT_TRUE(layer);
    ASSERT_TRUE(game->tap(by::name("gameOverExperienceButton")));
    ASSERT_TRUE(game->untilNotification(ERROR_DELEGATE_NAME));
    game->step();
    EXPECT_EQ(alertsShown(), 1);
    // The text joins the server's own message and its code, -1, with the general sentence shown
    // below them.
    EXPECT_EQ(game->text(by::name("dialogMessage")),
              "Error message: not enough coins(-1)\nOops! There is a problem with the server.");
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    EXPECT_TRUE(layer->getExperienceButton()->isEnabled());
    EXPECT_EQ(serverAccount(*server)->coins, 100);
    EXPECT_EQ(runningScene(), "gameOverScene");
}

TEST_F(GameOverScreenTest, AChapterPaidOnAnEarlierVisitIsOpenedWithoutPayingAgain)
{
    Seed paid;
    // Chapter 3 is marked as paid while two chapters are open, the state between a purchase and
    // its opening. The name, level, coins and chapter count match those given to start() below.
    paid.device("over-paid").level(81).coins(400).chapters(2).paidChapter(3);
    ASSERT_TRUE(server->seed(paid)) << server->problem();
    start(deviceAccount("over-paid", 81, 400, 2));
    // What the earlier visit kept when the purchase went through and the opening did not.
    GameData::shareInstance()->hasOpenChapterByCoinOrFBHelp = true;
    GameData::shareInstance()->saveGameDataToLocal();
    ASSERT_TRUE(showGameOver());
    ASSERT_TRUE(game->tap(by::name("gameOverExperienceButton")));
    ASSERT_TRUE(untilScene("game 81"));
    // A second purchase would have left 40 coins, so an unchanged 400 proves that the chapter was
    // opened on the strength of the earlier payment.
    EXPECT_EQ(serverAccount(*server)->coins, 400) << "not charged again";
    EXPECT_TRUE(serverChapterOpened(*server));
    // Opening the chapter uses up the kept flag; if it stayed set, it would still speak of a
    // payment waiting to be used.
    EXPECT_FALSE(GameData::shareInstance()->hasOpenChapterByCoinOrFBHelp);
}

TEST_F(GameOverScreenTest, AfterTheLastQuestionTheButtonIsShownUsedAndDoesNothing)
{
    // 1000 coins are well above the price, so a lack of coins cannot be the reason why the button
    // does nothing.
    start(deviceAccount("over-done", 121, 1000, 3));
    GameOverButtonLayer* layer = showGameOver();
    ASSERT_TRUE(layer);
    ASSERT_FALSE(layer->canBuyLastChapter());
    ZuControlButton* used = layer->getExperienceButton();
    ASSERT_TRUE(used);
    EXPECT_EQ(pictureOf(used, stage::ControlState::Normal), "button_experience_pressed.png");
    // Both states carry the pressed picture, so holding the button down does not change how it
    // looks.
    EXPECT_EQ(pictureOf(used, stage::ControlState::Highlighted), "button_experience_pressed.png");
    game->capture("game-over-everything-played");
    // The result of the tap is left unchecked on purpose: what counts is that no layer, request or
    // charge follows.
    game->tap(by::name("gameOverExperienceButton"));
    game->step(10);
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));
    EXPECT_FALSE(game->exists(by::name("itemAlertDialog")));
    EXPECT_EQ(game->driver().postedCount(USE_ITEM_BY_OPEN_CHAPTER_API_NAME), 0);
    EXPECT_EQ(serverAccount(*server)->coins, 1000);
    EXPECT_TRUE(layer->getShareButton()->isEnabled());
}

TEST_F(GameOverScreenTest, RatingTheFanPageAndSharing)
{
    start(deviceAccount("over-links", 81, 50, 2));
    GameOverButtonLayer* layer = showGameOver();
    ASSERT_TRUE(layer);
    ASSERT_TRUE(game->tap(by::name("gameOverAppGradeButton")));
    // Fatal, because back() on an empty container is undefined behaviour.
    ASSERT_FALSE(game->host().openedPages().empty());
    EXPECT_EQ(game->host().openedPages().back(), AppSettings::current().storePageUrl);
    ASSERT_TRUE(game->tap(by::name("gameOverFanPageButton")));
    EXPECT_EQ(game->host().openedPages().back(), AppSettings::current().fanPageUrl);
    EXPECT_EQ(eventCount("clickFanpageEvent"), 1);

    // Without a token the sign-in dialog; its Cancel gives the buttons back.
    ASSERT_TRUE(game->tap(by::name("gameOverShareButton")));
    ASSERT_TRUE(game->exists(by::name("fbLoginDialog")));
    // Another button is checked here, not the one tapped, to show that the dialog holds back the
    // rest of the layer too.
    EXPECT_FALSE(layer->getAppGradeButton()->isEnabled());
    ASSERT_TRUE(game->tap(by::name("fbLoginCancelButton")));
    EXPECT_TRUE(layer->getAppGradeButton()->isEnabled());

    // With one: the post carries the answer of the player's question, logged once made.
    Player::shareInstance()->facebookToken = "a-token-from-an-earlier-sign-in";
    ASSERT_TRUE(game->tap(by::name("gameOverShareButton")));
    EXPECT_FALSE(layer->getShareButton()->isEnabled());
    // The share button coming back marks the end of the post, so the events below are read after
    // this wait and not before.
    ASSERT_TRUE(game->runUntil([layer] { return layer->getShareButton()->isEnabled(); }, "the host's answer"));
    const std::string answer = QuestionBoard::questionMember(Question::shareInstance()->getQuestion(81), 1);
    // An empty answer would make the comparison of the logged parameter meaningless, so the test
    // stops here first.
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(lastEvent("postFeedEvent"), (Parameters { { "question", answer } }));
    ASSERT_EQ(trackerEvents(*game, "postFeedEvent").size(), 1u);
    EXPECT_EQ(trackerEvents(*game, "postFeedEvent")[0].action, answer);
}

// The sample question set's five chapters: the server's max_level 201 puts the last chapter on
// sale from question 161 and ends the game at 201, both reached through the reward.
TEST(SampleContentGameOver, TheLastChapterIsForSaleAfterQuestionOneSixtyAndTheGameEndsAfterTwoHundred)
{
    ASSERT_TRUE(sampleContent()) << "the sample question set is not built: run scripts/build-content";
    TestServer server(Seed {}, sampleContentServer());
    ASSERT_TRUE(server.running()) << server.problem();
    // A row gives the question to be answered and the chapters already open; forSale is the
    // expected state of the button afterwards.
    struct Row {
        const char* device;
        int level;
        int chapters;
        bool forSale;
    };
    // Answering 160 leads to 161, the first question of the fifth chapter (201 - 40), while
    // answering 200 leads to 201, where the game ends.
    const Row rows[] = {
        { "sample-over-sale", 160, 4, true },
        { "sample-over-done", 200, 5, false },
    };
    for (const Row& row : rows) {
        // Adds the device name to failures inside the loop, since both rows run through the same
        // lines.
        SCOPED_TRACE(row.device);
        PlayerSeed playerSeed = deviceAccount(row.device, row.level, 400, row.chapters);
        playerSeed.packs = 5;
        auto game = startPlayer(server, playerSeed);
        game->passTime(60);
        // Both rows expect the same two limits, because these follow from the server's max_level
        // and not from the player's own level.
        EXPECT_EQ(Player::shareInstance()->experienceLevel, 161);
        EXPECT_EQ(Player::shareInstance()->gameOverLevel, 201);
        // Unlike the fixture's tests, which open the scene directly, this one plays a question and
        // confirms the reward, so the reward screen itself has to choose the game over scene.
        ASSERT_TRUE(openQuestion(*game, row.level));
        ASSERT_TRUE(tapAnswer(*game));
        ASSERT_TRUE(game->untilShown(by::name("rewardConfirmButton")));
        ASSERT_TRUE(game->tap(by::name("rewardConfirmButton")));
        ASSERT_TRUE(game->runUntil([] { return runningScene() == "gameOverScene"; }, "the game over scene"));
        game->step();
        auto* scene = dynamic_cast<GameOverScene*>(stage::Director::getInstance().getRunningScene());
        ASSERT_TRUE(scene);
        GameOverButtonLayer* layer = scene->getButtonLayer();
        EXPECT_EQ(layer->canBuyLastChapter(), row.forSale);
        // The title already shows the next question: 161 for the first row and 201 for the second.
        EXPECT_EQ(game->text(by::name("levelLabel")), std::to_string(row.level + 1));
        game->capture(row.forSale ? "game-over-sample-last-chapter-for-sale" : "game-over-sample-everything-played");
        if (row.forSale) {
            ASSERT_TRUE(game->tap(by::name("gameOverExperienceButton")));
            ASSERT_TRUE(game->runUntil([] { return runningScene() == "game 161"; }, "question 161"));
            // The player starts with 400 coins and has 403 after the answered question; the
            // chapter then costs 360, which leaves 43.
            EXPECT_EQ(serverAccount(server)->coins, 403 - 360);
            EXPECT_TRUE(serverChapterOpened(server));
            EXPECT_FALSE(board()->getAnswer().empty()) << "question 161 of the last chapter is played";
        } else {
            EXPECT_EQ(serverAccount(server)->coins, 403);
        }
        // The game is destroyed before the scene seams are disconnected, and both are done within
        // the loop so that the next row starts with a fresh game on the same server.
        game.reset();
        SceneSeams::disconnect();
    }
}

} // namespace
