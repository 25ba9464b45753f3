#pragma once

#include "stage/Scene.h"

// The next chapter as a closed chocolate box, with the ways to open it: the background layer
// (tag 1, z-order 0) draws the box and runs the opening animation, the button layer (tag 2,
// z-order 1) carries the buttons and the flows. Main thread only.
class NewChapterScene : public stage::Scene {
public:
    static constexpr int kBackgroundLayerTag = 1;
    static constexpr int kButtonLayerTag = 2;

    // Autoreleased; null when initialisation fails.
    static NewChapterScene* create();
    // "enterBoxPageEvent" with the player's level.
    void recordAnalyticData();

protected:
    NewChapterScene() = default;
    bool initNewChapterScene();
};
