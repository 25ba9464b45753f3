#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/BackgroundBaseLayer.h"
#include "Utils/ButtonBaseLayer.h"
#include "Utils/LoadingLayer.h"
#include "Utils/ZuControlButton.h"

#include "api/APIBase.h"
#include "api/LoginAPI.h"
#include "frame/NotificationNames.h"
#include "frame/ScreenConnections.h"
#include "model/Player.h"

#include "ScreenKit.h"
#include "TopBarScene.h"

#include "stage/Label.h"
#include "stage/Scene.h"
#include "stage/Sprite.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace screenkit;

// A player of the kit: a social account on the device the game logs in with, three waiting
// requests, 500 coins, today's bonus not yet taken. Each test has its own, so that what one test
// does (a bonus claimed, requests seen) does not reach another.
Seed kitSeed(const std::string& device, const std::string& social)
{
    Seed seed;
    seed.social(social)
        .device(device)
        .name("Kit")
        .level(45)
        .coins(500)
        .chapters(2)
        .friends({ "kit_ann", "kit_bob" })
        .request("kit_ann", "bite")
        .request("kit_bob", "open", 2)
        .request("", "gift", 0, 30);
    seed.social("kit_ann").name("Ann").level(60);
    seed.social("kit_bob").name("Bob").level(30);
    return seed;
}

class KitScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new TestServer(Seed {}); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->running()) << server->problem();
        const std::string suffix = std::to_string(++playersMade);
        socialId = "kit_me_" + suffix;
        ASSERT_TRUE(server->seed(seedFor("kit-device-" + suffix, socialId))) << server->problem();
        GameRun::Options options;
        options.deviceUuid = "kit-device-" + suffix;
        game = std::make_unique<GameRun>(*server, options);
        signIn();
    }
    void TearDown() override
    {
        game.reset();
        ScreenConnections::loginScene = nullptr;
        if (!server->running()) {
            ASSERT_TRUE(server->restart());
        }
    }

    virtual Seed seedFor(const std::string& device, const std::string& social) { return kitSeed(device, social); }

    void signIn() { ASSERT_TRUE(signInWithTheDevice(*game)); }

    // Shows the top bar scene and waits for its first request list and user status replies.
    TopBarScene showTopBar(bool withBonus)
    {
        TopBarScene shown = TopBarScene::make(withBonus);
        game->show(shown.scene);
        EXPECT_TRUE(game->untilNotification(REQUEST_LIST_API_NAME));
        EXPECT_TRUE(game->untilNotification(USER_STATUS_API_NAME));
        game->step();
        return shown;
    }

    std::string alertText(stage::Node* root) const
    {
        auto* alert = stage::InputDriver::findFirst<AlertMessageBoxLayer>(root);
        return alert ? alert->getMessage() : "<no alert>";
    }

    static inline TestServer* server = nullptr;
    static inline int playersMade = 0;
    std::string socialId;
    std::unique_ptr<GameRun> game;
};

TEST_F(KitScreenTest, TopBarShowsTheWaitingRequestsAndTheServersCoins)
{
    TopBarScene shown = showTopBar(true);
    EXPECT_TRUE(shown.buttons->getMailBadge()->isVisible());
    EXPECT_EQ(game->text(by::name("mailBadgeLabel")), "3");
    EXPECT_EQ(game->text(by::name("coinLabel")), "x500");
    EXPECT_EQ(Player::shareInstance()->coins, 500) << "stored in the profile";
    game->capture("interface-topbar-requests");

    // Opening the mail hides the badge and empties the list (the friend list is connected later).
    ASSERT_TRUE(game->tap(by::name("mailButton")));
    EXPECT_FALSE(shown.buttons->getMailBadge()->isVisible());
    EXPECT_TRUE(shown.buttons->getRequests().empty());
}

TEST_F(KitScreenTest, BonusClaimUpdatesTheMailAndTheCoins)
{
    TopBarScene shown = showTopBar(true);
    ASSERT_TRUE(game->tap(by::name("bonusButton")));
    ASSERT_TRUE(game->untilNotification(GET_BONUS_API_NAME));
    // The bonus call's completion asks for the requests again, which brings the new balance.
    ASSERT_TRUE(game->untilNotification(REQUEST_LIST_API_NAME));
    ASSERT_TRUE(game->untilNotification(USER_STATUS_API_NAME));
    game->step();
    EXPECT_EQ(game->text(by::name("coinLabel")), "x530");
    // The announcement stands over the disabled top bar until it is confirmed.
    ASSERT_TRUE(game->exists(by::name("bonusLayer")));
    EXPECT_FALSE(shown.buttons->getBonusButton()->isEnabled());
    ASSERT_TRUE(game->tap(by::name("bonusConfirmButton")));
    game->step();
    EXPECT_FALSE(game->exists(by::name("bonusLayer")));
    EXPECT_TRUE(shown.buttons->getBonusButton()->isEnabled());

    // A second claim the same day is refused by the server without an alert: the buttons come back.
    ASSERT_TRUE(game->tap(by::name("bonusButton")));
    ASSERT_TRUE(game->untilNotification(ERROR_DELEGATE_NAME));
    game->step();
    EXPECT_EQ(alertText(shown.buttons), "<no alert>");
    EXPECT_TRUE(shown.buttons->getBonusButton()->isEnabled());
}

TEST_F(KitScreenTest, RealFailuresShowTheirDialogAndTakeTheOverlayAway)
{
    struct Row {
        const char* name;
        std::function<void(GameRun&)> breakIt;
        std::function<void(GameRun&)> afterTap; // before the reply is handled
        std::string expected;
    };
    // The lost network comes last: when it is back, the game first renews its session.
    const Row rows[] = {
        { "server stopped, network up", [](GameRun&) { server->stop(); }, [](GameRun&) {},
          "Error message: (-101)\nServer is now busy. Try again later." },
        { "a reply the client cannot read",
          [](GameRun&) { APIBase::setAPIBaseURL(server->origin() + "/terms_en.html?"); }, [](GameRun&) {},
          "Error message: (-1)\nOops! There is a problem with the server." },
        { "server stopped, network lost meanwhile", [](GameRun&) { server->stop(); },
          [](GameRun& run) { run.setNetwork(false); }, "Error message: (-100)\nProblem connecting." },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TopBarScene shown = showTopBar(true);
        row.breakIt(*game);
        shown.buttons->addLoadingLayer(); // as a screen does while its call runs
        ASSERT_TRUE(game->tap(by::name("bonusButton")));
        row.afterTap(*game);
        ASSERT_TRUE(game->untilNotification(ERROR_DELEGATE_NAME));
        game->step();
        EXPECT_EQ(alertText(shown.buttons), row.expected);
        EXPECT_EQ(shown.buttons->getLoadingLayer(), nullptr);
        EXPECT_FALSE(game->exists(by::name("loadingLayer")));
        game->capture(std::string("interface-error-")
                      + (row.expected.find("-101") != std::string::npos       ? "101"
                             : row.expected.find("-100") != std::string::npos ? "100"
                                                                              : "1"));
        ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
        EXPECT_TRUE(shown.buttons->getBonusButton()->isEnabled());
        // Back to a working server for the next row. The network stays as the last row leaves it:
        // switched on again it would start a session recovery that outlives the test.
        APIBase::setAPIBaseURL(server->apiBaseUrl());
        if (!server->running()) {
            ASSERT_TRUE(server->restart());
        }
    }
}

TEST_F(KitScreenTest, FailuresTogetherUnderAnOpenDialogShowOneReadableAlert)
{
    TopBarScene shown = showTopBar(false);
    shown.buttons->addChild(AlertMessageBoxLayer::create("System", "a dialog left open"));
    server->stop();
    // Two calls fail together; the screen layer and every open dialog hear each failure.
    shown.buttons->updateCoin();
    shown.buttons->updateCoin();
    ASSERT_TRUE(game->untilNotification(ERROR_DELEGATE_NAME));
    ASSERT_TRUE(game->untilNotification(ERROR_DELEGATE_NAME));
    game->step();
    std::vector<AlertMessageBoxLayer*> errors;
    std::function<void(stage::Node*)> collect = [&](stage::Node* node) {
        if (auto* alert = dynamic_cast<AlertMessageBoxLayer*>(node); alert && alert->isErrorAlert())
            errors.push_back(alert);
        for (stage::Node* child : node->getChildren())
            collect(child);
    };
    collect(shown.scene);
    ASSERT_EQ(errors.size(), 1u) << game->driver().describeTree();
    EXPECT_EQ(errors.front()->getMessage(), "Error message: (-101)\nServer is now busy. Try again later.");
    EXPECT_EQ(errors.front()->getParent(), shown.buttons) << "the screen's own alert, over the open dialog";
    game->capture("interface-error-over-dialog");

    // OK closes the error, then the dialog that was open.
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    EXPECT_EQ(alertText(shown.buttons), "a dialog left open");
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    EXPECT_EQ(alertText(shown.buttons), "<no alert>");
}

TEST_F(KitScreenTest, RevokedSocialTokenReturnsToTheLoginSceneFromEveryLiveLayer)
{
    static int loginScenes;
    loginScenes = 0;
    ScreenConnections::loginScene = [] {
        ++loginScenes;
        stage::Scene* login = stage::Scene::create();
        login->setName("loginScene");
        return login;
    };
    TopBarScene shown = showTopBar(false);
    shown.buttons->addChild(AlertMessageBoxLayer::create("System", "a dialog left open"));

    // A token the social network has since revoked, and a session the server no longer knows:
    // the next call renews the session with the token and the login is refused (-5).
    const std::string accessToken = server->socialToken(socialId);
    ASSERT_FALSE(accessToken.empty());
    server->post("/social/revoke", { { "access_token", accessToken } });
    Player* player = Player::shareInstance();
    player->facebookToken = accessToken;
    player->sid = "a-session-that-expired";
    player->saveDataToLocal();

    shown.buttons->updateCoin();
    ASSERT_TRUE(game->untilNotification(ERROR_DELEGATE_NAME));
    EXPECT_EQ(loginScenes, 2) << "the button layer and the open dialog each ran the steps";
    ASSERT_TRUE(game->untilShown(by::name("loginScene")));
    EXPECT_EQ(Player::shareInstance()->facebookToken, "");
}

// A player nobody has sent anything.
class NoRequestsTest : public KitScreenTest {
protected:
    Seed seedFor(const std::string& device, const std::string& social) override
    {
        Seed seed;
        seed.social(social).device(device).name("Quiet").level(12).coins(80);
        return seed;
    }
};

TEST_F(NoRequestsTest, EmptyRequestListLeavesTheBadgeAndAsksForNoCoins)
{
    TopBarScene shown = TopBarScene::make(false);
    game->show(shown.scene);
    ASSERT_TRUE(game->untilNotification(REQUEST_LIST_API_NAME));
    game->step(30);
    EXPECT_FALSE(shown.buttons->getMailBadge()->isVisible());
    EXPECT_EQ(game->lastPosted<stage::Ref>(USER_STATUS_API_NAME), nullptr) << "no user status call";
    EXPECT_EQ(game->text(by::name("coinLabel")), "x-1") << "the coins the profile knew";
}

class VersionTest : public ::testing::Test { };

TEST_F(VersionTest, NewerVersionOnTheServerShowsTheVersionDialog)
{
    TestServer newer(kitSeed("kit-device", "kit_me"), TestServer::Options { 3, { { "--newest-version", "9.0.0" } } });
    ASSERT_TRUE(newer.running()) << newer.problem();
    GameRun game(newer);
    ASSERT_TRUE(signInWithTheDevice(game));

    TopBarScene shown = TopBarScene::make(true);
    game.show(shown.scene);
    ASSERT_TRUE(game.untilNotification(VERSION_ERROR_DELEGATE_NAME));
    game.step();
    auto* alert = stage::InputDriver::findFirst<AlertMessageBoxLayer>(shown.buttons);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getMessage(), "Please install the latest version to ensure best game experience.");
    EXPECT_FALSE(Player::shareInstance()->isNewestVersion);
    EXPECT_FALSE(shown.buttons->getCoinButton()->isEnabled());
    game.capture("interface-version-dialog");
    ASSERT_TRUE(game.tap(by::name("dialogOkButton")));
    EXPECT_TRUE(shown.buttons->getCoinButton()->isEnabled());
}

} // namespace
