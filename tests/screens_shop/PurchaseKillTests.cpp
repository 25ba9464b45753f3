// A purchase killed at every step of its life: the `bonbrix` runner signs in through the title
// screen, opens the shop from the map's coin button and buys the smallest product; at each step
// it is killed (SIGKILL) and a second runner starts on the same server and data folder. Whatever
// the step, the second run ends with the coins credited exactly once, the product consumed and
// nothing pending in the profile.
#include "ShopTestSupport.h"

#include "frame/NotificationNames.h"

#include <functional>
#include <iostream>
#include <sstream>

namespace {

using namespace shoptest;

// What the store, the server and the profile on disk hold at one moment.
struct Observed {
    int unconsumed = -1;
    bool credited = false;
    bool pending = false;
    bool operator==(const Observed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Observed& state)
{
    return out << "store holds " << state.unconsumed << ", " << (state.credited ? "credited" : "not credited") << ", "
               << (state.pending ? "pending" : "nothing pending");
}

class PurchaseKillTest : public ShopServerSuite {
public:
    // A player of its own for one row; the runner's options and folder.
    void newPlayer()
    {
        const std::string suffix = nextPlayer();
        options.deviceUuid = "kill-device-" + suffix;
        options.socialUser = "kill_me_" + suffix;
        folder = server->folder() / ("player-" + suffix);
        ASSERT_TRUE(server->seed(shopperSeed(options.deviceUuid, options.socialUser))) << server->problem();
        onServer = std::make_unique<PlayerOnServer>(*server, options.deviceUuid, options.socialUser);
    }

    Observed observe() { return { onServer->unconsumed(), onServer->coins() == kStartCoins + 100, pendingOnDisk() }; }

    // Title, sign-in, map, coin button: the shop open in the runner.
    ::testing::AssertionResult openShopIn(RunnerProcess& runner)
    {
        std::string detail;
        for (const char* line : { "limit 1200", "until-shown name:loginPlayButton" }) {
            if (auto done = runner.ok(line); !done)
                return done;
        }
        if (auto guide = runner.ok("exists name:loginGuidePlayButton", &detail); !guide)
            return guide;
        if (auto play = runner.ok(detail == "1" ? "tap name:loginGuidePlayButton" : "tap name:loginPlayButton"); !play)
            return play;
        if (auto map = runner.ok("until-shown name:mapLayer"); !map)
            return map;
        // The day's tip prompt over the map, when it comes.
        if (auto step = runner.ok("step 2"); !step)
            return step;
        if (auto prompt = runner.ok("exists name:promptingConfirmButton", &detail); !prompt)
            return prompt;
        if (detail == "1") {
            if (auto confirmed = runner.ok("tap name:promptingConfirmButton"); !confirmed)
                return confirmed;
        }
        if (auto coin = runner.ok("tap name:coinButton"); !coin)
            return coin;
        return runner.ok("until-shown name:purchaseLayer");
    }

    // The profile on disk holds a pending purchase.
    bool pendingOnDisk() const
    {
        StoredProfile stored(folder);
        return stored.valid() && !stored.text("purchaseData").empty();
    }

    // Frames one at a time until `done` holds (checked before each frame), and no frame after it.
    static ::testing::AssertionResult stepUntil(RunnerProcess& runner, const std::function<bool()>& done,
                                                const std::string& what)
    {
        for (int frames = 0; frames < 20; ++frames) {
            if (done())
                return ::testing::AssertionSuccess();
            if (auto stepped = runner.ok("step 1"); !stepped)
                return stepped;
        }
        return done() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << what << " not in 20 frames";
    }

    // Frames one at a time until the runner has delivered `name` (its observers have run).
    static ::testing::AssertionResult stepUntilPosted(RunnerProcess& runner, const std::string& name)
    {
        return stepUntil(
            runner,
            [&runner, &name] {
                std::string count;
                return runner.ok("posted " + name, &count) && count != "0";
            },
            name + " delivered");
    }

    // Frames one at a time until the store's answer to the purchase has reached the game: the
    // frame that handles it hands the purchase to the server and saves it pending. The store's
    // answer comes back on a worker of the host and may be handed over a frame or more later.
    ::testing::AssertionResult stepUntilPendingSaved(RunnerProcess& runner)
    {
        return stepUntil(
            runner, [this] { return pendingOnDisk(); }, "the pending purchase saved");
    }

    // Real-time waits on the other processes while the runner runs no frame.
    ::testing::AssertionResult until(const std::function<bool()>& done, const std::string& what)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return ::testing::AssertionFailure() << "gave up waiting for " << what << " (" << observe() << ")";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ::testing::AssertionSuccess();
    }

    RunnerProcess::Options options;
    std::filesystem::path folder;
    std::unique_ptr<PlayerOnServer> onServer;
};

} // namespace

TEST_F(PurchaseKillTest, KilledAtEveryStepOfAPurchaseTheNextStartEndsCreditedOnceConsumedAndNothingPending)
{
    using Steps = std::function<::testing::AssertionResult(PurchaseKillTest&, RunnerProcess&)>;
    auto step = [](RunnerProcess& runner) { return runner.ok("step 1"); };
    // Each row brings the runner to its step, from the tap on the product; the next row goes one
    // step further. The server is stopped where the step must not reach it (and started again
    // before the second run).
    auto paid = [](PurchaseKillTest& t, RunnerProcess& runner) -> ::testing::AssertionResult {
        if (auto tapped = runner.ok("tap name:purchaseItemButton0"); !tapped)
            return tapped;
        return t.until([&t] { return t.onServer->unconsumed() == 1; }, "the store's purchase");
    };
    auto pendingSaved = [=](PurchaseKillTest& t, RunnerProcess& runner) -> ::testing::AssertionResult {
        if (auto done = paid(t, runner); !done)
            return done;
        server->stop();
        return t.stepUntilPendingSaved(runner);
    };
    auto chargeSent = [=](PurchaseKillTest& t, RunnerProcess& runner) -> ::testing::AssertionResult {
        if (auto done = paid(t, runner); !done)
            return done;
        // The charge goes out on the frame that saves the purchase pending; no frame after it, so
        // that the server's reply is still unhandled at the kill.
        if (auto sent = t.stepUntilPendingSaved(runner); !sent)
            return sent;
        return t.until([&t] { return t.onServer->coins() == kStartCoins + 100; }, "the server's credit");
    };
    // The server's answer handled; its notification, whose observers ask the store to consume,
    // not delivered yet.
    auto credited = [=](PurchaseKillTest& t, RunnerProcess& runner) -> ::testing::AssertionResult {
        if (auto done = chargeSent(t, runner); !done)
            return done;
        if (auto stepped = step(runner); !stepped)
            return stepped;
        std::string delivered;
        if (auto asked = runner.ok(std::string("posted ") + CHARGE_API_NAME, &delivered); !asked)
            return asked;
        return delivered == "0" ? ::testing::AssertionSuccess()
                                : ::testing::AssertionFailure() << "the credit was delivered already";
    };
    auto consumeAsked = [=](PurchaseKillTest& t, RunnerProcess& runner) -> ::testing::AssertionResult {
        if (auto done = credited(t, runner); !done)
            return done;
        server->stop();
        return stepUntilPosted(runner, CHARGE_API_NAME);
    };
    auto consumed = [=](PurchaseKillTest& t, RunnerProcess& runner) -> ::testing::AssertionResult {
        if (auto done = credited(t, runner); !done)
            return done;
        if (auto delivered = stepUntilPosted(runner, CHARGE_API_NAME); !delivered)
            return delivered;
        return t.until([&t] { return t.onServer->unconsumed() == 0; }, "the store's consumption");
    };
    auto cleared = [=](PurchaseKillTest& t, RunnerProcess& runner) -> ::testing::AssertionResult {
        if (auto done = consumed(t, runner); !done)
            return done;
        return stepUntil(
            runner, [&t] { return !t.pendingOnDisk(); }, "the pending purchase cleared");
    };

    struct Row {
        const char* step;
        Steps reach;
        Observed atKill;
        // Nothing pending at the start: the store's inventory is asked; otherwise the pending
        // purchase is sent to the server without asking the store first.
        bool startAsksTheStore;
    };
    // clang-format off
    const Row rows[] = {
        { "paid in the store", paid,         { 1, false, false }, true },
        { "pending saved",     pendingSaved, { 1, false, true },  false },
        { "charge sent",       chargeSent,   { 1, true, true },   false },
        { "credited",          credited,     { 1, true, true },   false },
        { "consume asked",     consumeAsked, { 1, true, true },   false },
        { "consumed",          consumed,     { 0, true, true },   false },
        { "cleared",           cleared,      { 0, true, false },  true },
    };
    // clang-format on
    constexpr const char* kProductList = "POST /api/game/retrieve_data";
    std::ostringstream table;
    table << "step | at the kill | after the next start | the next start asked the store\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        newPlayer();
        {
            RunnerProcess first(*server, folder, options);
            ASSERT_TRUE(first.running());
            ASSERT_TRUE(openShopIn(first));
            ASSERT_TRUE(row.reach(*this, first));
            first.kill();
        }
        if (!server->running()) {
            ASSERT_TRUE(server->restart());
        }
        const Observed atKill = observe();
        EXPECT_EQ(atKill, row.atKill);

        // The second start resumes the purchase by itself (the start-up rule), on the title screen.
        const std::int64_t listsBefore = server->requestCount(kProductList);
        RunnerProcess second(*server, folder, options);
        ASSERT_TRUE(second.running());
        const Observed done { 0, true, false };
        for (int i = 0; i < 60 && observe() != done; ++i)
            ASSERT_TRUE(second.ok("step 5"));
        ASSERT_TRUE(second.ok("step 30")); // and nothing more happens after it
        const Observed after = observe();
        EXPECT_EQ(after, done);
        EXPECT_EQ(onServer->coins(), kStartCoins + 100) << "credited exactly once";
        const bool askedTheStore = server->requestCount(kProductList) > listsBefore;
        EXPECT_EQ(askedTheStore, row.startAsksTheStore);
        EXPECT_EQ(second.quit(), 0);
        table << row.step << " | " << atKill << " | " << after << " | " << (askedTheStore ? "yes" : "no") << "\n";
    }
    std::cout << table.str();
}

TEST_F(PurchaseKillTest, TheRunnersStoreCommandsCancelOrFailAPurchaseUntilItPaysAgain)
{
    newPlayer();
    RunnerProcess runner(*server, folder, options);
    ASSERT_TRUE(runner.running());
    ASSERT_TRUE(openShopIn(runner));
    for (const char* answer : { "store cancel", "store fail" }) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(runner.ok(answer));
        ASSERT_TRUE(runner.ok("tap name:purchaseItemButton0"));
        ASSERT_TRUE(runner.ok("until-gone name:processingLayer"));
        EXPECT_EQ(observe(), (Observed { 0, false, false }));
    }
    EXPECT_EQ(runner.command("store refund").rfind("error unknown command", 0), 0u);
    ASSERT_TRUE(runner.ok("store pay"));
    ASSERT_TRUE(runner.ok("tap name:purchaseItemButton0"));
    ASSERT_TRUE(runner.ok("until-gone name:processingLayer"));
    EXPECT_EQ(observe(), (Observed { 0, true, false }));
    EXPECT_EQ(runner.quit(), 0);
}
