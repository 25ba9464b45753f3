#include "ApiTestSupport.h"

#include "api/FreeBiteUseAPI.h"
#include "api/LoginAPI.h"
#include "api/NetworkRecoveryProcedure.h"

namespace {

class RecoveryTest : public ApiTest {
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        NetworkRecoveryProcedure::resetForTests();
        NetworkRecoveryProcedure::connectToNetworkTest();
    }
    void TearDown() override
    {
        ApiTest::TearDown();
        NetworkStatusCheckerUtils::setRecoveryHooks({});
        NetworkRecoveryProcedure::resetForTests();
    }
    // The network goes away and the next test sees it back.
    bool loseAndFindNetwork()
    {
        networkUp = false;
        EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable());
        networkUp = true;
        return NetworkStatusCheckerUtils::isNetworkAvailable();
    }
    std::vector<std::string> targets()
    {
        std::vector<std::string> list;
        for (const auto& request : peer->requests())
            list.push_back(request.target);
        return list;
    }
};

TEST_F(RecoveryTest, NetworkBackRunsLoginUpdateAndStatusThenReportsTheNetwork)
{
    peer->answer("/api/account/login", R"({"status":0,"sid":"S2","user_id":"U2","feedback_id":"F2"})");
    peer->answer("/api/account/update", R"({"status":0,"coins":210,"name":"Ann","level":41})");
    peer->answer("/api/game/status", R"({"status":0,"info":{"level":"41","coins":"215","question_order":"4,2,9",
        "chapter_info":{"opened":true},"exceed":12,"won":0.5}})");
    Player::shareInstance()->isNewestVersion = false;

    EXPECT_FALSE(loseAndFindNetwork()) << "the recovery is running";
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable());
    settle();
    EXPECT_EQ(targets(),
              (std::vector<std::string> { "/api/account/login", "/api/account/update",
                                          "/api/game/status?ranking_infov2=1" }));
    auto requests = peer->requests();
    EXPECT_EQ(requests[1].body, "sid=S2&level=41&name=Ann");
    EXPECT_EQ(requests[2].body, "sid=S2");
    EXPECT_TRUE(NetworkStatusCheckerUtils::isNetworkAvailable());

    Player* player = Player::shareInstance();
    EXPECT_EQ(player->sid, "S2");
    EXPECT_EQ(player->uid, "U2");
    EXPECT_EQ(player->feedbackID, "fb id") << "the recovery does not take the feedback id";
    EXPECT_EQ(player->coins, 215);
    EXPECT_EQ(player->level, "41");
    EXPECT_EQ(player->exceed, 12);
    EXPECT_EQ(player->won, 0.5f);
    EXPECT_TRUE(player->chapterOpened);
    EXPECT_TRUE(player->isNewestVersion);
    EXPECT_EQ(Question::shareInstance()->questionOrder, (std::vector<std::string> { "4", "2", "9" }));
}

TEST_F(RecoveryTest, RepliesWithoutTheirMembersLeaveTheStoredProfileAsItWas)
{
    peer->answer("/api/account/login", R"({"status":0,"sid":"S2","user_id":"U2"})");
    peer->answer("/api/account/update", R"({"status":0})");
    peer->answer("/api/game/status", R"({"status":0,"info":{}})");
    Player* player = Player::shareInstance();
    player->coins = 120;
    Question::shareInstance()->questionOrder = { "7", "1" };
    loseAndFindNetwork();
    settle();
    EXPECT_EQ(peer->requestCount(), 3u);
    EXPECT_TRUE(NetworkStatusCheckerUtils::isNetworkAvailable());
    EXPECT_EQ(player->level, "41");
    EXPECT_EQ(player->coins, 120);
    EXPECT_EQ(player->name, "Ann");
    EXPECT_EQ(Question::shareInstance()->questionOrder, (std::vector<std::string> { "7", "1" }));
}

TEST_F(RecoveryTest, ANetworkThatStaysUpStartsNothing)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(NetworkStatusCheckerUtils::isNetworkAvailable());
    settle();
    EXPECT_EQ(peer->requestCount(), 0u);
}

TEST_F(RecoveryTest, AFailedLoginKeepsTheNetworkUnavailable)
{
    peer->answer("/api/account/login", ScriptedPeer::Answer { 500, "", 0 });
    EXPECT_FALSE(loseAndFindNetwork());
    settle();
    ASSERT_EQ(recorder->names(), std::vector<std::string> { ERROR_DELEGATE_NAME });
    EXPECT_EQ(recorder->postings[0].statusCode, -100) << "while recovering, the network counts as absent";
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable());
    EXPECT_EQ(peer->requestCount(), 1u) << "no retry until the network is lost and found again";
}

TEST_F(RecoveryTest, AFailureWithCodeMinusThreeEndsTheRecovery)
{
    peer->answer("/api/account/login", ScriptedPeer::Answer { 500, "", 0 });
    loseAndFindNetwork();
    settle();
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable());
    peer->answer("/api/freebite/use", R"({"status":-3})");
    FreeBiteUseAPI::create()->start();
    settle();
    EXPECT_TRUE(NetworkStatusCheckerUtils::isNetworkAvailable());
}

TEST_F(RecoveryTest, AfterAFirstRecoveryEveryPostedLoginLeadsToAnUpdate)
{
    peer->answer("/api/account/login", R"({"status":0,"sid":"S2","user_id":"U2"})");
    loseAndFindNetwork();
    settle();
    std::size_t before = peer->requestCount();
    Player::shareInstance()->level = "77";
    Player::shareInstance()->name = "Ann";
    peer->answer("/api/account/login", R"({"status":0,"sid":"S3","user_id":"U3"})");
    LoginAPI::create()->start("dev-1", "", "", "android", nullptr);
    settle();
    auto requests = peer->requests();
    ASSERT_GE(requests.size(), before + 2);
    EXPECT_EQ(requests[before].target, "/api/account/login");
    EXPECT_EQ(requests[before + 1].target, "/api/account/update");
    EXPECT_EQ(requests[before + 1].body, "sid=S3&level=77&name=Ann");
}

} // namespace
