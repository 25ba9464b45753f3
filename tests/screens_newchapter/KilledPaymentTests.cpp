// The coin payment and a kill: the real runner killed right after the pay tap, started again on
// the same data, ends with the chapter paid once: 200 coins taken, the opened package shown.
#include "PlayTestSupport.h"
#include "ScreenKit.h"

#include "stage/JsonTree.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>

using namespace screenkit;

namespace {

constexpr const char* kPayments = "POST /api/props/use";

// The coins the server holds for `device`, seen through a session of the test's own.
int coinsOfDevice(TestServer& server, const std::string& device)
{
    stage::JsonTree status;
    if (!status.parse(server.statusOf(device)))
        return -1;
    return std::atoi(std::string(status.root().get("info").get("coins").getString().value_or("-1")).c_str());
}

// From the title screen to the new chapter scene through the map's package, closing the day's
// tip prompt when it is shown.
::testing::AssertionResult openNewChapterFromTheMap(RunnerProcess& runner, const char* playButton)
{
    for (const std::string& line :
         { std::string("until-shown name:") + playButton, std::string("tap name:") + playButton,
           std::string("until-shown name:mapPackageButton") }) {
        if (auto done = runner.ok(line); !done)
            return done;
    }
    if (auto closed = closeMapPromptIfShown(runner); !closed)
        return closed;
    if (auto tapped = runner.ok("tap name:mapPackageButton"); !tapped)
        return tapped;
    if (auto shown = runner.ok("until-shown name:newChapterButtonLayer"); !shown)
        return shown;
    // The scene's request list and user status are answered.
    return runner.ok("step 60");
}

TEST(KilledNewChapterPayment, KilledRightAfterThePayTapTheNextStartShowsTheChapterPaidOnce)
{
    TestServer server(Seed {}, playtest::testContentServer(4));
    ASSERT_TRUE(server.running()) << server.problem();
    Seed seed;
    seed.device("nc-killed").level(81).coins(450).chapters(2);
    ASSERT_TRUE(server.seed(seed)) << server.problem();
    const std::filesystem::path folder = server.folder() / "nc-killed";
    RunnerProcess::Options options;
    options.deviceUuid = "nc-killed";
    {
        RunnerProcess first(server, folder, options);
        ASSERT_TRUE(first.running());
        ASSERT_TRUE(openNewChapterFromTheMap(first, "loginGuidePlayButton"));
        ASSERT_TRUE(first.ok("tap name:helpByCoinButton"));
        first.kill();
    }
    const std::int64_t paidBeforeRestart = server.requestCount(kPayments);
    EXPECT_LE(paidBeforeRestart, 1);

    RunnerProcess second(server, folder, options);
    ASSERT_TRUE(second.running());
    ASSERT_TRUE(openNewChapterFromTheMap(second, "loginPlayButton"));
    std::string opened;
    ASSERT_TRUE(second.ok("exists name:playButton", &opened));
    if (paidBeforeRestart == 0) {
        // The kill came before the payment left the device: the box is still closed and paying
        // now takes the coins.
        EXPECT_EQ(opened, "0");
        ASSERT_TRUE(second.ok("tap name:helpByCoinButton"));
        ASSERT_TRUE(second.ok("until-shown name:playButton"));
    } else {
        EXPECT_EQ(opened, "1") << "the server's paid chapter comes back with the user status";
    }
    EXPECT_EQ(server.requestCount(kPayments), 1) << "paid once";
    EXPECT_EQ(second.quit(), 0);
    EXPECT_EQ(coinsOfDevice(server, "nc-killed"), 250) << "200 taken once";
}

} // namespace
