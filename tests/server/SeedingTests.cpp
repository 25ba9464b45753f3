// Test data: a seed puts players in exactly the state it says (as the game's calls then read it),
// refuses bad data whole, and reaches a running server only through the test routes, which are off
// by default.

#include "ServerFixture.h"

#include "bbs/HttpServer.h"
#include "bbs/Seeding.h"

#include <httplib.h>

using namespace testing_support;

namespace {

class SeedingTest : public ServerTest {
protected:
    std::int64_t count(const char* table)
    {
        auto statement = db->prepare(std::string("SELECT COUNT(*) FROM ") + table);
        return statement.step() ? statement.integer(0) : -1;
    }
};

TEST_P(SeedingTest, PlayersGetTheirStateFriendsHelpersBitesAndRequests)
{
    clock.set(1'800'000'000);
    const std::string seed = R"({"players": [
        {"device": "dev-1", "level": 45, "coins": 500, "chapters": 2},
        {"social": "ann", "name": "Ann", "level": 60, "chapters": 2},
        {"social": "me", "device": "dev-me", "name": "Me", "level": 50, "coins": 80, "chapters": 2,
         "spent_cents": 400, "paid_chapters": [3], "bonus_taken": true, "friends": ["ann"],
         "helpers": {"2": ["ann"]}, "free_bites": ["ann", ""],
         "requests": [{"from": "ann", "action": "bite", "chapter": 2, "age": 30},
                      {"action": "gift", "chapter": 2, "amount": 30, "age": 5}]}]})";
    ASSERT_EQ(bbs::applySeed(*ctx, seed), "");

    const auto device = statusInfo(login("dev-1").sid);
    EXPECT_STREQ(device["level"].GetString(), "45");
    EXPECT_STREQ(device["coins"].GetString(), "500");

    const Login me = login("dev-me");
    const auto info = statusInfo(me.sid);
    EXPECT_STREQ(info["level"].GetString(), "50");
    EXPECT_STREQ(info["coins"].GetString(), "80");
    EXPECT_EQ(info["premium_user"].GetInt(), 1) << "400 cents spent";
    ASSERT_EQ(info["ranking_info"].Size(), 1u);
    EXPECT_STREQ(info["ranking_info"][0]["name"].GetString(), "Ann");
    ASSERT_EQ(info["chapter_info"]["headpic"].Size(), 1u) << "Ann helped open chapter 2";

    const auto count = parse(social().freeBiteCount({ { "sid", me.sid } }).body);
    EXPECT_EQ(count["freebite_count"].GetInt(), 2);
    const auto list = parse(social().requestList({ { "sid", me.sid }, { "ver", "1" } }).body);
    ASSERT_EQ(list["requests"].Size(), 2u);
    EXPECT_STREQ(list["requests"][0]["action"].GetString(), "gift") << "newest first";
    EXPECT_EQ(list["requests"][0]["time"].GetInt(), 1'800'000'000 - 5);
    EXPECT_STREQ(list["requests"][1]["name"].GetString(), "Ann");
    EXPECT_EQ(statusOf(game().bonus({ { "user", me.feedbackId } })), 0) << "today's bonus was taken";
    clock.advance(86400);
    EXPECT_EQ(statusOf(game().bonus({ { "user", me.feedbackId } })), 1);
}

TEST_P(SeedingTest, SeedingTheSamePlayerAgainChangesOnlyWhatItNames)
{
    ASSERT_EQ(bbs::applySeed(*ctx, R"({"players": [{"social": "ann", "level": 12, "coins": 90}]})"), "");
    ASSERT_EQ(bbs::applySeed(*ctx, R"({"players": [{"social": "ann", "coins": 300}]})"), "");
    const auto ann = *bbs::accounts::bySocialId(*ctx, "ann");
    EXPECT_EQ(ann.level, 12);
    EXPECT_EQ(ann.coins, 300);
    EXPECT_EQ(count("accounts"), 1);
}

TEST_P(SeedingTest, BadDataIsRefusedWholeWithItsReason)
{
    struct Case {
        const char* seed;
        const char* reason;
    };
    const Case cases[] = {
        { "not json", "not a JSON object" },
        { R"({"players": {}})", "not a list" },
        { R"({"players": [{"level": 3}]})", "neither \"social\" nor \"device\"" },
        { R"({"players": [{"social": "a b"}]})", "letters, digits" },
        { R"({"players": [{"device": "d", "level": 0}]})", "\"level\" is not a whole number" },
        { R"({"players": [{"device": "d", "coins": "many"}]})", "\"coins\" is not a whole number" },
        { R"({"players": [{"social": "a", "friends": ["nobody"]}]})", "cannot be made friends" },
        { R"({"players": [{"device": "d", "friends": ["a"]}]})", "needs a social player" },
        { R"({"players": [{"social": "a", "helpers": {"2": ["nobody"]}}]})", "unknown player \"nobody\"" },
        { R"({"players": [{"social": "a", "requests": [{"from": "a", "action": "hug"}]}]})",
          "unknown request action \"hug\"" },
        { R"({"players": [{"social": "a", "requests": [{"from": "ghost", "action": "bite"}]}]})",
          "unknown player \"ghost\"" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.seed);
        const std::string problem = bbs::applySeed(*ctx, row.seed);
        EXPECT_NE(problem.find(row.reason), std::string::npos) << problem;
        EXPECT_EQ(count("accounts"), 0) << "nothing of a refused seed is kept";
        EXPECT_EQ(count("social_users"), 0);
    }
}

// The server over loopback with a seed file and, when asked, the test routes and their clock.
struct RunningServer {
    explicit RunningServer(bool testRoutes, const std::string& seed = "")
    {
        makeContent(content.path, 2, false);
        bbs::Settings settings;
        settings.databasePath = ":memory:";
        settings.contentFolder = content.path.string();
        settings.keepAliveSeconds = 0;
        settings.testRoutes = testRoutes;
        if (!seed.empty()) {
            writeFile(data.path / "seed.json", seed);
            settings.seedFile = (data.path / "seed.json").string();
        }
        server = std::make_unique<bbs::HttpServer>(settings, clock);
        server->setTestClock(&clock);
        server->setLogSink([](const std::string&) {});
        started = server->start(error);
    }
    std::string post(const std::string& path, const std::string& body, const char* type) const
    {
        httplib::Client client("127.0.0.1", server->port());
        auto result = client.Post(path.c_str(), body, type);
        return result ? std::to_string(result->status) + " " + result->body : "no answer";
    }

    TempFolder content;
    TempFolder data;
    bbs::AdjustableClock clock;
    std::unique_ptr<bbs::HttpServer> server;
    std::string error;
    bool started = false;
};

TEST(TestRoutes, AreOffByDefault)
{
    RunningServer running(false);
    ASSERT_TRUE(running.started) << running.error;
    EXPECT_EQ(running.post("/test/seed", R"({"players": []})", "application/json").rfind("404 ", 0), 0u);
    EXPECT_EQ(running.post("/test/clock", "now=5", "application/x-www-form-urlencoded").rfind("404 ", 0), 0u);
}

TEST(TestRoutes, SeedAtStartAndAtRunTimeAndSetTheClock)
{
    RunningServer running(true, R"({"players": [{"device": "dev", "level": 9}]})");
    ASSERT_TRUE(running.started) << running.error;
    const char* form = "application/x-www-form-urlencoded";
    EXPECT_EQ(running.post("/test/seed", R"({"players": [{"social": "kit", "level": 70}]})", "application/json"),
              "200 {\"status\":1}");
    const std::string refused
        = running.post("/test/seed", R"({"players": [{"social": "kit", "level": -1}]})", "application/json");
    EXPECT_EQ(refused.rfind("200 {\"status\":-1,\"error_msg\":\"\\\"level\\\" is not", 0), 0u) << refused;

    EXPECT_EQ(running.post("/test/clock", "now=1900000000", form), "200 {\"status\":1,\"now\":1900000000}");
    EXPECT_EQ(running.clock.nowSeconds() / 10, 190000000);
    const std::string advanced = running.post("/test/clock", "advance=86400", form);
    EXPECT_EQ(advanced.rfind("200 {\"status\":1,\"now\":19000864", 0), 0u) << advanced;
    EXPECT_NE(running.post("/test/clock", "advance=-5", form).find("\"status\":-1"), std::string::npos);
    EXPECT_NE(running.post("/test/clock", "now=soon", form).find("\"status\":-1"), std::string::npos);

    const std::string login = running.post("/api/account/login", "uuid=dev", form);
    EXPECT_NE(login.find("\"is_first_login\":0"), std::string::npos) << "the seed file made the device's account";
}

TEST(TestRoutes, ABadSeedFileStopsTheStart)
{
    RunningServer running(true, R"({"players": [{"social": "kit", "requests": [{"action": "hug"}]}]})");
    EXPECT_FALSE(running.started);
    EXPECT_NE(running.error.find("seed.json: unknown request action \"hug\""), std::string::npos) << running.error;
}

INSTANTIATE_TEST_SUITE_P(Stores, SeedingTest, bothBackends, backendName);

} // namespace
