#pragma once

#include "Utils/PromptingController.h"

class MapLayer;

// The chapter map scene: one MapLayer, and the tip prompt at most once a day ("map_scene").
// Main thread only.
class MapScene : public PromptingController {
public:
    static constexpr const char* kPromptingSceneName = "map_scene";

    // Autoreleased; null when initialisation fails.
    static MapScene* create();

    // The base rule, and the map has not shown the prompt today.
    bool needShowPrompting() override;
    // The base behaviour, then the map's buttons again.
    void onRemovePromptingLayer(bool showAgain) override;
    void update(float dt) override;
    // "enterMapPageEvent"; past the first question also the end of "startTeachEvent".
    void recordAnalyticData();

    MapLayer* getMapLayer() const { return mapLayer; }

protected:
    MapScene() = default;
    bool initMapScene();

private:
    MapLayer* mapLayer = nullptr; // a child
};
