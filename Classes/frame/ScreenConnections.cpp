/*
 * The scene and layer helpers share two templates, which check the connected pointer, log when it
 * is null and otherwise call it. The scene template goes on to replace the running scene, while
 * the layer template hands the result back to the caller.
 */
#include "frame/ScreenConnections.h"

#include "frame/Callbacks.h"
#include "model/FacebookRequest.h"
#include "model/PurchaseItem.h"
#include "model/User.h"
#include "stage/Director.h"
#include "stage/Log.h"
#include "stage/Scene.h"

#include <utility>

namespace {

template <typename Factory, typename... Args>
bool start(Factory factory, const char* name, Args&&... args)
{
    if (!factory) {
        stage::log("scene not connected: %s", name);
        return false;
    }
    stage::Scene* scene = factory(std::forward<Args>(args)...);
    // A null scene means its initialisation failed; leaving before replaceScene keeps the running
    // scene in place.
    if (!scene)
        return false;
    stage::Director::getInstance().replaceScene(scene);
    return true;
}

template <typename Factory, typename... Args>
stage::Layer* make(Factory factory, const char* name, Args&&... args)
{
    if (!factory) {
        stage::log("layer not connected: %s", name);
        return nullptr;
    }
    return factory(std::forward<Args>(args)...);
}

} // namespace

bool ScreenConnections::replaceWithLoginScene()
{
    return start(loginScene, "login");
}
bool ScreenConnections::replaceWithMapScene()
{
    return start(mapScene, "map");
}
bool ScreenConnections::replaceWithGameScene(int questionNumber)
{
    return start(gameScene, "game", questionNumber);
}
bool ScreenConnections::replaceWithNewChapterScene()
{
    return start(newChapterScene, "new chapter");
}
bool ScreenConnections::replaceWithGameOverScene()
{
    return start(gameOverScene, "game over");
}
bool ScreenConnections::replaceWithAchievementScene(const std::vector<User>& beaters, const std::vector<User>& helpers)
{
    return start(achievementScene, "achievement", beaters, helpers);
}

stage::Layer* ScreenConnections::createPurchaseLayer(BoolCallbackBase* statusCallback, BoolCallbackBase* enableCallback,
                                                     const std::vector<PurchaseItem>& items)
{
    // Tested before make, because a null result afterwards would be ambiguous: a shop that was
    // created and then failed has already deleted its callbacks, and deleting them again here
    // would free them twice.
    if (!purchaseLayer) {
        delete statusCallback;
        delete enableCallback;
    }
    return make(purchaseLayer, "purchase", statusCallback, enableCallback, items);
}
stage::Layer* ScreenConnections::createFriendListViewLayer(const std::vector<FacebookRequest>& requests,
                                                           VoidCallbackBase* closeCallback)
{
    // Unlike the shop's callbacks, closeCallback is not deleted when no layer results; the caller
    // must then free it.
    return make(friendListViewLayer, "friend list", requests, closeCallback);
}
stage::Layer* ScreenConnections::createGetBonusLayer()
{
    return make(getBonusLayer, "get bonus");
}
