#pragma once

#include "Utils/BackgroundBaseLayer.h"

namespace stage {
class Sprite;
}

// The game over scene's background: the shared top bar, backdrop and level badge, and the
// congratulations card ("gameOverCongrats") hanging 30 points below the top bar. Main thread only.
class GameOverBackgroundLayer : public BackgroundBaseLayer {
public:
    // Autoreleased; null when initialisation fails.
    static GameOverBackgroundLayer* create();
    bool init() override;

    stage::Sprite* getCongratulations() const { return congratulations; }

protected:
    GameOverBackgroundLayer() = default;

private:
    stage::Sprite* congratulations = nullptr; // a child; none when the picture is missing
};
