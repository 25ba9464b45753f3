#pragma once

#include "Utils/ZuLayerColor.h"

#include "stage/ControlButton.h"

namespace stage {
class Sprite;
}
class NewChapterButtonLayer;
class ZuControlButton;

// The one-page chapter tutorial over the new chapter scene the first time the player reaches the
// end of a chapter (question 41): a dark veil with copies of the refresh, ask-friends and
// pay-coins buttons ("guideRefreshButton", "guideHelpByFbButton", "guideHelpByCoinButton") and
// the pictures explaining them. A copy does what the real button does and then closes the
// tutorial for good (the profile's "previousGuideLevel" becomes the level). Main thread only.
class GuideChapterLayer : public ZuLayerColor {
public:
    using Action = void (NewChapterButtonLayer::*)(stage::Ref*, stage::ControlEvent);

    // `newChapterLayer` (not owned) receives the actions. Autoreleased; null when initialisation
    // fails.
    static GuideChapterLayer* create(NewChapterButtonLayer* newChapterLayer, Action refreshAction,
                                     Action helpByFbAction, Action helpByCoinAction);

    // Gives the new chapter layer its buttons back, records the tutorial as seen, removes it.
    void ResetNewChapterButtonLayer();

    ZuControlButton* getRefreshButton() const { return refreshButton; }
    ZuControlButton* getHelpByFbButton() const { return helpByFbButton; }
    ZuControlButton* getHelpByCoinButton() const { return helpByCoinButton; }

protected:
    GuideChapterLayer() = default;
    bool initGuide(NewChapterButtonLayer* layer, Action refresh, Action helpByFb, Action helpByCoin);

private:
    ZuControlButton* makeCopy(const char* name, const char* normal, const char* pressed, Action action);

    NewChapterButtonLayer* newChapterLayer = nullptr;
    ZuControlButton* refreshButton = nullptr; // children of the tutorial
    ZuControlButton* helpByFbButton = nullptr;
    ZuControlButton* helpByCoinButton = nullptr;
    stage::Sprite* refreshIntro = nullptr;
    Action refreshAction = nullptr;
    Action helpByFbAction = nullptr;
    Action helpByCoinAction = nullptr;
};
