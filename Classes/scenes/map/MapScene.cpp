/*
 * Builds the map scene around one MapLayer and lays the tip prompt over it. Each frame, update
 * asks needShowPrompting; when a prompt is due, the map's buttons are disabled before it is added,
 * and onRemovePromptingLayer enables them again.
 */
#include "scenes/map/MapScene.h"

#include "frame/Callbacks.h"
#include "model/Player.h"
#include "scenes/map/MapLayer.h"

#include "host/AnalyticsRecorder.h"

MapScene* MapScene::create()
{
    auto* scene = new MapScene;
    scene->autorelease();
    if (!scene->initMapScene())
        return nullptr;
    return scene;
}

bool MapScene::initMapScene()
{
    if (!init())
        return false;
    setName("mapScene");
    recordAnalyticData();
    mapLayer = MapLayer::create(new BoolCallback<MapScene>(this, &MapScene::onCheckLayerStatus));
    // A scene without its map layer counts as failed, so update can use mapLayer unchecked.
    if (!mapLayer)
        return false;
    addChild(mapLayer);
    return true;
}

void MapScene::recordAnalyticData()
{
    host::AnalyticsRecorder& analytics = host::AnalyticsRecorder::shared();
    analytics.logEvent("enterMapPageEvent");
    if (Player::shareInstance()->level != "1")
        analytics.endTimedEvent("startTeachEvent");
}

bool MapScene::needShowPrompting()
{
    return PromptingController::needShowPrompting() && getShowCountByScene(kPromptingSceneName) < 1;
}

void MapScene::onRemovePromptingLayer(bool showAgain)
{
    PromptingController::onRemovePromptingLayer(showAgain);
    if (mapLayer)
        mapLayer->setAllButtonEnabled(true);
}

void MapScene::update(float dt)
{
    PromptingController::update(dt);
    if (!needShowPrompting())
        return;
    mapLayer->setAllButtonEnabled(false);
    addPromptingLayer();
    // Counting the showing at once makes needShowPrompting false on the next frame; otherwise
    // every frame would add another prompt.
    increaseShowCount(kPromptingSceneName);
}
