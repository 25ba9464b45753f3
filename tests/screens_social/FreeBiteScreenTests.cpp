// Friends' free bites on the question board against the reference server: a bite a friend gave
// through the mailbox shows as a count on the bite button, eats three wrong pieces with the
// friend's picture for no coins, and the server's refusals offer a bought bite or change nothing.
#include "SocialTestSupport.h"

#include "download/ZuImageDownloader.h"
#include "frame/NotificationNames.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "scenes/game/GameButtonLayer.h"
#include "scenes/game/GameSocialPlay.h"
#include "social/FriendListViewLayer.h"
#include "Utils/ConfirmCancelMessageBoxLayer.h"
#include "Utils/ZuControlButton.h"

#include "stage/Label.h"
#include "stage/Sprite.h"
#include "stage/TextureCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace screenkit;
using namespace playtest;
using namespace socialtest;

namespace {

class FreeBiteScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<TestServer>(Seed {}, testContentServer()); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override { ASSERT_TRUE(server->running()) << server->problem(); }
    void TearDown() override { game.reset(); }

    // The game as the device's player, on the board of question `question`.
    void play(const std::string& device, int question)
    {
        GameRun::Options options;
        options.deviceUuid = device;
        ASSERT_TRUE(playQuestion(game, *server, options, question));
    }

    // The bite button's mode once the server's count has come.
    void waitForCount() { ASSERT_TRUE(game->untilNotification(FREE_BITE_COUNT_API_NAME)); }

    ServerView me(const std::string& prefix) { return { *server, server->sessionOf(prefix + "-me") }; }

    static inline std::unique_ptr<TestServer> server;
    std::unique_ptr<GameRun> game;
};

// The picture sprite (tag 0) a friend's bite left on an eaten piece.
stage::Sprite* helperPicture(int tag)
{
    ZuControlButton* piece = board()->getPiece(tag);
    return piece ? dynamic_cast<stage::Sprite*>(piece->getChildByTag(0)) : nullptr;
}

TEST_F(FreeBiteScreenTest, ABiteAFriendApprovedInTheMailboxEatsThreePiecesWithTheFriendsPictureForNoCoins)
{
    Seed seed = meWithTwoFriends("fa", 5);
    // Me asked Ann for a bite; Ann approves it in her mailbox.
    seed.social("fa_ann").request("fa_me", "bite", 0, 0, 60);
    ASSERT_TRUE(server->seed(seed)) << server->problem();

    play("fa-ann", 5);
    ASSERT_TRUE(game->untilNotification(REQUEST_LIST_API_NAME));
    ASSERT_TRUE(game->tap(by::name("mailButton")));
    ASSERT_TRUE(game->untilShown(by::name("friendListRow")));
    ASSERT_EQ(friendList(*game)->getRequests().size(), 1u);
    ASSERT_TRUE(game->tap(by::name("friendListConfirm")));
    ASSERT_TRUE(game->untilNotification(APPROVE_REQUEST_API_NAME));
    ASSERT_TRUE(game->untilGone(by::name("friendListView")));
    game.reset();

    ServerView server_me = me("fa");
    ASSERT_EQ(server_me.freeBiteCount(), 1);
    play("fa-me", 5);
    waitForCount();
    GameButtonLayer* layer = board();
    EXPECT_EQ(game->text(by::name("freeBiteCountLabel")), "X1");
    EXPECT_FALSE(game->exists(by::name("bitePriceLabel"))) << "the price gives way to the count";
    EXPECT_FALSE(game->exists(by::name("biteCoinIcon")));
    EXPECT_EQ(Player::shareInstance()->freeBiteCount, 1);
    game->capture("game-bite-button-free");

    ASSERT_TRUE(tapLetters(*game, "C"));
    ASSERT_TRUE(game->tap(by::name("biteButton")));
    EXPECT_TRUE(game->exists(by::name("loadingLayer"))) << "the overlay covers the free bite";
    ASSERT_TRUE(game->untilNotification(FREE_BITE_USE_API_NAME));
    game->step();
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));
    const std::vector<int> eaten = eatenPieces();
    ASSERT_EQ(eaten.size(), 3u);
    const std::string annPicture = GameData::shareInstance()->totalHelperUrlList.at(0);
    EXPECT_NE(annPicture.find("avatars/fa_ann"), std::string::npos) << annPicture;
    for (int tag : eaten) {
        EXPECT_TRUE(layer->getBoard().isWrongPiece(tag)) << tag;
        EXPECT_FALSE(layer->getPiece(tag)->getTitle()->isVisible()) << "an eaten piece shows no letter";
        ASSERT_TRUE(helperPicture(tag)) << "piece " << tag << " carries the friend's picture";
    }
    std::vector<int32_t> stored = GameData::shareInstance()->biteByFreeIndexList;
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<int32_t>(eaten.begin(), eaten.end())));
    EXPECT_EQ(GameData::shareInstance()->totalHelperUrlList, std::vector<std::string>(3, annPicture));
    EXPECT_TRUE(GameData::shareInstance()->biteByItemIndexList.empty());

    // The picture arrives from the content server and replaces the default one on each piece.
    ASSERT_TRUE(game->runUntil([&] { return ZuImageDownloader::getImageCacheFilePath(annPicture, "") != ""; },
                               "Ann's picture cached", 600));
    ASSERT_TRUE(game->untilNotification(IMAGE_UPDATE_EVENT));
    game->step();
    stage::Texture2D* cached
        = stage::TextureCache::shared().addImage(ZuImageDownloader::getImageCacheFilePath(annPicture, ""));
    ASSERT_TRUE(cached);
    for (int tag : eaten)
        EXPECT_EQ(helperPicture(tag)->getTexture(), cached) << "piece " << tag;
    game->capture("game-free-bite-friend-picture");

    // No coins: the server and the profile keep 500; the server's count dropped once, and the
    // button buys with coins again.
    ASSERT_TRUE(game->untilNotification(FREE_BITE_COUNT_API_NAME));
    EXPECT_EQ(server_me.coins(), 500);
    EXPECT_EQ(Player::shareInstance()->coins, 500);
    EXPECT_EQ(server_me.freeBiteCount(), 0);
    EXPECT_EQ(game->driver().postedCount(FREE_BITE_USE_API_NAME), 1);
    EXPECT_EQ(game->text(by::name("bitePriceLabel")), "100");
    EXPECT_FALSE(game->exists(by::name("freeBiteCountLabel")));
    EXPECT_TRUE(layer->areButtonsEnabled());
    // An eaten piece takes no tap.
    (void)game->tap(by::name("piece" + std::to_string(eaten[0])));
    game->step();
    EXPECT_EQ(slotLetters(), slotsHolding({ "C" }));

    // Back on the question later: the eaten pieces keep the friend's picture from the cache.
    openQuestion(*game, 5);
    for (int tag : eaten) {
        ASSERT_TRUE(helperPicture(tag)) << tag;
        EXPECT_EQ(helperPicture(tag)->getTexture(), cached) << "piece " << tag << " after coming back";
        EXPECT_FALSE(board()->getPiece(tag)->isEnabled());
    }
}

TEST_F(FreeBiteScreenTest, TheBiteButtonShowsTheServersCountOrThePrice)
{
    struct Row {
        const char* prefix;
        int bites;
        const char* label; // null: the price and the coin
    };
    const Row rows[] = {
        { "fc0", 0, nullptr },
        { "fc1", 1, "X1" },
        { "fc99", 99, "X99" },
        { "fc150", 150, "X99+" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.prefix);
        Seed seed = meWithTwoFriends(row.prefix, 5);
        for (int i = 0; i < row.bites; ++i)
            seed.social(std::string(row.prefix) + "_me").freeBite(i % 2 ? "" : std::string(row.prefix) + "_ann");
        ASSERT_TRUE(server->seed(seed)) << server->problem();
        play(std::string(row.prefix) + "-me", 5);
        waitForCount();
        EXPECT_EQ(Player::shareInstance()->freeBiteCount, row.bites);
        if (row.label) {
            EXPECT_EQ(game->text(by::name("freeBiteCountLabel")), row.label);
            EXPECT_FALSE(game->exists(by::name("bitePriceLabel")));
        } else {
            EXPECT_FALSE(game->exists(by::name("freeBiteCountLabel")));
            EXPECT_EQ(game->text(by::name("bitePriceLabel")), "100");
            EXPECT_TRUE(game->exists(by::name("biteCoinIcon")));
            game->capture("game-bite-button-price");
            // A tap buys a bite.
            ASSERT_TRUE(game->tap(by::name("biteButton")));
            ASSERT_TRUE(game->untilNotification(USE_ITEM_BY_BITE_API_NAME));
            EXPECT_EQ(me(row.prefix).coins(), 400);
        }
        if (row.bites == 150)
            game->capture("game-bite-button-free-99-plus");
        game.reset();
    }
}

TEST_F(FreeBiteScreenTest, WithoutNetworkTheButtonKeepsItsLabelsAndBuysWithCoins)
{
    Seed seed = meWithTwoFriends("fn", 5);
    seed.social("fn_me").freeBite("fn_ann");
    ASSERT_TRUE(server->seed(seed)) << server->problem();
    play("fn-me", 5);
    waitForCount();
    EXPECT_EQ(game->text(by::name("freeBiteCountLabel")), "X1");
    game->setNetwork(false);
    // The friend list closing brings the button up to date; without network it buys.
    board()->updateButtonBiteUI();
    EXPECT_EQ(game->text(by::name("freeBiteCountLabel")), "X1") << "the labels stay as they are";
    ASSERT_TRUE(game->tap(by::name("biteButton")));
    game->step();
    EXPECT_EQ(alertMessage(*game), "Problem connecting.");
    EXPECT_EQ(game->driver().postedCount(FREE_BITE_USE_API_NAME), 0);
    EXPECT_EQ(me("fn").freeBiteCount(), 1);
}

TEST_F(FreeBiteScreenTest, RefusedFreeBitesOfferABoughtOneOrChangeNothing)
{
    struct Row {
        const char* prefix;
        int status;
        const char* message; // the confirm box's, or null for none
    };
    const Row rows[] = {
        { "fr9", -9,
          "Bites offered by1 friends have already been used here, save them for the next quiz. Want to spend 100 "
          "gold for another bite?" },
        { "fr10", -10, "You already took 5 free bites. Want to spend 100 gold for another bite?" },
        { "fr11", -11, nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.prefix);
        const std::string prefix = row.prefix;
        Seed seed = meWithTwoFriends(prefix, 5);
        // The friends first: adding players moves the seed's own, so Me is asked for each time.
        if (row.status == -10) {
            for (int i = 1; i < 6; ++i)
                seed.social(prefix + "_f" + std::to_string(i)).name("F" + std::to_string(i)).level(5);
        }
        Seed::Player& mine = seed.social(prefix + "_me");
        if (row.status == -9) {
            // Two of Ann's bites: once one is used here, the other is refused on this question.
            mine.freeBite(prefix + "_ann").freeBite(prefix + "_ann");
        } else if (row.status == -10) {
            for (int i = 0; i < 6; ++i)
                mine.freeBite(i == 0 ? "" : prefix + "_f" + std::to_string(i));
            for (int i = 1; i < 6; ++i)
                mine.friends({ prefix + "_f" + std::to_string(i) });
        } else {
            mine.freeBite(prefix + "_ann");
        }
        ASSERT_TRUE(server->seed(seed)) << server->problem();
        play(prefix + "-me", 5);
        waitForCount();
        ASSERT_TRUE(game->exists(by::name("freeBiteCountLabel")));
        // What the server already holds for this question, used behind the board's back.
        const ServerView view = me(prefix);
        const int before = row.status == -10 ? 5 : 1;
        for (int i = 0; i < before; ++i)
            server->post("/api/freebite/use", { { "sid", view.sid } });
        const std::vector<int> eatenBefore = eatenPieces();

        ASSERT_TRUE(game->tap(by::name("biteButton")));
        ASSERT_TRUE(game->untilNotification(ERROR_DELEGATE_NAME));
        game->step();
        EXPECT_FALSE(game->exists(by::name("loadingLayer")));
        EXPECT_EQ(eatenPieces(), eatenBefore) << "nothing eaten";
        EXPECT_EQ(view.coins(), 500);
        if (!row.message) {
            EXPECT_FALSE(game->exists(by::name("confirmDialog")));
            EXPECT_EQ(alertMessage(*game), "(no alert)");
            EXPECT_TRUE(board()->areButtonsEnabled()) << "the board is played on";
            ASSERT_TRUE(tapLetters(*game, "C"));
            EXPECT_EQ(slotLetters(), slotsHolding({ "C" }));
            game.reset();
            continue;
        }
        auto* confirm = dynamic_cast<ConfirmCancelMessageBoxLayer*>(game->find(by::name("confirmDialog")));
        ASSERT_TRUE(confirm);
        EXPECT_EQ(confirm->getMessage(), row.message);
        EXPECT_FALSE(board()->areButtonsEnabled());
        if (row.status == -10)
            game->capture("game-free-bite-five-used-offer");
        // OK buys the bite with coins.
        ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
        ASSERT_TRUE(game->untilNotification(USE_ITEM_BY_BITE_API_NAME));
        game->step();
        EXPECT_EQ(view.coins(), 400);
        EXPECT_EQ(GameData::shareInstance()->biteByItemIndexList.size(), 3u);
        EXPECT_TRUE(board()->areButtonsEnabled());
        game.reset();
    }
}

TEST_F(FreeBiteScreenTest, AFreeBiteWithTwoWrongPiecesLeftEatsBothThenSaysSo)
{
    Seed seed = meWithTwoFriends("ft", 10);
    seed.social("ft_me").freeBite("ft_ann").freeBite("ft_bob");
    ASSERT_TRUE(server->seed(seed)) << server->problem();
    play("ft-me", 10);
    waitForCount();
    // CBQBA (C1Q10 with its digits as letters) has 9 wrong pieces: one in a slot, six eaten by two bites, two left.
    GameButtonLayer* layer = board();
    const int wrong = firstWrongPiece();
    ASSERT_TRUE(game->tap(by::name("piece" + std::to_string(wrong))));
    game->step();
    for (int bite = 0; bite < 2; ++bite) {
        ASSERT_TRUE(game->tap(by::name("biteButton")));
        ASSERT_TRUE(game->untilNotification(FREE_BITE_USE_API_NAME));
        ASSERT_TRUE(game->untilNotification(FREE_BITE_COUNT_API_NAME));
        game->step();
    }
    ASSERT_EQ(eatenPieces().size(), 6u);
    // A third friend's bite: the seed gives one more, and the button shows it once asked again.
    Seed more;
    more.social("ft_me").freeBite("");
    ASSERT_TRUE(server->seed(more)) << server->problem();
    layer->updateButtonBiteUI();
    waitForCount();
    ASSERT_TRUE(game->tap(by::name("biteButton")));
    ASSERT_TRUE(game->untilNotification(FREE_BITE_USE_API_NAME));
    game->step();
    EXPECT_EQ(eatenPieces().size(), 8u) << "both left are eaten";
    EXPECT_EQ(GameData::shareInstance()->biteByFreeIndexList.size(), 8u);
    EXPECT_EQ(alertMessage(*game), "There are no wrong letters left to bite!");
    EXPECT_FALSE(layer->areButtonsEnabled());
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    game->step();
    EXPECT_TRUE(layer->areButtonsEnabled());
    // The wrong piece in its slot still counts: a tap on the bite button asks the server.
    EXPECT_TRUE(layer->hasAnswerCanBite());
}

} // namespace
