// A board left half-way comes back the same: after the back key and the map, and after the game's
// process is killed without warning (SIGKILL) in the middle of the claw's flight.
#include "PlayTestSupport.h"
#include "RunnerBoard.h"

#include "frame/NotificationNames.h"
#include "model/GameData.h"
#include "scenes/game/GameButtonLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace screenkit;
using namespace playtest;

namespace {

// The board as a line of text: the slots' letters and the eaten pieces, as the screen shows them.
std::string describeBoard()
{
    std::ostringstream text;
    for (const std::string& letter : slotLetters())
        text << "[" << letter << "]";
    text << " eaten";
    for (int tag : eatenPieces())
        text << " " << tag;
    return text.str();
}

// The same from the board's stored state, which a clip in flight has already changed.
std::string describeState()
{
    const QuestionBoard& state = board()->getBoard();
    std::ostringstream text;
    for (std::size_t slot = 0; slot < state.slotCount(); ++slot)
        text << "[" << (state.isClipped(slot) ? "clip:" : "") << state.slotCharacter(slot) << "]";
    text << " eaten";
    for (int tag = QuestionBoard::kFirstPieceTag; tag <= QuestionBoard::kLastPieceTag; ++tag) {
        if (state.isEaten(tag))
            text << " " << tag;
    }
    return text.str();
}

// Plays question 7 half-way: two right letters, a wrong one, a bite and a clip whose claw is
// still in the air. Returns the board as the player would see it once the claw has landed.
::testing::AssertionResult playHalfWay(GameRun& game, std::string& expected)
{
    openQuestion(game, 7);
    GameButtonLayer* layer = board();
    if (!layer)
        return ::testing::AssertionFailure() << "no board";
    // CBQH: the first letter is left for the clip.
    if (auto tapped = tapLetters(game, "BQ"); !tapped)
        return tapped;
    const int wrong = firstWrongPiece();
    if (auto tapped = game.tap(by::name("piece" + std::to_string(wrong))); !tapped)
        return tapped;
    game.step();
    if (auto tapped = game.tap(by::name("biteButton")); !tapped)
        return tapped;
    if (auto waited = game.untilNotification(USE_ITEM_BY_BITE_API_NAME); !waited)
        return waited;
    game.step();
    if (eatenPieces().size() != 3)
        return ::testing::AssertionFailure() << "the bite ate " << eatenPieces().size();
    if (auto tapped = game.tap(by::name("clipButton")); !tapped)
        return tapped;
    if (auto waited = game.untilNotification(USE_ITEM_BY_CLIP_API_NAME); !waited)
        return waited;
    game.step(200); // the claw has taken the piece (3 s) and not let it go yet (5 s)
    if (!layer->isHolding())
        return ::testing::AssertionFailure() << "the claw should be carrying the piece";
    // The first slot held a wrong letter: it went back and the claw brings the C.
    if (describeState().rfind("[clip:C][Q][", 0) != 0)
        return ::testing::AssertionFailure() << "unexpected board " << describeState();
    expected = describeState();
    return ::testing::AssertionSuccess();
}

TEST(GameRestoreScreen, LeftByTheBackKeyTheBoardComesBackWithItsLettersClipsAndBites)
{
    TestServer server(Seed {}, testContentServer());
    ASSERT_TRUE(server.running()) << server.problem();
    GameRun game(server, player(server, "restore-back", 7, 500));
    ASSERT_TRUE(signIn(game));
    std::string expected;
    ASSERT_TRUE(playHalfWay(game, expected));
    ASSERT_TRUE(game.runUntil([] { return board()->areButtonsEnabled(); }, "the claw's landing", 300));
    EXPECT_EQ(describeBoard(), expected);
    ASSERT_TRUE(game.back());
    ASSERT_TRUE(game.untilShown(by::name("confirmDialog")));
    ASSERT_TRUE(game.tap(by::name("dialogOkButton")));
    ASSERT_TRUE(game.untilShown(by::name("mapScene")));

    openQuestion(game, 7);
    EXPECT_EQ(describeBoard(), expected);
    GameButtonLayer* layer = board();
    EXPECT_EQ(layer->getFilledCount(), 3u);
    // The restored board plays on: the wrong letters out, the right ones in.
    emptySlots(game);
    EXPECT_EQ(layer->getFilledCount(), 1u) << "the clipped letter stays";
    EXPECT_TRUE(tapAnswer(game));
    EXPECT_TRUE(layer->getBoard().isRight());
}

TEST(GameRestoreScreen, KilledWhileTheClawFliesTheGameComesBackToTheSameBoard)
{
    TestServer server(Seed {}, testContentServer());
    ASSERT_TRUE(server.running()) << server.problem();
    GameRun::Options options = player(server, "restore-killed", 7, 500);
    options.dataFolder = server.folder() / "killed-player";

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The game's own process: plays half-way, says what it shows, and keeps running until the
        // system ends it.
        close(report[0]);
        std::string line;
        {
            GameRun game(server, options);
            std::string expected;
            if (!signIn(game))
                line = "error: sign-in\n";
            else if (auto played = playHalfWay(game, expected); !played)
                line = "error: " + std::string(played.message()) + "\n";
            else
                line = expected + "\n";
            if (write(report[1], line.data(), line.size()) < 0)
                _exit(2);
            for (;;)
                game.step();
        }
    }
    close(report[1]);
    std::string expected;
    pollfd waiting { report[0], POLLIN, 0 };
    char c = 0;
    while (poll(&waiting, 1, 60000) == 1 && read(report[0], &c, 1) == 1 && c != '\n')
        expected.push_back(c);
    close(report[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_FALSE(expected.empty()) << "the game's process said nothing";
    ASSERT_EQ(expected.rfind("error", 0), std::string::npos) << expected;

    // A new process on the same data folder: the stored session and packs, the board as it was,
    // the clip paid for in the air standing in its slot.
    GameRun game(server, options);
    openQuestion(game, 7);
    EXPECT_EQ(describeBoard(), expected);
    EXPECT_EQ(serverAccount(server)->coins, 340) << "one bite and one clip";
}

// The same with the real runner, played through the title screen and the map over its control
// commands: it is killed while the claw carries the clipped letter, and a second runner on the same
// data folder shows the board again.
TEST(GameRestoreRunner, TheRunnerKilledWhileTheClawFliesShowsTheSameBoardWhenStartedAgain)
{
    TestServer server(Seed {}, testContentServer());
    ASSERT_TRUE(server.running()) << server.problem();
    (void)player(server, "runner-killed", 7, 500);
    const std::filesystem::path folder = server.folder() / "runner-player";
    RunnerProcess::Options options;
    options.deviceUuid = "runner-killed";

    std::string before;
    {
        RunnerProcess runner(server, folder, options);
        ASSERT_TRUE(runner.running());
        RunnerBoard board(runner);
        ASSERT_TRUE(board.open(7));
        // The kit's answers begin "CBQ": the B and the Q go into the first two slots.
        for (const char* line : { "tap title:B", "step 1", "tap title:Q", "step 1", "tap name:biteButton",
                                  "until-notification USE_ITEM_BY_BITE_API_NAME", "step 1", "tap name:clipButton",
                                  "until-notification USE_ITEM_BY_CLIP_API_NAME", "step 200" })
            ASSERT_TRUE(runner.ok(line)) << line;
        std::string carried;
        ASSERT_TRUE(runner.ok("exists name:carriedPiece", &carried));
        ASSERT_EQ(carried, "1") << "the claw carries the letter when the runner is killed";
        before = board.describe();
        ASSERT_EQ(before.rfind("[][Q]", 0), 0u) << before << ": the first slot waits for the claw";
        runner.kill();
    }
    RunnerProcess again(server, folder, options);
    ASSERT_TRUE(again.running());
    RunnerBoard board(again);
    ASSERT_TRUE(board.open(7));
    const std::string after = board.describe();
    // The clipped C stands in the first slot (listed after the visible slots), the Q in the second,
    // the same three pieces eaten.
    std::string expected = before;
    expected.replace(0, 2, ""); // the first slot is no longer an empty visible slot
    expected.insert(expected.find(" eaten"), "[clip:C]");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(after.substr(after.find(" eaten")), before.substr(before.find(" eaten")));
    EXPECT_EQ(std::count(after.begin(), after.end(), ' '), 4) << "three pieces eaten: " << after;
}

} // namespace
