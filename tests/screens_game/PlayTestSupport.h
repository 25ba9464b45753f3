#pragma once

#include "ScreenKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class GameButtonLayer;
class GameScene;
namespace stage {
class Layer;
}

namespace playtest {

// The reward layer is built by its own screen; tests connect this in its place: the board's call
// is counted and a plain layer ("rewardSeam") stands on the board.
struct RewardSeam {
    static inline int opened = 0;
    static stage::Layer* open();
};

// The sample question set built by scripts/build-content (CAT is its first question), or none
// when it has not been built in this source tree.
std::optional<std::filesystem::path> sampleContent();
// Fails the test when the sample set has not been built (scripts/build-content; scripts/test does).
#define REQUIRE_SAMPLE_CONTENT()                                                                                       \
    if (!::playtest::sampleContent())                                                                                  \
    GTEST_FAIL() << "the sample question set is not built: run scripts/build-content (scripts/test does)"

// A server on the sample question set; tests that need it skip when it has not been built.
screenkit::TestServer::Options sampleContentServer();
// The kit's own test content (tests/e2e/TestPacks.h): chapters of 40 answers such as "CBQE".
screenkit::TestServer::Options testContentServer(int chapters = 3);

// What the title screen's sign-in leaves behind for a player who goes on to play: the session,
// the profile's level, coins, chapter state and question order from the server, and the packs of
// chapters 1 to `chapters` downloaded and unpacked into the question folder. Every step is the
// game's own call, waited for on the frame loop. With `facebookToken` the login sends it and the
// profile keeps it, as after a sign-in through the social network.
::testing::AssertionResult signIn(screenkit::GameRun& game, int chapters = 1, const std::string& facebookToken = {});

// The profile of a player who has had the play tutorial's pages up to the profile's level (its
// "previousGuideLevel"), for tests of the board that are not about the tutorial.
void tutorialSeen();

// Opens the game scene for question `n` (as the map does) and waits until its board is shown and
// its bite button knows its mode.
GameScene* openQuestion(screenkit::GameRun& game, int n);
// A player's game up to a board: the game as `options`' device, signed in (the pack of chapter
// 1; `facebookToken` as its social sign-in when given), the tutorial seen, on the board of
// question `question`.
::testing::AssertionResult playQuestion(std::unique_ptr<screenkit::GameRun>& game, screenkit::TestServer& server,
                                        screenkit::GameRun::Options options, int question,
                                        const std::string& facebookToken = {});
// The board of the running game scene; null when another scene runs.
GameButtonLayer* board();

// The player's account as the server has it.
struct Account {
    int level = 0;
    int coins = 0;
    // The chapter of the level, and whether it is open to play.
    int chapter = 0;
    bool chapterOpened = false;
};
std::optional<Account> serverAccount(screenkit::TestServer& server);
// The account of `device` as the server has it (logged in from outside the game).
std::optional<Account> accountOfDevice(screenkit::TestServer& server, const std::string& device);
// The account of a session (the game's own, read from its profile, makes no new session).
std::optional<Account> accountOfSession(screenkit::TestServer& server, const std::string& sid);

// Taps the pieces that spell `text` into the empty slots, each the first piece on the board that
// carries the letter; false when a letter has no piece left.
::testing::AssertionResult tapLetters(screenkit::GameRun& game, const std::string& text);
// Taps the pieces of the answer's letters into every empty slot (the clipped ones stay).
::testing::AssertionResult tapAnswer(screenkit::GameRun& game);
// Taps every filled slot that the player filled, so that its piece goes back.
void emptySlots(screenkit::GameRun& game);

// What the board shows, slot by slot ("" for an empty slot; a clipped slot reads its black
// letter), and the tags of the pieces that are eaten.
std::vector<std::string> slotLetters();
// The slots' letters expected when the first ones hold `first` and the rest are empty.
std::vector<std::string> slotsHolding(std::vector<std::string> first);
// The answer's character at `index`, as a text.
std::string answerLetter(std::size_t index);
std::vector<int> eatenPieces();
// The tag of the first piece whose letter the answer does not need (0 when there is none).
int firstWrongPiece();

// The most recent analytics record named `name`; none when there is none.
std::optional<std::vector<std::pair<std::string, std::string>>> lastEvent(const std::string& name);
int eventCount(const std::string& name);

// The answers of `chapter` of the kit's test content in the order the server gives `device`
// (testAnswer of the chapter at each index of its question order; the server orders the chapter
// of the device's level, so ask for that one); empty when the server does not answer.
std::vector<std::string> testContentAnswers(screenkit::TestServer& server, const std::string& device, int chapter = 1);

// Seeds a device of its own for one test and returns the run's options for it.
screenkit::GameRun::Options player(screenkit::TestServer& server, const std::string& device, int level, int coins);

} // namespace playtest
