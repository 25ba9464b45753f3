// The reward after a right answer on the player's current question, against the reference server:
// what it shows, its confirm reporting the level once and moving on by the rules (next question,
// achievement every fifth, new chapter, game over), the offline path and its catching up, the
// failures of its calls, sharing and free coins.
#include "RewardTestSupport.h"

#include "frame/NotificationNames.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "scenes/game/GameButtonLayer.h"
#include "scenes/reward/GameOverButtonLayer.h"
#include "scenes/reward/GameOverScene.h"
#include "scenes/reward/RewardLayer.h"
#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/InputDriver.h"

#include <gtest/gtest.h>

#include <memory>

using namespace screenkit;
using namespace playtest;
using namespace rewardtest;

namespace {

// The cast gives null when the node is of another type, and the tests call methods on the result
// without checking it, so use this only while the reward is on screen.
RewardLayer* rewardLayer()
{
    return dynamic_cast<RewardLayer*>(stage::InputDriver::findByName("rewardLayer"));
}

// Adds the common first half of these tests to the server fixture. start() has to come first,
// because the question to play is taken from the profile that the sign-in filled.
class RewardScreenTest : public ServerScreenTest {
protected:
    // Plays the player's current question right and waits for the reward layer.
    ::testing::AssertionResult answerCurrentQuestion()
    {
        // The profile keeps the level as text, and the level is also the number of the question to
        // play: a player seeded at level 3 opens question 3.
        const int level = std::atoi(Player::shareInstance()->level.c_str());
        if (!openQuestion(*game, level))
            return ::testing::AssertionFailure() << "no question " << level;
        // The failed result is handed back as it is, so the assertion in the test prints the
        // message of the step that went wrong.
        if (auto tapped = tapAnswer(*game); !tapped)
            return tapped;
        // The wait is for the confirm button and not just for the layer, since the tests go on to
        // tap it.
        return game->untilShown(by::name("rewardConfirmButton"));
    }
};

// Follows one reward from its labels to the next question. The confirm is tapped twice, and the
// event count, the server's account and the local profile must all agree that it counted once.
TEST_F(RewardScreenTest, QuestionOneConfirmedTwiceFastMovesTheServerToTwoAndPaysThreeCoinsOnce)
{
    start(deviceAccount("reward-first", 1, 200));
    // The ranking figures that came with the sign-in are overwritten, so that the labels below can
    // be compared with fixed numbers. The won share is a fraction shown as a percentage with two
    // decimals: 0.875 becomes 87.50%.
    Player::shareInstance()->exceed = 1234;
    Player::shareInstance()->won = 0.875f;
    Player::shareInstance()->saveDataToLocal();
    ASSERT_TRUE(answerCurrentQuestion());

    EXPECT_EQ(game->text(by::name("rewardCorrectLabel")), "Correct!!");
    EXPECT_EQ(game->text(by::name("rewardExceedLabel")), "1234");
    EXPECT_EQ(game->text(by::name("rewardWonLabel")), "87.50%");
    EXPECT_EQ(game->text(by::name("rewardAmountLabel")), "x 3");
    // These two words are checked by their right edge. The point (width, 0) in the label's own
    // space is turned into world coordinates, so the label's position and that of its parents are
    // counted in before the comparison with 640.
    for (const char* last : { "rewardBeatPlayersLabel", "rewardBetterPlayersLabel" }) {
        stage::Node* word = game->find(by::name(last));
        ASSERT_TRUE(word) << last;
        const float right = word->convertToWorldSpace({ word->getContentSize().width, 0 }).x;
        EXPECT_LE(right, 640) << last << " ends on the screen";
    }
    EXPECT_TRUE(game->host().isBannerShowing()) << "the banner over the reward";
    EXPECT_FALSE(board()->areButtonsEnabled()) << "the board waits under the reward";
    EXPECT_TRUE(GameData::shareInstance()->isAnswerCorrect);
    game->capture("reward-layer");

    // Two taps in a row: the second lands on a disabled button.
    stage::Node* confirm = game->find(by::name("rewardConfirmButton"));
    // The centre is worked out before the first tap, and the second tap goes to that point instead
    // of looking the button up by name, so it does not depend on what the first tap did to the
    // button.
    const stage::Vec2 at = stage::InputDriver::worldCentre(confirm);
    ASSERT_TRUE(game->tap(by::name("rewardConfirmButton")));
    game->driver().tapAt(at);
    EXPECT_FALSE(game->host().isBannerShowing());
    EXPECT_TRUE(game->exists(by::name("loadingLayer")));
    ASSERT_TRUE(untilScene("game 2"));
    // The extra frames give a second update, had the second tap caused one, time to show in the
    // count below.
    game->step(30);

    EXPECT_EQ(game->driver().postedCount(UPDATE_ACCOUNT_API_NAME), 1) << "one account update";
    auto account = serverAccount(*server);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->level, 2);
    // The seeded 200 and the reward of 3; a reward paid twice would give 206.
    EXPECT_EQ(account->coins, 203);
    Player* profile = Player::shareInstance();
    EXPECT_EQ(profile->level, "2");
    EXPECT_EQ(profile->coins, 203);
    EXPECT_TRUE(profile->chapterOpened);
    EXPECT_FALSE(GameData::shareInstance()->isAnswerCorrect) << "the progress store starts again";
    EXPECT_EQ(eventCount("successLevel2Event"), 1);
    // The event's name carries the level reached, 2, while its parameter carries the level just
    // finished, 1.
    EXPECT_EQ(lastEvent("successLevel2Event"),
              (std::vector<std::pair<std::string, std::string>> { { "player_level", "1" } }));
}

// Where a confirmed reward leads, online and without network, from the question the player has
// just answered. Offline rows then see the server brought up to date when the network returns.
TEST_F(RewardScreenTest, ConfirmMovesOnByTheRulesOnlineAndOffline)
{
    // The level is the question being answered, so the profile must hold level + 1 afterwards. The
    // last field is the profile's chapterOpened after the confirm: from 7 to 8 the player stays in
    // the open chapter and it is true, from 40 to 41 the player leaves the only open chapter and
    // it is false.
    struct Row {
        const char* name;
        int level;
        int chapters;
        bool online;
        std::string scene;
        bool chapterOpenedAfter;
    };
    // Three chapters: the last one is offered from 81, everything is played at 121.
    const Row rows[] = {
        { "online, question 5 of a chapter: the achievement", 5, 1, true, "achievementSeam", true },
        { "online, question 7: the next question", 7, 1, true, "game 8", true },
        { "online, the end of chapter 1: the new chapter", 40, 1, true, "newChapterSeam", false },
        { "online, the end of chapter 2: the last chapter is for sale", 80, 2, true, "gameOverScene", false },
        { "online, the last question: everything played", 120, 3, true, "gameOverScene", false },
        { "offline, question 5: no achievement without network", 5, 1, false, "game 6", true },
        { "offline, the end of chapter 1: the new chapter", 40, 1, false, "newChapterSeam", false },
        { "offline, the end of chapter 2: the last chapter is for sale", 80, 2, false, "gameOverScene", false },
    };
    // Gives each row a device name of its own, because all rows share one server and an account
    // changed by an earlier row would spoil the expected level and coins.
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start(deviceAccount("reward-route-" + std::to_string(++made), row.level, 500, row.chapters));
        ASSERT_TRUE(answerCurrentQuestion());
        // The network goes only after the reward is up, so the question is answered online and the
        // confirm is the first step to meet the missing network.
        if (!row.online)
            game->setNetwork(false);
        ASSERT_TRUE(game->tap(by::name("rewardConfirmButton")));
        ASSERT_TRUE(untilScene(row.scene));
        Player* profile = Player::shareInstance();
        EXPECT_EQ(profile->level, std::to_string(row.level + 1));
        // 500 + 3 in online and offline rows alike: without network the profile is paid at once,
        // before the server has heard of the level.
        EXPECT_EQ(profile->coins, 503);
        EXPECT_EQ(profile->chapterOpened, row.chapterOpenedAfter);
        // start() connects the seams again and so clears their counters, which is why a row can
        // expect exactly 1 or 0 whatever the rows before it did.
        EXPECT_EQ(SceneSeams::achievements, row.scene == "achievementSeam" ? 1 : 0);
        EXPECT_EQ(SceneSeams::newChapters, row.scene == "newChapterSeam" ? 1 : 0);
        if (row.scene == "gameOverScene") {
            auto* scene = dynamic_cast<GameOverScene*>(stage::Director::getInstance().getRunningScene());
            ASSERT_TRUE(scene);
            // Reaching the game over scene has two meanings. Finishing 80 reaches 81, where the
            // last chapter can still be bought; finishing 120 reaches 121, where nothing is left
            // to buy.
            EXPECT_EQ(scene->getButtonLayer()->canBuyLastChapter(), row.level + 1 == 81);
            ASSERT_TRUE(scene->getButtonLayer()->getExperienceButton());
        }
        auto account = serverAccount(*server);
        ASSERT_TRUE(account);
        if (row.online) {
            EXPECT_EQ(account->level, row.level + 1);
            EXPECT_EQ(account->coins, 503);
        } else {
            EXPECT_EQ(account->level, row.level) << "nothing sent without network";
            EXPECT_EQ(account->coins, 500);
            // The network returns: the session recovery pushes the level kept locally.
            game->setNetwork(true);
            // The update is awaited before the status because the recovery sends them in that
            // order. The account is read only after both, when the server has taken the level.
            ASSERT_TRUE(game->untilNotification(UPDATE_ACCOUNT_API_NAME));
            ASSERT_TRUE(game->untilNotification(USER_STATUS_API_NAME));
            account = serverAccount(*server);
            ASSERT_TRUE(account);
            EXPECT_EQ(account->level, row.level + 1);
            EXPECT_EQ(account->coins, 503) << "the server pays the same 3 coins, once";
            // The profile held 503 since the offline confirm. The recovery must not add the reward
            // a second time, which would make it 506.
            EXPECT_EQ(profile->coins, 503);
        }
        // Ends this row's game before the next start(), which builds the new game before it lets
        // go of the old one.
        game.reset();
    }
}

// Question 10 is a multiple of 5, so its confirm leads to the achievement. The player then stands
// at level 11: Ann at 30 is ahead and is expected in the list, Bob at 2 is not.
TEST_F(RewardScreenTest, TheAchievementSceneGetsTheFriendsAheadAndTheHelpers)
{
    // The friends' accounts are seeded first, since the player's own seed refers to them by their
    // social ids.
    Seed friends;
    friends.social("reward_ann").name("Ann").level(30);
    friends.social("reward_bob").name("Bob").level(2);
    ASSERT_TRUE(server->seed(friends)) << server->problem();
    PlayerSeed me = deviceAccount("reward-friends", 10, 100);
    me.social = "reward_me";
    me.friends = { "reward_ann", "reward_bob" };
    // The key is the chapter number. Question 10 belongs to chapter 1, so Bob is the helper the
    // scene should be given.
    me.helpers = { { 1, { "reward_bob" } } };
    start(me);
    ASSERT_TRUE(answerCurrentQuestion());
    ASSERT_TRUE(game->tap(by::name("rewardConfirmButton")));
    ASSERT_TRUE(untilScene("achievementSeam"));
    EXPECT_EQ(SceneSeams::beaters, std::vector<std::string> { "Ann" }) << "friends at a higher level";
    EXPECT_EQ(SceneSeams::helpers, std::vector<std::string> { "Bob" });
}

// A confirm that fails must leave everything as it was: one alert, the reward still up, the level
// unchanged, and a second confirm that pays as if it were the first.
TEST_F(RewardScreenTest, AFailedConfirmShowsOneAlertOverTheRewardAndConfirmWorksAgain)
{
    start(deviceAccount("reward-failure", 3, 100));
    ASSERT_TRUE(answerCurrentQuestion());
    // The server is stopped but the network stays on, so the confirm takes the online path and
    // fails there; with the network off it would take the offline path and move on.
    server->stop();
    ASSERT_TRUE(game->tap(by::name("rewardConfirmButton")));
    ASSERT_TRUE(game->untilNotification(ERROR_DELEGATE_NAME));
    // One more frame after the error is delivered, so that the alerts it raised are on screen when
    // they are counted.
    game->step();
    EXPECT_EQ(alertsShown(), 1) << "one alert, the reward's";
    auto* alert = stage::InputDriver::findFirst<AlertMessageBoxLayer>();
    ASSERT_TRUE(alert);
    // The alert belongs to the reward and not to the board below, which would otherwise have
    // answered the same error with an alert of its own.
    EXPECT_EQ(alert->getParent(), rewardLayer());
    EXPECT_EQ(alert->getMessage(), "Error message: (-101)\nServer is now busy. Try again later.");
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));
    game->capture("reward-layer-server-busy");

    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    EXPECT_TRUE(rewardLayer()->areButtonsEnabled());
    EXPECT_FALSE(board()->areButtonsEnabled()) << "the board stays under the reward";
    // The level moves only when the update succeeds. The second confirm therefore goes from 3 to 4
    // again and the coins end at 103, not 106.
    EXPECT_EQ(Player::shareInstance()->level, "3");

    ASSERT_TRUE(server->restart());
    ASSERT_TRUE(game->tap(by::name("rewardConfirmButton")));
    ASSERT_TRUE(untilScene("game 4"));
    auto account = serverAccount(*server);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->level, 4);
    EXPECT_EQ(account->coins, 103);
}

// The session recovery's account update is announced under the same notification name as the
// reward's own, so the reward must act on it only after the player has confirmed.
TEST_F(RewardScreenTest, TheNetworkReturningUnderAnUnconfirmedRewardDoesNotConfirmIt)
{
    start(deviceAccount("reward-recovery", 2, 100));
    // The network is cut before the answer here, unlike in the routing test, so the whole reward
    // is built offline.
    game->setNetwork(false);
    ASSERT_TRUE(answerCurrentQuestion());
    EXPECT_FALSE(game->host().isBannerShowing()) << "no banner without network";
    // The session recovery's login, account update (the local level, 2) and status.
    game->setNetwork(true);
    ASSERT_TRUE(game->untilNotification(UPDATE_ACCOUNT_API_NAME));
    ASSERT_TRUE(game->untilNotification(USER_STATUS_API_NAME));
    // Some frames beyond the last notification, in which a wrong confirm would have changed the
    // scene or removed the reward.
    game->step(10);
    EXPECT_EQ(runningScene(), "game 2");
    EXPECT_TRUE(game->exists(by::name("rewardConfirmButton"))) << "the reward waits for the player";
    EXPECT_TRUE(GameData::shareInstance()->isAnswerCorrect);

    ASSERT_TRUE(game->tap(by::name("rewardConfirmButton")));
    ASSERT_TRUE(untilScene("game 3"));
    // 100 + 3: neither the recovery's update, which carried the unchanged level 2, nor the confirm
    // after it paid anything extra.
    EXPECT_EQ(serverAccount(*server)->coins, 103);
}

TEST_F(RewardScreenTest, ARewardLeftUnconfirmedIsShownAgainWhenTheGameComesBack)
{
    const std::filesystem::path folder = makeScratchFolder("reward-return");
    GameRun::Options options;
    // Both runs are given this folder, since the second one has to find the profile and the board
    // that the first one left there.
    options.dataFolder = folder;
    start(deviceAccount("reward-return", 3, 100), options);
    ASSERT_TRUE(answerCurrentQuestion());
    game.reset(); // the game is closed with the reward on the board

    // Built directly and not through start(), which would seed the account again and sign in
    // afresh. The device id has to be set here, because startPlayer() sets it only on its own copy
    // of the options.
    game = std::make_unique<GameRun>(*server, [&] {
        GameRun::Options again = options;
        again.deviceUuid = "reward-return";
        return again;
    }());
    // start() normally connects the seams; a game built by hand needs the call after its launch.
    SceneSeams::connect();
    EXPECT_EQ(Player::shareInstance()->level, "3") << "the profile kept on disk";
    ASSERT_TRUE(openQuestion(*game, 3));
    ASSERT_TRUE(game->exists(by::name("rewardConfirmButton")));
    EXPECT_FALSE(board()->areButtonsEnabled());
    EXPECT_FALSE(game->exists(by::name("answerSlot0"))) << "the slots are hidden under the reward";
    ASSERT_TRUE(game->tap(by::name("rewardConfirmButton")));
    ASSERT_TRUE(untilScene("game 4"));
    EXPECT_EQ(serverAccount(*server)->coins, 103);

    // The question just rewarded, replayed from the map: no reward is left on it.
    ASSERT_TRUE(openQuestion(*game, 3));
    EXPECT_FALSE(game->exists(by::name("rewardConfirmButton")));
    // The game is closed before its data folder is deleted; TearDown() would close it only
    // afterwards.
    game.reset();
    std::filesystem::remove_all(folder);
}

// Taps share in three states: no token, no network, and both present. In each one the buttons must
// come back, or the reward could no longer be confirmed.
TEST_F(RewardScreenTest, SharingAsksForTheSocialSignInFirstThenPostsTheAnswer)
{
    start(deviceAccount("reward-share", 6, 100));
    ASSERT_TRUE(answerCurrentQuestion());
    // Read from the board under the reward; the events logged after the post are compared with it.
    const std::string answer = board()->getStoredAnswer();

    // Without a social-network token: the sign-in dialog, whose Cancel gives the buttons back.
    ASSERT_TRUE(game->tap(by::name("rewardShareButton")));
    EXPECT_FALSE(game->host().isBannerShowing());
    ASSERT_TRUE(game->exists(by::name("fbLoginDialog")));
    EXPECT_FALSE(rewardLayer()->areButtonsEnabled());
    ASSERT_TRUE(game->tap(by::name("fbLoginCancelButton")));
    EXPECT_TRUE(rewardLayer()->areButtonsEnabled());
    EXPECT_EQ(eventCount("postFeedEvent"), 0);

    // Without network: the alert.
    game->setNetwork(false);
    // The player still has no token at this point, yet the alert comes instead of the sign-in
    // dialog: the missing network is dealt with first.
    ASSERT_TRUE(game->tap(by::name("rewardShareButton")));
    ASSERT_TRUE(game->exists(by::name("alertDialog")));
    EXPECT_EQ(game->text(by::name("dialogMessage")), "Problem connecting.");
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    EXPECT_TRUE(rewardLayer()->areButtonsEnabled());
    game->setNetwork(true);
    // The recovery is waited out here, so that its calls do not run into the share that follows.
    ASSERT_TRUE(game->untilNotification(USER_STATUS_API_NAME)) << "the session recovery";

    // With a token: the post carries the answer, and its success is logged to both services.
    Player::shareInstance()->facebookToken = "a-token-from-an-earlier-sign-in";
    ASSERT_TRUE(game->tap(by::name("rewardShareButton")));
    EXPECT_FALSE(rewardLayer()->areButtonsEnabled()) << "until the host answers";
    // The host answers in a later frame, and the buttons coming back are the sign that its answer
    // was handled.
    ASSERT_TRUE(game->runUntil([] { return rewardLayer()->areButtonsEnabled(); }, "the host's answer"));
    EXPECT_EQ(lastEvent("postFeedEvent"),
              (std::vector<std::pair<std::string, std::string>> { { "question", answer } }));
    auto tracked = trackerEvents(*game, "postFeedEvent");
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0].action, answer);
    EXPECT_EQ(tracked[0].label, answer);
    EXPECT_EQ(tracked[0].value, 1);
    EXPECT_EQ(runningScene(), "game 6") << "sharing leaves the reward where it is";

    // Free coins: the offer wall for the player.
    const int walls = game->host().offerWallsOpened();
    // Compared with the count taken just before, so only the wall opened by this tap matters.
    ASSERT_TRUE(game->tap(by::name("rewardFreeCoinButton")));
    EXPECT_EQ(game->host().offerWallsOpened(), walls + 1);
    // Still the seeded 100 coins, because the reward has not been confirmed in this test.
    EXPECT_EQ(lastEvent("clickFreeGoldPurchasedEvent"),
              (std::vector<std::pair<std::string, std::string>> { { "player_coins", "100" } }));
}

// Checks the rules alone, without a server or a game, since both functions are static and work
// from their arguments. The level they take is the one reached, not the one finished: 45 finished
// is passed as 46.
TEST(RewardRules, TheWayOnFromAConfirmedReward)
{
    using Destination = RewardLayer::Destination;
    // Offline rows use only the level; their chapterOpened and network values are not passed on.
    struct Row {
        const char* name;
        bool online;
        int level;
        bool chapterOpened;
        bool network;
        Destination expected;
    };
    // The limits of a server with five chapters: experienceLevel 161, gameOverLevel 201; the
    // offline rows give level 38 and 40 with the limits 200 and 240.
    const Row rows[] = {
        { "online: the next question", true, 39, true, true, Destination::NextQuestion },
        { "online: 45 finished (46 reached), a multiple of 5", true, 46, true, true, Destination::Achievement },
        { "online: every fifth, without network", true, 46, true, false, Destination::NextQuestion },
        { "online: the first of a closed chapter", true, 41, false, true, Destination::NewChapter },
        { "online: 40 finished is also a multiple of 5", true, 41, true, true, Destination::NewChapter },
        { "online: the last chapter closed", true, 161, false, true, Destination::GameOver },
        { "online: the last chapter open", true, 170, true, true, Destination::NextQuestion },
        { "online: everything played", true, 201, false, true, Destination::GameOver },
        { "offline: 38 confirmed opens 39", false, 39, false, false, Destination::NextQuestion },
        { "offline: 40 confirmed opens the new chapter", false, 41, false, false, Destination::NewChapter },
        { "offline: no achievement", false, 46, false, false, Destination::NextQuestion },
    };
    for (const Row& row : rows) {
        // The online rule gets no gameOverLevel. A closed chapter at or past 161 ends the game,
        // which covers 201 too, while 170 in an open chapter goes on. Offline, the level and the
        // two limits decide alone.
        const Destination got = row.online
            ? RewardLayer::destinationOnline(row.level, row.chapterOpened, 161, row.network)
            : RewardLayer::destinationOffline(row.level, 200, 240);
        EXPECT_EQ(got, row.expected) << row.name;
    }
    // The limit itself already counts as the end: 200 against a limit of 200 gives GameOver, not
    // the next question.
    EXPECT_EQ(RewardLayer::destinationOffline(200, 200, 240), Destination::GameOver) << "at experienceLevel";
    EXPECT_EQ(RewardLayer::destinationOffline(240, 200, 240), Destination::GameOver) << "at gameOverLevel";
}

} // namespace
