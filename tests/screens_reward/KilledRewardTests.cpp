// The reward's confirm and a kill: the real runner killed right after the confirm tap (and once
// after the server has taken the update but before the game has seen the reply), started again
// on the same data: the reward is shown again, and the server holds level 2 and 3 more coins,
// exactly once.
#include "RewardTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace screenkit;
using namespace rewardtest;

namespace {

// The answer of question 1 for `device` in the test content.
std::string firstAnswer(TestServer& server, const std::string& device)
{
    std::vector<std::string> answers = playtest::testContentAnswers(server, device);
    return answers.empty() ? std::string() : answers.front();
}

// Waits for the runner's update to reach the server (a child process, so its state is polled).
bool untilServerLevel(TestServer& server, const std::string& device, int level)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        auto account = accountOfDevice(server, device);
        if (account && account->level == level)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// On the map: the day's tip prompt, when it is shown, is closed first.
::testing::AssertionResult openQuestionOneFromTheMap(RunnerProcess& runner)
{
    if (auto shown = runner.ok("until-shown name:mapQuestion1"); !shown)
        return shown;
    if (auto closed = closeMapPromptIfShown(runner); !closed)
        return closed;
    return runner.ok("tap name:mapQuestion1");
}

// Spells `answer` by tapping, for each character, the first piece shown that carries it (the
// pieces come before the slots on the board, and a tapped piece is hidden in its slot).
::testing::AssertionResult spell(RunnerProcess& runner, const std::string& answer)
{
    for (char c : answer) {
        if (auto tapped = runner.ok(std::string("tap title:") + c); !tapped)
            return tapped;
        if (auto stepped = runner.ok("step 1"); !stepped)
            return stepped;
    }
    return ::testing::AssertionSuccess();
}

TEST(KilledReward, AConfirmKilledInTheMiddleEndsWithLevelTwoAndThreeCoinsPaidOnce)
{
    TestServer server(Seed {}, playtest::testContentServer(1));
    ASSERT_TRUE(server.running()) << server.problem();
    enum class Kill { RightAfterTheTap, AfterTheServerTookIt, WithTheUpdateLost };
    struct Row {
        const char* name;
        Kill kill;
    };
    const Row rows[] = {
        { "killed right after the tap", Kill::RightAfterTheTap },
        { "killed after the server took the update, before the game saw the reply", Kill::AfterTheServerTookIt },
        { "killed after the update was lost on its way", Kill::WithTheUpdateLost },
    };
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string device = "reward-killed-" + std::to_string(++made);
        Seed seed;
        seed.device(device).level(1).coins(200);
        ASSERT_TRUE(server.seed(seed)) << server.problem();
        const std::string answer = firstAnswer(server, device);
        ASSERT_GT(answer.size(), 3u) << "a question order from the server";
        const std::filesystem::path folder = server.folder() / device;
        RunnerProcess::Options options;
        options.deviceUuid = device;
        {
            RunnerProcess first(server, folder, options);
            ASSERT_TRUE(first.running());
            ASSERT_TRUE(first.ok("until-shown name:loginGuidePlayButton"));
            ASSERT_TRUE(first.ok("tap name:loginGuidePlayButton"));
            ASSERT_TRUE(openQuestionOneFromTheMap(first));
            ASSERT_TRUE(first.ok("until-shown name:clipButton"));
            ASSERT_TRUE(spell(first, answer));
            ASSERT_TRUE(first.ok("until-shown name:rewardConfirmButton"));
            if (row.kill == Kill::WithTheUpdateLost)
                server.stop();
            ASSERT_TRUE(first.ok("tap name:rewardConfirmButton"));
            if (row.kill == Kill::AfterTheServerTookIt) {
                ASSERT_TRUE(untilServerLevel(server, device, 2));
            }
            first.kill();
        }
        if (row.kill == Kill::WithTheUpdateLost) {
            ASSERT_TRUE(server.restart());
            EXPECT_EQ(accountOfDevice(server, device)->level, 1);
        }

        // Started again on the same data: to the question on the map and on to question 2.
        RunnerProcess second(server, folder, options);
        ASSERT_TRUE(second.running());
        ASSERT_TRUE(second.ok("until-shown name:loginPlayButton"));
        ASSERT_TRUE(second.ok("tap name:loginPlayButton"));
        ASSERT_TRUE(openQuestionOneFromTheMap(second));
        ASSERT_TRUE(second.ok("until-shown name:clipButton"));
        std::string rewardShown;
        ASSERT_TRUE(second.ok("exists name:rewardConfirmButton", &rewardShown));
        if (rewardShown == "0") {
            // Question 1 starts afresh (its tutorial's board): it is answered again, and either
            // earns the reward again (the server did not take the first) or, replayed, leads
            // straight on.
            ASSERT_TRUE(spell(second, answer));
            ASSERT_TRUE(second.ok("step 2"));
            ASSERT_TRUE(second.ok("exists name:rewardConfirmButton", &rewardShown));
        }
        if (rewardShown == "1") {
            ASSERT_TRUE(second.ok("tap name:rewardConfirmButton"));
            ASSERT_TRUE(second.ok("until-gone name:rewardLayer"));
        }
        ASSERT_TRUE(second.ok("until-shown name:clipButton"));
        std::string level;
        ASSERT_TRUE(second.ok("text name:levelLabel", &level));
        EXPECT_EQ(level, "2") << "question 2 is on the board";
        EXPECT_EQ(second.quit(), 0);

        auto account = accountOfDevice(server, device);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->level, 2);
        EXPECT_EQ(account->coins, 203) << "3 coins, once";
    }
}

} // namespace
