#pragma once

#include "stage/Scene.h"

class GameOverButtonLayer;

// The end of the questions open to play: the congratulations card over the shared background
// (GameOverBackgroundLayer) under the buttons (GameOverButtonLayer, tag 1): the last chapter for
// 360 coins, rating the game, the fan page and a post to the feed. Main thread only.
class GameOverScene : public stage::Scene {
public:
    static constexpr int kButtonLayerTag = 1;

    // Autoreleased; null when initialisation fails.
    static GameOverScene* create();
    bool init() override;

    // Logs "enterBeatPageEvent".
    void recordAnalyticData();

    GameOverButtonLayer* getButtonLayer() const { return buttonLayer; }

protected:
    GameOverScene() = default;

private:
    GameOverButtonLayer* buttonLayer = nullptr; // a child
};
