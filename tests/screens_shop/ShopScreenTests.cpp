// The coin shop as a player meets it, against the reference server and its store simulator: the
// product list, buying, a purchase cancelled or failed in the store, the network lost after
// paying, a forged receipt, a product list that is empty or cannot be read.
#include "ShopTestSupport.h"

#include "../e2e/TestPacks.h"

#include "frame/HostEntryPoints.h"
#include "frame/NotificationNames.h"
#include "shop/PurchaseLayer.h"
#include "shop/RetryPurchaseUtils.h"
#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/ZuControlButton.h"

#include "api/APIBase.h"
#include "api/NetworkRecoveryProcedure.h"
#include "stage/SettingsStore.h"
#include "stage/TableView.h"

#include <httplib.h>

#include <thread>

namespace {

using namespace shoptest;
using Kind = host::AnalyticsRecorder::Kind;
using Answer = desktop::DesktopHost::PurchaseAnswer;

std::string parameter(const host::AnalyticsRecorder::Record& record, const std::string& key)
{
    for (const auto& [name, value] : record.parameters) {
        if (name == key) {
            if (const auto* text = std::get_if<std::string>(&value))
                return *text;
            return std::to_string(std::get<std::int64_t>(value));
        }
    }
    return "<absent>";
}

bool shopControlsEnabled(PurchaseLayer* shop)
{
    return shop->isKeypadEnabled() && shop->getCancelButton()->isEnabled() && shop->getListView()->isTouchEnabled();
}

PurchaseLayer* shopOf(GameRun& game)
{
    return dynamic_cast<PurchaseLayer*>(game.find(by::name("purchaseLayer")));
}

class ShopScreenTest : public ShopTest { };

} // namespace

TEST_F(ShopScreenTest, TheServersProductsInItsOrderThenFreeGoldWhichOpensTheOfferWallAndLeavesTheShopOpen)
{
    TopBarScene shown = showTopBar();
    ASSERT_TRUE(openShop());
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));
    const std::pair<const char*, const char*> rows[]
        = { { "100 Gold", "$0.99" }, { "550 Gold", "$4.99" }, { "1200 Gold", "$9.99" }, { "Free Gold", "FREE" } };
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(game->text(by::name("purchaseTitle" + std::to_string(i))), rows[i].first) << "row " << i;
        EXPECT_EQ(game->text(by::name("purchasePrice" + std::to_string(i))), rows[i].second) << "row " << i;
    }
    EXPECT_FALSE(game->exists(by::name("purchaseTitle4")));
    ASSERT_EQ(analyticsOf("clickShopEvent").size(), 1u);
    EXPECT_TRUE(analyticsOf("clickShopEvent")[0].timed);
    game->capture("shop");

    ASSERT_TRUE(game->tap(by::title("Free Gold")) || game->tap(by::name("purchaseItemButton3")));
    EXPECT_EQ(game->host().offerWallsOpened(), 1);
    ASSERT_EQ(analyticsOf("clickFreeGoldPurchasedEvent").size(), 1u);
    EXPECT_EQ(parameter(analyticsOf("clickFreeGoldPurchasedEvent")[0], "player_coins"), "500");
    EXPECT_TRUE(game->exists(by::name("purchaseLayer"))) << "the shop stays open";

    // Closed with the back key, then opened again and closed with its button: the top bar is back.
    ASSERT_TRUE(game->back());
    EXPECT_FALSE(game->exists(by::name("purchaseLayer")));
    ASSERT_TRUE(openShop());
    ASSERT_TRUE(game->tap(by::name("purchaseCancelButton")));
    game->step();
    EXPECT_FALSE(game->exists(by::name("purchaseLayer")));
    EXPECT_EQ(shown.buttons->getPurchaseLayer(), nullptr);
    EXPECT_TRUE(shown.buttons->getCoinButton()->isEnabled());
    EXPECT_EQ(game->text(by::name("coinLabel")), "x500");
    int ended = 0;
    for (const auto& record : analyticsOf("clickShopEvent"))
        ended += record.kind == Kind::TimedEventEnd;
    EXPECT_EQ(ended, 2) << "each visit's timed event ends when the shop is left";
}

TEST_F(ShopScreenTest, BuyingTheSmallestProductIsCreditedOnceConsumedAndNothingStaysPending)
{
    TopBarScene shown = showTopBar();
    ASSERT_TRUE(openShop());
    PurchaseLayer* shop = shopOf(*game);
    ASSERT_NE(shop, nullptr);
    ASSERT_EQ(stage::SettingsStore::getInstance()->getIntegerForKey("have_purchase"), 0);

    ASSERT_TRUE(game->tap(by::name("purchaseItemButton0")));
    EXPECT_TRUE(game->exists(by::name("processingLayer")));
    EXPECT_FALSE(shopControlsEnabled(shop)) << "nothing else can be touched while the purchase runs";
    EXPECT_FALSE(game->back()) << "nor can the back key leave";
    game->capture("shop-processing");

    ASSERT_TRUE(game->untilGone(by::name("processingLayer")));
    EXPECT_TRUE(shopControlsEnabled(shop));
    EXPECT_FALSE(game->exists(by::name("purchaseNotCreditedAlert")));
    EXPECT_EQ(onServer->coins(), kStartCoins + 100) << "credited once";
    EXPECT_EQ(onServer->unconsumed(), 0) << "consumed";
    EXPECT_TRUE(nothingPending());
    EXPECT_FALSE(RetryPurchaseUtils::shareInstance()->getQueryInventoryStatus());
    EXPECT_EQ(requestsSinceStart(kCharges), 1);

    // The profile takes the balance the charge answered (a screen that sells for coins takes the
    // bought ones at once); a status refresh agrees.
    EXPECT_EQ(Player::shareInstance()->coins, kStartCoins + 100);
    shown.buttons->updateCoin();
    ASSERT_TRUE(game->untilNotification(USER_STATUS_API_NAME));
    EXPECT_EQ(Player::shareInstance()->coins, kStartCoins + 100);

    // The first purchase of the installation, with the chapter open, was reported once, with the
    // product, the current question's answer and the level.
    auto purchased = analyticsOf("productPurchasedEvent");
    ASSERT_EQ(purchased.size(), 1u);
    EXPECT_FALSE(purchased[0].timed);
    EXPECT_EQ(parameter(purchased[0], "productID"), std::string("android_") + kSmallestProduct);
    EXPECT_EQ(parameter(purchased[0], "question"), testAnswer(2, 4));
    EXPECT_EQ(parameter(purchased[0], "level"), "45");
    EXPECT_EQ(stage::SettingsStore::getInstance()->getIntegerForKey("have_purchase"), 1);
    const std::string trackerEvent = R"("kind":"event","category":"productPurchasedEvent","action":"android_)"
        + std::string(kSmallestProduct) + R"(","label":")" + testAnswer(2, 4) + R"(","value":1)";
    int tracked = 0;
    for (const std::string& line : trackerLines(*game))
        tracked += line.find(trackerEvent) != std::string::npos;
    EXPECT_EQ(tracked, 1) << "the tracker's event, once";

    // A second purchase is credited on its own and reported no more.
    ASSERT_TRUE(game->tap(by::name("purchaseItemButton0")));
    ASSERT_TRUE(game->untilGone(by::name("processingLayer")));
    EXPECT_EQ(onServer->coins(), kStartCoins + 200);
    EXPECT_EQ(onServer->unconsumed(), 0);
    EXPECT_EQ(analyticsOf("productPurchasedEvent").size(), 1u);
    EXPECT_EQ(requestsSinceStart(kCharges), 2);
    EXPECT_EQ(Player::shareInstance()->coins, kStartCoins + 200);
    // Left: the top bar shows what was bought.
    ASSERT_TRUE(game->back());
    EXPECT_EQ(game->text(by::name("coinLabel")), "x" + std::to_string(kStartCoins + 200));
}

TEST_F(ShopScreenTest, APurchaseCancelledOrFailedInTheStoreBuysNothingAndGivesTheShopBack)
{
    struct Row {
        const char* name;
        Answer answer;
        bool networkUp;
    };
    // The lost network comes last: switched on again it would start a session recovery.
    const Row rows[] = {
        { "the player cancels", Answer::Cancel, true },
        { "the store fails it", Answer::Fail, true },
        { "no network to reach the store", Answer::Pay, false },
    };
    showTopBar();
    ASSERT_TRUE(openShop());
    PurchaseLayer* shop = shopOf(*game);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        game->host().setPurchaseAnswer(row.answer);
        game->setNetwork(row.networkUp);
        ASSERT_TRUE(game->tap(by::name("purchaseItemButton0")));
        EXPECT_TRUE(game->exists(by::name("processingLayer")));
        ASSERT_TRUE(game->untilGone(by::name("processingLayer")));
        EXPECT_TRUE(shopControlsEnabled(shop));
        EXPECT_FALSE(game->exists(by::name("alertDialog"))) << "the store said it all; the shop adds nothing";
        EXPECT_TRUE(nothingPending());
        EXPECT_EQ(onServer->unconsumed(), 0);
        EXPECT_EQ(requestsSinceStart(kCharges), 0);
    }
    EXPECT_EQ(onServer->coins(), kStartCoins);
    EXPECT_TRUE(analyticsOf("productPurchasedEvent").empty());
}

TEST_F(ShopScreenTest, NetworkLostAfterPayingKeepsNothingPendingAndTheNextInventoryQueryCreditsItOnce)
{
    TopBarScene shown = showTopBar();
    ASSERT_TRUE(openShop());
    PurchaseLayer* shop = shopOf(*game);
    ASSERT_TRUE(game->tap(by::name("purchaseItemButton0")));
    // Paid in the store; the network goes before the game hears of it.
    ASSERT_TRUE(onServer->untilUnconsumed(1));
    game->setNetwork(false);
    ASSERT_TRUE(game->untilShown(by::name("purchaseNotCreditedAlert")));
    EXPECT_FALSE(game->exists(by::name("processingLayer")));
    EXPECT_EQ(dynamic_cast<AlertMessageBoxLayer*>(game->find(by::name("purchaseNotCreditedAlert")))->getMessage(),
              PurchaseLayer::kNotCreditedMessage);
    EXPECT_TRUE(nothingPending()) << "without network the purchase is not recorded";
    EXPECT_EQ(requestsSinceStart(kCharges), 0);
    game->capture("shop-purchase-not-credited");

    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    EXPECT_TRUE(shopControlsEnabled(shop));
    ASSERT_TRUE(game->back());
    EXPECT_EQ(onServer->unconsumed(), 1) << "the store still holds it";

    // The network comes back (the session is renewed first); the coin button's inventory query
    // finds the purchase and has it credited and consumed.
    game->setNetwork(true);
    ASSERT_TRUE(game->runUntil([] { return NetworkRecoveryProcedure::shareInstance()->getCurrentStatus() == 1; },
                               "the session renewed"));
    ASSERT_TRUE(openShop());
    ASSERT_TRUE(game->untilNotification(CHARGE_API_NAME));
    ASSERT_TRUE(game->runUntil(
        [] { return !RetryPurchaseUtils::shareInstance()->getQueryInventoryStatus() && nothingPending(); },
        "the consumption reported"));
    EXPECT_EQ(onServer->coins(), kStartCoins + 100);
    EXPECT_EQ(onServer->unconsumed(), 0);
    EXPECT_EQ(requestsSinceStart(kCharges), 1);
    EXPECT_TRUE(shopControlsEnabled(shopOf(*game)));
    (void)shown;
}

TEST_F(ShopScreenTest, AForgedReceiptIsRefusedNeverCreditedAndSentAgainOnlyAfterGrowingDelays)
{
    TopBarScene shown = showTopBar();
    // A purchase the host hands over that the store never made.
    const std::string forged = R"({"orderId":"SIM.forged","productId":"bonbrix_gold_pack_1200"})";
    HostEntryPoints::validatePurchase(
        R"({"receiptData":"{\"orderId\":\"SIM.forged\",\"productId\":\"bonbrix_gold_pack_1200\"}",)"
        R"("signatureData":"Zm9yZ2VkIHNpZ25hdHVyZQ==","purchaseItemID":"bonbrix_gold_pack_1200"})");
    ASSERT_EQ(Player::shareInstance()->purchaseData, forged);

    // Ten seconds of game time: the charge at once, its re-send at once, then after 2 s and 4 s.
    game->step(10 * 60);
    EXPECT_EQ(requestsSinceStart(kCharges), 4);
    EXPECT_EQ(RetryPurchaseUtils::shareInstance()->getChargeFailures(), 4);
    EXPECT_EQ(onServer->coins(), kStartCoins) << "never credited";
    EXPECT_EQ(requestsSinceStart(kConsumptions), 0);
    EXPECT_EQ(Player::shareInstance()->purchaseData, forged) << "kept pending for the next start";

    // The coin button is not held up by the refused charge: the shop opens, and the store's
    // inventory, which does not hold the forged purchase, ends its pending life.
    ASSERT_TRUE(openShop());
    EXPECT_TRUE(nothingPending());
    game->step(10 * 60);
    EXPECT_EQ(requestsSinceStart(kCharges), 4) << "no re-send once it is no longer pending";
    (void)shown;
}

TEST_F(ShopScreenTest, AChargeWhoseSessionRenewalFailsGivesWayToTheNotCreditedAlertAndIsCreditedOnceTheLoginWorks)
{
    TopBarScene shown = showTopBar();
    ASSERT_TRUE(openShop());
    PurchaseLayer* shop = shopOf(*game);
    // The server no longer knows the game's session (the charge meets -99), and it refuses the
    // renewal's login (a device identifier longer than it takes).
    Player* player = Player::shareInstance();
    const std::string realDevice = player->deviceUUID;
    player->sid = "a-session-the-server-forgot";
    player->deviceUUID = std::string(200, 'd');

    const std::int64_t loginsBefore = server->requestCount(kLogins);
    ASSERT_TRUE(game->tap(by::name("purchaseItemButton0")));
    ASSERT_TRUE(game->untilShown(by::name("purchaseNotCreditedAlert")));
    EXPECT_FALSE(game->exists(by::name("processingLayer"))) << "the waiting layer gives way";
    EXPECT_EQ(requestsSinceStart(kCharges), 2) << "sent, renewed in vain, sent again at once, renewed in vain";
    EXPECT_EQ(server->requestCount(kLogins) - loginsBefore, 2);
    EXPECT_EQ(player->purchaseItemID, kSmallestProduct) << "kept pending";
    EXPECT_EQ(onServer->coins(), kStartCoins);
    game->capture("shop-charge-renewal-failed");

    // Both dialogs answered (the login's failure and the shop's own): the shop is usable again.
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    game->step();
    EXPECT_TRUE(game->exists(by::name("dialogOkButton"))) << "the second dialog is still there";
    game->capture("shop-charge-renewal-failed-second-dialog");
    while (game->exists(by::name("dialogOkButton"))) {
        ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
        game->step();
    }
    EXPECT_TRUE(shopControlsEnabled(shop));

    // The login works again: the next re-send (2 s after the second failure) renews the session
    // and the purchase is credited once.
    player->deviceUUID = realDevice;
    ASSERT_TRUE(game->untilNotification(CHARGE_API_NAME, 5 * 60));
    ASSERT_TRUE(game->runUntil(
        [] { return !RetryPurchaseUtils::shareInstance()->getQueryInventoryStatus() && nothingPending(); },
        "the consumption reported"));
    EXPECT_EQ(onServer->coins(), kStartCoins + 100);
    EXPECT_EQ(onServer->unconsumed(), 0);
    EXPECT_EQ(requestsSinceStart(kCharges), 4);
    (void)shown;
}

TEST_F(ShopScreenTest, AProductListThatIsEmptyOrCannotBeReadShowsOnlyTheFreeRowOrTheServersErrorNeverACrash)
{
    // A game server whose product list is canned; the rest of the game keeps the real one.
    httplib::Server canned;
    canned.set_keep_alive_max_count(1); // stopping never waits for an idle connection
    std::string body;
    canned.Post("/api/game/retrieve_data", [&body](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/json");
    });
    const int port = canned.bind_to_any_port("127.0.0.1");
    std::thread serving([&canned] { canned.listen_after_bind(); });
    while (!canned.is_running())
        std::this_thread::yield();

    struct Row {
        const char* name;
        std::string reply;
        int rows; // -1: no shop, the server's error instead
    };
    const Row rows[] = {
        { "empty", R"({"status":1,"shop_items":[]})", 1 },
        { "not a list", R"({"status":1,"shop_items":"none"})", 1 },
        { "rows of the wrong kind", R"({"status":1,"shop_items":[7,"x",{"itemID":5,"title":[],"price":null}]})", -2 },
        { "not JSON", "<html>", -1 },
    };
    TopBarScene shown = showTopBar();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        body = row.reply;
        APIBase::setAPIBaseURL("http://127.0.0.1:" + std::to_string(port) + "/api/");
        ASSERT_TRUE(game->tap(by::name("coinButton")));
        if (row.rows == -1) {
            ASSERT_TRUE(game->untilShown(by::name("alertDialog")));
            EXPECT_FALSE(game->exists(by::name("purchaseLayer")));
            EXPECT_FALSE(RetryPurchaseUtils::shareInstance()->getQueryInventoryStatus());
            ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
            EXPECT_TRUE(shown.buttons->getCoinButton()->isEnabled());
        } else {
            ASSERT_TRUE(game->untilShown(by::name("purchaseLayer")));
            PurchaseLayer* shop = shopOf(*game);
            const std::size_t count = shop->getItems().size();
            if (row.rows > 0) {
                EXPECT_EQ(count, static_cast<std::size_t>(row.rows));
            }
            EXPECT_EQ(game->text(by::name("purchaseTitle" + std::to_string(count - 1))), "Free Gold");
            if (std::string(row.name) == "empty")
                game->capture("shop-empty-product-list");
            ASSERT_TRUE(game->back());
        }
        APIBase::setAPIBaseURL(server->apiBaseUrl());
    }
    canned.stop();
    serving.join();
}
