// The long play: one `bonbrix` runner (Release, headless, control mode) plays a new device from its
// first launch through question after question of the kit's test content, opening each new chapter by
// coins and passing the achievement scene every fifth question, without a restart. Before each
// reward is confirmed it notes the runner's resident memory and the engine objects alive in it, so
// growth with play shows as a slope. Run by bench/journey/run, which prints the figures:
//   BONBRIX_LONG_PLAY_FIGURES=FILE  one line per question: QUESTION RSS_KB PEAK_KB ANON_KB HEAP_KB
//                                   REFS NODES TEXTURES TEXTURE_KB CACHED (the runner's "memory"
//                                   and "live"; "-" for what a runner of another build lacks)
//   BONBRIX_LONG_PLAY_QUESTIONS=N   the questions to play (default 190, at most 199)
//   BONBRIX_LONG_PLAY_RUNNER=PATH   another build of the runner (a baseline) instead of this one
#include "JourneySupport.h"
#include "PlayTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace screenkit;

namespace {

constexpr const char* kDevice = "long-player";
// Chapters of 40 questions; the server offers play up to 40 x chapters + 1.
constexpr int kChapters = 5;
constexpr int kQuestionsPerChapter = 40;
// Enough for every chapter opened by coins and every bite the tutorial asks for.
constexpr int kStartCoins = 5000;
// The server counts one question per 3 seconds of its clock at most (its level allowance).
constexpr int kSecondsPerQuestion = 4;
// The figures noted per question.
constexpr int kFigures = 9;

std::string environment(const char* name, const std::string& fallback = {})
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

class LongPlayer {
public:
    LongPlayer(TestServer& server, const std::filesystem::path& folder)
        : server(server)
    {
        RunnerProcess::Options options;
        options.deviceUuid = kDevice;
        options.extraArguments = { "--clock-start", std::to_string(kStartTime) };
        options.binary = environment("BONBRIX_LONG_PLAY_RUNNER");
        runner = std::make_unique<RunnerProcess>(server, folder, options);
    }

    bool running() const { return runner->running(); }

    // From the title to the first board.
    ::testing::AssertionResult openFirstBoard()
    {
        for (const char* line : { "until-shown name:loginGuidePlayButton", "tap name:loginGuidePlayButton",
                                  "until-shown name:mapQuestion1", "step 5" }) {
            if (auto done = runner->ok(line); !done)
                return done;
        }
        if (auto done = closePrompts(); !done)
            return done;
        if (auto done = runner->ok("tap name:mapQuestion1"); !done)
            return done;
        return runner->ok("until-shown name:clipButton");
    }

    // Spells the answer of question `question` on its board and waits for the reward.
    ::testing::AssertionResult answer(int question)
    {
        if (auto done = closePrompts(); !done)
            return done;
        if (!onBoardOf(question))
            return ::testing::AssertionFailure() << "not on the board of question " << question;
        const int chapter = (question - 1) / kQuestionsPerChapter + 1;
        std::vector<std::string>& order = answers[chapter];
        if (order.empty())
            order = playtest::testContentAnswers(server, kDevice, chapter);
        const std::size_t index = static_cast<std::size_t>((question - 1) % kQuestionsPerChapter);
        if (index >= order.size())
            return ::testing::AssertionFailure() << "no question order of chapter " << chapter;
        const std::string& text = order[index];
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A slot the tutorial's clip filled stays as it is.
            if (!shown("answerSlot" + std::to_string(i)) && shown("clippedLetter" + std::to_string(i)))
                continue;
            if (auto done = runner->ok(std::string("tap title:") + text[i]); !done)
                return done << " (question " << question << ", answer " << text << ")";
            runner->ok("step 1");
        }
        return runner->ok("until-shown name:rewardConfirmButton");
    }

    // The runner's figures now, one line of the figures file without the question: "memory" and
    // "live" (RSS PEAK ANON HEAP REFS NODES TEXTURES TEXTURE_KB CACHED), each figure that a runner
    // of another build does not give written as "-".
    std::string figures()
    {
        std::string memory;
        std::string live;
        runner->ok("memory", &memory);
        if (!runner->ok("live", &live))
            live.clear();
        std::istringstream given(memory + " " + live);
        std::string line;
        std::string figure;
        int count = 0;
        for (; given >> figure; ++count)
            line += (count ? " " : "") + figure;
        for (; count < kFigures; ++count)
            line += " -";
        return line;
    }

    // Confirms the reward of `question` and goes on to the board of the next, through whatever
    // comes between: the achievement scene, the new chapter scene (its tutorial the first time)
    // opened by coins, the game over scene that sells the last chapter.
    ::testing::AssertionResult confirmAndGoOn(int question)
    {
        if (auto done = runner->ok("tap name:rewardConfirmButton"); !done)
            return done;
        bool paid = false;
        for (int waited = 0; waited < 3000; waited += 5) {
            if (shown("clipButton") && !shown("rewardLayer") && onBoardOf(question + 1))
                return ::testing::AssertionSuccess();
            if (shown("achievementContinueButton")) {
                runner->ok("step 30");
                runner->ok("tap name:achievementContinueButton");
            } else if (shown("playButton")) {
                runner->ok("step 240");
                runner->ok("tap name:playButton");
            } else if (!paid && shown("guideHelpByCoinButton")) {
                runner->ok("step 30");
                paid = runner->ok("tap name:guideHelpByCoinButton");
            } else if (!paid && shown("helpByCoinButton")) {
                paid = runner->ok("tap name:helpByCoinButton");
            } else if (!paid && shown("gameOverExperienceButton")) {
                // The last chapter is for sale at the end of the one before.
                paid = runner->ok("tap name:gameOverExperienceButton");
            } else if (shown("dialogOkButton")) {
                runner->ok("tap name:dialogOkButton");
            }
            if (auto done = runner->ok("step 5"); !done)
                return done;
        }
        std::string screen;
        runner->ok("tree", &screen);
        auto account = playtest::accountOfDevice(server, kDevice);
        return ::testing::AssertionFailure() << "no board of question " << question + 1 << " (server level "
                                             << (account ? account->level : -1) << "); the screen:\n"
                                             << screen;
    }

private:
    bool shown(const std::string& name) { return journey::shown(*runner, name); }

    // The board's level badge shows the question it plays.
    bool onBoardOf(int question)
    {
        std::string badge;
        return runner->ok("text name:levelLabel", &badge) && badge == std::to_string(question);
    }

    // The day's tip prompt and the pages of the play tutorial.
    ::testing::AssertionResult closePrompts()
    {
        if (shown("promptingConfirmButton"))
            runner->ok("tap name:promptingConfirmButton");
        return journey::endTutorialPage(*runner, [](const std::string&) {});
    }

    TestServer& server;
    std::unique_ptr<RunnerProcess> runner;
    std::map<int, std::vector<std::string>> answers;
};

TEST(LongPlay, QuestionAfterQuestionThroughFiveChapters)
{
    const int questions = std::min(std::atoi(environment("BONBRIX_LONG_PLAY_QUESTIONS", "190").c_str()),
                                   kChapters * kQuestionsPerChapter - 1);
    const std::string figuresFile = environment("BONBRIX_LONG_PLAY_FIGURES");
    TestServer server(Seed {}, playtest::testContentServer(kChapters));
    ASSERT_TRUE(server.running()) << server.problem();
    Seed seed;
    seed.device(kDevice).level(1).coins(kStartCoins);
    ASSERT_TRUE(server.seed(seed)) << server.problem();

    LongPlayer player(server, server.folder() / "player");
    ASSERT_TRUE(player.running());
    ASSERT_TRUE(player.openFirstBoard());
    for (int question = 1; question <= questions; ++question) {
        ASSERT_TRUE(player.answer(question)) << "question " << question;
        // A player takes a few seconds a question; the server moves the level no faster than that.
        ASSERT_TRUE(server.advanceClock(kSecondsPerQuestion));
        if (!figuresFile.empty())
            std::ofstream(figuresFile, std::ios::app) << question << ' ' << player.figures() << '\n';
        ASSERT_TRUE(player.confirmAndGoOn(question)) << "after question " << question;
    }
    auto account = playtest::accountOfDevice(server, kDevice);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->level, questions + 1) << "every question played counted once";
}

} // namespace
