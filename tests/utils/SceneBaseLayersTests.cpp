#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/BackgroundBaseLayer.h"
#include "Utils/ButtonBaseLayer.h"
#include "Utils/ZuControlButton.h"

#include "KitTestSupport.h"

#include "stage/NineSliceSprite.h"
#include "stage/Sprite.h"

namespace {

using kittest::KitTest;

class SceneBaseLayersTest : public KitTest {
protected:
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
    EXPECT_EQ(layer->getBackButton()->getPosition(), (stage::Vec2 { 50, v.height - 70 }));
    EXPECT_EQ(layer->getMailButton()->getPosition(), (stage::Vec2 { 150, v.height - 70 }));
    EXPECT_EQ(layer->getCoinButton()->getPosition(), (stage::Vec2 { v.width - 100, v.height - 70 }));
    ZuControlButton* bonus = layer->getBonusButton();
    ASSERT_NE(bonus, nullptr);
    EXPECT_EQ(bonus->getPosition(), (stage::Vec2 { v.width - bonus->getPreferredSize().width / 2, 9 * v.height / 20 }));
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
    EXPECT_FLOAT_EQ(badge->getContentSize().width * badge->getScale(), 0.85f * mail.width);
    EXPECT_EQ(badge->getPosition(), (stage::Vec2 { mail.width, 0.8f * mail.height }));
}

TEST_F(SceneBaseLayersTest, ScreensWithoutBonusSwitchTheirButtonsTogether)
{
    ButtonBaseLayer* layer = addButtons(false);
    EXPECT_EQ(layer->getBonusButton(), nullptr);
    EXPECT_EQ(stage::InputDriver::findByName("bonusButton", layer), nullptr);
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
    for (const char* name : { "mailButton", "coinButton", "bonusButton" }) {
        SCOPED_TRACE(name);
        ButtonBaseLayer* layer = addButtons(true);
        networkUp = false;
        EXPECT_TRUE(driver.tap(stage::InputDriver::findByName(name, layer)));
        auto* alert = stage::InputDriver::findFirst<AlertMessageBoxLayer>(layer);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->getTitle(), "System");
        EXPECT_EQ(alert->getMessage(), "Problem connecting.");
        EXPECT_FALSE(layer->getCoinButton()->isEnabled());
        EXPECT_TRUE(driver.backKey());
        EXPECT_TRUE(layer->getCoinButton()->isEnabled()) << "closing the alert gives the buttons back";
        layer->removeFromParent();
        networkUp = true;
        NetworkStatusCheckerUtils::resetLastKnownState();
        frame();
    }
}

TEST_F(SceneBaseLayersTest, LayersNotConnectedYetLeaveTheButtonsUsable)
{
    ButtonBaseLayer* layer = addButtons(true);
    EXPECT_TRUE(driver.tap(layer->getMailButton()));
    EXPECT_TRUE(layer->getMailButton()->isEnabled()) << "no friend list to open";
    EXPECT_TRUE(driver.tap(layer->getCoinButton()));
    EXPECT_TRUE(layer->getCoinButton()->isEnabled()) << "no purchase retry to ask";
    EXPECT_EQ(layer->getLoadingLayer(), nullptr);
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
        Player::shareInstance()->hasPromotionActivity = row.promotion;
        Player::shareInstance()->level = "37";
        BackgroundBaseLayer* layer = BackgroundBaseLayer::create();
        ASSERT_NE(layer, nullptr);
        const auto& children = layer->getChildren();
        ASSERT_EQ(children.size(), 3u);
        EXPECT_EQ(children[0], layer->getTopBar());
        EXPECT_EQ(children[1], layer->getBackground());
        EXPECT_EQ(children[2], layer->getLevelBadge());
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
