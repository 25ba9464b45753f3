// The question board as a player meets it, against the reference server: taps into slots and back,
// a wrong board flashing, a right one opening the reward (or the next question of a replayed
// one), the back key's question, the keyboard, the item buttons' hint and the tip prompt.
#include "PlayTestSupport.h"

#include "frame/AppSettings.h"
#include "frame/NotificationNames.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "scenes/game/GameButtonLayer.h"
#include "scenes/game/GameConnections.h"
#include "scenes/game/GameScene.h"
#include "Utils/ConfirmCancelMessageBoxLayer.h"
#include "Utils/PromptingLayer.h"
#include "Utils/ZuControlButton.h"

#include "stage/AudioEngine.h"
#include "stage/Director.h"
#include "stage/Label.h"
#include "stage/Layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace screenkit;
using namespace playtest;

namespace {

class BoardScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<TestServer>(Seed {}, testContentServer()); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(server->running()) << server->problem();
        RewardSeam::opened = 0;
    }
    void TearDown() override
    {
        game.reset();
        GameConnections::rewardLayer = nullptr;
        AppSettings::current().shakeSlotsOnWrongAnswer = false;
    }

    // A signed-in player of its own at `level` with `coins`.
    void start(const std::string& device, int level, int coins = 500)
    {
        game = std::make_unique<GameRun>(*server, player(*server, device, level, coins));
        // After the launch, which connects the real reward layer.
        GameConnections::rewardLayer = &RewardSeam::open;
        ASSERT_TRUE(signIn(*game, (level - 1) / 40 + 1));
        tutorialSeen();
    }

    static inline std::unique_ptr<TestServer> server;
    std::unique_ptr<GameRun> game;
};

TEST_F(BoardScreenTest, TapsFillTheFirstEmptySlotAndASlotGivesItsPieceBack)
{
    start("board-taps", 5);
    openQuestion(*game, 5);
    GameButtonLayer* layer = board();
    ASSERT_TRUE(layer);
    // The kit's answers read "CBQ" and the question's index in the chapter file (TestPacks.h).
    const std::string answer = layer->getAnswer();
    ASSERT_EQ(answer.rfind("CBQ", 0), 0u) << answer;
    ASSERT_EQ(layer->getAnswerSlots().size(), answer.size());
    EXPECT_EQ(lastEvent("enterGuessPageEvent"),
              (std::vector<std::pair<std::string, std::string>> { { "question", answer } }));
    game->capture("game-board-empty");

    // Question 5 is shuffled: the answer's letters stand anywhere, but on exactly one piece each.
    ASSERT_TRUE(tapLetters(*game, "QB"));
    EXPECT_EQ(slotLetters(), slotsHolding({ "Q", "B" }));
    ASSERT_TRUE(game->tap(by::name("answerSlot0")));
    game->step();
    EXPECT_EQ(slotLetters(), slotsHolding({ "", "B" }));
    ASSERT_TRUE(game->tap(by::name("answerSlot0"))) << "an empty slot takes the tap and does nothing";
    game->step();
    EXPECT_EQ(slotLetters(), slotsHolding({ "", "B" }));
    ASSERT_TRUE(tapLetters(*game, "C"));
    EXPECT_EQ(slotLetters(), slotsHolding({ "C", "B" })) << "the first empty slot";
    game->capture("game-board-half-filled");

    // The board is saved with every tap.
    EXPECT_EQ(GameData::shareInstance()->answer, answer);
    EXPECT_TRUE(GameData::shareInstance()->hasGameData());
    EXPECT_EQ(layer->getFilledCount(), 2u);
}

TEST_F(BoardScreenTest, AWrongFullBoardFlashesRedThreeTimesStaysFilledAndLeavesTheLevel)
{
    start("board-wrong", 5);
    openQuestion(*game, 5);
    GameButtonLayer* layer = board();
    const std::string answer = layer->getAnswer();
    // The answer's letters after the first fill all slots but the last.
    const std::string shifted = answer.substr(1);
    ASSERT_TRUE(tapLetters(*game, shifted));
    // A wrong letter in the last slot: the board is full and wrong.
    const int wrong = firstWrongPiece();
    ASSERT_TRUE(game->tap(by::name("piece" + std::to_string(wrong))));
    const std::string spelt = shifted + layer->getBoard().pieceCharacter(wrong);
    stage::Label* letter = layer->getAnswerSlots()[0]->getTitle();
    game->step(12); // 0.2 s: the first tint to red is done
    EXPECT_EQ(letter->getColor(), (stage::Color3B { 255, 0, 0 }));
    game->capture("game-board-wrong-flash");
    game->step(12);
    EXPECT_EQ(letter->getColor(), (stage::Color3B { 255, 255, 255 }));
    int redAgain = 0;
    for (int frame = 0; frame < 60; ++frame) {
        game->step();
        redAgain += letter->getColor() == stage::Color3B { 255, 0, 0 } ? 1 : 0;
    }
    EXPECT_EQ(redAgain, 2) << "two more flashes, each red at its end";
    EXPECT_EQ(letter->getColor(), (stage::Color3B { 255, 255, 255 }));
    std::vector<std::string> expected;
    for (char c : spelt)
        expected.emplace_back(1, c);
    EXPECT_EQ(slotLetters(), expected);
    EXPECT_EQ(
        lastEvent("guessErrorAnswerEvent"),
        (std::vector<std::pair<std::string, std::string>> { { "question", answer }, { "player_answer", spelt } }));
    EXPECT_EQ(RewardSeam::opened, 0);
    EXPECT_FALSE(GameData::shareInstance()->isAnswerCorrect);
    EXPECT_TRUE(layer->areButtonsEnabled());

    // A tap on a piece while every slot is filled does nothing.
    int spare = 0;
    for (int tag = QuestionBoard::kFirstPieceTag; tag <= QuestionBoard::kLastPieceTag && !spare; ++tag) {
        if (!layer->getBoard().isInSlot(tag))
            spare = tag;
    }
    ASSERT_TRUE(game->tap(by::name("piece" + std::to_string(spare))));
    game->step();
    EXPECT_TRUE(layer->getPiece(spare)->isVisible());
    EXPECT_EQ(layer->getFilledCount(), answer.size());

    auto account = serverAccount(*server);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->level, 5) << "a wrong answer leaves the level";
}

TEST_F(BoardScreenTest, ARightAnswerOnTheCurrentQuestionOpensTheRewardAndKeepsItPending)
{
    start("board-right", 5);
    openQuestion(*game, 5);
    ASSERT_TRUE(tapAnswer(*game));
    game->step();
    EXPECT_EQ(RewardSeam::opened, 1);
    EXPECT_TRUE(game->exists(by::name("rewardSeam")));
    EXPECT_TRUE(GameData::shareInstance()->isAnswerCorrect);
    EXPECT_FALSE(game->exists(by::name("answerSlot0"))) << "the slots are hidden under the reward";
    GameButtonLayer* layer = board();
    EXPECT_FALSE(layer->areButtonsEnabled());
    bool solvedSound = false;
    for (const auto& played : stage::AudioEngine::getInstance()->getPlayedEffects())
        solvedSound = solvedSound || played.fileName == "level_completed.mp3";
    EXPECT_TRUE(solvedSound);
    EXPECT_EQ(eventCount("guessErrorAnswerEvent"), 0);

    // Leaving without the reward's confirm and coming back shows the reward again.
    openQuestion(*game, 5);
    EXPECT_EQ(RewardSeam::opened, 2);
    EXPECT_FALSE(game->exists(by::name("answerSlot0")));
    EXPECT_FALSE(board()->areButtonsEnabled());

    auto account = serverAccount(*server);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->level, 5) << "the level moves with the reward's confirm, not before";
}

TEST_F(BoardScreenTest, ARightAnswerOnAReplayedQuestionGoesStraightToTheNextQuestion)
{
    start("board-replay", 12);
    // Question 10 is a multiple of 5: a player without premium sees an advertisement first.
    GameScene* first = openQuestion(*game, 10);
    ASSERT_TRUE(tapAnswer(*game));
    ASSERT_TRUE(game->runUntil(
        [first] {
            auto* scene = dynamic_cast<GameScene*>(stage::Director::getInstance().getRunningScene());
            return scene && scene != first;
        },
        "the next game scene"));
    auto* next = dynamic_cast<GameScene*>(stage::Director::getInstance().getRunningScene());
    EXPECT_EQ(next->getQuestionNumber(), 11);
    EXPECT_EQ(RewardSeam::opened, 0);
    EXPECT_TRUE(game->untilNotification(AD_CLOSE_EVENT_NAME)) << "the interstitial was shown";
    EXPECT_EQ(GameData::shareInstance()->answer, board()->getAnswer()) << "a new board for question 11";
    EXPECT_FALSE(GameData::shareInstance()->hasGameData());

    // Question 11 is no multiple of 5: straight on without an advertisement.
    const int adsBefore = game->driver().postedCount(AD_CLOSE_EVENT_NAME);
    ASSERT_TRUE(tapAnswer(*game));
    ASSERT_TRUE(game->runUntil(
        [] {
            auto* scene = dynamic_cast<GameScene*>(stage::Director::getInstance().getRunningScene());
            return scene && scene->getQuestionNumber() == 12;
        },
        "question 12"));
    game->step(10);
    EXPECT_EQ(game->driver().postedCount(AD_CLOSE_EVENT_NAME), adsBefore);
    auto account = serverAccount(*server);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->level, 12) << "replaying moves nothing on the server";
}

TEST_F(BoardScreenTest, TheBackKeyLeavesAnUntouchedBoardAtOnceAndAsksOnAPlayedOne)
{
    start("board-back", 5);
    openQuestion(*game, 5);
    ASSERT_TRUE(game->back());
    ASSERT_TRUE(game->untilShown(by::name("mapScene")));
    EXPECT_FALSE(game->exists(by::name("confirmDialog")));

    openQuestion(*game, 5);
    ASSERT_TRUE(tapLetters(*game, "C"));
    ASSERT_TRUE(game->back());
    ASSERT_TRUE(game->untilShown(by::name("confirmDialog")));
    auto* confirm = dynamic_cast<ConfirmCancelMessageBoxLayer*>(game->find(by::name("confirmDialog")));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->getMessage(), "Abandon this stage and forgo all applied effects?\n");
    EXPECT_FALSE(board()->areButtonsEnabled());
    game->capture("game-back-confirm");

    // Cancel: the board is played on.
    ASSERT_TRUE(game->tap(by::name("dialogCancelButton")));
    ASSERT_TRUE(game->untilGone(by::name("confirmDialog")));
    EXPECT_TRUE(board()->areButtonsEnabled());
    ASSERT_TRUE(tapLetters(*game, "B"));
    EXPECT_EQ(slotLetters(), slotsHolding({ "C", "B" }));

    // The top bar's back button asks the same; OK leaves for the map and keeps the board.
    ASSERT_TRUE(game->tap(by::name("backButton")));
    ASSERT_TRUE(game->untilShown(by::name("confirmDialog")));
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    ASSERT_TRUE(game->untilShown(by::name("mapScene")));
    EXPECT_TRUE(GameData::shareInstance()->hasGameData());

    openQuestion(*game, 5);
    EXPECT_EQ(slotLetters(), slotsHolding({ "C", "B" })) << "the same board on return";
}

TEST_F(BoardScreenTest, TheKeyboardTapsTheFirstPieceWithALetterAndBackspaceTakesBackTheLastFilledSlot)
{
    start("board-keys", 5);
    openQuestion(*game, 5);
    stage::InputDriver& keys = game->driver().input();
    EXPECT_TRUE(keys.characterKey("q")) << "lower case finds the upper-case piece";
    game->step();
    const std::string digit = answerLetter(3);
    EXPECT_TRUE(keys.characterKey(digit));
    game->step();
    EXPECT_EQ(slotLetters(), slotsHolding({ "Q", digit }));
    ASSERT_TRUE(game->tap(by::name("answerSlot0")));
    game->step();
    EXPECT_TRUE(keys.characterKey("C"));
    game->step();
    EXPECT_EQ(slotLetters(), slotsHolding({ "C", digit }));
    // Backspace takes back the slot filled last, not the last slot in order.
    EXPECT_TRUE(keys.deleteKey());
    game->step();
    EXPECT_EQ(slotLetters(), slotsHolding({ "", digit }));
    EXPECT_TRUE(keys.deleteKey());
    game->step();
    EXPECT_EQ(slotLetters(), slotsHolding({}));
    EXPECT_TRUE(keys.deleteKey()) << "nothing left to take back: nothing happens";
    // A letter no piece carries does nothing.
    GameButtonLayer* layer = board();
    std::string absent;
    for (char c = 'A'; c <= 'Z' && absent.empty(); ++c) {
        bool onBoard = false;
        for (int tag = QuestionBoard::kFirstPieceTag; tag <= QuestionBoard::kLastPieceTag; ++tag)
            onBoard = onBoard || layer->getBoard().pieceCharacter(tag) == std::string(1, c);
        if (!onBoard)
            absent = std::string(1, c);
    }
    ASSERT_FALSE(absent.empty());
    keys.characterKey(absent);
    game->step();
    EXPECT_EQ(layer->getFilledCount(), 0u);

    // While a dialog is open the keys go to it, not to the board.
    ASSERT_TRUE(tapLetters(*game, "C"));
    ASSERT_TRUE(game->back());
    ASSERT_TRUE(game->untilShown(by::name("confirmDialog")));
    keys.characterKey("B");
    keys.deleteKey();
    game->step();
    EXPECT_EQ(slotLetters(), slotsHolding({ "C" }));
}

TEST_F(BoardScreenTest, TheShakeSettingMovesTheSlotsOfAWrongAnswerAndIsOffByDefault)
{
    start("board-shake", 5);
    EXPECT_FALSE(AppSettings::current().shakeSlotsOnWrongAnswer);
    for (bool shaking : { false, true }) {
        SCOPED_TRACE(shaking ? "setting on" : "setting off");
        AppSettings::current().shakeSlotsOnWrongAnswer = shaking;
        openQuestion(*game, 5);
        emptySlots(*game);
        GameButtonLayer* layer = board();
        const float restX = layer->getAnswerSlots()[0]->getPositionX();
        const std::string answer = layer->getAnswer();
        ASSERT_TRUE(tapLetters(*game, std::string(answer.rbegin(), answer.rend())));
        game->step(3);
        const float duringX = layer->getAnswerSlots()[0]->getPositionX();
        EXPECT_EQ(duringX != restX, shaking);
        game->step(30);
        EXPECT_FLOAT_EQ(layer->getAnswerSlots()[0]->getPositionX(), restX) << "back where it stood";
    }
}

TEST_F(BoardScreenTest, TheItemButtonsAreShakenInTurnEveryFifteenSecondsWhateverThePlayerDoes)
{
    start("board-hint", 5);
    openQuestion(*game, 5);
    GameButtonLayer* layer = board();
    struct Watched {
        stage::Node* node;
        float restX;
        int firstMovedFrame = -1;
    };
    std::vector<Watched> buttons;
    for (stage::Node* node :
         std::initializer_list<stage::Node*> { layer->getClipButton(), layer->getBiteButton(), layer->getShareButton(),
                                               layer->getHelpButton(), layer->getBonusButton() })
        buttons.push_back({ node, node->getPositionX() });
    // The player is busy the whole time: a piece goes in and out of its slot.
    for (int frame = 0; frame < 60 * 20; ++frame) {
        if (frame % 90 == 0) {
            ASSERT_TRUE(game->tap(by::name(layer->getFilledCount() ? "answerSlot0" : "piece50")));
        }
        game->step();
        for (Watched& watched : buttons) {
            if (watched.firstMovedFrame < 0 && watched.node->getPositionX() != watched.restX)
                watched.firstMovedFrame = frame;
        }
    }
    // The hint starts 15 seconds after the board (a few frames of opening before the count here),
    // then one button a second.
    EXPECT_NEAR(buttons[0].firstMovedFrame, 60 * 15, 5);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(buttons[i].node->getName());
        if (i > 0) {
            EXPECT_NEAR(buttons[i].firstMovedFrame - buttons[i - 1].firstMovedFrame, 60, 1);
        }
        EXPECT_FLOAT_EQ(buttons[i].node->getPositionX(), buttons[i].restX);
    }
}

TEST_F(BoardScreenTest, TheTipPromptComesAfterFortyIdleSecondsOverADisabledBoard)
{
    start("board-idle", 7);
    openQuestion(*game, 7);
    auto* scene = dynamic_cast<GameScene*>(stage::Director::getInstance().getRunningScene());
    ASSERT_TRUE(scene);
    // The idle count starts on a whole second, so that the seconds below are exact.
    game->step();
    game->clock().set(std::floor(game->clock().nowSeconds()) + 1);
    scene->resetCountingTime();
    game->clock().advance(39.5);
    EXPECT_FALSE(scene->userIsIdle()) << "39 seconds";
    game->step();
    EXPECT_FALSE(game->exists(by::name("promptingLayer")));
    game->clock().advance(0.5);
    EXPECT_TRUE(scene->userIsIdle()) << "40 seconds";
    game->step();
    ASSERT_TRUE(game->untilShown(by::name("promptingLayer"), 2));
    EXPECT_FALSE(board()->areButtonsEnabled());
    EXPECT_EQ(scene->getShowCountByScene(GameScene::kSceneName), 1);
    game->capture("game-tip-prompt");
    ASSERT_TRUE(game->tap(by::name("piece50"))) << "the piece takes the touch";
    game->step();
    EXPECT_EQ(board()->getFilledCount(), 0u) << "but the board is not played under the prompt";

    ASSERT_TRUE(game->tap(by::name("promptingConfirmButton")));
    ASSERT_TRUE(game->untilGone(by::name("promptingLayer")));
    EXPECT_TRUE(board()->areButtonsEnabled());
    // Closing restarted the idle count: 39 more seconds show nothing.
    game->passTime(39);
    game->step();
    EXPECT_FALSE(game->exists(by::name("promptingLayer")));
}

TEST_F(BoardScreenTest, OnPromotionDaysTheCategoryHeaderAndTheClawWearTheirEventPictures)
{
    start("board-promotion", 5);
    for (bool promotion : { false, true }) {
        SCOPED_TRACE(promotion ? "promotion" : "no promotion");
        Player::shareInstance()->hasPromotionActivity = promotion;
        openQuestion(*game, 5);
        EXPECT_EQ(game->exists(by::picture("view_question_catagory_event.png")), promotion);
        EXPECT_EQ(game->exists(by::picture("view_question_catagory.png")), !promotion);
        ASSERT_TRUE(game->tap(by::name("clipButton")));
        ASSERT_TRUE(game->untilNotification(USE_ITEM_BY_CLIP_API_NAME));
        game->step();
        stage::Node* claw = game->driver().find(by::name("clawHandle"), false);
        ASSERT_TRUE(claw);
        EXPECT_EQ(game->driver().find(by::picture("view_arm_handle_event.png"), false) == claw, promotion);
        ASSERT_TRUE(game->runUntil([] { return board()->areButtonsEnabled(); }, "the claw's return", 400));
    }
    // The level badge shows the question played, not the player's level.
    openQuestion(*game, 3);
    EXPECT_EQ(game->text(by::name("levelLabel")), "3");
}

TEST_F(BoardScreenTest, NoTipPromptOnAQuestionWhoseTutorialIsDue)
{
    start("board-guide", 5);
    Player::shareInstance()->previousGuideLevel = 4;
    Player::shareInstance()->saveDataToLocal();
    openQuestion(*game, 5);
    auto* scene = dynamic_cast<GameScene*>(stage::Director::getInstance().getRunningScene());
    EXPECT_TRUE(scene->needShowGuide());
    game->passTime(120);
    game->step(5);
    EXPECT_FALSE(game->exists(by::name("promptingLayer")));

    // The same profile on question 6 has no tutorial due (and question 6 is not the level).
    openQuestion(*game, 6);
    scene = dynamic_cast<GameScene*>(stage::Director::getInstance().getRunningScene());
    EXPECT_FALSE(scene->needShowGuide());
}

} // namespace
