#pragma once

// The scripted player: the whole game played in the real runner from one table of steps (each a
// list of the runner's control commands, plus a few of the player's own, starting with "@"),
// against the test server on the sample question set. The table runs whole (scripts/play,
// bench/journey/run) or from one of its stops to another (the suite's tests): a stop names the
// server's account as the whole run has it when it gets there, which is the state a test that
// starts there seeds, and which the whole run checks on its way.

#include "PlayTestSupport.h"
#include "ScreenKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace journey {

// The player's device and social-network user, and the friends who answer its requests (each
// with a game account and a phone of its own, "<id>-phone").
inline constexpr const char* kDevice = "scripted-player";
inline constexpr const char* kMe = "journey_me";
inline const std::vector<std::string>& friendIds()
{
    static const std::vector<std::string> ids = { "journey_ann", "journey_bob", "journey_cai" };
    return ids;
}
std::string phoneOf(const std::string& socialId);

// The account at a stop of the journey, before its step runs.
struct Stop {
    const char* name;
    int level;
    int coins;
    int chapters; // opened
    int spentCents;
    bool socialLinked;
};

// One step: what the player does, as command lines, and the stop it starts at (if any).
//   @walk            the play tutorial's guided walk through question 1, to its reward
//   @answer          spell the current question's answer, piece by piece, and wait for the reward
//   @wrong           spell the answer's letters in a wrong order, then take them back slot by slot
//   @next            confirm the reward and go on to the next board (through the achievement scene
//                    when it comes, pictured)
//   @share-next-achievement  the next achievement scene is shared before it is left
//   @tutorial        end the play tutorial's page through its copy, and leave what it opened
//   @map             tap the current question on the map (after its tip prompt)
//   @restart         kill the runner (as the system ends an app) and start it again on its data
//   @friends-approve ACTION ID...  each friend approves the player's waiting request of ACTION
//   @shot NAME       a picture of the screen (into $BONBRIX_GALLERY_DIR when it is set)
//   @prompt          close the day's tip prompt when it is shown
struct Step {
    const char* what;
    std::vector<std::string> lines;
    const Stop* stop = nullptr;
};

const std::vector<Step>& steps();
// The stops, in the order of the journey.
const Stop& firstLaunch();
const Stop& friendsMet();
const Stop& chapterTwoOpen();
const Stop& beforeTheFriendsChapter();
const Stop& afterTheFriendsChapter();
const Stop& beforeTheGameOver();
const Stop& theEnd();

// The index of the step a stop starts at (steps().size() for the end).
std::size_t stepAt(const Stop& stop);

// The sample question set's server with the friends; the player's account seeded as `stop` has
// it (none for the first launch: a new device).
::testing::AssertionResult prepareServer(screenkit::TestServer& server, const Stop& stop);

class ScriptedPlayer {
public:
    // Starts the runner on a new data folder for the player at `stop`.
    ScriptedPlayer(screenkit::TestServer& server, std::filesystem::path folder, const Stop& stop);
    ~ScriptedPlayer();

    // Runs the steps from `from` up to (not including) `to`; the whole run checks each stop it
    // passes against the server.
    ::testing::AssertionResult play(const Stop& from, const Stop& to);

    // The server's account of the player, read with the game's own session (no login of its own).
    std::optional<playtest::Account> account();
    // The game's session, from the runner's stored profile.
    std::string sessionId() const;
    const std::filesystem::path& dataFolder() const { return folder; }
    int currentQuestion() const { return question; }
    int achievementsSeen() const { return achievements; }

private:
    ::testing::AssertionResult run(const Step& step);
    ::testing::AssertionResult enter();
    ::testing::AssertionResult give(const std::string& line);
    ::testing::AssertionResult next();
    ::testing::AssertionResult answer();
    ::testing::AssertionResult wrong();
    ::testing::AssertionResult spell(const std::string& text);
    ::testing::AssertionResult endTutorialPage();
    ::testing::AssertionResult friendsApprove(const std::string& line);
    ::testing::AssertionResult checkStop(const Stop& stop);
    ::testing::AssertionResult picture(const std::string& name);
    bool shown(const std::string& name);
    std::string untilOneOf(const std::vector<std::string>& names, int frames = 1200);
    // The stripped answer of question n (of the chapter the player stands in), from the sample
    // packs in the player's question order.
    std::string answerOf(int n);
    void start();
    void noteFigures();

    screenkit::TestServer& server;
    std::filesystem::path folder;
    std::unique_ptr<screenkit::RunnerProcess> runner;
    int question = 1;
    int achievements = 0;
    bool shareAchievement = false;
    // The server's question order of each chapter, as the player reaches it.
    std::map<int, std::vector<int>> orders;
    std::chrono::steady_clock::time_point lastNote = std::chrono::steady_clock::now();
};

// The recorder's JSON lines (analytics.jsonl of the data folder), read back.
struct Recorded {
    std::map<std::string, std::vector<std::map<std::string, std::string>>> events;
    std::set<std::string> timedStarted;
    std::set<std::string> timedEnded;
    int sessionStarts = 0;
};
Recorded readAnalytics(const std::filesystem::path& file);

// Every analytics event the game sends, with the parameters each carries.
const std::map<std::string, std::set<std::string>>& analyticsEvents();
// Fails for each of `names` never logged with its parameters.
::testing::AssertionResult loggedWithParameters(const Recorded& recorded, const std::set<std::string>& names);

// Categories of the host's tracker (tracker.jsonl of the data folder), counted.
std::map<std::string, int> trackerCategories(const std::filesystem::path& dataFolder);

// The waiting requests of the player with the session `sid` or of a friend, by action.
std::map<std::string, int> waitingRequests(screenkit::TestServer& server, const std::string& sid);

} // namespace journey
