// The sample question set played through the screen against the reference server: question 1
// (CAT) by a new player up to the reward, every question of chapters 1 to 5 solved by tapping its
// pieces, and a board per chapter still solvable after two bites and three clips bought on the
// server. These tests need the sample set built (scripts/build-content) and skip without it.
#include "PlayTestSupport.h"

#include "api/UpdateAccountAPI.h"
#include "frame/NotificationNames.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "scenes/game/GameButtonLayer.h"
#include "scenes/game/GameConnections.h"
#include "scenes/game/GameScene.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/Layer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace screenkit;
using namespace playtest;

namespace {

GameScene* runningGameScene()
{
    return dynamic_cast<GameScene*>(stage::Director::getInstance().getRunningScene());
}

TEST(SampleContentScreen, ANewPlayerSpellsCatOnQuestionOneAndTheLevelMovesOnWithTheReward)
{
    REQUIRE_SAMPLE_CONTENT();
    TestServer server(Seed {}, sampleContentServer());
    ASSERT_TRUE(server.running()) << server.problem();
    RewardSeam::opened = 0;
    {
        GameRun game(server, player(server, "sample-new-player", 1, 200));
        // After the launch, which connects the real reward layer.
        GameConnections::rewardLayer = &RewardSeam::open;
        ASSERT_TRUE(signIn(game));
        tutorialSeen(); // the tutorial's walk through question 1 is tested on its own
        openQuestion(game, 1);
        GameButtonLayer* layer = board();
        ASSERT_EQ(layer->getAnswer(), "CAT");
        // Question 1 is built afresh and unshuffled: the answer first, then the wrong letters.
        EXPECT_EQ(layer->getBoard().pieceCharacter(50), "C");
        EXPECT_EQ(layer->getBoard().pieceCharacter(51), "A");
        EXPECT_EQ(layer->getBoard().pieceCharacter(52), "T");
        for (int tag = 53; tag <= 63; ++tag)
            EXPECT_TRUE(layer->getBoard().isWrongPiece(tag)) << tag;
        game.capture("game-question-1-cat");

        // A wrong spelling first: it flashes and the level stays.
        for (const char* piece : { "piece51", "piece50", "piece52" }) {
            ASSERT_TRUE(game.tap(by::name(piece)));
            game.step();
        }
        EXPECT_EQ(
            lastEvent("guessErrorAnswerEvent"),
            (std::vector<std::pair<std::string, std::string>> { { "question", "CAT" }, { "player_answer", "ACT" } }));
        EXPECT_EQ(RewardSeam::opened, 0);
        EXPECT_EQ(serverAccount(server)->level, 1);

        emptySlots(game);
        for (const char* piece : { "piece50", "piece51", "piece52" }) {
            ASSERT_TRUE(game.tap(by::name(piece)));
            game.step();
        }
        EXPECT_EQ(RewardSeam::opened, 1) << "the reward is reached";
        EXPECT_TRUE(GameData::shareInstance()->isAnswerCorrect);
        EXPECT_EQ(serverAccount(server)->level, 1) << "not before the reward is confirmed";

        // The reward layer's confirm reports the next level to the server; the same call here.
        UpdateAccountAPI::create("2", Player::shareInstance()->name)->start();
        ASSERT_TRUE(game.untilNotification(UPDATE_ACCOUNT_API_NAME));
        auto account = serverAccount(server);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->level, 2);
        EXPECT_EQ(account->coins, 203) << "3 coins for the question";
    }
    GameConnections::rewardLayer = nullptr;
}

TEST(SampleContentScreen, TwoRowAnswerStandsOnTwoLinesAndIsSolvedAcrossThem)
{
    REQUIRE_SAMPLE_CONTENT();
    TestServer server(Seed {}, sampleContentServer());
    ASSERT_TRUE(server.running()) << server.problem();
    GameRun game(server, player(server, "sample-two-rows", 41, 500));
    ASSERT_TRUE(signIn(game, 1));
    // The first two-row answer of chapter 1 wherever the player's order puts it.
    int found = 0;
    for (int n = 1; n <= 40 && !found; ++n) {
        openQuestion(game, n);
        if (board()->getStoredAnswer().find('=') != std::string::npos)
            found = n;
    }
    ASSERT_NE(found, 0) << "chapter 1 has a two-row answer";
    GameButtonLayer* layer = board();
    const std::string stored = layer->getStoredAnswer();
    const std::size_t upper = stored.find('=');
    const auto& slots = layer->getAnswerSlots();
    const float upperY = slots.front()->getPositionY();
    const float lowerY = slots.back()->getPositionY();
    EXPECT_GT(upperY, lowerY);
    EXPECT_FLOAT_EQ(upperY - lowerY, 64 + 10) << "a slot's height and 10 apart";
    for (std::size_t i = 0; i < slots.size(); ++i)
        EXPECT_FLOAT_EQ(slots[i]->getPositionY(), i < upper ? upperY : lowerY) << stored << " slot " << i;
    ASSERT_TRUE(tapLetters(game, layer->getAnswer().substr(0, upper + 1)));
    game.capture("game-board-two-row-answer");
    ASSERT_TRUE(tapAnswer(game));
    ASSERT_TRUE(
        game.runUntil([found] { return runningGameScene() && runningGameScene()->getQuestionNumber() == found + 1; },
                      "the next question"));
}

// Every question of one chapter of the sample set, played by a player who has finished the game
// (each question a replay, so a right answer opens the next one).
class SampleChapterScreen : public ::testing::TestWithParam<int> { };

TEST_P(SampleChapterScreen, EveryQuestionIsSolvedByTappingAndABoardStaysSolvableAfterTwoBitesAndThreeClips)
{
    REQUIRE_SAMPLE_CONTENT();
    const int chapter = GetParam();
    TestServer server(Seed {}, sampleContentServer());
    ASSERT_TRUE(server.running()) << server.problem();
    GameRun::Options options = player(server, "sample-chapter-" + std::to_string(chapter), 201, 2000);
    options.fps = 20;
    GameRun game(server, options);
    ASSERT_TRUE(signIn(game, 5));
    const int first = 40 * (chapter - 1) + 1;

    // Two bites and three clips bought on the server, in turns, on the chapter's first question. A
    // bite with no wrong letter left is not sold; a bite with fewer than three eats what is left.
    openQuestion(game, first);
    int spent = 0;
    for (const char* item : { "biteButton", "clipButton", "biteButton", "clipButton", "clipButton" }) {
        SCOPED_TRACE(std::string(item) + " on " + board()->getAnswer());
        ASSERT_TRUE(game.runUntil([] { return board()->areButtonsEnabled(); }, "the board's buttons", 400));
        const bool bite = std::string(item) == "biteButton";
        const bool sold = !bite || board()->hasAnswerCanBite();
        ASSERT_TRUE(game.tap(by::name(item)));
        if (sold) {
            ASSERT_TRUE(game.untilNotification(bite ? USE_ITEM_BY_BITE_API_NAME : USE_ITEM_BY_CLIP_API_NAME));
            spent += bite ? 100 : 60;
        }
        game.step();
        if (game.exists(by::name("alertDialog"))) { // fewer than three wrong letters were left
            ASSERT_TRUE(game.tap(by::name("dialogOkButton")));
            game.step();
        }
    }
    GameScene* clipped = runningGameScene();
    ASSERT_TRUE(game.runUntil([clipped] { return runningGameScene() != clipped || board()->areButtonsEnabled(); },
                              "the last claw", 400));
    auto account = serverAccount(server);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->coins, 2000 - spent);
    EXPECT_GE(spent, 100 + 3 * 60);

    // Then every question of the chapter spelt by tapping its pieces (the first one too, unless
    // the clips have already completed it).
    for (int n = runningGameScene()->getQuestionNumber(); n < first + 40; ++n) {
        GameScene* scene = runningGameScene();
        ASSERT_TRUE(scene);
        ASSERT_EQ(scene->getQuestionNumber(), n);
        GameButtonLayer* layer = board();
        SCOPED_TRACE("question " + std::to_string(n) + " " + layer->getStoredAnswer());
        ASSERT_FALSE(layer->getAnswer().empty());
        for (int tag = QuestionBoard::kFirstPieceTag; tag <= QuestionBoard::kLastPieceTag; ++tag)
            EXPECT_FALSE(!layer->getBoard().isWrongPiece(tag) && layer->getBoard().isEaten(tag)) << tag;
        ASSERT_TRUE(tapAnswer(game));
        if (n == 200) {
            // The last question: the board is reset and the game over screen is asked for.
            EXPECT_TRUE(GameData::shareInstance()->answer.empty());
            break;
        }
        ASSERT_TRUE(game.runUntil([scene] { return runningGameScene() != scene; }, "the next question", 200));
    }
}

INSTANTIATE_TEST_SUITE_P(Chapters, SampleChapterScreen, ::testing::Values(1, 2, 3, 4, 5));

} // namespace
