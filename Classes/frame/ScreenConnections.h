#pragma once

#include <vector>

namespace stage {
class Scene;
}
class User;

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
};
