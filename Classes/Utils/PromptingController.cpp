/*
 * Ties a scene to the shared PromptingModel: it resets the model daily, shows the prompt layer and
 * passes the player's answer on. The layer calls back into onRemovePromptingLayer, which stores
 * the choice and then takes the layer away.
 */
#include "Utils/PromptingController.h"

#include "frame/Callbacks.h"
#include "Utils/PromptingLayer.h"
#include "Utils/PromptingModel.h"

#include "stage/Clock.h"

#include <cmath>

bool PromptingController::init()
{
    if (!stage::Scene::init())
        return false;
    if (PromptingModel::shareInstance()->userWantsPrompt())
        scheduleUpdate();
    return true;
}

void PromptingController::update(float)
{
    PromptingModel* model = PromptingModel::shareInstance();
    const auto now = static_cast<int32_t>(std::floor(stage::Clock::current().nowSeconds()));
    // Widened to 64 bits so that the subtraction cannot overflow. With a stored time of 1000,
    // second 87399 changes nothing and second 87400 resets the counts.
    if (static_cast<int64_t>(now) - model->getLastUpdateTime() > kSecondsPerDay - 1) {
        model->initialize();
        // The next day is counted from this reset and not from midnight.
        model->setLastUpateTime(now);
    }
}

void PromptingController::addPromptingLayer()
{
    if (promptingLayer)
        return;
    // The layer owns the callback and deletes it in its destructor, so it is not kept here.
    PromptingLayer* prompt = PromptingLayer::create(
        new BoolCallback<PromptingController>(this, &PromptingController::onRemovePromptingLayer));
    if (!prompt)
        return;
    promptingLayer = prompt;
    addChild(prompt);
}

void PromptingController::onRemovePromptingLayer(bool showAgain)
{
    setShowPrompting(showAgain);
    // The pointer is weak, so the layer may already be gone.
    if (PromptingLayer* prompt = promptingLayer.get())
        prompt->removeFromParent();
    promptingLayer = nullptr;
}

void PromptingController::setShowPrompting(bool showAgain)
{
    PromptingModel::shareInstance()->setShowPrompting(showAgain);
    if (!showAgain)
        unscheduleUpdate();
}

void PromptingController::increaseShowCount(const std::string& scene)
{
    PromptingModel* model = PromptingModel::shareInstance();
    model->setShowCount(scene, model->getShowCount() + 1);
}

int PromptingController::getShowCountByScene(const std::string& scene)
{
    return PromptingModel::shareInstance()->getShowCountByScene(scene);
}

bool PromptingController::needShowPrompting()
{
    if (!layerStatus)
        return false;
    return PromptingModel::shareInstance()->getShowCount() < PromptingModel::kTotalPromptingCount;
}

void PromptingController::onCheckLayerStatus(bool allowed)
{
    layerStatus = allowed;
}
