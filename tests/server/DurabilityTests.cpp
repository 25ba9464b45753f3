// The real program, killed with SIGKILL at random moments during a stream of charges and level
// updates and restarted on the same database: nothing acknowledged is lost, nothing credited twice.

#include "ServerFixture.h"

#include "bbs/Database.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <poll.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace testing_support;

namespace {

// A running bonbrix-server child; its port comes from the line it prints.
class ServerProcess {
public:
    // `store` is the flag and value that name the store ("--db FILE" or "--database URL").
    ServerProcess(const std::vector<std::string>& store, const std::string& content)
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        std::vector<std::string> args { BONBRIX_SERVER_EXE, "--port", "0",      "--content", content,
                                        "--threads",        "4",      "--demo", "1" };
        args.insert(args.end(), store.begin(), store.end());
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid, BONBRIX_SERVER_EXE, &actions, nullptr, argv.data(), environ) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        output = pipeEnds[0];
        port = readPort();
    }
    ~ServerProcess()
    {
        kill9();
        if (output >= 0) {
            close(output);
        }
    }
    void kill9()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            pid = -1;
        }
    }
    // Sends `signal` and waits up to five seconds for the exit; the exit status, or -1 when it had to
    // be killed.
    int stopWith(int signal)
    {
        ::kill(pid, signal);
        std::mutex lock;
        std::condition_variable exited;
        bool done = false;
        bool forced = false;
        // Watchdog: a server that does not stop within five seconds is killed.
        std::thread watchdog([&] {
            std::unique_lock guard(lock);
            if (!exited.wait_for(guard, std::chrono::seconds(5), [&] { return done; })) {
                forced = true;
                ::kill(pid, SIGKILL);
            }
        });
        int status = 0;
        waitpid(pid, &status, 0);
        {
            std::lock_guard guard(lock);
            done = true;
        }
        exited.notify_one();
        watchdog.join();
        pid = -1;
        if (forced) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    int port = 0;

private:
    // Reads "listening on http://127.0.0.1:PORT"; gives up after five seconds (watchdog).
    int readPort()
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd wait { output, POLLIN, 0 };
            if (poll(&wait, 1, 100) > 0) {
                char buffer[128];
                const auto got = read(output, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                line.append(buffer, static_cast<std::size_t>(got));
            }
        }
        const auto colon = line.rfind(':');
        if (line.rfind("listening on http://", 0) != 0 || colon == std::string::npos) {
            return 0;
        }
        return std::atoi(line.c_str() + colon + 1);
    }

    pid_t pid = -1;
    int output = -1;
};

std::string encode(const std::string& text)
{
    return httplib::detail::encode_query_param(text);
}

std::vector<std::string> storeFlags(const TestStore& store)
{
    return { store.backend == Backend::sqlite ? "--db" : "--database", store.location };
}

// After a run: the one account's level is at least the last acknowledged one, every acknowledged
// receipt is recorded exactly once, and the coins are exactly the start, the level rewards and one
// credit per recorded receipt.
void expectNothingLostNorDoubled(const std::string& location,
                                 const std::map<std::string, std::string>& acknowledgedReceipts, int acknowledgedLevel)
{
    std::string error;
    const auto db = bbs::openDatabase(location, error);
    ASSERT_TRUE(db) << error;
    auto account = db->prepare("SELECT id, level, coins FROM accounts");
    ASSERT_TRUE(account.step());
    const auto id = account.integer(0);
    const auto level = account.integer(1);
    const auto coins = account.integer(2);
    EXPECT_GE(level, acknowledgedLevel);
    auto charges = db->prepare("SELECT COUNT(*), COALESCE(SUM(coins), 0) FROM charges WHERE account_id = ?");
    charges.bind(1, id);
    ASSERT_TRUE(charges.step());
    EXPECT_GE(charges.integer(0), static_cast<std::int64_t>(acknowledgedReceipts.size()));
    for (const auto& entry : acknowledgedReceipts) {
        auto recorded = db->prepare("SELECT COUNT(*) FROM charges WHERE order_id = ?");
        recorded.bind(1, std::string(parse(entry.first)["orderId"].GetString()));
        ASSERT_TRUE(recorded.step());
        EXPECT_EQ(recorded.integer(0), 1) << "acknowledged charge " << entry.first;
    }
    EXPECT_EQ(coins, 200 + 3 * (level - 1) + charges.integer(1));
}

class Durability : public ::testing::TestWithParam<Backend> { };

TEST_P(Durability, KilledServerLosesNoAcknowledgedUpdateAndCreditsNoReceiptTwice)
{
    TempFolder data;
    TempFolder content;
    makeContent(content.path, 3, false);
    TestStore store(GetParam(), data.path);
    BONBRIX_REQUIRE_STORE(store);
    const auto database = storeFlags(store);
    std::mt19937 random(12345);
    std::map<std::string, std::string> acknowledgedReceipts; // purchase data -> signature
    int acknowledgedLevel = 1;
    int requestedLevel = 1;
    std::string sid;
    int restarts = 0;

    for (int round = 0; round < 50; ++round) {
        ServerProcess server(database, content.path.string());
        ASSERT_GT(server.port, 0) << "server did not start in round " << round;
        ++restarts;
        httplib::Client c("127.0.0.1", server.port);
        c.set_connection_timeout(1, 0);
        c.set_read_timeout(2, 0);
        const auto login = c.Post("/api/account/login", "uuid=durable-device", "application/x-www-form-urlencoded");
        ASSERT_TRUE(login) << "round " << round;
        sid = parse(login->body)["sid"].GetString();

        // Every receipt acknowledged so far is refused as already credited after the restart.
        if (round % 10 == 9) {
            for (const auto& [receipt, signature] : acknowledgedReceipts) {
                const auto again = c.Post("/api/account/charge",
                                          "sid=" + sid + "&type=android&receipt=" + encode(receipt)
                                              + "&network=0&signature=" + encode(signature),
                                          "application/x-www-form-urlencoded");
                ASSERT_TRUE(again);
                EXPECT_EQ(statusOf(bbs::Reply { 200, again->body, "" }), -2);
            }
        }

        std::atomic<bool> killed { false };
        // The random moment of the kill is counted from the round's first reply, so that a slow
        // start (a loaded machine, a database server's first connection) still leaves a stream.
        std::atomic<bool> streaming { false };
        std::atomic<bool> roundOver { false };
        const auto delay = std::chrono::microseconds(1000 + random() % 20000);
        std::thread killer([&] {
            while (!streaming && !roundOver) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            std::this_thread::sleep_for(delay);
            killed = true;
            server.kill9();
        });
        for (int step = 0; step < 200 && !killed; ++step, streaming = true) {
            if (step % 2 == 0) {
                const auto bought = c.Post("/store/purchase", "product_id=bonbrix_gold_pack_100",
                                           "application/x-www-form-urlencoded");
                if (!bought) {
                    break;
                }
                const auto purchase = parse(bought->body);
                const std::string receipt = purchase["purchase_data"].GetString();
                const std::string signature = purchase["signature"].GetString();
                const auto charged = c.Post("/api/account/charge",
                                            "sid=" + sid + "&type=android&receipt=" + encode(receipt)
                                                + "&network=0&signature=" + encode(signature),
                                            "application/x-www-form-urlencoded");
                if (!charged) {
                    break;
                }
                ASSERT_EQ(statusOf(bbs::Reply { 200, charged->body, "" }), 1);
                acknowledgedReceipts[receipt] = signature;
            } else {
                requestedLevel = std::min(requestedLevel + 1, 41);
                const auto updated
                    = c.Post("/api/account/update", "sid=" + sid + "&level=" + std::to_string(requestedLevel),
                             "application/x-www-form-urlencoded");
                if (!updated) {
                    break;
                }
                acknowledgedLevel = parse(updated->body)["level"].GetInt();
            }
        }
        roundOver = true;
        killer.join();
    }
    EXPECT_EQ(restarts, 50);
    ASSERT_GT(acknowledgedReceipts.size(), 10u) << "the stream must have made progress";
    expectNothingLostNorDoubled(store.location, acknowledgedReceipts, acknowledgedLevel);
}

INSTANTIATE_TEST_SUITE_P(Stores, Durability, bothBackends, backendName);

// A player's client against the server child: buys and charges receipts, moves the level.
struct Player {
    explicit Player(int port)
        : client("127.0.0.1", port)
    {
        client.set_connection_timeout(2, 0);
        client.set_read_timeout(10, 0);
    }
    bool login(const std::string& uuid)
    {
        const auto reply = client.Post("/api/account/login", "uuid=" + uuid, "application/x-www-form-urlencoded");
        if (!reply || statusOf(bbs::Reply { 200, reply->body, "" }) != 1) {
            return false;
        }
        sid = parse(reply->body)["sid"].GetString();
        return true;
    }
    // The charge's status (0 when no reply came); `receipt` and `signature` are what was sent.
    int charge(std::string& receipt, std::string& signature)
    {
        const auto bought
            = client.Post("/store/purchase", "product_id=bonbrix_gold_pack_100", "application/x-www-form-urlencoded");
        if (!bought) {
            return 0;
        }
        const auto purchase = parse(bought->body);
        if (!purchase.IsObject() || !purchase.HasMember("purchase_data")) {
            return statusOf(bbs::Reply { 200, bought->body, "" }); // the store simulator's failure
        }
        receipt = purchase["purchase_data"].GetString();
        signature = purchase["signature"].GetString();
        const auto charged = client.Post("/api/account/charge",
                                         "sid=" + sid + "&type=android&receipt=" + encode(receipt)
                                             + "&network=0&signature=" + encode(signature),
                                         "application/x-www-form-urlencoded");
        return charged ? statusOf(bbs::Reply { 200, charged->body, "" }) : 0;
    }
    int status()
    {
        const auto reply = client.Post("/api/game/status", "sid=" + sid, "application/x-www-form-urlencoded");
        return reply ? statusOf(bbs::Reply { 200, reply->body, "" }) : 0;
    }
    httplib::Client client;
    std::string sid;
};

// A PostgreSQL cluster of the test's own, which it stops and starts again.
class RestartableCluster {
public:
    RestartableCluster()
    {
        std::filesystem::permissions(parent.path,
                                     std::filesystem::perms::owner_all | std::filesystem::perms::group_exec
                                         | std::filesystem::perms::others_exec);
        folder = (parent.path / "cluster").string();
        url = pgTemp("start");
    }
    ~RestartableCluster() { (void)stop(); }
    bool stop() { return std::system(("'" BONBRIX_PG_TEMP "' stop '" + folder + "' >/dev/null 2>&1").c_str()) == 0; }
    std::string pgTemp(const char* command)
    {
        return firstLineOf(std::string("'" BONBRIX_PG_TEMP "' ") + command + " '" + folder + "' 2>/dev/null");
    }
    TempFolder parent;
    std::string folder;
    std::string url;
};

TEST(PostgresRestart, CallsDuringTheOutageFailAndTheServerGoesOnWithNothingAcknowledgedLost)
{
    RestartableCluster cluster;
    if (cluster.url.empty()) {
        if (postgresMaySkip()) {
            GTEST_SKIP() << "PostgreSQL skipped (BONBRIX_SKIP_POSTGRES=1)";
        }
        FAIL() << "scripts/pg-temp could not start a PostgreSQL cluster";
    }
    TempFolder content;
    makeContent(content.path, 3, false);
    ServerProcess server({ "--database", cluster.url, "--db-pool", "4" }, content.path.string());
    ASSERT_GT(server.port, 0);
    Player player(server.port);
    ASSERT_TRUE(player.login("restart-device"));
    std::map<std::string, std::string> acknowledged;
    std::mutex acknowledging;

    // Every pooled connection in use once, so that each of them sees the restart.
    auto burst = [&](int expected) {
        std::vector<std::thread> callers;
        std::atomic<int> matching { 0 };
        for (int i = 0; i < 8; ++i) {
            callers.emplace_back([&] {
                Player other(server.port);
                other.sid = player.sid;
                for (int call = 0; call < 5; ++call) {
                    matching += other.status() == expected ? 1 : 0;
                }
            });
        }
        for (auto& caller : callers) {
            caller.join();
        }
        return matching.load();
    };
    ASSERT_EQ(burst(1), 40);

    ASSERT_TRUE(cluster.stop());
    std::string receipt;
    std::string signature;
    EXPECT_EQ(player.charge(receipt, signature), -1) << "a charge while the database is down: storage failure";
    EXPECT_EQ(player.status(), -1) << "never \"session expired\" while the database is down";
    ASSERT_FALSE(cluster.pgTemp("start").empty());
    // The first calls after the database is back work, on every pooled connection, no restart.
    EXPECT_EQ(burst(1), 40);
    ASSERT_EQ(player.charge(receipt, signature), 1);
    acknowledged[receipt] = signature;

    // A stream of charges from four clients with the database restarted in the middle of it.
    std::atomic<bool> stop { false };
    std::atomic<int> refused { 0 };
    std::vector<std::thread> stream;
    for (int i = 0; i < 4; ++i) {
        stream.emplace_back([&] {
            Player buyer(server.port);
            buyer.sid = player.sid;
            while (!stop) {
                std::string data;
                std::string signed_;
                const int status = buyer.charge(data, signed_);
                if (status == 1) {
                    std::lock_guard hold(acknowledging);
                    acknowledged[data] = signed_;
                } else {
                    ++refused;
                }
            }
        });
    }
    auto waitForMore = [&](std::size_t count) {
        for (int wait = 0; wait < 1000; ++wait) {
            {
                std::lock_guard hold(acknowledging);
                if (acknowledged.size() >= count) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    EXPECT_TRUE(waitForMore(20));
    EXPECT_FALSE(cluster.pgTemp("restart").empty());
    std::size_t before = 0;
    {
        std::lock_guard hold(acknowledging);
        before = acknowledged.size();
    }
    EXPECT_TRUE(waitForMore(before + 20)) << "charges go on after the restart";
    stop = true;
    for (auto& thread : stream) {
        thread.join();
    }
    server.kill9();
    expectNothingLostNorDoubled(cluster.url, acknowledged, 1);
}

TEST(Shutdown, TermAndIntStopTheServerCleanlyWithItsDataKept)
{
    TempFolder data;
    TempFolder content;
    makeContent(content.path, 1, false);
    const std::vector<std::string> database { "--db", (data.path / "bonbrix.sqlite").string() };
    std::string sid;
    for (const int signal : { SIGTERM, SIGINT }) {
        ServerProcess server(database, content.path.string());
        ASSERT_GT(server.port, 0);
        httplib::Client c("127.0.0.1", server.port);
        const auto login = c.Post("/api/account/login", "uuid=stop-device", "application/x-www-form-urlencoded");
        ASSERT_TRUE(login);
        sid = parse(login->body)["sid"].GetString();
        ASSERT_TRUE(c.Post("/api/account/update", "sid=" + sid + "&level=9", "application/x-www-form-urlencoded"));
        EXPECT_EQ(server.stopWith(signal), 0) << "signal " << signal;
    }
    ServerProcess again(database, content.path.string());
    ASSERT_GT(again.port, 0);
    httplib::Client c("127.0.0.1", again.port);
    const auto status = c.Post("/api/game/status", "sid=" + sid, "application/x-www-form-urlencoded");
    ASSERT_TRUE(status);
    EXPECT_STREQ(parse(status->body)["info"]["level"].GetString(), "9") << "the session and the level survive";
}

} // namespace
