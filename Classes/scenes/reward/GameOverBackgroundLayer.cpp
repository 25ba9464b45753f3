/*
 * Builds the shared background, then hangs the congratulations card in it; a missing picture
 * leaves the scene without the card but does not fail it.
 */
#include "scenes/reward/GameOverBackgroundLayer.h"

#include "stage/NineSliceSprite.h"
#include "stage/Sprite.h"

GameOverBackgroundLayer* GameOverBackgroundLayer::create()
{
    auto* layer = new GameOverBackgroundLayer();
    return stage::autoreleaseIfInitialised(layer, layer->init());
}

bool GameOverBackgroundLayer::init()
{
    if (!BackgroundBaseLayer::init())
        return false;
    congratulations = stage::Sprite::create("view_background_congrats.png");
    if (congratulations) {
        const float topBarHeight = topBar ? topBar->getContentSize().height : kTopBarHeight;
        // With the anchor at the top centre, the position is that of the card's upper edge: a
        // height of 960 and a bar of 80 give y 850.
        congratulations->setAnchorPoint({ 0.5f, 1 });
        congratulations->setPosition(size.width / 2, size.height - topBarHeight - 30);
        congratulations->setName("gameOverCongrats");
        addChild(congratulations);
    }
    return true;
}
