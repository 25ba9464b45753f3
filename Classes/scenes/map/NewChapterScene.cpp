/*
 * Builds the scene in one pass: create allocates, initNewChapterScene logs the visit and then adds
 * the background below the buttons, and a layer that cannot be made fails the whole scene.
 */
#include "scenes/map/NewChapterScene.h"

#include "model/Player.h"
#include "scenes/map/NewChapterBackgroundLayer.h"
#include "scenes/map/NewChapterButtonLayer.h"

#include "host/AnalyticsRecorder.h"

NewChapterScene* NewChapterScene::create()
{
    auto* scene = new NewChapterScene;
    scene->autorelease();
    // The scene is already in the autorelease pool here, so a failed initialisation needs no
    // delete; returning null is enough.
    if (!scene->initNewChapterScene())
        return nullptr;
    return scene;
}

bool NewChapterScene::initNewChapterScene()
{
    if (!init())
        return false;
    setName("newChapterScene");
    recordAnalyticData();
    NewChapterBackgroundLayer* background = NewChapterBackgroundLayer::create();
    if (!background)
        return false;
    addChild(background, 0, kBackgroundLayerTag);
    NewChapterButtonLayer* buttons = NewChapterButtonLayer::create();
    if (!buttons)
        return false;
    addChild(buttons, 1, kButtonLayerTag);
    return true;
}

void NewChapterScene::recordAnalyticData()
{
    host::AnalyticsRecorder::shared().logEvent("enterBoxPageEvent",
                                               { { "player_level", Player::shareInstance()->level } });
}
