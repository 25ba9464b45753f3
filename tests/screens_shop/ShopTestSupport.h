#pragma once

// What the shop's screen tests share: a player of their own per test (a social account on the
// device the game logs in with, 500 coins, at question 45 of an opened second chapter, buying in
// the store as that social user), and the outside views of a purchase: the coins the server
// holds, the purchases the store holds unconsumed, the charges the server was sent.

#include "ScreenKit.h"
#include "StoredState.h"
#include "TopBarScene.h"

#include "host/AnalyticsRecorder.h"
#include "model/Player.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace shoptest {

using namespace screenkit;

constexpr int kStartCoins = 500;
constexpr const char* kSmallestProduct = "bonbrix_gold_pack_100";
constexpr const char* kCharges = "POST /api/account/charge";
constexpr const char* kConsumptions = "POST /store/consume";
constexpr const char* kLogins = "POST /api/account/login";

inline Seed shopperSeed(const std::string& device, const std::string& social)
{
    Seed seed;
    seed.social(social).device(device).name("Shopper").level(45).coins(kStartCoins).chapters(2);
    return seed;
}

inline rapidjson::Document parseJson(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    return document;
}

// The server's side of one player, seen without the game: a session of its own (a login of the
// same device), the coins, the store's unconsumed purchases of the player's store account.
//
// The session is made once and made again only when the server no longer takes it: the server
// keeps the newest few sessions of an account, so a login for every look (tests poll) would push
// out the game's own session, and the game's calls would meet an expired session.
class PlayerOnServer {
public:
    PlayerOnServer(TestServer& server, std::string device, std::string buyer)
        : server(server)
        , device(std::move(device))
        , buyer(std::move(buyer))
    {
    }

    // -1 when the server does not say.
    int coins()
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (sid.empty() && !logIn())
                return -1;
            rapidjson::Document status
                = parseJson(server.post("/api/game/status?ranking_infov2=1", { { "sid", sid } }));
            if (status.IsObject() && status.HasMember("info") && status["info"].HasMember("coins"))
                return std::atoi(status["info"]["coins"].GetString());
            const bool expired = status.IsObject() && status.HasMember("status") && status["status"].IsInt()
                && status["status"].GetInt() == kSessionExpired;
            if (!expired)
                return -1;
            sid.clear();
        }
        return -1;
    }
    // The purchases the store holds unconsumed for the player; -1 when the store does not say.
    int unconsumed()
    {
        rapidjson::Document reply = parseJson(server.get("/store/purchases?buyer=" + buyer));
        if (!reply.IsObject() || !reply.HasMember("purchases") || !reply["purchases"].IsArray())
            return -1;
        return static_cast<int>(reply["purchases"].Size());
    }
    // Waits (in real time: the store works in another process while no frame runs) until the
    // store holds `count` unconsumed purchases.
    ::testing::AssertionResult untilUnconsumed(int count)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (unconsumed() != count) {
            if (std::chrono::steady_clock::now() > deadline)
                return ::testing::AssertionFailure() << "the store holds " << unconsumed() << ", not " << count;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ::testing::AssertionSuccess();
    }

private:
    static constexpr int kSessionExpired = -99;

    bool logIn()
    {
        sid = server.sessionOf(device);
        return !sid.empty();
    }

    TestServer& server;
    std::string device;
    std::string buyer;
    std::string sid;
};

// The profile's pending purchase: its three texts, all empty when nothing is pending.
inline bool nothingPending()
{
    const Player* player = Player::shareInstance();
    return player->purchaseData.empty() && player->signature.empty() && player->purchaseItemID.empty();
}

// One server for a whole suite; each test seeds players of its own on it.
class ShopServerSuite : public ::testing::Test {
public:
    static void SetUpTestSuite() { server = new TestServer(Seed {}); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

protected:
    // A test that stopped the server leaves it running for the next.
    void TearDown() override
    {
        if (!server->running()) {
            ASSERT_TRUE(server->restart());
        }
    }
    // A number for the next player's names.
    static std::string nextPlayer() { return std::to_string(++playersMade); }

    static inline TestServer* server = nullptr;
    static inline int playersMade = 0;
};

// Each test: its own player on the suite's server, the game run as that player's device and
// store account, signed in, at question 45 with the chapter open and its question file in place.
class ShopTest : public ShopServerSuite {
protected:
    void SetUp() override;
    void TearDown() override;

    // The top bar's scene, once its first replies are in.
    TopBarScene showTopBar();
    // The coin button pressed and the shop open.
    ::testing::AssertionResult openShop();
    // Requests of "METHOD /path" the suite's server has had since this test began.
    std::int64_t requestsSinceStart(const std::string& methodAndPath) const
    {
        auto before = countsAtStart.find(methodAndPath);
        return server->requestCount(methodAndPath) - (before == countsAtStart.end() ? 0 : before->second);
    }

    std::string device;
    std::string socialId;
    std::unique_ptr<GameRun> game;
    std::unique_ptr<PlayerOnServer> onServer;
    std::map<std::string, std::int64_t> countsAtStart;
};

} // namespace shoptest
