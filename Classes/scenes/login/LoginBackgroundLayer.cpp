#include "scenes/login/LoginBackgroundLayer.h"

#include "model/Player.h"

#include "stage/Label.h"
#include "stage/Sprite.h"

#include <cstdio>

LoginBackgroundLayer* LoginBackgroundLayer::create()
{
    auto* layer = new LoginBackgroundLayer();
    return stage::autoreleaseIfInitialised(layer, layer->init());
}

std::string LoginBackgroundLayer::wonText(float wonShare)
{
    char text[96];
    std::snprintf(text, sizeof text, "You did better than  %.2f%% of the players.",
                  static_cast<double>(wonShare) * 100);
    return text;
}

bool LoginBackgroundLayer::init()
{
    if (!BackgroundBaseLayer::init())
        return false;
    const Player* player = Player::shareInstance();
    const float width = size.width;
    const float height = size.height;

    stage::Label* wonLabel = stage::Label::create(wonText(player->won), "Artial", 32);
    wonLabel->setPosition(width / 2, height - 50);
    wonLabel->setName("loginWonLabel");
    // The sentence is wider than the screen in some fonts: it is scaled down to stay on it.
    const float room = width - 2 * kTextMargin;
    if (float textWidth = wonLabel->getContentSize().width; textWidth > room)
        wonLabel->setScale(room / textWidth);

    // A picture that cannot be read is left out; the rest of the screen stands.
    stage::Sprite* logo = stage::Sprite::create("view_logo.png");
    if (logo) {
        logo->setPosition(width / 2, height - 120);
        logo->setName("loginLogo");
    }
    stage::Sprite* chocolate = stage::Sprite::create("view_chocolate.png");
    if (chocolate) {
        chocolate->setPosition(width / 2, 0.45f * height);
        chocolate->setName("loginChocolate");
    }

    // The package stands on the chocolate's bottom edge; the level badge sits on its top-right
    // corner in place of the base's badge under the top bar.
    if (stage::Sprite* package = chocolate ? stage::Sprite::create("view_package.png") : nullptr) {
        package->setAnchorPoint({ 0.5f, 0 });
        package->setPosition(chocolate->getContentSize().width / 2, 0);
        package->setName("loginPackage");
        chocolate->addChild(package);
        if (levelBadge) {
            levelBadge->removeFromParent();
            levelBadge = nullptr;
            levelLabel = nullptr;
        }
        levelBadge = stage::Sprite::create("button_level_normal.png");
        if (levelBadge) {
            stage::Size packageSize = package->getContentSize();
            levelBadge->setPosition(packageSize.width, packageSize.height);
            levelBadge->setName("levelBadge");
            stage::Size badge = levelBadge->getContentSize();
            levelLabel = stage::Label::create(player->level, "Thonburi", 32);
            levelLabel->setPosition(badge.width / 2, badge.height / 2 + 10);
            levelLabel->setName("levelLabel");
            levelBadge->addChild(levelLabel);
            package->addChild(levelBadge);
        }
    }

    addChild(wonLabel);
    if (logo)
        addChild(logo);
    if (chocolate)
        addChild(chocolate);
    return true;
}
