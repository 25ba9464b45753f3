#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/BackgroundBaseLayer.h"
#include "Utils/ButtonBaseLayer.h"
#include "Utils/ZuControlButton.h"

#include "frame/Callbacks.h"
#include "frame/FrameConnections.h"
#include "frame/NotificationNames.h"
#include "model/PurchaseItem.h"

#include "KitTestSupport.h"

#include "stage/NineSliceSprite.h"
#include "stage/Sprite.h"

namespace {

using kittest::KitTest;

class SceneBaseLayersTest : public KitTest {
protected:
    // Builds the bar below the running scene and steps a frame before handing it over, so a test
    // can tap at once. The scene holds the layer; with false, getBonusButton() returns null.
    ButtonBaseLayer* addButtons(bool withBonus)
    {
        ButtonBaseLayer* layer = ButtonBaseLayer::create(withBonus);
        scene->addChild(layer);
        frame();
        return layer;
    }
};

TEST_F(SceneBaseLayersTest, TopBarButtonsStandWhereTheLayoutSays)
{
    ButtonBaseLayer* layer = addButtons(true);
    const stage::Size v = stage::Director::getInstance().getVisibleSize();
    EXPECT_EQ(layer->getOpacity(), 0) << "invisible colour layer";
    EXPECT_TRUE(layer->isKeypadEnabled());
    // Positions follow the visible size: back and mail are measured from the left edge, coin from
    // the right, and the three share one height below the top.
    EXPECT_EQ(layer->getBackButton()->getPosition(), (stage::Vec2 { 50, v.height - 70 }));
    EXPECT_EQ(layer->getMailButton()->getPosition(), (stage::Vec2 { 150, v.height - 70 }));
    EXPECT_EQ(layer->getCoinButton()->getPosition(), (stage::Vec2 { v.width - 100, v.height - 70 }));
    ZuControlButton* bonus = layer->getBonusButton();
    ASSERT_NE(bonus, nullptr);
    // Half the button's own width is taken off, so with a centred anchor its right edge meets the
    // screen's edge: 100 wide on a 640 screen gives x 590, spanning 540 to 640.
    EXPECT_EQ(bonus->getPosition(), (stage::Vec2 { v.width - bonus->getPreferredSize().width / 2, 9 * v.height / 20 }));
    // Collecting the names of all direct children makes an added, missing or reordered child fail,
    // not just a misplaced one.
    std::vector<std::string> order;
    for (stage::Node* child : layer->getChildren())
        order.push_back(child->getName());
    EXPECT_EQ(order, (std::vector<std::string> { "backButton", "mailButton", "coinButton", "bonusButton" }));

    stage::Size coin = layer->getCoinButton()->getPreferredSize();
    EXPECT_EQ(labelText("coinLabel", layer), "x-1") << "coins not yet known";
    EXPECT_EQ(stage::InputDriver::findByName("coinLabel", layer)->getPosition(),
              (stage::Vec2 { coin.width / 2 + 15, coin.height - 30 }));

    stage::Sprite* badge = layer->getMailBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->isVisible());
    EXPECT_EQ(badge->getParent(), layer->getMailButton());
    stage::Size mail = layer->getMailButton()->getPreferredSize();
    // The content size is unscaled, so it is multiplied by the scale to get the shown width. For a
    // mail button of 100 by 100 the badge is 85 wide and stands at (100, 80), on the button's
    // right edge.
    EXPECT_FLOAT_EQ(badge->getContentSize().width * badge->getScale(), 0.85f * mail.width);
    EXPECT_EQ(badge->getPosition(), (stage::Vec2 { mail.width, 0.8f * mail.height }));
}

TEST_F(SceneBaseLayersTest, ScreensWithoutBonusSwitchTheirButtonsTogether)
{
    ButtonBaseLayer* layer = addButtons(false);
    EXPECT_EQ(layer->getBonusButton(), nullptr);
    EXPECT_EQ(stage::InputDriver::findByName("bonusButton", layer), nullptr);
    // No bonus button exists here, so this also runs the switch with that pointer null. The keypad
    // must follow the buttons, or the back key would still work while they are off.
    layer->setAllButtonEnabled(false);
    for (ZuControlButton* button : { layer->getBackButton(), layer->getMailButton(), layer->getCoinButton() })
        EXPECT_FALSE(button->isEnabled()) << button->getName();
    EXPECT_FALSE(layer->isKeypadEnabled());
    layer->setAllButtonEnabled(true);
    for (ZuControlButton* button : { layer->getBackButton(), layer->getMailButton(), layer->getCoinButton() })
        EXPECT_TRUE(button->isEnabled()) << button->getName();
    EXPECT_TRUE(layer->isKeypadEnabled());
}

TEST_F(SceneBaseLayersTest, BackButtonAndBackKeyGoToTheMap)
{
    // A static local can be used by the lambda without a capture. Its initialiser runs once per
    // process, so the separate assignment gives a repeated run a fresh count.
    static int mapsMade;
    mapsMade = 0;
    ScreenConnections::mapScene = [] {
        ++mapsMade;
        return stage::Scene::create();
    };
    ButtonBaseLayer* layer = addButtons(false);
    EXPECT_TRUE(driver.tap(layer->getBackButton()));
    EXPECT_EQ(mapsMade, 1);
    EXPECT_TRUE(driver.backKey());
    EXPECT_EQ(mapsMade, 2);
}

TEST_F(SceneBaseLayersTest, TopBarButtonsWithoutNetworkSayProblemConnecting)
{
    // A new layer per button keeps the rows apart, since the alert of one row disables buttons on
    // its own layer.
    for (const char* name : { "mailButton", "coinButton", "bonusButton" }) {
        SCOPED_TRACE(name);
        ButtonBaseLayer* layer = addButtons(true);
        // The host's answer reads this flag when it is asked, so the change takes effect at the
        // next network check, after the layer was built with the network up.
        networkUp = false;
        EXPECT_TRUE(driver.tap(stage::InputDriver::findByName(name, layer)));
        auto* alert = stage::InputDriver::findFirst<AlertMessageBoxLayer>(layer);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->getTitle(), "System");
        EXPECT_EQ(alert->getMessage(), "Problem connecting.");
        EXPECT_FALSE(layer->getCoinButton()->isEnabled());
        // The back key goes to the alert here. The coin button serves as the sample for the bar:
        // off while the alert is open, on once it has closed.
        EXPECT_TRUE(driver.backKey());
        EXPECT_TRUE(layer->getCoinButton()->isEnabled()) << "closing the alert gives the buttons back";
        // The old layer has to leave before the next round, or it would still be in the scene when
        // input arrives. The last known network state is cleared too, so that this round's failure
        // does not colour the next check.
        layer->removeFromParent();
        networkUp = true;
        NetworkStatusCheckerUtils::resetLastKnownState();
        frame();
    }
}

TEST_F(SceneBaseLayersTest, LayersNotConnectedYetLeaveTheButtonsUsable)
{
    // The hooks are unset and the network is up, so the taps get as far as the missing targets.
    // Buttons left disabled at that point would stay so, as no opened layer would ever give them
    // back.
    ButtonBaseLayer* layer = addButtons(true);
    EXPECT_TRUE(driver.tap(layer->getMailButton()));
    EXPECT_TRUE(layer->getMailButton()->isEnabled()) << "no friend list to open";
    EXPECT_TRUE(driver.tap(layer->getCoinButton()));
    EXPECT_TRUE(layer->getCoinButton()->isEnabled()) << "no purchase retry to ask";
    EXPECT_EQ(layer->getLoadingLayer(), nullptr);
}

// Stands in for the purchase retry and the coin shop: counts queries, answers with one item, and
// records the shop it was asked to open.
struct ShopStandIns {
    // The members are static so that the lambdas in connect() can reach them without captures.
    // They outlive a test, which is why connect() resets the counters first.
    static inline int queries = 0;
    static inline bool queryRunning = false;
    static inline int shopsOpened = 0;
    static inline std::size_t itemsShown = 0;
    // Both pointers are valid only while a Shop lives: its destructor deletes the callbacks and
    // clears the pointers. As they are shared, only one Shop may exist at a time.
    static inline BoolCallbackBase* statusCallback = nullptr;
    static inline BoolCallbackBase* enableCallback = nullptr;

    // The shop as a plain layer that owns the two callbacks, as the real one does.
    class Shop : public stage::Layer {
    public:
        ~Shop() override
        {
            delete statusCallback;
            delete enableCallback;
            statusCallback = enableCallback = nullptr;
        }
    };

    static void connect()
    {
        queries = shopsOpened = 0;
        itemsShown = 0;
        queryRunning = false;
        // Starting a query only counts it and marks it as running. The answer comes when the test
        // calls finishQuery(), so the state in between can be checked.
        FrameConnections::queryInventory = [] {
            ++queries;
            queryRunning = true;
        };
        FrameConnections::getQueryInventoryStatus = [] { return queryRunning; };
        FrameConnections::getInventoryData = [] { return std::vector<PurchaseItem>(1); };
        // The hook receives the callbacks and leaves their deletion to the Shop it returns; the
        // test calls them through the static pointers to play the closing shop.
        ScreenConnections::purchaseLayer
            = [](BoolCallbackBase* status, BoolCallbackBase* enable, const std::vector<PurchaseItem>& items) {
                  ++shopsOpened;
                  itemsShown = items.size();
                  statusCallback = status;
                  enableCallback = enable;
                  auto* shop = new Shop();
                  return static_cast<stage::Layer*>(stage::autoreleaseIfInitialised(shop, shop->init()));
              };
    }
    // Unset hooks are what the test for unconnected layers depends on, so none may be left behind.
    static void disconnect()
    {
        FrameConnections::queryInventory = nullptr;
        FrameConnections::getQueryInventoryStatus = nullptr;
        FrameConnections::getInventoryData = nullptr;
        ScreenConnections::purchaseLayer = nullptr;
    }
    // The store's answer: the retry's own handler clears the status, then the observers run.
    static void finishQuery()
    {
        // The order matters: observers run inside the post, and one of them may start a new query
        // that sets this flag to true. Clearing it afterwards would wipe out that new query's
        // status.
        queryRunning = false;
        stage::NotificationCenter::getInstance()->postNotification(QUERY_INVENTORY_FINISH_EVENT_NAME);
    }
};

TEST_F(SceneBaseLayersTest, CoinButtonWaitsForAnotherScreensQueryThenRunsItsOwn)
{
    ShopStandIns::connect();
    ButtonBaseLayer* layer = addButtons(false);
    // Set by hand and not through the hook, so that queries stays 0 and counts only what this
    // layer starts.
    ShopStandIns::queryRunning = true; // another screen's query is under way
    EXPECT_TRUE(driver.tap(layer->getCoinButton()));
    EXPECT_NE(layer->getLoadingLayer(), nullptr) << "waits under the loading overlay";
    EXPECT_EQ(ShopStandIns::queries, 0);

    // The first ending belongs to the other screen: the layer's handler answers it with a query of
    // its own, so queries goes to 1 and the flag is true again. Only the second ending opens the
    // shop.
    ShopStandIns::finishQuery();
    EXPECT_EQ(ShopStandIns::queries, 1) << "the first ending starts this layer's own query";
    EXPECT_EQ(ShopStandIns::shopsOpened, 0);
    EXPECT_NE(layer->getLoadingLayer(), nullptr);

    ShopStandIns::finishQuery();
    EXPECT_EQ(ShopStandIns::shopsOpened, 1);
    EXPECT_EQ(ShopStandIns::itemsShown, 1u);
    EXPECT_EQ(layer->getLoadingLayer(), nullptr) << "the shop opens without the overlay";
    ASSERT_NE(layer->getPurchaseLayer(), nullptr);
    EXPECT_EQ(layer->getPurchaseLayer()->getParent(), layer);
    // Having opened the shop, the layer must stop observing, or the next query to end on any
    // screen would open another one.
    EXPECT_FALSE(stage::NotificationCenter::getInstance()->isObserving(layer, QUERY_INVENTORY_FINISH_EVENT_NAME));

    // The shop closes: status false, then the buttons back; the coin title shows the profile again.
    Player::shareInstance()->coins = 777;
    (*ShopStandIns::statusCallback)(false);
    (*ShopStandIns::enableCallback)(true);
    EXPECT_EQ(layer->getPurchaseLayer(), nullptr);
    // The 777 was written to the profile alone, so the label can only show it if closing the shop
    // reads the profile again.
    EXPECT_EQ(labelText("coinLabel", layer), "x777");
    EXPECT_TRUE(layer->getCoinButton()->isEnabled());
    ShopStandIns::finishQuery();
    EXPECT_EQ(ShopStandIns::shopsOpened, 1) << "a later query ending opens nothing";
    ShopStandIns::disconnect();
}

TEST_F(SceneBaseLayersTest, CoinButtonWithNoQueryRunningOpensTheShopAfterItsOwn)
{
    ShopStandIns::connect();
    ButtonBaseLayer* layer = addButtons(true);
    EXPECT_TRUE(driver.tap(layer->getCoinButton()));
    EXPECT_EQ(ShopStandIns::queries, 1);
    // With nobody else's query to wait for there is no overlay, but the buttons are already off
    // while the layer's own query runs. One ending is enough to open the shop.
    EXPECT_EQ(layer->getLoadingLayer(), nullptr);
    EXPECT_FALSE(layer->getBonusButton()->isEnabled());
    ShopStandIns::finishQuery();
    EXPECT_EQ(ShopStandIns::shopsOpened, 1);
    ShopStandIns::disconnect();
}

TEST_F(SceneBaseLayersTest, BackgroundStacksBarBackdropAndLevelBadge)
{
    struct Row {
        bool promotion;
        const char* backdrop;
    };
    const stage::Size v = stage::Director::getInstance().getVisibleSize();
    for (const Row& row : { Row { false, "view_background.png" }, Row { true, "view_background_event.png" } }) {
        SCOPED_TRACE(row.backdrop);
        // The profile is filled before create(), and the layer is neither added to the scene nor
        // given a frame, so the checks see what creation alone built.
        Player::shareInstance()->hasPromotionActivity = row.promotion;
        Player::shareInstance()->level = "37";
        BackgroundBaseLayer* layer = BackgroundBaseLayer::create();
        ASSERT_NE(layer, nullptr);
        const auto& children = layer->getChildren();
        ASSERT_EQ(children.size(), 3u);
        EXPECT_EQ(children[0], layer->getTopBar());
        EXPECT_EQ(children[1], layer->getBackground());
        EXPECT_EQ(children[2], layer->getLevelBadge());
        // The two boxes meet without a gap: at a height of 960 the bar spans 840 to 960, and the
        // backdrop, full height but moved down by 120, spans -120 to 840. The badge, placed at
        // 850, sits over that seam, which is why it comes last among the children.
        EXPECT_EQ(layer->getTopBar()->boundingBox(), (stage::Rect { 0, v.height - 120, v.width, 120 }));
        EXPECT_EQ(layer->getBackground()->boundingBox(), (stage::Rect { 0, -120, v.width, v.height }));
        EXPECT_EQ(layer->getBackground()->getTexture(), stage::TextureCache::shared().addImage(row.backdrop));
        EXPECT_EQ(layer->getLevelBadge()->getPosition(), (stage::Vec2 { v.width / 2, v.height - 110 }));
        EXPECT_EQ(layer->getLevelLabel()->getString(), "37");
        stage::Size badge = layer->getLevelBadge()->getContentSize();
        EXPECT_EQ(layer->getLevelLabel()->getPosition(), (stage::Vec2 { badge.width / 2, badge.height / 2 + 10 }));
    }
}

} // namespace
