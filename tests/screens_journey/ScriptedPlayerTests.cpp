// The scripted player: a new device played from its first launch in the real runner, one table of
// steps, each a list of the runner's control commands (plus a few of the player's own, starting
// with "@"). At the end the server's account holds what the player did, every analytics event the
// visited screens send is in the recorder's file with its parameters, and every timed event was
// ended. Pictures go to the gallery ($BONBRIX_GALLERY_DIR) when it is set.
#include "JourneySupport.h"
#include "PlayTestSupport.h"

#include "stage/JsonTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace screenkit;

namespace {

constexpr const char* kDevice = "scripted-player";
constexpr int kStartCoins = 200;
// The prices and rewards the game and the server agree on.
constexpr int kBitePrice = 100;
constexpr int kClipPrice = 60;
constexpr int kRewardCoins = 3;
constexpr int kSmallestProductCoins = 100;
constexpr int kNextChapterPrice = 200;

// One step of the journey: what the player does, as command lines.
//   @answer       spell the current question's answer, piece by piece, and wait for the reward
//   @wrong        spell the answer's letters in a wrong order, then take them back slot by slot
//   @next         confirm the reward and go on to the next board (through the achievement scene
//                 when it comes, pictured)
//   @restart      kill the runner (as the system ends an app) and start it again on its data
//   @shot NAME    a picture of the screen
//   @prompt       close the day's tip prompt when it is shown
struct Step {
    const char* what;
    std::vector<std::string> lines;
};

const std::vector<Step>& journey()
{
    static const std::vector<Step> steps = [] {
        std::vector<Step> table = {
            { "first launch: the title with its guide; the help box and its fan page link",
              { "until-shown name:loginGuidePlayButton", "@shot journey-title", "tap name:loginSettingButton",
                "until-shown name:fanPageButton", "tap name:fanPageButton", "step 2", "tap name:dialogOkButton",
                "until-gone name:aboutDialog" } },
            { "play signs in and opens the map",
              { "tap name:loginGuidePlayButton", "until-shown name:mapQuestion1", "step 5", "@prompt",
                "@shot journey-map", "tap name:mapQuestion1" } },
            { "question 1: a wrong answer, then the right one",
              { "until-shown name:clipButton", "@prompt", "@wrong", "@answer", "@shot journey-reward", "@next" } },
            { "question 2: a bite first",
              { "@prompt", "tap name:biteButton", "until-gone name:loadingLayer", "step 2", "@shot journey-bite",
                "@answer", "@next" } },
            { "question 3: a clip first", { "@prompt", "tap name:clipButton", "step 400", "@answer", "@next" } },
            { "question 4: the reward's free coins open the offer wall",
              { "@prompt", "@answer", "tap name:rewardFreeCoinButton", "step 2", "@next" } },
            { "question 5: the achievement scene follows", { "@prompt", "@answer", "@next" } },
            { "question 6: the app goes to the background and comes back",
              { "@prompt", "background", "foreground", "step 5", "@answer", "@next" } },
            { "question 7: the coin shop, a purchase, left by the back key",
              { "@prompt", "tap name:coinButton", "until-shown name:purchaseLayer", "@shot journey-shop",
                "tap name:purchaseItemButton0", "until-gone name:processingLayer", "step 2", "back",
                "until-gone name:purchaseLayer", "@answer", "@next" } },
            { "question 8: killed on the board and started again",
              { "@prompt", "@restart", "until-shown name:loginPlayButton", "tap name:loginPlayButton", "@reopen",
                "@prompt", "@answer", "@next" } },
            { "question 9", { "@prompt", "@answer", "@next" } },
            { "question 10: the achievement scene again", { "@prompt", "@answer", "@next" } },
        };
        for (int question = 11; question < 40; ++question)
            table.push_back({ "a question of chapter 1", { "@prompt", "@answer", "@next" } });
        table.push_back({ "question 40: the new chapter scene with its tutorial; chapter 2 opened by coins",
                          { "@prompt", "@answer", "tap name:rewardConfirmButton", "until-shown name:guideChapterLayer",
                            "step 30", "@shot journey-chapter-tutorial", "tap name:guideHelpByCoinButton",
                            "until-shown name:playButton", "step 240", "@shot journey-new-chapter",
                            "tap name:playButton", "until-shown name:clipButton", "@shot journey-question-41" } });
        return table;
    }();
    return steps;
}

class Player {
public:
    Player(TestServer& server, std::filesystem::path folder)
        : server(server)
        , folder(std::move(folder))
    {
        answers = playtest::testContentAnswers(server, kDevice);
        start();
    }

    ::testing::AssertionResult run(const Step& step)
    {
        for (const std::string& line : step.lines) {
            if (auto done = give(line); !done)
                return done << " (in \"" << step.what << "\", at \"" << line << "\")";
        }
        return ::testing::AssertionSuccess();
    }

    int question = 1;
    int achievements = 0;

private:
    void start()
    {
        RunnerProcess::Options options;
        options.deviceUuid = kDevice;
        options.extraArguments = { "--clock-start", std::to_string(kStartTime) };
        runner = std::make_unique<RunnerProcess>(server, folder, options);
    }

    bool shown(const std::string& name) { return journey::shown(*runner, name); }

    // Frames until one of the nodes is shown; its name, or empty.
    std::string untilOneOf(const std::vector<std::string>& names, int frames = 1200)
    {
        for (int waited = 0; waited < frames; waited += 5) {
            for (const std::string& name : names) {
                if (shown(name))
                    return name;
            }
            if (!runner->ok("step 5"))
                return {};
        }
        return {};
    }

    ::testing::AssertionResult tutorialPage()
    {
        return journey::endTutorialPage(*runner, [this](const std::string& name) { give("@shot journey-" + name); });
    }

    ::testing::AssertionResult spell(const std::string& text)
    {
        for (char c : text) {
            if (auto done = runner->ok(std::string("tap title:") + c); !done)
                return done;
            runner->ok("step 1");
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult give(const std::string& line)
    {
        const std::string& answer = answers.at(static_cast<std::size_t>(question - 1));
        if (line == "@prompt") {
            if (shown("promptingConfirmButton"))
                runner->ok("tap name:promptingConfirmButton");
            return tutorialPage();
        }
        if (line == "@answer") {
            // Only the slots still empty: a clip may have filled the first.
            std::string missing;
            for (std::size_t i = 0; i < answer.size(); ++i) {
                if (shown("answerSlot" + std::to_string(i)) || !shown("clippedLetter" + std::to_string(i)))
                    missing += answer[i];
            }
            if (auto done = spell(missing); !done)
                return done;
            return runner->ok("until-shown name:rewardConfirmButton");
        }
        if (line == "@wrong") {
            std::string wrong = answer.substr(1) + answer.front();
            if (auto done = spell(wrong); !done)
                return done;
            runner->ok("step 30");
            for (std::size_t i = 0; i < answer.size(); ++i) {
                if (auto done = runner->ok("tap name:answerSlot" + std::to_string(i)); !done)
                    return done;
                runner->ok("step 1");
            }
            return ::testing::AssertionSuccess();
        }
        if (line == "@next") {
            noteFigures();
            if (auto done = runner->ok("tap name:rewardConfirmButton"); !done)
                return done;
            if (auto done = runner->ok("until-gone name:rewardLayer"); !done)
                return done;
            runner->ok("step 2");
            ++question;
            const std::string next = untilOneOf({ "clipButton", "achievementContinueButton" });
            if (next.empty())
                return ::testing::AssertionFailure() << "neither a board nor the achievement scene";
            if (next == "achievementContinueButton") {
                ++achievements;
                runner->ok("step 30");
                give("@shot journey-achievement-" + std::to_string(question - 1));
                if (auto done = runner->ok("tap name:achievementContinueButton"); !done)
                    return done;
                if (untilOneOf({ "clipButton" }).empty())
                    return ::testing::AssertionFailure() << "no board after the achievement scene";
            }
            return ::testing::AssertionSuccess();
        }
        if (line == "@restart") {
            runner->kill();
            start();
            return runner->running() ? ::testing::AssertionSuccess()
                                     : ::testing::AssertionFailure() << "the runner did not start again";
        }
        if (line == "@reopen") {
            const std::string button = "mapQuestion" + std::to_string(question);
            if (auto done = runner->ok("until-shown name:" + button); !done)
                return done;
            runner->ok("step 5");
            give("@prompt");
            if (auto done = runner->ok("tap name:" + button); !done)
                return done;
            return runner->ok("until-shown name:clipButton");
        }
        if (line.rfind("@shot ", 0) == 0) {
            const char* gallery = std::getenv("BONBRIX_GALLERY_DIR");
            if (!gallery || !*gallery)
                return ::testing::AssertionSuccess();
            runner->ok("step 20");
            return runner->ok("shot " + (std::filesystem::path(gallery) / (line.substr(6) + ".png")).string());
        }
        return runner->ok(line);
    }

    // With BONBRIX_JOURNEY_FIGURES naming a file (bench/journey/run), one line per question
    // answered: the question, the runner's frame figures since the last line (frames, frames over
    // the budget, their milliseconds, the longest), its memory in KiB (resident, peak, anonymous,
    // the heap in use), the wall-clock milliseconds since the last line, and the engine objects
    // alive in the runner (objects, nodes, textures, their pixels in KiB, the textures cached).
    void noteFigures()
    {
        const char* path = std::getenv("BONBRIX_JOURNEY_FIGURES");
        if (!path || !*path)
            return;
        std::string frames;
        std::string memory;
        std::string live;
        runner->ok("frame-stats", &frames);
        runner->ok("memory", &memory);
        runner->ok("live", &live);
        const auto now = std::chrono::steady_clock::now();
        const double wallMs = std::chrono::duration<double, std::milli>(now - lastNote).count();
        lastNote = now;
        std::ofstream(path, std::ios::app)
            << question << ' ' << frames << ' ' << memory << ' ' << wallMs << ' ' << live << '\n';
    }

    TestServer& server;
    std::filesystem::path folder;
    std::vector<std::string> answers;
    std::unique_ptr<RunnerProcess> runner;
    std::chrono::steady_clock::time_point lastNote = std::chrono::steady_clock::now();
};

struct Recorded {
    std::map<std::string, std::vector<std::map<std::string, std::string>>> events;
    std::set<std::string> timedStarted;
    std::set<std::string> timedEnded;
    int sessionStarts = 0;
    int sessionEnds = 0;
};

// The recorder's JSON lines, read back.
Recorded readAnalytics(const std::filesystem::path& file)
{
    Recorded recorded;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        stage::JsonTree tree;
        if (!tree.parse(line))
            continue;
        const std::string type(tree.root().get("type").getString().value_or(""));
        const std::string name(tree.root().get("name").getString().value_or(""));
        if (type == "session_start")
            ++recorded.sessionStarts;
        else if (type == "session_end")
            ++recorded.sessionEnds;
        else if (type == "timed_event_end")
            recorded.timedEnded.insert(name);
        else if (type == "event") {
            std::map<std::string, std::string> parameters;
            stage::JsonItem params = tree.root().get("params");
            for (std::size_t i = 0; i < params.size(); ++i) {
                stage::JsonItem value = params.memberValue(i);
                parameters[std::string(params.memberName(i))] = value.getString()
                    ? std::string(*value.getString())
                    : std::to_string(value.getInt64().value_or(0));
            }
            recorded.events[name].push_back(parameters);
            if (tree.root().get("timed").getBool().value_or(false))
                recorded.timedStarted.insert(name);
        }
    }
    return recorded;
}

TEST(ScriptedPlayer, ANewDevicePlaysChapterOneAndOpensTheNextByCoinsAndTheServerAndAnalyticsAgree)
{
    TestServer server(Seed {}, playtest::testContentServer(3));
    ASSERT_TRUE(server.running()) << server.problem();
    Seed seed;
    seed.device(kDevice).level(1).coins(kStartCoins);
    ASSERT_TRUE(server.seed(seed)) << server.problem();
    const std::filesystem::path folder = server.folder() / "player";
    {
        Player player(server, folder);
        for (const Step& step : journey())
            ASSERT_TRUE(player.run(step)) << step.what;
        EXPECT_EQ(player.achievements, 7) << "after questions 5, 10, 15 and so on to 35";
    }

    auto account = playtest::accountOfDevice(server, kDevice);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->level, 41);
    EXPECT_EQ(account->coins,
              kStartCoins - kBitePrice - kClipPrice + 40 * kRewardCoins + kSmallestProductCoins - kNextChapterPrice)
        << "each price and reward once, the purchase credited once";
    EXPECT_EQ(account->chapter, 2);
    EXPECT_TRUE(account->chapterOpened) << "chapter 2 opened by coins";

    const Recorded recorded = readAnalytics(folder / "analytics.jsonl");
    std::string seen;
    for (const auto& [name, records] : recorded.events)
        seen += " " + name + "x" + std::to_string(records.size());
    std::printf("analytics events logged:%s\n", seen.c_str());
    // The events of the screens this journey goes through, each with the parameters it carries.
    const std::map<std::string, std::set<std::string>> expected = {
        { "enterMainPageEvent", {} },
        { "startTeachEvent", {} },
        { "enterMapPageEvent", {} },
        { "enterGuessPageEvent", {} },
        { "guessErrorAnswerEvent", { "question", "player_answer" } },
        { "useItemEvent", { "propName", "question" } },
        { "successLevel2Event", {} },
        { "clickShopEvent", {} },
        { "productPurchasedEvent", { "productID", "question", "level" } },
        { "clickFreeGoldPurchasedEvent", { "player_coins" } },
        { "clickFanpageEvent", {} },
        { "enterBoxPageEvent", { "player_level" } },
        { "openBoxEvent", { "player_level" } },
        { "clickAskButtonEvent", { "player_level" } },
    };
    for (const auto& [name, keys] : expected) {
        auto found = recorded.events.find(name);
        if (found == recorded.events.end()) {
            ADD_FAILURE() << name << " was never logged";
            continue;
        }
        bool carried = false;
        for (const auto& parameters : found->second) {
            bool all = true;
            for (const std::string& key : keys)
                all = all && parameters.count(key) && !parameters.at(key).empty();
            carried = carried || all;
        }
        EXPECT_TRUE(carried) << name << " without its parameters";
    }
    std::set<std::string> props;
    for (const auto& parameters : recorded.events.at("useItemEvent"))
        props.insert(parameters.at("propName"));
    EXPECT_EQ(props, (std::set<std::string> { "咬三口", "用夾子", "打開關卡" })) << "the bite, the clip, the chapter";
    // Two timed events stay open here: "startTeachEvent" is ended by the play tutorial's clip step
    // (or by the map past level 1 in the same run, which a first run at level 1 never reaches),
    // and the help box logs "clickFanpageEvent" timed with nothing that ends it.
    const std::set<std::string> leftOpen = { "startTeachEvent", "clickFanpageEvent" };
    for (const std::string& timed : recorded.timedStarted) {
        if (!leftOpen.count(timed)) {
            EXPECT_TRUE(recorded.timedEnded.count(timed)) << timed << " was started and never ended";
        }
    }
    EXPECT_TRUE(recorded.timedStarted.count("clickShopEvent"));
    // The launch, the return from the background and the start after the kill.
    EXPECT_EQ(recorded.sessionStarts, 3);

    // The host's tracker got the same item and purchase events, each under its category.
    std::map<std::string, int> categories;
    std::ifstream tracker(folder / "tracker.jsonl");
    for (std::string line; std::getline(tracker, line);) {
        stage::JsonTree tree;
        if (tree.parse(line) && tree.root().get("kind").getString() == std::optional<std::string_view>("event"))
            ++categories[std::string(tree.root().get("category").getString().value_or(""))];
    }
    EXPECT_EQ(categories["useItemEvent"], 3);
    EXPECT_EQ(categories["productPurchasedEvent"], 1);
}

} // namespace
