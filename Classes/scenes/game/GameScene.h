#pragma once

#include "Utils/PromptingController.h"

#include <cstdint>

class GameButtonLayer;

// The screen on which one question is played: the question's picture on its background
// (GameBackgroundLayer) under the question board (GameButtonLayer, tag 1). It counts the player's
// idle time and shows the tip prompt after 40 idle seconds unless the play tutorial is due.
// Main thread only.
class GameScene : public PromptingController {
public:
    static constexpr int kButtonLayerTag = 1;
    static constexpr int kIdleSeconds = 39;
    static constexpr const char* kSceneName = "game_scene";

    // The scene for question `questionNumber` (1-based). Autoreleased; null when initialisation
    // fails.
    static GameScene* create(int questionNumber);
    bool init() override;
    void update(float dt) override;

    // The idle count starts again now (whole seconds of the clock).
    void resetCountingTime();
    // More than 39 whole seconds since the idle count started; logs "GameScene::startConunt: %d".
    bool userIsIdle();
    // The play tutorial is due on this question.
    bool needShowGuide();

    // The board enabled (true) or disabled all its buttons.
    void onCheckLayerStatus(bool enabled) override;
    // The tip prompt was closed.
    void onRemovePromptingLayer(bool showAgain) override;

    int getQuestionNumber() const { return questionNumber; }
    GameButtonLayer* getButtonLayer() const { return buttonLayer; }

protected:
    GameScene() = default;

private:
    int questionNumber = 1;
    GameButtonLayer* buttonLayer = nullptr; // a child
    int32_t idleStart = 0;
};
