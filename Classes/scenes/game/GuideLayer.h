#pragma once

#include "Utils/ZuLayerColor.h"

#include "stage/ControlButton.h"
#include "stage/Geometry.h"

#include <functional>
#include <string>
#include <vector>

namespace stage {
class Label;
class Node;
class Sprite;
} // namespace stage
class GameButtonLayer;
class ZuControlButton;

// The play tutorial on the question board ("guideLayer"): a dimmed overlay with copies of the
// controls it teaches above the dimming, each with a hint picture beside it. The board's own
// buttons are disabled while a page shows, so only the copies can be touched, and a copy's touch
// runs the board's real handler.
//
// Pages: question 1 walks through a whole answer with a free bite and a free clip (the copies
// "guideContinueButton", "guidePiece", "guideBiteButton", "guideAnswerSlot", "guideClipButton");
// question 5 the share button ("guideShareButton"); question 10 the mailbox, the bite button and
// the help request ("guideMailButton", "guideBiteButton", "guideHelpButton"); question 39 the coin
// shop ("guideCoinButton"). Hints are named "guideHint". Finishing a page records the player's
// level as "previousGuideLevel" in the profile, so each page is shown once.
//
// The overlay stays on the board when its page ends, hidden and empty. Observes
// "UPDATE_BITE_BUTTON_EVENT_NAME" while the question-10 page waits for the free-bite count.
// Main thread only.
class GuideLayer : public ZuLayerColor {
public:
    using Handler = std::function<void(stage::Ref* sender, stage::ControlEvent event)>;
    // The board's handlers the copies run, in this order.
    struct Handlers {
        Handler startBiteChocolates; // a bite that costs nothing
        Handler startClipChocolate; // a clip that costs nothing
        Handler onBiteButtonClickedByCoin;
        Handler onBiteButtonClickedByFree;
        Handler onFbShareButtonClicked;
        Handler onHelpButtonClicked;
        Handler onCoinButtonClicked; // the top bar's
        Handler onMailButtonClicked; // the top bar's
    };
    static constexpr const char* kName = "guideLayer";
    static constexpr int kTutorialPieceTag = 1;
    // The wait between the walk's steps, in seconds.
    static constexpr float kStepDelay = 1;

    // A new overlay on `board` (not added), black at alpha 200, the walk at step 0. Autoreleased;
    // null when initialisation fails.
    static GuideLayer* create(GameButtonLayer* board, std::vector<ZuControlButton*> answerSlots, Handlers handlers);
    // The real handlers of `board`.
    static Handlers boardHandlers(GameButtonLayer* board);
    // The board's tutorial (GameConnections::guideLayer): the overlay with the page of
    // `questionNumber` opened; null for a question that has none.
    static stage::Layer* createForBoard(GameButtonLayer* board, int questionNumber);

    // The page openers; the board calls exactly one of them.
    void initGuideGamePage();
    void initGuideFbShare();
    void initGuideFbHelp();
    void initGuideCoin();

    // Ends the tutorial: the page recorded in the profile, the board's buttons given back, the
    // overlay emptied and hidden.
    void RestGameButtonLayer();
    // The question-10 bite copy as the board's bite button: the free count or the price.
    void updateButtonBiteUI();

    // The steps of the question-1 walk.
    void onContinueButtonClicked();
    void onRightChocolateClicked();
    void onIntroBiteItem();
    void onBiteButtonClicked();
    void onAddWrongChocolate();
    void onWrongChocolateClicked();
    void onCancelAnswer();
    void onAnswerButtonClicked();
    void onIntroClipItem();
    void onClipButtonClicked();

    int getStep() const { return step; }
    // Errors of the server calls are the board's to show.
    void onErrorHandle(stage::Ref* object) override;

    ~GuideLayer() override;

protected:
    GuideLayer() = default;

private:
    bool initGuide(GameButtonLayer* board, std::vector<ZuControlButton*> answerSlots, Handlers handlers);
    // A copy standing at `position`, added to the overlay, running `handlers` in order on a touch.
    ZuControlButton* addCopy(ZuControlButton* copy, const std::string& name, stage::Vec2 position,
                             std::vector<Handler> handlers);
    // A hint picture on `copy` at `anchor` and `position` in the copy's coordinates.
    void addHint(stage::Node* copy, const char* picture, stage::Vec2 anchor, stage::Vec2 position);
    // A copy of a board piece with its letter, at the piece's place.
    ZuControlButton* makeTutorialPiece(int pieceTag, float letterSize, float letterLift);
    // The overlay emptied: every copy gone, the bite count no longer awaited.
    void clearCopies();
    // The bite copy as the board builds its bite button, running `handlers` in order.
    ZuControlButton* addBiteCopy(std::vector<Handler> handlers);
    // The bite copy's last handler: the bought or the free bite.
    void setBiteMode(const Handler& handler);
    // A lambda that runs one of this overlay's own steps (the overlay outlives its copies).
    Handler ownStep(void (GuideLayer::*stepFunction)());
    // Runs `next` after kStepDelay.
    void after(void (GuideLayer::*next)());
    void observeBiteCount(bool observe);
    void onUpdateBiteNotification(stage::Ref* object);
    stage::Size copySize(const stage::Node* node) const;

    GameButtonLayer* board = nullptr; // the parent, not owned
    std::vector<ZuControlButton*> answerSlots;
    Handlers handlers;
    int32_t step = 0;
    stage::Size visibleSize;
    bool observingBiteCount = false;

    // The question-10 bite copy and its parts (children of the overlay while the page shows).
    ZuControlButton* biteCopy = nullptr;
    stage::Label* bitePriceLabel = nullptr;
    stage::Label* freeBiteCountLabel = nullptr;
    stage::Sprite* coinIcon = nullptr;
    stage::ControlButton::HandlerId biteModeHandler = 0;
    // The question-39 copy of the coin button.
    ZuControlButton* coinCopy = nullptr;
};
