/*
 * Builds a scene's backdrop once, in init(), from the visible size and the player's data at that
 * moment. The promotion flag and the level are read there and not again in this class, so a later
 * change shows on a newly created layer. Each picture that can't be created is skipped and its
 * member stays null.
 */
#include "Utils/BackgroundBaseLayer.h"

#include "model/Player.h"

#include "stage/Director.h"
#include "stage/Label.h"
#include "stage/NineSliceSprite.h"
#include "stage/Sprite.h"

BackgroundBaseLayer* BackgroundBaseLayer::create()
{
    auto* layer = new BackgroundBaseLayer();
    return stage::autoreleaseIfInitialised(layer, layer->init());
}

bool BackgroundBaseLayer::init()
{
    if (!stage::Layer::init())
        return false;
    size = stage::Director::getInstance().getVisibleSize();
    const Player* player = Player::shareInstance();

    topBar = stage::NineSliceSprite::create("view_top_bar.png");
    if (topBar) {
        topBar->setPreferredSize({ size.width, kTopBarHeight });
        topBar->setAnchorPoint({ 0, 1 });
        topBar->setPosition(0, size.height);
        topBar->setName("topBar");
        addChild(topBar);
    }

    background = stage::NineSliceSprite::create(player->hasPromotionActivity ? "view_background_event.png"
                                                                             : "view_background.png");
    if (background) {
        background->setPreferredSize(size);
        background->setAnchorPoint({ 0, 1 });
        // The backdrop is as high as the screen but starts below the bar, so its lowest 120 fall
        // off the screen: at a height of 960 it runs from 840 down to -120.
        background->setPosition(0, size.height - kTopBarHeight);
        background->setName("background");
        addChild(background, 0);
    }

    levelBadge = stage::Sprite::create("button_level_normal.png");
    if (levelBadge) {
        levelBadge->setPosition(size.width / 2, size.height - 110);
        levelBadge->setName("levelBadge");
        // The label belongs to the badge and is placed in its coordinates, 10 above the middle;
        // without a badge there is no label either.
        levelLabel = stage::Label::create(player->level, "Thonburi", 32);
        stage::Size badge = levelBadge->getContentSize();
        levelLabel->setPosition(badge.width / 2, badge.height / 2 + 10);
        levelLabel->setName("levelLabel");
        levelBadge->addChild(levelLabel);
        addChild(levelBadge);
    }
    return true;
}
