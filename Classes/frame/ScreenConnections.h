#pragma once

#include <vector>

namespace stage {
class Layer;
class Scene;
} // namespace stage
class BoolCallbackBase;
class FacebookRequest;
class PurchaseItem;
class User;
class VoidCallbackBase;

// The scenes one screen opens on another, each reached through one pointer that the screen's own
// folder connects at start-up (GameApplication::connectSubsystems). A screen calls the helpers
// below, never the pointers directly: while a scene is not connected, its helper logs
// "scene not connected: NAME" and returns none, and the caller stays where it is. Every scene is
// returned autoreleased, or none when its initialisation fails. Main thread only.
struct ScreenConnections {
    static inline stage::Scene* (*loginScene)() = nullptr;
    static inline stage::Scene* (*mapScene)() = nullptr;
    static inline stage::Scene* (*gameScene)(int questionNumber) = nullptr;
    static inline stage::Scene* (*newChapterScene)() = nullptr;
    static inline stage::Scene* (*gameOverScene)() = nullptr;
    static inline stage::Scene* (*achievementScene)(const std::vector<User>& beaters, const std::vector<User>& helpers)
        = nullptr;

    // Each creates the scene through its pointer and, when there is one, replaces the running scene
    // with it. Returns whether a scene was started.
    static bool replaceWithLoginScene();
    static bool replaceWithMapScene();
    static bool replaceWithGameScene(int questionNumber);
    static bool replaceWithNewChapterScene();
    static bool replaceWithGameOverScene();
    static bool replaceWithAchievementScene(const std::vector<User>& beaters, const std::vector<User>& helpers);

    // The layers the top bar opens over its screen, connected the same way by their own folders.
    // Each returns the layer autoreleased (the opener adds it), or none when its initialisation
    // fails.
    //
    // The coin shop: told false through `statusCallback` and true through `enableCallback` when
    // it closes, listing `items`. The shop owns both callbacks and deletes them when it is
    // destroyed.
    static inline stage::Layer* (*purchaseLayer)(BoolCallbackBase* statusCallback, BoolCallbackBase* enableCallback,
                                                 const std::vector<PurchaseItem>& items)
        = nullptr;
    // The friend list with a copy of the waiting requests; `closeCallback` (none from the top bar)
    // is called when it closes, and owned by the list once it is made (the caller's when none is).
    static inline stage::Layer* (*friendListViewLayer)(const std::vector<FacebookRequest>& requests,
                                                       VoidCallbackBase* closeCallback)
        = nullptr;
    // The daily bonus announcement.
    static inline stage::Layer* (*getBonusLayer)() = nullptr;

    // Each creates the layer through its pointer; while it is not connected, logs
    // "layer not connected: NAME" and returns none. The callbacks of a shop that is not made are
    // deleted here.
    static stage::Layer* createPurchaseLayer(BoolCallbackBase* statusCallback, BoolCallbackBase* enableCallback,
                                             const std::vector<PurchaseItem>& items);
    static stage::Layer* createFriendListViewLayer(const std::vector<FacebookRequest>& requests,
                                                   VoidCallbackBase* closeCallback);
    static stage::Layer* createGetBonusLayer();
};
