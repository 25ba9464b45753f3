#pragma once

#include "stage/Scene.h"

class MapLayer;

// The chapter map scene: one MapLayer. Main thread only.
class MapScene : public stage::Scene {
public:
    static constexpr const char* kPromptingSceneName = "map_scene";

    // Autoreleased; null when initialisation fails.
    static MapScene* create();

    // "enterMapPageEvent"; past the first question also the end of "startTeachEvent".
    void recordAnalyticData();
    // The map layer's buttons were switched on or off.
    void onCheckLayerStatus(bool enabled);

    MapLayer* getMapLayer() const { return mapLayer; }

protected:
    MapScene() = default;
    bool initMapScene();

private:
    MapLayer* mapLayer = nullptr; // a child
    bool layerStatus = true;
};
