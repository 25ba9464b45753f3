// The clip and the bite bought on the question board against the reference server: charged once,
// applied once confirmed, refused without coins or connection with nothing changed.
#include "PlayTestSupport.h"

#include "api/FreeBiteUseAPI.h"
#include "frame/NotificationNames.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "scenes/game/GameButtonLayer.h"
#include "scenes/game/GameConnections.h"
#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/ConfirmCancelMessageBoxLayer.h"
#include "Utils/ZuControlButton.h"

#include "stage/Label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace screenkit;
using namespace playtest;

namespace {

using Parameters = std::vector<std::pair<std::string, std::string>>;

// Every test plays against one server that lives for the whole suite and gets a game of its own.
// Accounts therefore pile up on the server while the game starts afresh, so each test signs in
// with a device name of its own to keep its coins apart from the others'.
class ItemScreenTest : public ::testing::Test {
protected:
    // The server starts with an empty seed; accounts arrive later, when start() or a test seeds
    // them.
    static void SetUpTestSuite() { server = std::make_unique<TestServer>(Seed {}, testContentServer()); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override { ASSERT_TRUE(server->running()) << server->problem(); }
    // The game goes after each test, also when an assertion ended it early, so it is gone before
    // the suite takes down the server it talks to.
    void TearDown() override { game.reset(); }

    // The argument player() seeds the account before playQuestion() runs, so the sign-in already
    // finds this level and these coins.
    void start(const std::string& device, int level, int coins)
    {
        ASSERT_TRUE(playQuestion(game, *server, player(*server, device, level, coins), level));
    }

    // What a failed or refused purchase must leave alone.
    struct Snapshot {
        std::vector<std::string> slots;
        std::vector<int> eaten;
        int coins = 0;
        // The defaulted comparison covers every field, so a field added to the snapshot is
        // compared without further work.
        bool operator==(const Snapshot&) const = default;
    };
    // The slots and eaten pieces are read from the board but the coins from the server, so the
    // server must be running when this is called. Without an account the coins read -1, which no
    // seeded balance here equals.
    Snapshot snapshot() const
    {
        auto account = serverAccount(*server);
        return { slotLetters(), eatenPieces(), account ? account->coins : -1 };
    }

    // Two dialogs can carry the message: the general alert is looked for first, then the one for
    // too few coins. With neither on screen a fixed text comes back, so a comparison fails with
    // something readable.
    std::string alertMessage() const
    {
        auto* alert = dynamic_cast<AlertMessageBoxLayer*>(game->find(by::name("alertDialog")));
        if (!alert)
            alert = dynamic_cast<AlertMessageBoxLayer*>(game->find(by::name("itemAlertDialog")));
        return alert ? alert->getMessage() : std::string("(no alert)");
    }

    static inline std::unique_ptr<TestServer> server;
    std::unique_ptr<GameRun> game;
};

// The price shows in three places that have to agree: the server's account, the local player and
// the coin label, each going from 500 to 400.
TEST_F(ItemScreenTest, ABiteIsChargedOnceAndEatsThreeWrongPiecesThatThenIgnoreTaps)
{
    start("items-bite", 5, 500);
    // A letter is put in a slot first, so that the later tap on an eaten piece has known slots to
    // leave unchanged.
    ASSERT_TRUE(tapLetters(*game, "C"));
    ASSERT_TRUE(game->tap(by::name("biteButton")));
    EXPECT_TRUE(game->exists(by::name("loadingLayer"))) << "the overlay covers the purchase";
    ASSERT_TRUE(game->untilNotification(USE_ITEM_BY_BITE_API_NAME));
    // The reply's notification comes first; the overlay is looked for one step later.
    game->step();
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));
    std::vector<int> eaten = eatenPieces();
    ASSERT_EQ(eaten.size(), 3u);
    GameButtonLayer* layer = board();
    for (int tag : eaten) {
        // Being eaten does not stop a piece from counting as wrong, so the board's own judgement
        // can still be asked after the bite.
        EXPECT_TRUE(layer->getBoard().isWrongPiece(tag)) << tag;
        EXPECT_FALSE(layer->getPiece(tag)->getTitle()->isVisible()) << "an eaten piece shows no letter";
    }
    game->capture("game-board-eaten-pieces");
    // A disabled piece takes no touch; the tap lands on nothing that answers it.
    (void)game->tap(by::name("piece" + std::to_string(eaten[0])));
    game->step();
    EXPECT_EQ(slotLetters(), slotsHolding({ "C" })) << "an eaten piece ignores taps";

    auto account = serverAccount(*server);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->coins, 400);
    EXPECT_EQ(Player::shareInstance()->coins, 400);
    EXPECT_EQ(game->text(by::name("coinLabel")), "x400");
    EXPECT_EQ(lastEvent("useItemEvent"),
              (Parameters { { "propName", "咬三口" }, { "question", layer->getStoredAnswer() } }));
    // A sorted copy is compared because eatenPieces() lists tags in ascending order, while the
    // stored list may keep another order.
    std::vector<int32_t> stored = GameData::shareInstance()->biteByItemIndexList;
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<int32_t>(eaten.begin(), eaten.end())));
    // The extra steps leave time for a second charge to reach the server; the balance is then
    // asked for anew.
    game->step(60);
    EXPECT_EQ(serverAccount(*server)->coins, 400) << "charged exactly once";
    EXPECT_TRUE(layer->areButtonsEnabled());
}

// Two clips at 60 coins each are bought here: 500 goes to 440 with the first and to 380 with the
// second, which also completes the answer.
TEST_F(ItemScreenTest, AClipIsChargedOnceAndTheClawBringsTheFirstMissingLetter)
{
    start("items-clip", 5, 500);
    // A wrong letter in the first slot: the clip takes it out and brings the C.
    GameButtonLayer* layer = board();
    // The tag is kept because the piece is checked again after the clip, when it should be back
    // among the visible pieces.
    const int wrong = firstWrongPiece();
    ASSERT_TRUE(game->tap(by::name("piece" + std::to_string(wrong))));
    game->step();
    ASSERT_TRUE(game->tap(by::name("clipButton")));
    ASSERT_TRUE(game->untilNotification(USE_ITEM_BY_CLIP_API_NAME));
    EXPECT_FALSE(game->exists(by::name("loadingLayer"))) << "the clip shows no overlay";
    EXPECT_EQ(layer->getPiece(wrong)->isVisible(), true) << "the wrong letter went back";
    stage::Node* claw = game->driver().find(by::name("clawHandle"), false);
    ASSERT_TRUE(claw);
    EXPECT_EQ(serverAccount(*server)->coins, 440);

    // Stored at once; shown when the claw lets the piece go (5.5 seconds).
    EXPECT_LT(GameData::shareInstance()->answerButtontTagList[0], 0);
    // Counting 60 steps to a second, this is 210 steps or 3.5 of the 5.5 seconds. About 120 more
    // are needed, which the limit of 180 in the wait below covers.
    game->step(60 * 3 + 30); // over the piece, closed, lifted: mid-flight
    EXPECT_TRUE(layer->isHolding());
    EXPECT_TRUE(game->exists(by::name("carriedPiece")));
    game->capture("game-board-claw-mid-flight");
    EXPECT_FALSE(layer->areButtonsEnabled()) << "nothing can be touched while the claw moves";
    ASSERT_TRUE(game->untilShown(by::name("clippedLetter0"), 60 * 3));
    EXPECT_EQ(slotLetters(), slotsHolding({ "clip:C" }));
    ASSERT_TRUE(game->runUntil([layer] { return layer->areButtonsEnabled(); }, "the claw's return", 60));
    EXPECT_FALSE(layer->isHolding());
    EXPECT_EQ(Player::shareInstance()->coins, 440);
    EXPECT_EQ(game->text(by::name("coinLabel")), "x440");
    EXPECT_EQ(lastEvent("useItemEvent"),
              (Parameters { { "propName", "用夾子" }, { "question", layer->getStoredAnswer() } }));
    // Counted before the second clip, which is a purchase of its own.
    EXPECT_EQ(eventCount("useItemEvent"), 1);

    // The clipped letter cannot be tapped away, by touch or by Backspace.
    EXPECT_FALSE(game->exists(by::name("answerSlot0")));
    // The clipped slot's button is hidden, so touch has nothing to hit; the delete key reaches the
    // board another way and needs its own check.
    game->driver().input().deleteKey();
    game->step();
    EXPECT_EQ(slotLetters()[0], "clip:C");

    // A clip that completes the answer ends in the reward after the claw has left.
    RewardSeam::opened = 0;
    GameConnections::rewardLayer = &RewardSeam::open;
    // Taking size minus two letters from the second one leaves out the first, already clipped, and
    // the last. For a five-letter answer these are letters two to four, so exactly one slot stays
    // empty for the clip to fill.
    ASSERT_TRUE(tapLetters(*game, layer->getAnswer().substr(1, layer->getAnswer().size() - 2)));
    ASSERT_TRUE(game->tap(by::name("clipButton")));
    ASSERT_TRUE(game->untilNotification(USE_ITEM_BY_CLIP_API_NAME));
    // 300 steps are 5 seconds, still short of the claw's 5.5; the 60 steps after them bring it to
    // 6, by when the reward has to be open.
    game->step(60 * 5);
    EXPECT_EQ(RewardSeam::opened, 0) << "not before the claw has gone";
    game->step(60);
    EXPECT_EQ(RewardSeam::opened, 1);
    // Under the reward nothing of the answer shows, the clipped letters included.
    for (std::size_t slot = 0; slot < layer->getAnswer().size(); ++slot) {
        EXPECT_FALSE(game->exists(by::name("answerSlot" + std::to_string(slot)))) << slot;
        EXPECT_FALSE(game->exists(by::name("clippedLetter" + std::to_string(slot)))) << slot;
    }
    EXPECT_EQ(serverAccount(*server)->coins, 380);
    // The hook is static and would outlive this test, so it is cleared for whatever runs next.
    GameConnections::rewardLayer = nullptr;
}

// Each item is tried one coin short of its price and at exactly its price, which fixes the limit
// from both sides: 59 and 60 for the clip, 99 and 100 for the bite.
TEST_F(ItemScreenTest, TooFewCoinsShowTheItemAlertTakeNoCoinsAndChangeNothing)
{
    struct Row {
        const char* device;
        int coins;
        const char* button;
        bool bought;
    };
    const Row rows[] = {
        { "items-59", 59, "clipButton", false },
        { "items-60", 60, "clipButton", true },
        { "items-99", 99, "biteButton", false },
        { "items-100", 100, "biteButton", true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.button) + " with " + std::to_string(row.coins) + " coins");
        start(row.device, 5, row.coins);
        // A filled slot gives the snapshot something that a refused purchase could wrongly clear.
        ASSERT_TRUE(tapLetters(*game, "Q"));
        const Snapshot before = snapshot();
        ASSERT_TRUE(game->tap(by::name(row.button)));
        // The rows with enough coins only have to show that the exact price suffices and leaves 0;
        // the alert checks below are for the refused ones.
        if (row.bought) {
            ASSERT_TRUE(game->untilNotification(std::string(row.button) == "clipButton" ? USE_ITEM_BY_CLIP_API_NAME
                                                                                        : USE_ITEM_BY_BITE_API_NAME));
            EXPECT_EQ(serverAccount(*server)->coins, 0);
            // Dropped before the next row because playQuestion() builds the new game before its
            // assignment would release the old one; without this, two games would exist for a
            // moment.
            game.reset();
            continue;
        }
        game->step();
        ASSERT_TRUE(game->exists(by::name("itemAlertDialog")));
        EXPECT_EQ(alertMessage(), "Not enough gold");
        if (row.coins == 59)
            game->capture("game-not-enough-coins");
        ASSERT_TRUE(game->tap(by::name("freeCoinButton")));
        game->step();
        EXPECT_EQ(game->host().offerWallsOpened(), 1);
        EXPECT_EQ(lastEvent("clickFreeGoldPurchasedEvent"),
                  (Parameters { { "player_coins", std::to_string(row.coins) } }));
        EXPECT_TRUE(game->exists(by::name("itemAlertDialog"))) << "the free coins leave the alert open";
        ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
        ASSERT_TRUE(game->untilGone(by::name("itemAlertDialog")));
        EXPECT_TRUE(board()->areButtonsEnabled());
        // The snapshot asks the server again, so this also shows that no coins were taken there.
        EXPECT_EQ(snapshot(), before);
        // Zero is expected in the 99-coin row too, which follows a completed purchase, so the
        // count must not carry over from the game before.
        EXPECT_EQ(eventCount("useItemEvent"), 0);
        game.reset();
    }
}

TEST_F(ItemScreenTest, WithTheServerStoppedAPurchaseShowsTheErrorChangesNothingAndWorksOnceItIsBack)
{
    start("items-down", 5, 500);
    // The index counts from 0, so this taps the answer's fourth letter.
    ASSERT_TRUE(tapLetters(*game, answerLetter(3)));
    // Taken while the server still runs, because the coins in it come from there.
    const Snapshot before = snapshot();
    server->stop();
    for (const char* button : { "biteButton", "clipButton" }) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(game->tap(by::name(button)));
        ASSERT_TRUE(game->untilShown(by::name("alertDialog")));
        EXPECT_EQ(alertMessage(), "Error message: (-101)\nServer is now busy. Try again later.");
        EXPECT_FALSE(game->exists(by::name("loadingLayer")));
        EXPECT_FALSE(board()->areButtonsEnabled()) << "the alert's closing gives the board back";
        ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
        ASSERT_TRUE(game->untilGone(by::name("alertDialog")));
        EXPECT_TRUE(board()->areButtonsEnabled());
        // The fields are compared one by one with the coins of the local player, since a new
        // snapshot could not reach the stopped server.
        EXPECT_EQ(slotLetters(), before.slots);
        EXPECT_EQ(eatenPieces(), before.eaten);
        EXPECT_EQ(Player::shareInstance()->coins, 500);
    }
    ASSERT_TRUE(server->restart());
    // This also relies on the account outliving the restart: the balance must again read 500, from
    // the same session.
    EXPECT_EQ(snapshot(), before) << "no coins were taken";
    ASSERT_TRUE(game->tap(by::name("biteButton")));
    ASSERT_TRUE(game->untilNotification(USE_ITEM_BY_BITE_API_NAME));
    game->step();
    EXPECT_EQ(eatenPieces().size(), 3u);
    EXPECT_EQ(serverAccount(*server)->coins, 400);
}

// The refusal is decided in the game itself, so one step is enough for the alert to show; no reply
// or timeout has to be waited for.
TEST_F(ItemScreenTest, WithoutNetworkNothingIsSentAndTheAlertSaysSo)
{
    start("items-offline", 5, 500);
    EXPECT_EQ(eventCount("enterGuessPageEvent"), 1);
    game->setNetwork(false);
    game->step();
    // The question is opened a second time while offline, which is what would raise the entry
    // count if the network were ignored.
    openQuestion(*game, 5);
    EXPECT_EQ(eventCount("enterGuessPageEvent"), 1) << "the entry is only reported with network";
    for (const char* button : { "biteButton", "clipButton" }) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(game->tap(by::name(button)));
        game->step();
        EXPECT_EQ(alertMessage(), "Problem connecting.");
        ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
        ASSERT_TRUE(game->untilGone(by::name("alertDialog")));
    }
    // With the network back, the steps that follow give a purchase that had merely been held back
    // the chance to show up in the balance.
    game->setNetwork(true);
    game->step(30);
    EXPECT_EQ(serverAccount(*server)->coins, 500);
    EXPECT_TRUE(eatenPieces().empty());
}

TEST_F(ItemScreenTest, BitesUntilNoWrongPieceIsLeftThenTheBiteIsRefusedBeforeItIsBought)
{
    // Bites eat three wrong pieces each; the one that finds fewer eats what is left (paid all the
    // same) and says so; once none is left the bite is not sold.
    start("items-nothing-left", 5, 1000);
    // The board has 14 pieces, and those the answer does not need are wrong. An answer of 4
    // letters leaves 10 wrong pieces: three bites eat 9 and a fourth eats the last one.
    const std::size_t wrongPieces = 14 - board()->getAnswer().size();
    int bought = 0;
    while (board()->hasAnswerCanBite()) {
        SCOPED_TRACE("bite " + std::to_string(bought + 1));
        ASSERT_TRUE(game->tap(by::name("biteButton")));
        ASSERT_TRUE(game->untilNotification(USE_ITEM_BY_BITE_API_NAME));
        game->step();
        ++bought;
        // The expected total grows by three for each bite until it meets the number of wrong
        // pieces. With 10 of them it runs 3, 6, 9, 10, and only the fourth bite falls short of its
        // 12 and brings the alert.
        const std::size_t eaten = std::min(wrongPieces, 3u * static_cast<std::size_t>(bought));
        EXPECT_EQ(eatenPieces().size(), eaten);
        if (eaten < 3u * static_cast<std::size_t>(bought)) {
            EXPECT_EQ(alertMessage(), "There are no wrong letters left to bite!");
            ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
            ASSERT_TRUE(game->untilGone(by::name("alertDialog")));
        }
        // Ends the loop should the board go on reporting something to bite; four bites are enough
        // for up to 12 wrong pieces.
        ASSERT_LE(bought, 4);
    }
    // Adding 2 before dividing rounds up: 9 wrong pieces take 3 bites, 10 take 4.
    EXPECT_EQ(bought, static_cast<int>((wrongPieces + 2) / 3));
    EXPECT_EQ(serverAccount(*server)->coins, 1000 - 100 * bought);
    ASSERT_TRUE(game->tap(by::name("biteButton")));
    game->step();
    EXPECT_EQ(alertMessage(), "There are no wrong letters left to bite!");
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    // Time for an unwanted purchase to reach the server before its balance is read.
    game->step(30);
    EXPECT_EQ(serverAccount(*server)->coins, 1000 - 100 * bought) << "nothing left to bite: not bought";
    EXPECT_TRUE(tapAnswer(*game)) << "the answer's letters are all still there";
}

// A friend's free bite refused by the server reaches the board as a failure: -9 (this question
// already had that friend's bite) and -10 (five free bites used here) offer a bite for coins
// instead. The free-bite call is sent here as the friends' bites flow sends it.
TEST_F(ItemScreenTest, ARefusedFreeBiteOffersABoughtOne)
{
    struct Row {
        const char* name;
        int friends; // friends whose bites wait, one bite each (the game's own when 0)
        int usedFirst; // free bites used before the refused one
        const char* message;
    };
    const Row rows[] = {
        { "the same helper twice", 0, 1,
          "Bites offered by1 friends have already been used here, save them for the next quiz. Want to spend 100 gold "
          "for another bite?" },
        { "five used", 6, 5, "You already took 5 free bites. Want to spend 100 gold for another bite?" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same text serves as device and social id. It ends in the number of friends, which
        // keeps the accounts of the two rows apart.
        const std::string me = std::string("items-free-") + std::to_string(row.friends);
        Seed seed;
        std::vector<std::string> friends;
        for (int i = 1; i <= row.friends; ++i) {
            friends.push_back(me + "-friend" + std::to_string(i));
            seed.social(friends.back()).level(3);
        }
        Seed::Player& player = seed.social(me).device(me).level(5).coins(500).friends(friends);
        // One bite more is seeded than is used first, so that one is still waiting when the
        // refusal comes: two against one in the first row, six against five in the second.
        if (row.friends == 0) {
            player.freeBite("").freeBite("");
        } else {
            for (const std::string& id : friends)
                player.freeBite(id);
        }
        // Seeded directly and not through start(), because player() sets only level, coins and
        // chapters, with no friends or waiting bites.
        ASSERT_TRUE(server->seed(seed)) << server->problem();
        GameRun::Options options;
        options.deviceUuid = me;
        ASSERT_TRUE(playQuestion(game, *server, options, 5));
        // Used on this question behind the board's back (the board eats pieces for the bites it
        // takes itself).
        for (int used = 0; used < row.usedFirst; ++used)
            server->post("/api/freebite/use", { { "sid", Player::shareInstance()->sid } });
        // Nothing on the board is tapped for this call, so the offer appears only if the board
        // reacts to the failed reply by itself.
        FreeBiteUseAPI::create()->start();
        ASSERT_TRUE(game->untilShown(by::name("confirmDialog")));
        auto* offer = dynamic_cast<ConfirmCancelMessageBoxLayer*>(game->find(by::name("confirmDialog")));
        ASSERT_TRUE(offer);
        EXPECT_EQ(offer->getMessage(), row.message);
        if (row.friends == 0)
            game->capture("game-free-bite-refused-offer");
        EXPECT_FALSE(board()->areButtonsEnabled());
        ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
        game->step();
        EXPECT_FALSE(game->exists(by::name("confirmDialog"))) << "the offer goes when it is taken";
        ASSERT_TRUE(game->untilNotification(USE_ITEM_BY_BITE_API_NAME));
        game->step();
        // Only the bought bite shows on the board; the free ones posted straight to the server ate
        // nothing here.
        EXPECT_EQ(eatenPieces().size(), 3u);
        EXPECT_EQ(serverAccount(*server)->coins, 400);
        game.reset();
    }
}

} // namespace
