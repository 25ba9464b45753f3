#pragma once

#include "PlayTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rewardtest {

// The achievement and new chapter scenes are built by their own screens; tests connect these in
// their place (after the launch, which connects the real ones once they exist). Each records
// that it was asked for and stands as a plain scene ("achievementSeam", "newChapterSeam").
struct SceneSeams {
    static inline int achievements = 0;
    static inline int newChapters = 0;
    static inline std::vector<std::string> beaters;
    static inline std::vector<std::string> helpers;
    static void connect();
    static void disconnect();
};

// The scene the game runs now: its name ("gameOverScene", "achievementSeam", ...), or
// "game N" for the game scene of question N; "" when none.
std::string runningScene();

// The tracker events (category, action, label, value) written by the host so far.
struct TrackerEvent {
    std::string category;
    std::string action;
    std::string label;
    long long value = 0;
};
std::vector<TrackerEvent> trackerEvents(screenkit::GameRun& game, const std::string& category);

// One test's player: a device account seeded with `level`, `coins` and `chapters` opened, signed
// in as the sign-in flow leaves it (the session, level, coins, chapter state, limits, ranking
// share and premium flag from the server; the packs of the opened chapters downloaded).
struct PlayerSeed {
    std::string device;
    int level = 1;
    int coins = 200;
    int chapters = 1;
    std::string social; // a social player (with friends) instead of a bare device
    std::vector<std::string> friends;
    std::map<int, std::vector<std::string>> helpers;
    long long spentCents = 0;
    // The chapter packs downloaded at the sign-in (1 to this).
    int packs = 3;
};
// A bare device's account.
PlayerSeed deviceAccount(const std::string& device, int level, int coins, int chapters = 1);
std::unique_ptr<screenkit::GameRun> startPlayer(screenkit::TestServer& server, const PlayerSeed& playerSeed,
                                                screenkit::GameRun::Options options = {});

// The number of alerts (plain and item alerts) on screen.
int alertsShown();

// The account of `device` as the server has it, through a session of its own (the game's may
// have expired after a day of the server's clock).
using playtest::accountOfDevice;

// The player's chapter state on the server: whether the chapter of its level is open.
bool serverChapterOpened(screenkit::TestServer& server);

// A suite's server (test content of three chapters: the last one is offered from question 81,
// everything is played at 121) and one game at a time on it.
class ServerScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The game of `playerSeed`, signed in; then time passes as a player thinks about a question.
    void start(const PlayerSeed& playerSeed, screenkit::GameRun::Options options = {});
    // Frames until the running scene is `name` (as runningScene() names it).
    ::testing::AssertionResult untilScene(const std::string& name);

    static inline std::unique_ptr<screenkit::TestServer> server;
    std::unique_ptr<screenkit::GameRun> game;
};

} // namespace rewardtest
