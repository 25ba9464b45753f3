#pragma once

#include "stage/Scene.h"

// The title screen, the first scene of every run and the one the common error handler returns to
// when the social sign-in is no longer valid: the background (logo, chocolate box with the level,
// share of players beaten) under the button layer (play, social sign-in, sound, settings) that
// runs the sign-in chain. Main thread only.
class LoginScene : public stage::Scene {
public:
    // Logs the scene's analytics and adds the background and the button layer, in that order.
    // Autoreleased; null when a layer cannot be made.
    static LoginScene* create();
    bool init() override;

    // "enterMainPageEvent"; and, while the play tutorial has never started, the timed
    // "startTeachEvent".
    static void recordAnalyticData();

    // Makes this scene the application's first scene and the one other screens return to
    // (FrameConnections::createFirstScene, ScreenConnections::loginScene). Called at start-up.
    static void connectToFrame();

protected:
    LoginScene() = default;
};
