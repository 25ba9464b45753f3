// The rules that must hold however many processes serve the game: the same request raced through
// nginx to four server processes on one PostgreSQL database has the effect of one.

#include "ClusterFixture.h"

#include <algorithm>
#include <set>

using namespace cluster_test;

namespace {

constexpr int kServers = 4;

class Races : public ::testing::Test {
protected:
    static void SetUpTestSuite() { cluster = new Cluster(kServers, Cluster::Store::Postgresql); }
    static void TearDownTestSuite()
    {
        delete cluster;
        cluster = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(cluster->running()); }

    // Every call reached some server and was answered with an envelope; the statuses counted.
    static std::map<int, int> statusCounts(const std::vector<HttpResult>& results)
    {
        std::map<int, int> counts;
        for (std::size_t i = 0; i < results.size(); ++i) {
            EXPECT_TRUE(results[i].answered()) << "call " << i << ": " << curl_easy_strerror(results[i].transfer);
            EXPECT_EQ(results[i].status, 200) << "call " << i << ": " << results[i].body;
            ++counts[statusOf(results[i].body)];
        }
        return counts;
    }

    // The calls were spread over every process (nginx's round robin), so the race was one between
    // processes, not only between the threads of one.
    static void expectSpreadOverEveryServer(const std::string& key, int total)
    {
        const auto counts = cluster->requestsPerServer(kServers, key);
        int sum = 0;
        for (int k = 0; k < kServers; ++k) {
            EXPECT_GT(counts[static_cast<std::size_t>(k)], 0) << "server-" << k + 1 << " got none of " << key;
            sum += counts[static_cast<std::size_t>(k)];
        }
        EXPECT_EQ(sum, total) << key;
    }

    static inline Cluster* cluster = nullptr;
};

TEST_F(Races, TheSameChargeSentTwoHundredTimesAtOnceIsCreditedOnce)
{
    Client client(cluster->front());
    const Session player = login(client, "race-charge-device");
    const long long before = coinsOf(client, player.sid);
    const Purchase purchase = buy(client);
    ASSERT_FALSE(purchase.receipt.empty());

    const std::vector<HttpCall> calls(
        200, postCall("api/account/charge", chargeBody(player.sid, purchase.receipt, purchase.signature)));
    const auto results = sendAll(cluster->front(), calls);
    const auto counts = statusCounts(results);
    EXPECT_EQ(counts.at(1), 1) << "credited";
    EXPECT_EQ(counts.count(-2) ? counts.at(-2) : 0, 199) << "already credited";
    // "already credited" still carries the balance, which includes the one credit.
    for (const auto& result : results)
        EXPECT_EQ(memberOf(result.body, "coins"), std::to_string(before + 100)) << result.body;
    EXPECT_EQ(coinsOf(client, player.sid), before + 100);
    expectSpreadOverEveryServer("POST /api/account/charge", 200);
}

TEST_F(Races, TwoHundredItemUsesWithCoinsForFiftyTakeExactlyFifty)
{
    Client client(cluster->front());
    const auto seeded = client.post("test/seed", R"({"players": [{"device": "race-item-device", "coins": 3000}]})");
    ASSERT_EQ(statusOf(seeded.body), 1) << seeded.body;
    const Session player = login(client, "race-item-device");
    ASSERT_EQ(coinsOf(client, player.sid), 3000);

    // The clip costs 60: 3000 coins pay for exactly 50.
    const std::vector<HttpCall> calls(200, postCall("api/props/use", useItemBody(player.sid, "1")));
    const auto results = sendAll(cluster->front(), calls);
    const auto counts = statusCounts(results);
    EXPECT_EQ(counts.at(1), 50);
    EXPECT_EQ(counts.count(-4) ? counts.at(-4) : 0, 150) << "the rest: not enough coins";
    // Each use that went through saw a balance of its own: 2940, 2880, ... 0, each exactly once.
    std::multiset<long long> balances;
    for (const auto& result : results) {
        if (statusOf(result.body) == 1) {
            balances.insert(std::atoll(memberOf(result.body, "coins").c_str()));
        } else {
            EXPECT_FALSE(memberOf(result.body, "error_msg").empty()) << result.body;
        }
    }
    std::multiset<long long> expected;
    for (int used = 1; used <= 50; ++used)
        expected.insert(3000 - 60 * used);
    EXPECT_EQ(balances, expected);
    EXPECT_EQ(coinsOf(client, player.sid), 0);
    expectSpreadOverEveryServer("POST /api/props/use", 200);
}

TEST_F(Races, TheDailyBonusRacedFromFiftyConnectionsIsCreditedOnce)
{
    Client client(cluster->front());
    const Session player = login(client, "race-bonus-device");
    const long long before = coinsOf(client, player.sid);

    const std::vector<HttpCall> calls(50, getCall("api/event/coin30_ingame?user=" + player.feedbackId));
    const auto results = sendAll(cluster->front(), calls);
    const auto counts = statusCounts(results);
    EXPECT_EQ(counts.at(1), 1) << "credited";
    EXPECT_EQ(counts.count(0) ? counts.at(0) : 0, 49) << "already taken today";
    for (const auto& result : results) {
        if (statusOf(result.body) == 1) {
            EXPECT_EQ(memberOf(result.body, "coins"), std::to_string(before + 30));
        }
    }
    EXPECT_EQ(coinsOf(client, player.sid), before + 30);
    expectSpreadOverEveryServer("GET /api/event/coin30_ingame", 50);
}

} // namespace
