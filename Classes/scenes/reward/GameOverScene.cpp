/*
 * Builds the end-of-game scene from two layers, a background and the buttons drawn above it, and
 * logs the visit while it is being set up. If either layer cannot be created, the whole scene
 * fails, so a scene handed out has both.
 */
#include "scenes/reward/GameOverScene.h"

#include "host/AnalyticsRecorder.h"
#include "scenes/reward/GameOverBackgroundLayer.h"
#include "scenes/reward/GameOverButtonLayer.h"

GameOverScene* GameOverScene::create()
{
    auto* scene = new GameOverScene();
    return stage::autoreleaseIfInitialised(scene, scene->init());
}

bool GameOverScene::init()
{
    if (!stage::Scene::init())
        return false;
    setName("gameOverScene");
    recordAnalyticData();
    GameOverBackgroundLayer* background = GameOverBackgroundLayer::create();
    buttonLayer = GameOverButtonLayer::create();
    if (!background || !buttonLayer)
        return false;
    addChild(background);
    addChild(buttonLayer, 0, kButtonLayerTag);
    return true;
}

void GameOverScene::recordAnalyticData()
{
    host::AnalyticsRecorder::shared().logEvent("enterBeatPageEvent");
}
