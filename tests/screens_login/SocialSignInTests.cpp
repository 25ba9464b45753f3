// The social sign-in dialog opened from the title screen, against the seeded server child and its
// social simulator: the dialog's own chain, a second device of the same social user, Cancel, the
// back key, a refused sign-in, a failure inside the chain and a token the network has revoked.

#include "LoginTestSupport.h"

#include "api/UserStatusAPI.h"
#include "frame/Callbacks.h"
#include "frame/NotificationNames.h"
#include "social/FbMessageBoxLayer.h"
#include "Utils/ZuControlButton.h"

#include <gtest/gtest.h>

using namespace logintest;

namespace {

Seed socialSeed()
{
    Seed seed;
    seed.social("kit_me").name("Me").level(45).coins(700).chapters(2).friends({ "kit_ann", "kit_bob" });
    seed.social("kit_ann").name("Ann").level(60).chapters(2);
    seed.social("kit_bob").name("Bob").level(30);
    return seed;
}

class SocialSignInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<TestServer>(socialSeed());
        ASSERT_TRUE(server->running()) << server->problem();
    }
    void TearDown() override
    {
        game.reset();
        server.reset();
    }

    void launch(const std::string& device, const std::string& socialUser = "kit_me")
    {
        GameRun::Options options;
        options.deviceUuid = device;
        options.socialUser = socialUser;
        game = std::make_unique<GameRun>(*server, options);
        map.arm();
        ASSERT_TRUE(game->untilShown(by::name("loginPlayButton")));
        // The guide of the first run is left through its play copy's twin: removed here directly.
        if (game->exists(by::name("loginGuideLayer")))
            titleLayer(*game)->onRemoveGuideLayer(nullptr, stage::ControlEvent::TouchUpInside);
    }
    FbMessageBoxLayer* dialog() const
    {
        return dynamic_cast<FbMessageBoxLayer*>(game->driver().find(by::name("fbLoginDialog"), false));
    }
    // Log in, then OK in the dialog.
    ::testing::AssertionResult signIn()
    {
        if (auto opened = game->tap(by::name("loginFacebookButton")); !opened)
            return opened;
        if (!dialog())
            return ::testing::AssertionFailure() << "no dialog";
        return game->tap(by::name("fbLoginOkButton"));
    }
    ::testing::AssertionResult untilMap() { return game->runUntil(&MapSeam::reached, "the map seam", 1200); }
    bool playEnabled() const
    {
        auto* play = dynamic_cast<ZuControlButton*>(game->driver().find(by::name("loginPlayButton"), false));
        return play && play->isEnabled();
    }

    std::unique_ptr<TestServer> server;
    std::unique_ptr<GameRun> game;
    MapSeam map;
};

TEST_F(SocialSignInTest, SignInLinksTheSocialAccountAndASecondDeviceFindsTheSameCoinsAndLevel)
{
    launch("social-device-1");
    ASSERT_TRUE(game->tap(by::name("loginFacebookButton")));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(game->text(by::name("dialogMessage")), FbMessageBoxLayer::kMessage);
    EXPECT_EQ(game->text(by::name("dialogTitle")), "System");
    EXPECT_FALSE(playEnabled()) << "the title's buttons wait under the dialog";
    game->capture("login-social-dialog");

    ASSERT_TRUE(game->tap(by::name("fbLoginOkButton")));
    // From here the dialog only drives the chain: nothing of it shows.
    FbMessageBoxLayer* driver = dialog();
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(driver->isSigningIn());
    EXPECT_EQ(driver->getOpacity(), 0);
    EXPECT_TRUE(driver->getChildren().empty());
    EXPECT_FALSE(game->exists(by::name("fbLoginOkButton")));
    EXPECT_FALSE(playEnabled());
    // The host's answer, then the loading overlay over the chain.
    ASSERT_TRUE(game->untilShown(by::name("loadingLayer")));
    EXPECT_EQ(driver->getChildrenCount(), 1u) << "only the overlay";
    game->capture("login-social-signing-in");
    ASSERT_TRUE(untilMap());

    Player* player = Player::shareInstance();
    EXPECT_FALSE(player->facebookToken.empty());
    EXPECT_EQ(player->level, "45");
    EXPECT_EQ(player->coins, 700);
    EXPECT_FALSE(player->isLogin) << "the dialog's chain leaves the installation's sign-in mark alone";
    StoredProfile stored(*game);
    EXPECT_EQ(stored.text("facebookToken"), player->facebookToken);
    EXPECT_EQ(stored.text("level"), "45");
    EXPECT_EQ(stored.number("experienceLevel"), 81);
    EXPECT_EQ(stored.number("gameOverLevel"), 121);

    // Friends are known: the user status ranks the friend ahead of the player.
    auto* status = game->lastPosted<UserStatusAPI>(USER_STATUS_API_NAME);
    ASSERT_NE(status, nullptr);
    bool annAhead = false;
    for (const User& user : status->getRankingInfo())
        annAhead |= user.name == "Ann";
    EXPECT_TRUE(annAhead);
    EXPECT_TRUE(chapterFileDownloaded(2)) << "the player's chapter";

    // Both analytics services heard the sign-in, with the screen it came from.
    auto bind = analyticsOf("bindFacebook");
    ASSERT_EQ(bind.size(), 1u);
    EXPECT_FALSE(bind[0].timed);
    ASSERT_EQ(bind[0].parameters.size(), 1u);
    EXPECT_EQ(bind[0].parameters[0].first, "position");
    EXPECT_EQ(std::get<std::string>(bind[0].parameters[0].second), "LoginStage");
    int trackerEvents = 0;
    for (const std::string& line : trackerLines(*game)) {
        if (line.find("\"category\":\"bindFacebook\"") == std::string::npos)
            continue;
        ++trackerEvents;
        EXPECT_NE(line.find("\"action\":\"LoginStage\",\"label\":\"LoginStage\",\"value\":1"), std::string::npos)
            << line;
    }
    EXPECT_EQ(trackerEvents, 1);

    // A second device of the same social user.
    game.reset();
    launch("social-device-2");
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(untilMap());
    EXPECT_EQ(Player::shareInstance()->level, "45");
    EXPECT_EQ(Player::shareInstance()->coins, 700);
}

TEST_F(SocialSignInTest, WithAStoredTokenTheTitleHasNoSocialButtonAndPlayStandsInTheMiddle)
{
    launch("token-device");
    Player::shareInstance()->facebookToken = "stored-token";
    ASSERT_TRUE(ScreenConnections::replaceWithLoginScene());
    game->step();
    EXPECT_FALSE(game->exists(by::name("loginFacebookButton")));
    stage::Node* play = game->find(by::name("loginPlayButton"));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->getPosition().x, 320);
}

TEST_F(SocialSignInTest, CancelClosesTheDialogWithoutAWordAndTheTitlePlaysOn)
{
    launch("cancel-device");
    ASSERT_TRUE(game->tap(by::name("loginFacebookButton")));
    ASSERT_TRUE(game->tap(by::name("fbLoginCancelButton")));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(playEnabled());
    EXPECT_TRUE(analyticsOf("bindFacebook").empty());
    // The title's own chain still follows its notifications.
    ASSERT_TRUE(game->tap(by::name("loginPlayButton")));
    ASSERT_TRUE(untilMap());
}

// A title-like owner of the dialog's status callback: what the dialog tells it, in order.
class CallbackLog : public stage::Ref {
public:
    void onStatus(bool value) { values.push_back(value); }
    std::vector<bool> values;
};

TEST_F(SocialSignInTest, TheBackKeyTellsTheCallbackTrueBeforeClosingAndOkOrEnterTellsItFalse)
{
    launch("callback-device");
    auto log = stage::RefPtr<CallbackLog>::adopt(new CallbackLog);
    LoginButtonLayer* title = titleLayer(*game);
    title->setAllButtonEnabled(false);
    FbMessageBoxLayer* first
        = FbMessageBoxLayer::create("LoginStage", new BoolCallback<CallbackLog>(log.get(), &CallbackLog::onStatus));
    title->addChild(first);
    ASSERT_TRUE(game->back());
    EXPECT_EQ(log->values, std::vector<bool> { true });
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(playEnabled());

    // OK (here the desktop's Enter, which presses it): false first, then the dialog's own chain
    // runs to the map.
    title->setAllButtonEnabled(false);
    FbMessageBoxLayer* second
        = FbMessageBoxLayer::create("LoginStage", new BoolCallback<CallbackLog>(log.get(), &CallbackLog::onStatus));
    title->addChild(second);
    ASSERT_TRUE(game->enter());
    EXPECT_EQ(log->values, (std::vector<bool> { true, false }));
    EXPECT_FALSE(game->back()) << "the hidden dialog takes no key, and the title's is off";
    EXPECT_NE(dialog(), nullptr);
    ASSERT_TRUE(untilMap());
    EXPECT_EQ(log->values.size(), 2u);
}

TEST_F(SocialSignInTest, ARefusedSignInClosesTheDialogAndGivesTheTitleItsChainBack)
{
    // The host signs in as a user the social network does not know: no token comes back.
    launch("refused-device", "nobody_here");
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(game->runUntil([this] { return dialog() == nullptr; }, "the dialog's end"));
    EXPECT_TRUE(playEnabled());
    EXPECT_TRUE(Player::shareInstance()->facebookToken.empty());
    EXPECT_EQ(game->driver().postedCount(LOGIN_API_NAME), 0) << "no server call";
    // Play runs the title's own chain.
    ASSERT_TRUE(game->tap(by::name("loginPlayButton")));
    ASSERT_TRUE(untilMap());
}

TEST_F(SocialSignInTest, AFailureInsideTheChainShowsOneAlertAndTheTitleSignsInOnRetry)
{
    launch("failing-device");
    ASSERT_TRUE(game->tap(by::name("loginFacebookButton")));
    ASSERT_TRUE(game->tap(by::name("fbLoginOkButton")));
    ASSERT_TRUE(game->untilShown(by::name("loadingLayer")));
    server->stop();
    ASSERT_TRUE(game->untilShown(by::name("alertDialog"), 1200));
    EXPECT_EQ(game->driver().find(by::name("fbLoginDialog"), false), nullptr) << "the hidden dialog is gone";
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));
    int alerts = 0;
    for (stage::Node* child : titleLayer(*game)->getChildren())
        alerts += child->getName() == "alertDialog" ? 1 : 0;
    EXPECT_EQ(alerts, 1);
    EXPECT_FALSE(playEnabled()) << "until the alert is closed";

    ASSERT_TRUE(server->restart());
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    EXPECT_TRUE(playEnabled());
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(untilMap());
}

TEST_F(SocialSignInTest, ARevokedTokenBringsThePlayerBackToTheTitleWithTheTokenCleared)
{
    launch("revoked-device");
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(untilMap());
    const std::string token = Player::shareInstance()->facebookToken;
    ASSERT_FALSE(token.empty());
    ASSERT_FALSE(server->post("/social/revoke", { { "access_token", token } }).empty());

    // Back on the title screen, signed in with the token: no social button; play logs in with
    // the token, which the server now refuses (-5).
    ASSERT_TRUE(ScreenConnections::replaceWithLoginScene());
    ASSERT_TRUE(game->untilShown(by::name("loginPlayButton")));
    EXPECT_FALSE(game->exists(by::name("loginFacebookButton")));
    stage::Scene* before = stage::Director::getInstance().getRunningScene();
    ASSERT_TRUE(game->tap(by::name("loginPlayButton")));
    ASSERT_TRUE(game->runUntil([before] { return stage::Director::getInstance().getRunningScene() != before; },
                               "a new title scene", 1200));
    EXPECT_EQ(stage::Director::getInstance().getRunningScene()->getName(), "loginScene");
    EXPECT_TRUE(Player::shareInstance()->facebookToken.empty());
    EXPECT_EQ(StoredProfile(*game).text("facebookToken"), "");
    EXPECT_TRUE(game->exists(by::name("loginFacebookButton"))) << "the player can sign in again";
    EXPECT_FALSE(game->exists(by::name("alertDialog")));
}

} // namespace
