// The title screen as a player meets it, against the seeded server child: the sign-in chain on a
// new device and for a returning player, the offline start, packs that do not arrive, a server
// that goes away or answers nonsense, the first-run guide, sound, settings and the back key.

#include "LoginTestSupport.h"

#include "FaultPeer.h"
#include "TestPacks.h"

#include "api/APIBase.h"
#include "api/NetworkRecoveryProcedure.h"
#include "api/UpdateAccountAPI.h"
#include "api/UserStatusAPI.h"
#include "frame/NotificationNames.h"
#include "model/GameData.h"
#include "scenes/login/LoginBackgroundLayer.h"
#include "scenes/login/SignInSteps.h"
#include "Utils/ZuControlButton.h"

#include "stage/AudioEngine.h"
#include "stage/Label.h"
#include "stage/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace logintest;

namespace {

// Runs `action` when `name` is posted, before the title screen's own handler of that name: the
// title's chain observers are switched off and on again around the registration, so that they
// come after it in the notification centre's order.
class BeforeTheTitle : public stage::Ref {
public:
    BeforeTheTitle(LoginButtonLayer* title, const std::string& name, std::function<void()> action)
        : watched(name)
        , run(std::move(action))
    {
        title->setCallbackEnable(false);
        stage::NotificationCenter::getInstance()->addObserver(this, &BeforeTheTitle::onPosting, watched);
        title->setCallbackEnable(true);
    }
    ~BeforeTheTitle() override { stage::NotificationCenter::getInstance()->removeAllObservers(this); }
    void onPosting(stage::Ref*)
    {
        if (run) {
            auto once = std::move(run);
            run = nullptr;
            once();
        }
    }

private:
    std::string watched;
    std::function<void()> run;
};

Seed loginSeed()
{
    Seed seed;
    // A player whose account the server knows at question 30 with 500 coins.
    seed.device("ahead-device").level(30).coins(500);
    return seed;
}

class LoginScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<TestServer>(loginSeed());
        ASSERT_TRUE(server->running()) << server->problem();
    }
    void TearDown() override
    {
        game.reset();
        server.reset();
    }

    // The game launched as `device`; the title screen is on.
    void launch(const std::string& device, bool interstitialWaitsForTap = false)
    {
        GameRun::Options options;
        options.deviceUuid = device;
        options.interstitialWaitsForTap = interstitialWaitsForTap;
        game = std::make_unique<GameRun>(*server, options);
        map.arm();
        ASSERT_TRUE(game->untilShown(by::name("loginPlayButton")));
    }
    // Play on the first run is the guide's copy of the button.
    ::testing::AssertionResult pressPlay()
    {
        if (game->exists(by::name("loginGuidePlayButton")))
            return game->tap(by::name("loginGuidePlayButton"));
        return game->tap(by::name("loginPlayButton"));
    }
    ::testing::AssertionResult untilMap() { return game->runUntil(&MapSeam::reached, "the map seam", 1200); }
    // The alert the title screen shows, or empty text.
    std::string alertText() const { return game->text(by::name("dialogMessage")).value_or(""); }

    std::unique_ptr<TestServer> server;
    std::unique_ptr<GameRun> game;
    MapSeam map;
};

// A controller read through the title screen's stable names.
ZuControlButton* button(GameRun& game, const std::string& name)
{
    return dynamic_cast<ZuControlButton*>(game.driver().find(by::name(name), false));
}

bool titleButtonsEnabled(GameRun& game)
{
    for (const char* name : { "loginPlayButton", "loginSoundButton", "loginSettingButton" }) {
        ZuControlButton* control = button(game, name);
        if (!control || !control->isEnabled())
            return false;
    }
    return true;
}

TEST_F(LoginScreenTest, NewDeviceSignsInFetchesTheFirstTwoChaptersAndOpensTheMap)
{
    launch("new-device");
    // The title scene's analytics: the main page, and the tutorial's timer on a first run.
    auto enter = analyticsOf("enterMainPageEvent");
    ASSERT_EQ(enter.size(), 1u);
    EXPECT_FALSE(enter[0].timed);
    auto teach = analyticsOf("startTeachEvent");
    ASSERT_EQ(teach.size(), 1u);
    EXPECT_TRUE(teach[0].timed);
    game->capture("login-title-first-run");

    ASSERT_TRUE(pressPlay());
    EXPECT_FALSE(game->exists(by::name("loginGuideLayer"))) << "the guide goes first";
    EXPECT_TRUE(game->exists(by::name("loadingLayer"))) << "the overlay covers the chain's calls";
    EXPECT_FALSE(button(*game, "loginPlayButton")->isEnabled());
    game->capture("login-signing-in");

    // The overlay stays until the chain ends, and the map comes right after.
    ASSERT_TRUE(game->untilGone(by::name("loadingLayer"), 1200));
    stage::Scene* next = stage::Director::getInstance().getNextScene();
    ASSERT_NE(next, nullptr) << "the map replaces the title when the overlay goes";
    EXPECT_EQ(next->getName(), "mapSeam");
    ASSERT_TRUE(untilMap());
    EXPECT_EQ(MapSeam::made(), 1);

    EXPECT_TRUE(chapterFileDownloaded(1));
    EXPECT_TRUE(chapterFileDownloaded(2));
    EXPECT_FALSE(chapterFileDownloaded(3)) << "a new player needs chapters 1 and 2 only";
    EXPECT_EQ(GameData::shareInstance()->chapterFilesUrlList.size(), 3u);

    StoredProfile stored(*game);
    ASSERT_TRUE(stored.valid());
    EXPECT_FALSE(stored.text("sid").empty());
    EXPECT_FALSE(stored.text("uid").empty());
    EXPECT_FALSE(stored.text("feedbackID").empty());
    EXPECT_TRUE(stored.flag("isLogin"));
    EXPECT_TRUE(stored.flag("isNewestVersion"));
    EXPECT_EQ(stored.text("level"), "1");
    EXPECT_EQ(stored.number("coins"), 200);
    EXPECT_EQ(stored.number("previousGuideLevel"), -1);
    EXPECT_EQ(stored.number("gameOverLevel"), 121) << "three released chapters";
    EXPECT_EQ(stored.number("experienceLevel"), 81);
    EXPECT_TRUE(stored.flag("chapterOpened"));
    EXPECT_EQ(Question::shareInstance()->questionOrder.size(), 40u);
}

TEST_F(LoginScreenTest, TheChainEndsOnTheChapterMapItself)
{
    GameRun::Options options;
    options.deviceUuid = "real-map-device";
    game = std::make_unique<GameRun>(*server, options);
    ASSERT_TRUE(game->untilShown(by::name("loginPlayButton")));
    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(game->untilShown(by::name("mapLayer"), 1200));
    EXPECT_EQ(stage::Director::getInstance().getRunningScene()->getName(), "mapScene");
}

TEST_F(LoginScreenTest, ReturningPlayerAheadOfTheServerPushesTheLocalLevelFirst)
{
    launch("ahead-device");
    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(untilMap());
    Player* player = Player::shareInstance();
    ASSERT_EQ(player->level, "30");
    ASSERT_EQ(player->coins, 500);

    // Five questions played without network, then back on the title screen.
    player->level = "35";
    player->saveDataToLocal();
    ASSERT_TRUE(ScreenConnections::replaceWithLoginScene());
    ASSERT_TRUE(game->untilShown(by::name("loginPlayButton")));
    EXPECT_FALSE(game->exists(by::name("loginGuideLayer"))) << "the guide belongs to the first run";
    game->capture("login-title-returning");
    game->driver().forgetPostings();

    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(untilMap());
    EXPECT_EQ(game->driver().postedCount(LOGIN_API_NAME), 0) << "the stored session is used";
    ASSERT_EQ(game->driver().postedCount(UPDATE_ACCOUNT_API_NAME), 1);
    EXPECT_EQ(game->driver().postedCount(USER_STATUS_API_NAME), 2) << "before and after the update";
    EXPECT_EQ(player->level, "35");
    EXPECT_EQ(player->coins, 500 + 5 * 3) << "three coins per question advanced";

    // The server now holds the higher level.
    std::string status = server->post("/api/game/status?ranking_infov2=1", { { "sid", player->sid } });
    stage::JsonTree reply;
    ASSERT_TRUE(reply.parse(status)) << status;
    EXPECT_EQ(reply.root().get("info").get("level").getString().value_or(""), "35");
}

TEST_F(LoginScreenTest, AServerThatKeepsALowerLevelIsAskedOnceAndHasTheLastWord)
{
    launch("ahead-device");
    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(untilMap());
    // Question 50 lies in chapter 2, which this account has not opened: the server keeps 41.
    Player::shareInstance()->level = "50";
    Player::shareInstance()->saveDataToLocal();
    ASSERT_TRUE(ScreenConnections::replaceWithLoginScene());
    ASSERT_TRUE(game->untilShown(by::name("loginPlayButton")));
    game->driver().forgetPostings();

    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(untilMap());
    EXPECT_EQ(game->driver().postedCount(UPDATE_ACCOUNT_API_NAME), 1);
    EXPECT_EQ(Player::shareInstance()->level, "41");
}

TEST_F(LoginScreenTest, OfflineWithoutStoredDataSaysSoAndTheNetworkComingBackStartsTheRecovery)
{
    launch("offline-device");
    game->setNetwork(false);
    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(game->untilShown(by::name("alertDialog")));
    EXPECT_EQ(alertText(), "Problem connecting.");
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));
    EXPECT_FALSE(button(*game, "loginPlayButton")->isEnabled());
    game->capture("login-offline-message");
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    EXPECT_TRUE(titleButtonsEnabled(*game));

    // The network comes back: the session recovery signs in by itself, and the title screen waits.
    game->driver().forgetPostings();
    game->setNetwork(true);
    EXPECT_EQ(NetworkRecoveryProcedure::shareInstance()->getCurrentStatus(), -1);
    ASSERT_TRUE(game->runUntil([] { return NetworkRecoveryProcedure::shareInstance()->getCurrentStatus() == 1; },
                               "the recovery's end"));
    EXPECT_EQ(game->driver().postedCount(LOGIN_API_NAME), 1);
    EXPECT_EQ(game->driver().postedCount(UPDATE_ACCOUNT_API_NAME), 1);
    game->step(30);
    EXPECT_FALSE(MapSeam::reached()) << "only play moves the title screen on";
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));

    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(untilMap());
}

TEST_F(LoginScreenTest, OfflineWithStoredDataGoesToTheMapAtOnce)
{
    launch("stored-device");
    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(untilMap());
    ASSERT_TRUE(Player::shareInstance()->isGameDataAvailable());

    ASSERT_TRUE(ScreenConnections::replaceWithLoginScene());
    ASSERT_TRUE(game->untilShown(by::name("loginPlayButton")));
    game->setNetwork(false);
    game->driver().forgetPostings();
    ASSERT_TRUE(pressPlay());
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));
    game->step();
    EXPECT_TRUE(MapSeam::reached()) << "the next frame shows the map";
    EXPECT_EQ(game->driver().postedCount(ERROR_DELEGATE_NAME), 0) << "no server call";
    EXPECT_EQ(game->driver().postedCount(USER_STATUS_API_NAME), 0);
}

TEST_F(LoginScreenTest, OfflineWithAnOutdatedClientAsksForTheLatestVersion)
{
    launch("outdated-device");
    Player::shareInstance()->isNewestVersion = false;
    game->setNetwork(false);
    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(game->untilShown(by::name("alertDialog")));
    EXPECT_EQ(alertText(), LoginButtonLayer::kInstallLatestVersion);
}

TEST_F(LoginScreenTest, AMissingPackEndsTheOverlayWithAMessageAndPlayFetchesItOnRetry)
{
    const std::filesystem::path pack = server->folder() / "content" / "packs" / "q1.zip";
    const std::filesystem::path aside = server->folder() / "q1.zip.aside";
    std::filesystem::rename(pack, aside);

    launch("missing-pack-device");
    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(game->untilShown(by::name("alertDialog"), 1200));
    EXPECT_EQ(alertText(), LoginButtonLayer::kPacksMissing);
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));
    EXPECT_FALSE(MapSeam::reached());
    EXPECT_FALSE(chapterFileDownloaded(1));
    game->capture("login-pack-missing");

    std::filesystem::rename(aside, pack);
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    ASSERT_TRUE(titleButtonsEnabled(*game));
    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(untilMap());
    EXPECT_TRUE(chapterFileDownloaded(1));
}

TEST_F(LoginScreenTest, TheContentServerGoneDuringTheDownloadsEndsTheOverlayWithTheMessage)
{
    launch("gone-device");
    LoginButtonLayer* title = titleLayer(*game);
    ASSERT_NE(title, nullptr);
    // The pack list has arrived; the server stops before the packs are asked for.
    BeforeTheTitle stop(title, RETRIEVE_QUESTION_DATA_NAME, [this] { server->stop(); });
    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(game->untilShown(by::name("alertDialog"), 1200));
    EXPECT_EQ(alertText(), LoginButtonLayer::kPacksMissing);
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));

    ASSERT_TRUE(server->restart());
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(untilMap());
}

TEST_F(LoginScreenTest, ServerStoppedMidChainShowsTheBusyAlertAndKeepsWhatTheStepsSaved)
{
    launch("stopped-device");
    LoginButtonLayer* title = titleLayer(*game);
    ASSERT_NE(title, nullptr);
    // The user status reply is in; the server goes away before the data calls reach it.
    BeforeTheTitle stop(title, USER_STATUS_API_NAME, [this] { server->stop(); });
    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(game->untilShown(by::name("alertDialog"), 1200));
    EXPECT_EQ(alertText(), "Error message: (-101)\nServer is now busy. Try again later.");
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));
    // Both data calls failed; the title screen shows one alert of its own.
    game->step(5);
    int alerts = 0;
    for (stage::Node* child : title->getChildren())
        alerts += child->getName() == "alertDialog" ? 1 : 0;
    EXPECT_EQ(alerts, 1);
    game->capture("login-server-busy");

    // On disk: what the user status step saved, whole.
    StoredProfile stored(*game);
    ASSERT_TRUE(stored.valid()) << "the settings file holds a readable profile";
    EXPECT_TRUE(stored.flag("isLogin"));
    EXPECT_FALSE(stored.text("sid").empty());
    EXPECT_EQ(stored.number("coins"), 200);
    EXPECT_EQ(stored.number("previousGuideLevel"), -1);
    EXPECT_TRUE(GameData::shareInstance()->chapterFilesUrlList.empty()) << "the pack list never came";

    ASSERT_TRUE(server->restart());
    // The open alert heard the second failure too but adds no copy of itself: one OK closes it
    // and gives the title its buttons back.
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    EXPECT_FALSE(game->exists(by::name("alertDialog")));
    ASSERT_TRUE(titleButtonsEnabled(*game)) << game->driver().describeTree();
    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(untilMap());
}

TEST_F(LoginScreenTest, AReplyTheClientCannotReadShowsTheServerProblemAndChangesNothing)
{
    launch("unreadable-device");
    FaultPeer peer(FaultPeer::Fault::Truncated,
                   [](const std::string&) { return std::string(R"({"status":1,"sid":"abc","user_id":"7"})"); });
    APIBase::setAPIBaseURL(peer.baseURL());
    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(game->untilShown(by::name("alertDialog"), 1200));
    EXPECT_EQ(alertText(), "Error message: (-1)\nOops! There is a problem with the server.");
    StoredProfile stored(*game);
    ASSERT_TRUE(stored.valid());
    EXPECT_EQ(stored.text("sid"), "");
    EXPECT_FALSE(stored.flag("isLogin"));
    EXPECT_TRUE(Player::shareInstance()->sid.empty());

    APIBase::setAPIBaseURL(server->apiBaseUrl());
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(untilMap());
}

TEST_F(LoginScreenTest, TheServerWantingANewerClientIsToldAndThePlayerCanCloseIt)
{
    TestServer::Options options;
    options.flags["--newest-version"] = "1.3.0";
    server = std::make_unique<TestServer>(loginSeed(), options);
    ASSERT_TRUE(server->running()) << server->problem();
    launch("old-client-device");
    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(game->untilShown(by::name("alertDialog"), 1200));
    EXPECT_EQ(alertText(), LoginButtonLayer::kInstallLatestVersion);
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));
    EXPECT_FALSE(Player::shareInstance()->isNewestVersion);
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    EXPECT_TRUE(titleButtonsEnabled(*game));
    EXPECT_FALSE(MapSeam::reached());
}

TEST_F(LoginScreenTest, TheGuideShowsOnTheFirstRunOnlyAndItsSocialCopyOpensTheDialog)
{
    const std::filesystem::path folder = makeScratchFolder("guide");
    GameRun::Options options;
    options.deviceUuid = "guide-device";
    options.dataFolder = folder;
    game = std::make_unique<GameRun>(*server, options);
    map.arm();
    ASSERT_TRUE(game->untilShown(by::name("loginPlayButton")));
    ASSERT_TRUE(game->exists(by::name("loginGuideLayer")));
    ASSERT_TRUE(game->exists(by::name("loginGuideFacebookButton")));
    ASSERT_TRUE(game->tap(by::name("loginGuideFacebookButton")));
    EXPECT_FALSE(game->exists(by::name("loginGuideLayer")));
    EXPECT_TRUE(game->exists(by::name("fbLoginDialog")));
    EXPECT_EQ(Player::shareInstance()->previousGuideLevel, -1);
    ASSERT_TRUE(game->tap(by::name("fbLoginCancelButton")));
    EXPECT_TRUE(titleButtonsEnabled(*game));

    // The next title screen, and the next start, have no guide.
    ASSERT_TRUE(ScreenConnections::replaceWithLoginScene());
    game->step();
    EXPECT_FALSE(game->exists(by::name("loginGuideLayer")));
    game.reset();
    game = std::make_unique<GameRun>(*server, options);
    map.arm();
    ASSERT_TRUE(game->untilShown(by::name("loginPlayButton")));
    EXPECT_FALSE(game->exists(by::name("loginGuideLayer")));
    EXPECT_TRUE(analyticsOf("startTeachEvent").empty()) << "the tutorial has started already";
    std::filesystem::remove_all(folder);
}

TEST_F(LoginScreenTest, TheSoundButtonSwitchesEveryClickOffAndShowsIt)
{
    launch("sound-device");
    ASSERT_TRUE(game->tap(by::name("loginGuidePlayButton")));
    ASSERT_TRUE(untilMap());
    ASSERT_TRUE(ScreenConnections::replaceWithLoginScene());
    ASSERT_TRUE(game->untilShown(by::name("loginSoundButton")));
    EXPECT_FALSE(button(*game, "loginSoundButton")->getSelected());

    ASSERT_TRUE(game->tap(by::name("loginSoundButton")));
    EXPECT_FALSE(Player::shareInstance()->isSoundOn);
    EXPECT_TRUE(button(*game, "loginSoundButton")->getSelected()) << "the off picture";
    EXPECT_FALSE(StoredProfile(*game).flag("isSoundOn")) << "stored at once";
    game->capture("login-sound-off");

    // A new title screen shows the off picture from the start, and play makes no click.
    ASSERT_TRUE(ScreenConnections::replaceWithLoginScene());
    game->step();
    EXPECT_TRUE(button(*game, "loginSoundButton")->getSelected());
    stage::AudioEngine::getInstance()->clearPlayedEffects();
    game->setNetwork(false);
    ASSERT_TRUE(game->tap(by::name("loginPlayButton")));
    EXPECT_TRUE(stage::AudioEngine::getInstance()->getPlayedEffects().empty());

    // Sound on again: the click plays.
    ASSERT_TRUE(ScreenConnections::replaceWithLoginScene());
    game->step();
    ASSERT_TRUE(game->tap(by::name("loginSoundButton")));
    EXPECT_FALSE(button(*game, "loginSoundButton")->getSelected());
    ASSERT_TRUE(game->tap(by::name("loginPlayButton")));
    ASSERT_EQ(stage::AudioEngine::getInstance()->getPlayedEffects().size(), 1u);
}

TEST_F(LoginScreenTest, SettingsOpensTheHelpBoxAndItsOkGivesTheButtonsBack)
{
    launch("settings-device");
    ASSERT_TRUE(game->tap(by::name("loginSettingButton")));
    ASSERT_TRUE(game->exists(by::name("aboutDialog")));
    EXPECT_FALSE(button(*game, "loginPlayButton")->isEnabled());
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    EXPECT_FALSE(game->exists(by::name("aboutDialog")));
    EXPECT_TRUE(titleButtonsEnabled(*game));
}

TEST_F(LoginScreenTest, BackKeyShowsTheAdvertisementFirstAndQuitsWhenItCloses)
{
    launch("back-device");
    LogLines log;
    ASSERT_TRUE(game->back());
    EXPECT_TRUE(log.contains("desktop host: interstitial shown"));
    EXPECT_FALSE(button(*game, "loginPlayButton")->isEnabled());
    EXPECT_FALSE(stage::Director::getInstance().isEnded());
    // The placeholder closes by itself; its closing runs the back key again, which quits.
    ASSERT_TRUE(game->runUntil([] { return stage::Director::getInstance().isEnded(); }, "the end", 10));
    EXPECT_EQ(log.count("desktop host: interstitial shown"), 1);
    EXPECT_FALSE(host::AnalyticsRecorder::shared().sessionRunning());
    auto tracker = trackerLines(*game);
    ASSERT_FALSE(tracker.empty());
    EXPECT_NE(tracker.back().find("\"kind\":\"stop\""), std::string::npos) << tracker.back();
    StoredProfile stored(*game);
    ASSERT_TRUE(stored.valid()) << "the profile is saved before the end";
    EXPECT_EQ(stored.text("deviceUUID"), "back-device");
}

TEST_F(LoginScreenTest, TheAdvertisementCardCoversTheTitleUntilTappedAndTheTapOnlyClosesIt)
{
    launch("card-device", true);
    ASSERT_TRUE(game->back());
    ASSERT_TRUE(game->untilShown(by::name("adInterstitial")));
    game->step(30);
    EXPECT_TRUE(game->exists(by::name("adInterstitialClose")));
    EXPECT_FALSE(stage::Director::getInstance().isEnded()) << "the card waits for the player";
    game->capture("title-interstitial-advertisement");
    // The tap lands where the play button is under the card: only the card takes it.
    ASSERT_TRUE(game->tap(by::name("adInterstitial")));
    ASSERT_TRUE(game->runUntil([] { return stage::Director::getInstance().isEnded(); }, "the end", 10));
    EXPECT_EQ(game->driver().postedCount(AD_CLOSE_EVENT_NAME), 1);
    EXPECT_FALSE(MapSeam::reached()) << "the tap did not press play";
}

TEST_F(LoginScreenTest, BackKeyOfAPremiumPlayerOrWithoutNetworkQuitsAtOnce)
{
    struct Row {
        const char* name;
        bool premium;
        bool network;
    };
    for (const Row& row : { Row { "premium", true, true }, Row { "offline", false, false } }) {
        SCOPED_TRACE(row.name);
        launch(std::string("quit-") + row.name);
        Player::shareInstance()->isPremiumUser = row.premium;
        game->setNetwork(row.network);
        LogLines log;
        ASSERT_TRUE(game->back());
        EXPECT_FALSE(log.contains("interstitial shown"));
        EXPECT_TRUE(stage::Director::getInstance().isEnded());
        game.reset();
    }
}

TEST(LoginBackgroundText, TheShareOfPlayersBeatenIsAPercentageWithTwoDecimals)
{
    EXPECT_EQ(LoginBackgroundLayer::wonText(0.75f), "You did better than  75.00% of the players.");
    EXPECT_EQ(LoginBackgroundLayer::wonText(0.0f), "You did better than  0.00% of the players.");
    EXPECT_EQ(LoginBackgroundLayer::wonText(1.0f), "You did better than  100.00% of the players.");
}

TEST_F(LoginScreenTest, TheBackgroundShowsTheStoredLevelAndShareOnTheScreen)
{
    launch("background-device");
    Player::shareInstance()->level = "123";
    Player::shareInstance()->won = 0.4567f;
    ASSERT_TRUE(ScreenConnections::replaceWithLoginScene());
    game->step();
    EXPECT_EQ(game->text(by::name("levelLabel")), "123");
    EXPECT_EQ(game->text(by::name("loginWonLabel")), "You did better than  45.67% of the players.");
    // The sentence stays on the screen whatever the font makes of it.
    stage::Node* sentence = game->find(by::name("loginWonLabel"));
    ASSERT_NE(sentence, nullptr);
    stage::Rect box = sentence->boundingBox();
    EXPECT_GE(box.getMinX(), 0);
    EXPECT_LE(box.getMaxX(), 640);
    // The level badge sits on the package, not under the top bar.
    EXPECT_EQ(game->find(by::name("levelBadge"))->getParent()->getName(), "loginPackage");
}

} // namespace

namespace {

TEST_F(LoginScreenTest, WithAPromotionRunningTheMapWaitsForBothDownloads)
{
    // A real pack as the promotion's: its file "q9" lands in the question folder too.
    const std::filesystem::path content = server->folder() / "content";
    writeTestPack(content / "promo", 9);
    std::filesystem::rename(content / "promo" / "q9.zip", content / "promo" / "p1.zip");

    launch("promotion-device");
    ASSERT_TRUE(pressPlay());
    ASSERT_TRUE(game->runUntil(
        [this] {
            LoginButtonLayer* title = titleLayer(*game);
            return title && title->getPendingDownloads() == 2;
        },
        "both downloads counted", 1200));
    ASSERT_TRUE(untilMap());
    EXPECT_TRUE(chapterFileDownloaded(9)) << "the promotion's pack arrived before the map";
    EXPECT_TRUE(chapterFileDownloaded(1));
}

// The wait between the pack list and the map, step by step: each row is a sequence of events
// ("P" the promotion reply with a promotion, "p" without, "Q" the pack list reply, "+" a download
// ended well, "-" one ended with its pack missing) and the outcome after the last.
TEST(SignInPackWait, TheMapWaitsForThePackListAndTheLastDownload)
{
    struct Row {
        const char* events;
        SignInSteps::Outcome outcome;
    };
    const Row rows[] = {
        { "pQ+", SignInSteps::Outcome::OpenMap },
        { "PQ+", SignInSteps::Outcome::Waiting },
        { "PQ++", SignInSteps::Outcome::OpenMap },
        // The promotion's pack arrives before the pack list reply: still waiting for the list.
        { "P+", SignInSteps::Outcome::Waiting },
        { "P+Q", SignInSteps::Outcome::Waiting },
        { "P+Q+", SignInSteps::Outcome::OpenMap },
        // A failed download with the map's chapter missing.
        { "pQ-", SignInSteps::Outcome::PackMissing },
        { "PQ-+", SignInSteps::Outcome::PackMissing },
        { "PQ+-", SignInSteps::Outcome::PackMissing },
    };
    const std::filesystem::path folder = makeScratchFolder("packwait");
    Question::shareInstance()->setQuestionDir(folder.string() + "/");
    Player::shareInstance()->level = "1";
    Player::shareInstance()->chapterOpened = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.events);
        SignInSteps::PackWait wait;
        SignInSteps::Outcome outcome = SignInSteps::Outcome::Waiting;
        for (const char* event = row.events; *event; ++event) {
            switch (*event) {
            case 'P': wait = { 1, false, false }; break;
            case 'p': wait = { 0, false, false }; break;
            case 'Q':
                wait.pendingDownloads += 1;
                wait.packListHandled = true;
                break;
            default: outcome = SignInSteps::onPackRequestEnded(wait, *event == '-'); break;
            }
        }
        EXPECT_EQ(outcome, row.outcome);
    }
    // With the map's chapter file in place, a failed download (the promotion's) does not stop it.
    std::ofstream(folder / "q1") << "chapter";
    SignInSteps::PackWait wait { 2, true, false };
    EXPECT_EQ(SignInSteps::onPackRequestEnded(wait, true), SignInSteps::Outcome::Waiting);
    EXPECT_EQ(SignInSteps::onPackRequestEnded(wait, false), SignInSteps::Outcome::OpenMap);
    std::filesystem::remove_all(folder);
    Player::resetForTests();
    Question::resetForTests();
}

} // namespace
