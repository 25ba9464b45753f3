// The kit against the real server: the game's own calls reach the seeded state, the server's
// clock moves, and a stopped server or a switched-off network fails the calls as the game sees it.

#include "ScreenKit.h"
#include "TopBarScene.h"

#include "api/GetBonusAPI.h"
#include "api/LoginAPI.h"
#include "api/RequestListAPI.h"
#include "api/UserStatusAPI.h"
#include "frame/NotificationNames.h"
#include "model/Player.h"

#include <gtest/gtest.h>

using namespace screenkit;

namespace {

// The players are chosen around kit_me at level 50: Ann at 60 is ahead and Bob at 30 behind, so
// the ranking holds only Ann. kit-device is a player without a social account.
Seed protocolSeed()
{
    Seed seed;
    seed.device("kit-device").level(45).coins(500).chapters(2);
    seed.social("kit_ann").name("Ann").level(60).chapters(2);
    seed.social("kit_bob").name("Bob").level(30);
    // The last number of each request is its age: it falls from 40 to 5, and the list test expects
    // the reverse of this order, with the gift first. The bonus is marked as taken so that the
    // first claim in the bonus test is refused.
    seed.social("kit_me")
        .name("Me")
        .device("kit-me-device")
        .level(50)
        .coins(80)
        .chapters(2)
        .bonusTakenToday()
        .friends({ "kit_ann", "kit_bob" })
        .helpers(2, { "kit_ann" })
        .request("", "system_bite_help", 0, 0, 40)
        .request("kit_ann", "bite", 2, 0, 30)
        .request("kit_bob", "open", 2, 0, 20)
        .request("kit_ann", "bite_help", 0, 0, 10)
        .request("", "gift", 2, 30, 5);
    return seed;
}

// One seeded server serves the whole suite, so what a test changes there, such as the bonus taken
// after a day has passed, is still there for tests that run later.
class KitProtocolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<TestServer>(protocolSeed()); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override { ASSERT_TRUE(server->running()) << server->problem(); }

    // The game on the device `uuid`, logged in.
    static std::unique_ptr<GameRun> loggedIn(const std::string& uuid)
    {
        GameRun::Options options;
        // The identifier picks the seeded player, and it has to be in the options before the
        // GameRun is built.
        options.deviceUuid = uuid;
        auto game = std::make_unique<GameRun>(*server, options);
        // EXPECT is used because gtest's ASSERT macros return without a value and can't stand in a
        // function that returns one.
        EXPECT_TRUE(signInWithTheDevice(*game));
        return game;
    }

    static inline std::unique_ptr<TestServer> server;
};

} // namespace

TEST_F(KitProtocolTest, TheStatusCallReachesTheSeededDevicePlayer)
{
    auto run = loggedIn("kit-device");
    GameRun& game = *run;
    EXPECT_EQ(Player::shareInstance()->deviceUUID, "kit-device");
    // start only sends the call. The answer arrives during later frames as a notification, and the
    // API object that carries it is then read through lastPosted.
    UserStatusAPI::create()->start();
    ASSERT_TRUE(game.untilNotification(USER_STATUS_API_NAME));
    auto* status = game.lastPosted<UserStatusAPI>(USER_STATUS_API_NAME);
    EXPECT_EQ(status->getLevel(), "45");
    EXPECT_EQ(status->getCoins(), "500");
    EXPECT_TRUE(status->getChapterInfo().opened);
}

TEST_F(KitProtocolTest, ASocialPlayerHasItsFriendsHelpersAndRequestsNewestFirst)
{
    auto run = loggedIn("kit-me-device");
    GameRun& game = *run;

    RequestListAPI::create()->start();
    ASSERT_TRUE(game.untilNotification(REQUEST_LIST_API_NAME));
    std::vector<std::string> kinds;
    for (const FacebookRequest& request : game.lastPosted<RequestListAPI>(REQUEST_LIST_API_NAME)->getRequestList())
        kinds.push_back(request.action + (request.name.empty() ? "" : " from " + request.name));
    EXPECT_EQ(kinds,
              (std::vector<std::string> { "gift from BonBrix", "bite_help from Ann", "open from Bob", "bite from Ann",
                                          "system_bite_help from BonBrix" }))
        << "the gift and the notice come from the game itself";

    UserStatusAPI::create()->start();
    ASSERT_TRUE(game.untilNotification(USER_STATUS_API_NAME));
    auto* status = game.lastPosted<UserStatusAPI>(USER_STATUS_API_NAME);
    EXPECT_EQ(status->getLevel(), "50");
    ASSERT_EQ(status->getRankingInfo().size(), 1u) << "only Ann is ahead";
    EXPECT_EQ(status->getRankingInfo()[0].name, "Ann");
    // This comes from the seed's helpers(2, kit_ann), not from the friends list, which would have
    // given Bob as well.
    ASSERT_EQ(status->getChapterInfo().headpic.size(), 1u) << "Ann helped open chapter 2";
    EXPECT_EQ(status->getChapterInfo().headpic[0].name, "Ann");
}

TEST_F(KitProtocolTest, TheDailyBonusComesBackTheNextDayOnTheServersClock)
{
    auto run = loggedIn("kit-me-device");
    GameRun& game = *run;

    GetBonusAPI::create()->start();
    // The refusal arrives as the shared error notification, not under the bonus call's own name,
    // so that is the one to wait for.
    ASSERT_TRUE(game.untilNotification(ERROR_DELEGATE_NAME));
    EXPECT_EQ(game.lastPosted<APIBase>(ERROR_DELEGATE_NAME)->getStatusCode(), 0) << "already taken today";

    game.passTime(86400);
    GetBonusAPI::create()->start();
    ASSERT_TRUE(game.untilNotification(GET_BONUS_API_NAME));
    // Still the one error from the first claim: the second claim added none.
    EXPECT_EQ(game.driver().postedCount(ERROR_DELEGATE_NAME), 1);
}

// This test has a server of its own because it stops and restarts it, which would break the tests
// sharing the suite's server.
TEST(KitServerFailures, AStoppedServerFailsAsTheNetworkSwitchSaysAndARestartServesAgain)
{
    Seed seed;
    seed.device("kit-device").level(7).coins(210);
    TestServer server(seed);
    ASSERT_TRUE(server.running()) << server.problem();
    GameRun game(server);
    ASSERT_TRUE(signInWithTheDevice(game));

    server.stop();
    UserStatusAPI::create()->start();
    ASSERT_TRUE(game.untilNotification(ERROR_DELEGATE_NAME));
    // The game's network switch is still on here, so the failure is reported as a transfer that
    // failed despite a network.
    EXPECT_EQ(game.lastPosted<APIBase>(ERROR_DELEGATE_NAME)->getStatusCode(), APIBase::kTransferFailedWithNetwork);

    // The server is still stopped; only the switch changes, and with it the code the same call
    // fails with.
    game.setNetwork(false);
    game.step(2);
    UserStatusAPI::create()->start();
    ASSERT_TRUE(game.untilNotification(ERROR_DELEGATE_NAME));
    EXPECT_EQ(game.lastPosted<APIBase>(ERROR_DELEGATE_NAME)->getStatusCode(), APIBase::kNoNetwork);

    game.setNetwork(true);
    ASSERT_TRUE(server.restart()) << server.problem();
    game.step(2);
    // Clearing the earlier postings means the wait below can be met only by an answer that came
    // after the restart.
    game.driver().forgetPostings();
    UserStatusAPI::create()->start();
    ASSERT_TRUE(game.untilNotification(USER_STATUS_API_NAME));
    EXPECT_EQ(game.lastPosted<UserStatusAPI>(USER_STATUS_API_NAME)->getCoins(), "210") << "the data survived";
}
