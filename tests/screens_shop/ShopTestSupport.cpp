/*
 * Builds and dismantles the world of one shop test. Setup seeds a fresh player on the suite's
 * shared server, starts and signs in the game, then writes the profile and question data directly.
 * Tests next call showTopBar and then openShop, which taps the coin button that scene provides.
 */
#include "ShopTestSupport.h"

#include "model/Question.h"

#include <filesystem>

namespace shoptest {

void ShopTest::SetUp()
{
    // A fatal failure here skips the test body, so tests may use game and onServer unchecked.
    ASSERT_TRUE(server->running()) << server->problem();
    const std::string suffix = nextPlayer();
    device = "shop-device-" + suffix;
    socialId = "shop_me_" + suffix;
    ASSERT_TRUE(server->seed(shopperSeed(device, socialId))) << server->problem();
    // The server outlives each test, so its totals are noted before the game starts; with 7
    // earlier charges, a total of 9 reads as 2.
    for (const char* counted : { kCharges, kConsumptions })
        countsAtStart[counted] = server->requestCount(counted);
    GameRun::Options options;
    options.deviceUuid = device;
    options.socialUser = socialId; // the store account that buys
    game = std::make_unique<GameRun>(*server, options);
    onServer = std::make_unique<PlayerOnServer>(*server, device, socialId);
    ASSERT_TRUE(signInWithTheDevice(*game));

    // What the sign-in flow would have stored: the player's place, and its chapter's question file
    // in the question folder (for the analytics of a purchase, which name the current question).
    Player* player = Player::shareInstance();
    player->level = "45";
    player->chapterOpened = true;
    player->coins = kStartCoins;
    player->saveDataToLocal();
    const std::filesystem::path questions = game->dataFolder() / "pralinko";
    std::filesystem::create_directories(questions);
    const std::string unpack = "unzip -o -q '" + (server->folder() / "content" / "packs" / "q2.zip").string() + "' -d '"
        + questions.string() + "'";
    ASSERT_EQ(std::system(unpack.c_str()), 0) << unpack;
    Question::shareInstance()->questionOrder.clear();
    // Identity order: position 4 holds "4".
    for (int i = 0; i < Question::kQuestionsPerChapter; ++i)
        Question::shareInstance()->questionOrder.push_back(std::to_string(i));
}

void ShopTest::TearDown()
{
    // The game ends before the base class may restart the server.
    game.reset();
    ShopServerSuite::TearDown();
}

TopBarScene ShopTest::showTopBar()
{
    TopBarScene shown = TopBarScene::make(false);
    game->show(shown.scene);
    // ASSERT_TRUE needs a void function, so a timeout here is recorded and the scene still
    // returned.
    EXPECT_TRUE(game->untilNotification(REQUEST_LIST_API_NAME));
    game->step();
    return shown;
}

::testing::AssertionResult ShopTest::openShop()
{
    if (auto tapped = game->tap(by::name("coinButton")); !tapped)
        return tapped;
    return game->untilShown(by::name("purchaseLayer"));
}

} // namespace shoptest
