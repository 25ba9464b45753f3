#pragma once

#include "Utils/ZuLayerColor.h"

#include "stage/ControlButton.h"

class BoolCallbackBase;
class ZuControlButton;

// The tip prompt: today's tip picture ("promptingPicture") over black at alpha 200, a confirm
// button ("promptingConfirmButton") and a never-show-again tick box ("promptingShowAgainToggle")
// hanging below it. Confirming (or the back key) answers the callback with whether the prompt may
// be shown again (the box not ticked). Main thread only.
class PromptingLayer : public ZuLayerColor {
public:
    // Takes ownership of `callback` (may be null). Autoreleased; null when initialisation fails.
    static PromptingLayer* create(BoolCallbackBase* callback);

    void onShowAgainButtonCliked(stage::Ref* sender, stage::ControlEvent event);
    void onConfirmButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void keyBackClicked() override;
    // The confirm button is the prompt's default: the desktop's Enter answers like it.
    void pressDefaultButton();
    void keyEnterClicked() override;

    ZuControlButton* getShowAgainToggle() const { return showAgainToggle; }

    // Served before any other touch receiver of the screen.
    static constexpr int kTouchPriority = -128;

protected:
    PromptingLayer() = default;
    ~PromptingLayer() override;

private:
    bool initWithCallback(BoolCallbackBase* answer);
    void answer();

    BoolCallbackBase* callback = nullptr; // owned
    ZuControlButton* showAgainToggle = nullptr; // a child of the picture
};
