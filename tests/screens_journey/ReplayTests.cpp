// A run of the real runner recorded and played back: the first ten questions of a new player,
// answered by tapping pieces, with a picture at each board and each reward. Played back twice,
// each time against a fresh server with the same test data, the pictures are the same, byte for
// byte, as each other and as the recorded run's.
#include "PlayTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace screenkit;

namespace {

constexpr const char* kDevice = "replay-device";

// The server of every run: the same test data in a fresh database.
std::unique_ptr<TestServer> freshServer()
{
    auto server = std::make_unique<TestServer>(Seed {}, playtest::testContentServer(1));
    Seed seed;
    seed.device(kDevice).level(1).coins(200);
    EXPECT_TRUE(server->seed(seed)) << server->problem();
    return server;
}

RunnerProcess::Options runnerOptions(std::vector<std::string> extra)
{
    RunnerProcess::Options options;
    options.deviceUuid = kDevice;
    options.extraArguments = { "--clock-start", std::to_string(kStartTime) };
    options.extraArguments.insert(options.extraArguments.end(), extra.begin(), extra.end());
    return options;
}

// Frames until one of the nodes is shown; its name, or empty after `frames`.
std::string untilOneOf(RunnerProcess& runner, const std::vector<std::string>& names, int frames = 1200)
{
    for (int waited = 0; waited < frames; waited += 5) {
        for (const std::string& name : names) {
            std::string shown;
            if (runner.ok("exists name:" + name, &shown) && shown == "1")
                return name;
        }
        if (!runner.ok("step 5"))
            return {};
    }
    return {};
}

// The play tutorial's page on the board, finished as a new player does: the share copy and the
// share sheet cancelled (question 5), the mailbox copy and the empty mailbox closed (question 10).
::testing::AssertionResult finishTutorialPage(RunnerProcess& runner)
{
    struct Page {
        const char* copy;
        const char* opened;
        const char* close;
    };
    for (const Page page : { Page { "guideShareButton", "shareSheet", "shareCancelButton" },
                             Page { "guideMailButton", "friendListView", "friendListConfirm" } }) {
        std::string shown;
        if (!runner.ok(std::string("exists name:") + page.copy, &shown) || shown != "1")
            continue;
        for (const std::string& line :
             { std::string("tap name:") + page.copy, std::string("until-shown name:") + page.opened,
               std::string("tap name:") + page.close, std::string("until-gone name:") + page.opened,
               std::string("step 2") }) {
            if (auto done = runner.ok(line); !done)
                return done << " (" << line << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Title, map, then questions 1 to `questions` spelled piece by piece (a tutorial page finished
// first), each reward confirmed;
// the stop after the fifth question (the achievement scene) is passed with its continue button.
::testing::AssertionResult playQuestions(RunnerProcess& runner, const std::vector<std::string>& answers,
                                         const std::filesystem::path& pictures, int questions)
{
    auto shot = [&](const std::string& name) { return runner.ok("shot " + (pictures / (name + ".png")).string()); };
    for (const char* line : { "until-shown name:loginGuidePlayButton", "tap name:loginGuidePlayButton",
                              "until-shown name:mapQuestion1", "step 5" }) {
        if (auto done = runner.ok(line); !done)
            return done;
    }
    std::string prompt;
    if (runner.ok("exists name:promptingConfirmButton", &prompt) && prompt == "1")
        runner.ok("tap name:promptingConfirmButton");
    if (auto done = runner.ok("tap name:mapQuestion1"); !done)
        return done;
    for (int question = 1; question <= questions; ++question) {
        const std::string number = (question < 10 ? "0" : "") + std::to_string(question);
        if (untilOneOf(runner, { "clipButton" }).empty())
            return ::testing::AssertionFailure() << "no board for question " << question;
        if (auto done = runner.ok("step 30"); !done)
            return done;
        if (auto done = shot("board-" + number); !done)
            return done;
        if (auto done = finishTutorialPage(runner); !done)
            return done << " (question " << question << ")";
        for (char c : answers.at(static_cast<std::size_t>(question - 1))) {
            if (auto done = runner.ok(std::string("tap title:") + c); !done)
                return done << " (question " << question << ")";
            runner.ok("step 1");
        }
        if (auto done = runner.ok("until-shown name:rewardConfirmButton"); !done)
            return done;
        runner.ok("step 30");
        if (auto done = shot("reward-" + number); !done)
            return done;
        if (auto done = runner.ok("tap name:rewardConfirmButton"); !done)
            return done;
        // The reward stays until the server has the new level; the next scene comes a frame later.
        if (auto done = runner.ok("until-gone name:rewardLayer"); !done)
            return done;
        runner.ok("step 2");
        if (question == questions)
            break;
        const std::string next = untilOneOf(runner, { "clipButton", "achievementContinueButton" });
        if (next.empty())
            return ::testing::AssertionFailure() << "nothing after the reward of question " << question;
        if (next == "achievementContinueButton") {
            runner.ok("step 30");
            if (auto done = shot("achievement-" + number); !done)
                return done;
            if (auto done = runner.ok("tap name:achievementContinueButton"); !done)
                return done;
        }
    }
    return runner.ok("step 30");
}

// Every picture of the folder by name, as bytes.
std::map<std::string, std::string> picturesIn(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        pictures[entry.path().filename().string()]
            = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return pictures;
}

TEST(RecordAndReplay, TenQuestionsPlayedBackTwiceGiveTheRecordedRunsPictures)
{
    const std::filesystem::path scratch
        = std::filesystem::temp_directory_path() / ("bonbrix-replay-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch);
    const std::filesystem::path recording = scratch / "recording.txt";
    std::filesystem::create_directories(scratch / "recorded");
    {
        auto server = freshServer();
        ASSERT_TRUE(server->running()) << server->problem();
        std::vector<std::string> answers = playtest::testContentAnswers(*server, kDevice);
        ASSERT_GE(answers.size(), 10u);
        RunnerProcess runner(*server, scratch / "data-recorded", runnerOptions({ "--record", recording.string() }));
        ASSERT_TRUE(runner.running());
        ASSERT_TRUE(playQuestions(runner, answers, scratch / "recorded", 10));
        EXPECT_EQ(runner.quit(), 0);
    }
    const auto recorded = picturesIn(scratch / "recorded");
    ASSERT_EQ(recorded.size(), 21u) << "ten boards, ten rewards and the achievement scene after the fifth";

    for (int replay = 1; replay <= 2; ++replay) {
        SCOPED_TRACE("replay " + std::to_string(replay));
        const std::filesystem::path pictures = scratch / ("replay-" + std::to_string(replay));
        std::filesystem::create_directories(pictures);
        auto server = freshServer();
        ASSERT_TRUE(server->running()) << server->problem();
        RunnerProcess::Options options
            = runnerOptions({ "--replay", recording.string(), "--screenshot-dir", pictures.string() });
        options.control = false;
        RunnerProcess runner(*server, scratch / ("data-replay-" + std::to_string(replay)), options);
        EXPECT_EQ(runner.quit(), 0) << "the replay ended by itself, with every picture written";
        const auto replayed = picturesIn(pictures);
        ASSERT_EQ(replayed.size(), recorded.size());
        for (const auto& [name, bytes] : recorded) {
            auto found = replayed.find(name);
            ASSERT_NE(found, replayed.end()) << name;
            EXPECT_TRUE(found->second == bytes) << name << " differs from the recorded run's";
        }
    }
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(scratch);
}

} // namespace
