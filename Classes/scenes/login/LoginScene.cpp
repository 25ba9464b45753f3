/*
 * Builds the title screen from two layers and gives the frame and the other screens a way to make
 * it. connectToFrame stores functions, not a scene, so each call builds a fresh scene and logs the
 * analytics again.
 */
#include "scenes/login/LoginScene.h"

#include "frame/FrameConnections.h"
#include "frame/ScreenConnections.h"
#include "host/AnalyticsRecorder.h"
#include "model/Player.h"
#include "scenes/login/LoginBackgroundLayer.h"
#include "scenes/login/LoginButtonLayer.h"

LoginScene* LoginScene::create()
{
    auto* scene = new LoginScene();
    return stage::autoreleaseIfInitialised(scene, scene->init());
}

bool LoginScene::init()
{
    if (!Scene::init())
        return false;
    setName("loginScene");
    recordAnalyticData();
    LoginBackgroundLayer* background = LoginBackgroundLayer::create();
    LoginButtonLayer* buttons = LoginButtonLayer::create();
    // Both layers are checked before either is added, so a failure leaves the scene without
    // children.
    if (!background || !buttons)
        return false;
    addChild(background);
    addChild(buttons);
    return true;
}

void LoginScene::recordAnalyticData()
{
    host::AnalyticsRecorder& analytics = host::AnalyticsRecorder::shared();
    analytics.logEvent("enterMainPageEvent");
    if (Player::shareInstance()->previousGuideLevel == 0)
        analytics.logEvent("startTeachEvent", true);
}

void LoginScene::connectToFrame()
{
    FrameConnections::createFirstScene = []() -> stage::Scene* { return LoginScene::create(); };
    ScreenConnections::loginScene = []() -> stage::Scene* { return LoginScene::create(); };
}
