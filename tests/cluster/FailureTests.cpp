// Failures under a stream of purchases and charges through nginx: a server process killed, the
// database restarted. Nothing a client was told is done may be lost, nothing may be credited
// twice, and the cluster goes on serving.

#include "ClusterFixture.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace cluster_test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kServers = 4;

// Clients that each buy a pack from the store simulator and charge it, again and again, as fast as
// the cluster answers, keeping every receipt and how its charge was answered. A failed call is
// followed by a 20 ms pause, as a client would wait before its next try.
class ChargeStream {
public:
    struct Charge {
        Purchase purchase;
        bool acknowledged = false;
        Clock::time_point sent;
    };
    struct Failure {
        std::string what; // "purchase" or "charge"
        HttpResult reply;
        Clock::time_point sent;
    };

    ChargeStream(std::string front, std::string sid, int clients)
        : front(std::move(front))
        , sid(std::move(sid))
    {
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([this] { run(); });
    }
    ~ChargeStream() { stop(); }

    void stop()
    {
        stopping = true;
        for (auto& thread : threads)
            if (thread.joinable())
                thread.join();
    }

    // Waits (up to `limit`) until `enough` holds for the stream so far; false on timeout.
    template <typename Condition>
    bool waitFor(Condition enough, std::chrono::seconds limit)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return enough(charges, failures); });
    }

    std::vector<Charge> charges;
    std::vector<Failure> failures;
    std::mutex mutex;

private:
    void run()
    {
        Client client(front);
        while (!stopping) {
            const auto sent = Clock::now();
            HttpResult reply;
            const Purchase purchase = buy(client, &reply);
            if (purchase.receipt.empty()) {
                record({ "purchase", std::move(reply), sent });
                continue;
            }
            reply = client.post("api/account/charge", chargeBody(sid, purchase.receipt, purchase.signature));
            const bool done = acknowledged(reply);
            {
                std::lock_guard lock(mutex);
                charges.push_back({ purchase, done, sent });
            }
            if (!done)
                record({ "charge", std::move(reply), sent });
            else
                changed.notify_all();
        }
    }
    void record(Failure failure)
    {
        {
            std::lock_guard lock(mutex);
            failures.push_back(std::move(failure));
        }
        changed.notify_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::string front;
    std::string sid;
    std::atomic<bool> stopping { false };
    std::condition_variable changed;
    std::vector<std::thread> threads;
};

std::size_t acknowledgedSince(const std::vector<ChargeStream::Charge>& charges, Clock::time_point since)
{
    std::size_t count = 0;
    for (const auto& charge : charges)
        count += charge.acknowledged && charge.sent >= since ? 1 : 0;
    return count;
}

std::string describe(const ChargeStream::Failure& failure)
{
    return failure.what + ": " + (failure.reply.transfer != CURLE_OK ? curl_easy_strerror(failure.reply.transfer) : "")
        + " HTTP " + std::to_string(failure.reply.status) + " " + failure.reply.body;
}

// After the stream: each charge whose answer was lost or an error is sent again until it is
// answered, as the game does with a purchase it has not consumed. Then the player holds exactly one
// pack's coins per receipt, and every receipt is known as credited.
void expectEveryReceiptCreditedOnce(const Cluster& cluster, const std::string& sid, long long before,
                                    std::vector<ChargeStream::Charge> charges)
{
    Client client(cluster.front());
    for (auto& charge : charges) {
        for (int attempt = 0; attempt < 50 && !charge.acknowledged; ++attempt) {
            const auto reply = client.post("api/account/charge",
                                           chargeBody(sid, charge.purchase.receipt, charge.purchase.signature));
            charge.acknowledged = acknowledged(reply);
            if (!charge.acknowledged)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(charge.acknowledged) << "a charge the cluster never answers";
    }
    EXPECT_EQ(coinsOf(client, sid), before + 100 * static_cast<long long>(charges.size()))
        << charges.size() << " receipts";
    std::vector<HttpCall> again;
    for (const auto& charge : charges)
        again.push_back(
            postCall("api/account/charge", chargeBody(sid, charge.purchase.receipt, charge.purchase.signature)));
    const auto replies = sendAll(cluster.front(), again);
    for (std::size_t i = 0; i < replies.size(); ++i)
        EXPECT_EQ(statusOf(replies[i].body), -2) << "receipt " << i << " " << replies[i].body;
    EXPECT_EQ(coinsOf(client, sid), before + 100 * static_cast<long long>(charges.size()));
}

// A cluster of four on PostgreSQL, a player, and a stream of charges from `clients` clients that has
// been acknowledged `warmUp` times.
class Failures : public ::testing::Test {
protected:
    void SetUp() override
    {
        cluster = std::make_unique<Cluster>(kServers, Cluster::Store::Postgresql);
        ASSERT_TRUE(cluster->running());
        client = std::make_unique<Client>(cluster->front());
        player = login(*client, ::testing::UnitTest::GetInstance()->current_test_info()->name());
        before = coinsOf(*client, player.sid);
    }

    void startStream(int clients, std::size_t warmUp)
    {
        stream = std::make_unique<ChargeStream>(cluster->front(), player.sid, clients);
        ASSERT_TRUE(stream->waitFor([&](auto& charges, auto&) { return acknowledgedSince(charges, {}) >= warmUp; },
                                    std::chrono::seconds(20)));
    }

    std::unique_ptr<Cluster> cluster;
    std::unique_ptr<Client> client;
    Session player;
    long long before = 0;
    std::unique_ptr<ChargeStream> stream; // last: its clients stop before the cluster goes
};

TEST_F(Failures, AServerKilledDuringChargesLosesNothingAcknowledgedAndTheOthersServeOn)
{
    ASSERT_NO_FATAL_FAILURE(startStream(8, 40));
    const pid_t victim = cluster->serverPid(2);
    ASSERT_EQ(::kill(victim, SIGKILL), 0);
    const auto killed = Clock::now();
    // nginx finds the dead process's connections gone at once and sends new requests to the
    // others: everything sent half a second after the kill is answered.
    const auto settled = killed + std::chrono::milliseconds(500);
    ASSERT_TRUE(stream->waitFor([&](auto& charges, auto&) { return acknowledgedSince(charges, settled) >= 100; },
                                std::chrono::seconds(30)));
    stream->stop();
    EXPECT_FALSE(cluster->serverAlive(2));
    for (const auto& failure : stream->failures)
        EXPECT_LT(failure.sent, settled) << "after the kill: " << describe(failure);
    for (const auto& charge : stream->charges)
        EXPECT_TRUE(charge.acknowledged || charge.sent < settled);
    expectEveryReceiptCreditedOnce(*cluster, player.sid, before, stream->charges);
}

TEST_F(Failures, TheDatabaseRestartedDuringChargesIsOutlivedByEveryServerAndLosesNothingAcknowledged)
{
    std::vector<pid_t> servers;
    for (int k = 1; k <= kServers; ++k)
        servers.push_back(cluster->serverPid(k));

    ASSERT_NO_FATAL_FAILURE(startStream(4, 20));
    // The restart, held open until the clients have met it.
    const auto stopped = Clock::now();
    ASSERT_TRUE(cluster->database("stop"));
    const bool met = stream->waitFor(
        [&](auto&, auto& failures) {
            std::size_t during = 0;
            for (const auto& failure : failures)
                during += failure.sent >= stopped ? 1 : 0;
            return during >= 10;
        },
        std::chrono::seconds(10));
    ASSERT_TRUE(cluster->database("start"));
    EXPECT_TRUE(met) << "no client saw the database gone";
    const auto restarted = Clock::now();
    EXPECT_TRUE(stream->waitFor([&](auto& charges, auto&) { return acknowledgedSince(charges, restarted) >= 40; },
                                std::chrono::seconds(30)))
        << "the servers did not take up their work again";
    stream->stop();

    // The outage was answered as a storage failure, by servers that stayed up.
    for (const auto& failure : stream->failures) {
        EXPECT_GE(failure.sent, stopped) << describe(failure);
        EXPECT_TRUE(failure.reply.answered()) << describe(failure);
        EXPECT_EQ(failure.reply.status, 200) << describe(failure);
        EXPECT_EQ(statusOf(failure.reply.body), -1) << describe(failure);
    }
    for (int k = 1; k <= kServers; ++k) {
        SCOPED_TRACE("server-" + std::to_string(k));
        EXPECT_EQ(cluster->serverPid(k), servers[static_cast<std::size_t>(k - 1)]);
        EXPECT_TRUE(cluster->serverAlive(k));
        // Each process itself is back on the database: a charge straight to it is credited.
        Client direct(cluster->serverBase(k));
        const Purchase purchase = buy(direct);
        ASSERT_FALSE(purchase.receipt.empty());
        const auto reply
            = direct.post("api/account/charge", chargeBody(player.sid, purchase.receipt, purchase.signature));
        EXPECT_EQ(statusOf(reply.body), 1) << reply.body;
        std::lock_guard lock(stream->mutex);
        stream->charges.push_back({ purchase, true, Clock::now() });
    }
    expectEveryReceiptCreditedOnce(*cluster, player.sid, before, stream->charges);
}

} // namespace
