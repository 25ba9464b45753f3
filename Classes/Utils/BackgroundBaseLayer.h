#pragma once

#include "stage/Geometry.h"
#include "stage/Layer.h"

namespace stage {
class Label;
class NineSliceSprite;
class Sprite;
} // namespace stage

// What every scene background shares: the top bar strip ("topBar", W x 120 at the top), the
// full-screen backdrop below it ("background"; the event backdrop while a promotion runs) and the
// player's level badge ("levelBadge", its number "levelLabel"). It has no buttons and hears no
// error notifications. Main thread only.
class BackgroundBaseLayer : public stage::Layer {
public:
    // Autoreleased; null when initialisation fails.
    static BackgroundBaseLayer* create();
    bool init() override;

    stage::NineSliceSprite* getTopBar() const { return topBar; }
    stage::NineSliceSprite* getBackground() const { return background; }
    stage::Sprite* getLevelBadge() const { return levelBadge; }
    stage::Label* getLevelLabel() const { return levelLabel; }

    static constexpr float kTopBarHeight = 120;

protected:
    BackgroundBaseLayer() = default;

    stage::Size size;
    // Children of the layer (the label a child of the badge); any may be none when its picture
    // is missing.
    stage::NineSliceSprite* topBar = nullptr;
    stage::NineSliceSprite* background = nullptr;
    stage::Sprite* levelBadge = nullptr;
    stage::Label* levelLabel = nullptr;
};
