/*
 * Copies two user lists into a new scene, then stacks a background layer built from those copies
 * and a button layer as its children. If either layer cannot be made, creation fails before a
 * child is added.
 */
#include "scenes/map/AchievementScene.h"

#include "scenes/map/AchievementBackgroundLayer.h"
#include "scenes/map/AchievementButtonLayer.h"

AchievementScene* AchievementScene::create(const std::vector<User>& beaters, const std::vector<User>& helpers)
{
    auto* scene = new AchievementScene;
    return stage::autoreleaseIfInitialised(scene, scene->initWithUsers(beaters, helpers));
}

bool AchievementScene::initWithUsers(const std::vector<User>& beaterList, const std::vector<User>& helperList)
{
    if (!init())
        return false;
    setName("achievementScene");
    beaters = beaterList;
    helpers = helperList;
    backgroundLayer = AchievementBackgroundLayer::create(beaters, helpers);
    buttonLayer = AchievementButtonLayer::create();
    if (!backgroundLayer || !buttonLayer)
        return false;
    addChild(backgroundLayer);
    addChild(buttonLayer);
    return true;
}
