#pragma once

#include "stage/Ref.h"
#include "stage/Scene.h"

#include <string>

class PromptingLayer;

// The base of the scenes that show the tip prompt (game and map). While the player wants the
// prompt, the scene runs a per-frame update whose base part starts the counts afresh once a day:
// when more than 86399 seconds have passed since the stored time of the last reset (at once on
// the first run, whose stored time is 0). The scenes decide when to show it. Main thread only.
class PromptingController : public stage::Scene {
public:
    // The scene's own initialisation, then the per-frame update while the prompt is wanted.
    bool init() override;
    // The day change; the scenes run it first in their own updates.
    void update(float dt) override;

    // Shows the prompt (none while one is shown).
    virtual void addPromptingLayer();
    // The prompt's answer: stores `showAgain`, removes the prompt.
    virtual void onRemovePromptingLayer(bool showAgain);
    // Passes the choice to the model; false also stops the per-frame updates.
    virtual void setShowPrompting(bool showAgain);
    // One more showing for `scene`.
    virtual void increaseShowCount(const std::string& scene);
    virtual int getShowCountByScene(const std::string& scene);
    // False while the scene does not allow a prompt; otherwise fewer than four showings today.
    virtual bool needShowPrompting();
    // Whether the scene allows a prompt now (its buttons are enabled).
    virtual void onCheckLayerStatus(bool allowed);

    PromptingLayer* getPromptingLayer() const { return promptingLayer.get(); }
    bool getLayerStatus() const { return layerStatus; }

    // The length of a day, in seconds of elapsed time.
    static constexpr int kSecondsPerDay = 86400;

protected:
    PromptingController() = default;

    // The prompt while it is shown (a child of the scene).
    stage::WeakPtr<PromptingLayer> promptingLayer;
    bool layerStatus = true;
};
