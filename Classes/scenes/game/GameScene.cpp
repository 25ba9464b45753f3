/*
 * Builds the screen of one question and watches for an idle player. init puts the background below
 * the board and starts the idle count; the board's button status callback restarts it, and update
 * compares it with the limit. When the prompt is due, the board's buttons go off before the prompt
 * is added and come back in onRemovePromptingLayer.
 */
#include "scenes/game/GameScene.h"

#include "frame/Callbacks.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "scenes/game/GameBackgroundLayer.h"
#include "scenes/game/GameButtonLayer.h"

#include "stage/Clock.h"
#include "stage/Log.h"

namespace {

int32_t nowInWholeSeconds()
{
    return static_cast<int32_t>(stage::Clock::current().nowSeconds());
}

} // namespace

GameScene* GameScene::create(int questionNumber)
{
    auto* scene = new GameScene();
    scene->questionNumber = questionNumber;
    return stage::autoreleaseIfInitialised(scene, scene->init());
}

bool GameScene::init()
{
    if (!PromptingController::init())
        return false;
    if (GameBackgroundLayer* background = GameBackgroundLayer::create(questionNumber))
        addChild(background);
    auto* status = new BoolCallback<GameScene>(this, &GameScene::onCheckLayerStatus);
    buttonLayer = GameButtonLayer::create(questionNumber, status);
    if (!buttonLayer)
        return false;
    addChild(buttonLayer, 0, kButtonLayerTag);
    // idleStart is 0 until here; left so, the first update could take the whole clock reading as
    // idle time.
    resetCountingTime();
    return true;
}

void GameScene::update(float dt)
{
    PromptingController::update(dt);
    if (needShowPrompting() && !needShowGuide() && userIsIdle()) {
        buttonLayer->setAllButtonEnabled(false);
        addPromptingLayer();
        increaseShowCount(kSceneName);
    }
}

void GameScene::resetCountingTime()
{
    idleStart = nowInWholeSeconds();
}

bool GameScene::userIsIdle()
{
    const int32_t elapsed = nowInWholeSeconds() - idleStart;
    stage::log("GameScene::startConunt: %d", elapsed);
    // 39 elapsed seconds give false and 40 give true.
    return elapsed > kIdleSeconds;
}

bool GameScene::needShowGuide()
{
    const Player* player = Player::shareInstance();
    return GameButtonLayer::guideIsDue(questionNumber, GameButtonLayer::playerLevel(), player->previousGuideLevel,
                                       GameData::shareInstance()->isAnswerCorrect);
}

void GameScene::onCheckLayerStatus(bool enabled)
{
    PromptingController::onCheckLayerStatus(enabled);
    resetCountingTime();
}

void GameScene::onRemovePromptingLayer(bool showAgain)
{
    PromptingController::onRemovePromptingLayer(showAgain);
    // The pointer is null when init failed before the board was made.
    if (buttonLayer)
        buttonLayer->setAllButtonEnabled(true);
}
