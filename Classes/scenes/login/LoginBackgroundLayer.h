#pragma once

#include "Utils/BackgroundBaseLayer.h"

// The title screen's background: over the shared top bar and backdrop, the share of players the
// player beats, the logo, and the chocolate with the package on it, whose corner carries the
// level badge (the base's badge is replaced by it). Main thread only.
class LoginBackgroundLayer : public BackgroundBaseLayer {
public:
    // Autoreleased; null when initialisation fails.
    static LoginBackgroundLayer* create();
    bool init() override;

    // "You did better than  %.2f%% of the players." filled with the share as a percentage.
    static std::string wonText(float wonShare);

    // Space kept free at each side of the sentence.
    static constexpr float kTextMargin = 16;

protected:
    LoginBackgroundLayer() = default;
};
