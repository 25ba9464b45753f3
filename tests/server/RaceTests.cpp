// The rules under calls that arrive at the same moment, through the whole server on loopback, on each
// store back end. On PostgreSQL the calls run side by side on pooled connections, so each rule's own
// transaction and row locks are what keeps it; on SQLite writers take turns.

#include "ServerFixture.h"

#include "bbs/HttpServer.h"

#include <httplib.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace testing_support;

namespace {

class Races : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        makeContent(content.path, 3, false);
        store = std::make_unique<TestStore>(GetParam(), data.path);
        BONBRIX_REQUIRE_STORE(*store);
        bbs::Settings settings;
        (GetParam() == Backend::sqlite ? settings.databasePath : settings.databaseUrl) = store->location;
        settings.contentFolder = content.path.string();
        settings.threads = 8;
        settings.databasePool = 8;
        settings.keepAliveSeconds = 0;
        settings.testRoutes = true;
        server = std::make_unique<bbs::HttpServer>(settings, clock);
        server->setLogSink([](const std::string&) {});
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
    }

    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", server->port());
        c.set_read_timeout(20, 0);
        return c;
    }

    // The reply's body; "" when none came. A connection the loaded kernel reset before the request
    // was written is made again, as a real client would.
    std::string call(const std::string& method, const std::string& path, const std::string& body = "") const
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            auto c = client();
            auto result = method == "GET" ? c.Get(path) : c.Post(path, body, "application/x-www-form-urlencoded");
            if (result) {
                return result->body;
            }
            if (result.error() != httplib::Error::Write) {
                break;
            }
        }
        return {};
    }

    void seed(const std::string& json) const
    {
        auto c = client();
        const auto result = c.Post("/test/seed", json, "application/json");
        ASSERT_TRUE(result);
        ASSERT_EQ(statusOf(bbs::Reply { 200, result->body, "" }), 1) << result->body;
    }

    // A login of a device's account (after seeding it); `feedback` receives its feedback id.
    std::string login(const std::string& uuid, const std::string& token = "", std::string* feedback = nullptr) const
    {
        const auto reply
            = parse(call("POST", "/api/account/login", "uuid=" + uuid + (token.empty() ? "" : "&fb_at=" + token)));
        EXPECT_TRUE(reply.IsObject() && reply.HasMember("sid"));
        if (!reply.IsObject() || !reply.HasMember("sid")) {
            return {};
        }
        if (feedback != nullptr) {
            *feedback = reply["feedback_id"].GetString();
        }
        return reply["sid"].GetString();
    }

    std::string socialLogin(const std::string& socialId) const
    {
        const auto token = parse(call("POST", "/social/login", "user_id=" + socialId));
        return login("device-" + socialId, token["access_token"].GetString());
    }

    // Runs `each(i)` on `count` threads released together; the statuses of the replies by count.
    std::map<int, int> atOnce(int count, const std::function<std::string(int)>& each) const
    {
        std::mutex lock;
        std::map<int, int> statuses;
        std::atomic<int> ready { 0 };
        std::atomic<bool> go { false };
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&, i] {
                ++ready;
                while (!go) {
                    std::this_thread::yield();
                }
                const int status = statusOf(bbs::Reply { 200, each(i), "" });
                std::lock_guard hold(lock);
                ++statuses[status];
            });
        }
        while (ready < count) {
            std::this_thread::yield();
        }
        go = true;
        for (auto& thread : threads) {
            thread.join();
        }
        return statuses;
    }

    std::int64_t number(const std::string& sql) const
    {
        std::string error;
        const auto db = bbs::openDatabase(store->location, error);
        EXPECT_TRUE(db) << error;
        if (!db) {
            return -1;
        }
        auto statement = db->prepare(sql);
        EXPECT_TRUE(statement.step()) << sql << ": " << db->errorText();
        return statement.integer(0);
    }

    TempFolder content;
    TempFolder data;
    bbs::ManualClock clock;
    std::unique_ptr<TestStore> store;
    std::unique_ptr<bbs::HttpServer> server; // last: stopped before the store goes away
};

TEST_P(Races, TheSameChargeAtOnceIsCreditedOnce)
{
    const std::string sid = login("charging-device");
    const auto bought = parse(call("POST", "/store/purchase", "product_id=bonbrix_gold_pack_100"));
    const std::string body = "sid=" + sid
        + "&type=android&receipt=" + httplib::detail::encode_query_param(bought["purchase_data"].GetString())
        + "&network=0&signature=" + httplib::detail::encode_query_param(bought["signature"].GetString());
    const auto statuses = atOnce(40, [&](int) { return call("POST", "/api/account/charge", body); });
    EXPECT_EQ(statuses, (std::map<int, int> { { -2, 39 }, { 1, 1 } }));
    EXPECT_EQ(number("SELECT coins FROM accounts"), 300) << "200 to start with, 100 bought once";
    EXPECT_EQ(number("SELECT COUNT(*) FROM charges"), 1);
}

TEST_P(Races, ItemUsesAtOnceTakeOnlyTheCoinsThereAre)
{
    seed(R"({"players": [{"device": "spender", "coins": 600}]})");
    const std::string sid = login("spender");
    // Ten clips of 60 coins, asked for forty times at once.
    std::mutex lock;
    std::multiset<std::int64_t> balances;
    const auto statuses = atOnce(40, [&](int) {
        const auto body = call("POST", "/api/props/use", "sid=" + sid + "&prop_id=1");
        const auto reply = parse(body);
        if (reply.IsObject() && reply.HasMember("coins")) {
            std::lock_guard hold(lock);
            balances.insert(reply["coins"].GetInt64());
        }
        return body;
    });
    EXPECT_EQ(statuses, (std::map<int, int> { { -4, 30 }, { 1, 10 } }));
    EXPECT_EQ(number("SELECT coins FROM accounts"), 0);
    // Each use answers the balance it left: every one from 540 down to 0 once.
    EXPECT_EQ(balances, (std::multiset<std::int64_t> { 0, 60, 120, 180, 240, 300, 360, 420, 480, 540 }));
}

TEST_P(Races, TheDailyBonusRacedIsCreditedOnce)
{
    std::string feedback;
    (void)login("bonus-device", "", &feedback);
    const auto statuses = atOnce(30, [&](int) { return call("GET", "/api/event/coin30_ingame?user=" + feedback); });
    EXPECT_EQ(statuses, (std::map<int, int> { { 0, 29 }, { 1, 1 } }));
    EXPECT_EQ(number("SELECT coins FROM accounts"), 230);
}

TEST_P(Races, FirstLoginsOfOneDeviceAtOnceMakeOneAccount)
{
    std::mutex lock;
    std::set<std::string> users;
    const auto statuses = atOnce(20, [&](int) {
        const auto body = call("POST", "/api/account/login", "uuid=new-device");
        const auto reply = parse(body);
        if (reply.IsObject() && reply.HasMember("user_id")) {
            std::lock_guard hold(lock);
            users.insert(reply["user_id"].GetString());
        }
        return body;
    });
    EXPECT_EQ(statuses, (std::map<int, int> { { 1, 20 } }));
    EXPECT_EQ(users.size(), 1u) << "every login answers the device's one account";
    EXPECT_EQ(number("SELECT COUNT(*) FROM accounts"), 1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM sessions"), 8) << "the account keeps its eight newest sessions";
}

TEST_P(Races, LevelUpdatesAtOnceOnlyMoveForwardAndPayEachQuestionOnce)
{
    const std::string sid = login("climbing-device");
    clock.advance(3600); // a full allowance: one chapter at once
    const auto statuses = atOnce(30, [&](int i) {
        return call("POST", "/api/account/update", "sid=" + sid + "&level=" + std::to_string(12 + i));
    });
    EXPECT_EQ(statuses, (std::map<int, int> { { 1, 30 } }));
    EXPECT_EQ(number("SELECT level FROM accounts"), 41);
    EXPECT_EQ(number("SELECT coins FROM accounts"), 200 + 3 * 40);
}

TEST_P(Races, FreeBitesUsedAtOnceKeepFiveAQuestion)
{
    seed(R"({"players": [
        {"device": "biter", "free_bites": ["g1", "g2", "g3", "g4", "g5", "g6", "g7", "g8"]},
        {"device": "g1"}, {"device": "g2"}, {"device": "g3"}, {"device": "g4"},
        {"device": "g5"}, {"device": "g6"}, {"device": "g7"}, {"device": "g8"}]})");
    const std::string sid = login("biter");
    const auto statuses = atOnce(12, [&](int) { return call("POST", "/api/freebite/use", "sid=" + sid); });
    EXPECT_EQ(statuses, (std::map<int, int> { { -10, 7 }, { 1, 5 } }));
    EXPECT_EQ(number("SELECT COUNT(*) FROM free_bites WHERE used_level IS NOT NULL"), 5);
    EXPECT_EQ(number("SELECT COUNT(DISTINCT helper_account) FROM free_bites WHERE used_level IS NOT NULL"), 5);
}

TEST_P(Races, HelpersApprovingAtOnceOpenEachChapterOnceWithOneRoundOfGifts)
{
    // Four players before chapter 2, each asked three friends to help open it; the twelve approvals
    // arrive together.
    std::string players = R"({"players": [)";
    for (int asker = 0; asker < 4; ++asker) {
        const std::string me = "asker" + std::to_string(asker);
        players += R"({"social": ")" + me + R"(", "level": 41, "friends": [)";
        for (int helper = 0; helper < 3; ++helper) {
            players += std::string(helper > 0 ? "," : "") + "\"" + me + "_h" + std::to_string(helper) + "\"";
        }
        players += "]},";
        for (int helper = 0; helper < 3; ++helper) {
            players += R"({"social": ")" + me + "_h" + std::to_string(helper) + R"(", "requests": [{"from": ")" + me
                + R"(", "action": "open", "chapter": 2}]},)";
        }
    }
    players.back() = ']';
    players += "}";
    seed(players);
    struct Approval {
        std::string sid;
        std::string id;
    };
    std::vector<Approval> approvals;
    for (int asker = 0; asker < 4; ++asker) {
        for (int helper = 0; helper < 3; ++helper) {
            const std::string sid = socialLogin("asker" + std::to_string(asker) + "_h" + std::to_string(helper));
            const auto list = parse(call("POST", "/api/game/request_list", "sid=" + sid + "&ver=1"));
            ASSERT_EQ(list["requests"].Size(), 1u);
            approvals.push_back({ sid, list["requests"][0]["id"].GetString() });
        }
    }
    const auto statuses = atOnce(static_cast<int>(approvals.size()), [&](int i) {
        const auto& approval = approvals[static_cast<std::size_t>(i)];
        return call("POST", "/api/game/approve_request",
                    "sid=" + approval.sid + "&list=" + approval.id + "&accept=" + approval.id);
    });
    EXPECT_EQ(statuses, (std::map<int, int> { { 1, 12 } }));
    EXPECT_EQ(number("SELECT COUNT(*) FROM chapter_helpers"), 12);
    // Per chapter opened: a gift to each of the three helpers and one to the player.
    EXPECT_EQ(number("SELECT COUNT(*) FROM requests WHERE action = 'gift'"), 16);
    EXPECT_EQ(number("SELECT COUNT(DISTINCT to_account) FROM requests WHERE action = 'gift'"), 16);
}

INSTANTIATE_TEST_SUITE_P(Stores, Races, bothBackends, backendName);

} // namespace
