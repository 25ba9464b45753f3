/*
 * Lays a dimmed overlay on the question board and teaches its controls through touchable copies.
 * createForBoard gives the overlay handlers that hold the board weakly, then opens the page for
 * question 1, 5, 10 or 39. On the last three, touching a copy first runs RestGameButtonLayer,
 * which records the level and empties the overlay, and then the board's own handler. Question 1 is
 * a chain of steps: a touch hides the overlay and acts on the board, and after() opens the next
 * step a second later. clearCopies ends a step by dropping the copies together with the raw
 * pointers to them.
 */
#include "scenes/game/GuideLayer.h"

#include "frame/NotificationNames.h"
#include "host/AnalyticsRecorder.h"
#include "model/Player.h"
#include "scenes/game/GameBackgroundLayer.h"
#include "scenes/game/GameButtonLayer.h"
#include "scenes/game/GameConnections.h"
#include "scenes/game/GameSocialPlay.h"
#include "Utils/ZuControlButton.h"

#include "stage/Actions.h"
#include "stage/Director.h"
#include "stage/Label.h"
#include "stage/NotificationCenter.h"
#include "stage/Sprite.h"

#include <utility>

namespace {

constexpr const char* kPiecePicture = "button_chocolate.png";
constexpr const char* kEatenPiecePicture = "button_chocolate_selected.png";
constexpr const char* kHintName = "guideHint";
constexpr const char* kPieceName = "guidePiece";

// Question 1 is built unshuffled: its three answer letters lie on the first three pieces of the
// lower row. The walk moves them to the upper row, where the hints have room above them.
constexpr std::pair<int, int> kExchangedPieces[] = { { 50, 59 }, { 51, 60 }, { 52, 61 } };
// Where the first two answer letters lie once onContinueButtonClicked has made the exchange; the
// walk has the player touch 59, then 60.
constexpr int kFirstRightPiece = 59;
constexpr int kSecondRightPiece = 60;
// The wrong letter the walk puts into the third slot; no bite may eat it before.
constexpr int kWrongPiece = 58;
// Counted from zero, so this is the third and last slot of the three-letter answer. By then 59 and
// 60 fill slots 0 and 1.
constexpr std::size_t kWrongSlot = 2;
// createForBoard refuses question 1 for another length, because the piece tags and the slot number
// above fit three letters only.
constexpr std::size_t kWalkAnswerLength = 3;

stage::Label* priceLabel(const char* text)
{
    return stage::Label::create(text, "Thonburi", 22);
}

} // namespace

GuideLayer* GuideLayer::create(GameButtonLayer* board, std::vector<ZuControlButton*> answerSlots, Handlers handlers)
{
    auto* layer = new GuideLayer();
    return stage::autoreleaseIfInitialised(layer, layer->initGuide(board, std::move(answerSlots), std::move(handlers)));
}

// The notification centre was given this object as its observer, so the registration has to end
// with it. The call does nothing when no observation is running.
GuideLayer::~GuideLayer()
{
    observeBiteCount(false);
}

// Fails on a null board or when the colour layer cannot be set up, and then leaves the members
// untouched. No page is opened here; the overlay stays without children until one of the page
// openers runs.
bool GuideLayer::initGuide(GameButtonLayer* boardLayer, std::vector<ZuControlButton*> slots, Handlers boardHandlers)
{
    if (!boardLayer || !initWithColor({ 0, 0, 0, 200 }))
        return false;
    board = boardLayer;
    answerSlots = std::move(slots);
    handlers = std::move(boardHandlers);
    step = 0;
    visibleSize = stage::Director::getInstance().getVisibleSize();
    setName(kName);
    return true;
}

// Each handler looks the board up again when it runs and does nothing once the board is gone. The
// sender, which is the copy, is dropped: where a board method wants a sender it gets the board's
// real button instead.
GuideLayer::Handlers GuideLayer::boardHandlers(GameButtonLayer* board)
{
    stage::WeakPtr<GameButtonLayer> weak(board);
    auto onBoard = [weak](std::function<void(GameButtonLayer*, stage::ControlEvent)> action) -> Handler {
        return [weak, action](stage::Ref*, stage::ControlEvent event) {
            if (GameButtonLayer* alive = weak.get())
                action(alive, event);
        };
    };
    Handlers made;
    made.startBiteChocolates = onBoard([](GameButtonLayer* b, stage::ControlEvent) { b->startBiteChocolates(); });
    made.startClipChocolate = onBoard([](GameButtonLayer* b, stage::ControlEvent) { b->startClipChocolate(); });
    made.onBiteButtonClickedByCoin = onBoard(
        [](GameButtonLayer* b, stage::ControlEvent event) { b->onBiteButtonClickedByCoin(b->getBiteButton(), event); });
    // The free bite belongs to the friends' flow, which gives the real bite button exactly one
    // handler, the free one while the count shows: the copy runs that button's handler.
    made.onBiteButtonClickedByFree = onBoard([](GameButtonLayer* b, stage::ControlEvent event) {
        // The event is passed on unchanged, so the real button reacts as if it had been touched
        // itself.
        if (ZuControlButton* bite = b->getBiteButton())
            bite->sendActionsForControlEvents(event);
    });
    made.onFbShareButtonClicked
        = onBoard([](GameButtonLayer* b, stage::ControlEvent) { GameConnections::callOnFbShareButtonClicked(b); });
    made.onHelpButtonClicked
        = onBoard([](GameButtonLayer* b, stage::ControlEvent) { GameConnections::callOnHelpButtonClicked(b); });
    made.onCoinButtonClicked = onBoard(
        [](GameButtonLayer* b, stage::ControlEvent event) { b->onCoinButtonClicked(b->getCoinButton(), event); });
    made.onMailButtonClicked = onBoard(
        [](GameButtonLayer* b, stage::ControlEvent event) { b->onMailButtonClicked(b->getMailButton(), event); });
    return made;
}

// The board must not be null, as its answer slots are read before create can test it. The overlay
// is returned without being added to a parent, which is left to the caller.
stage::Layer* GuideLayer::createForBoard(GameButtonLayer* board, int questionNumber)
{
    // The walk of question 1 is made for an answer of three letters; other content has none.
    if (questionNumber == 1 && board->getAnswerSlots().size() != kWalkAnswerLength)
        return nullptr;
    GuideLayer* guide = create(board, board->getAnswerSlots(), boardHandlers(board));
    if (!guide)
        return nullptr;
    // For a number without a page the overlay just made is not returned, and its autorelease
    // disposes of it.
    switch (questionNumber) {
    case 1: guide->initGuideGamePage(); break;
    case 5: guide->initGuideFbShare(); break;
    case 10: guide->initGuideFbHelp(); break;
    case 39: guide->initGuideCoin(); break;
    default: return nullptr;
    }
    return guide;
}

void GuideLayer::onErrorHandle(stage::Ref*)
{
}

// A null node gives a zero size, so a page can work out positions before addCopy and addHint skip
// a copy that could not be made.
stage::Size GuideLayer::copySize(const stage::Node* node) const
{
    return node ? node->getContentSize() : stage::Size {};
}

// The handler is stored inside a copy, so it holds the overlay weakly: a strong reference would
// make overlay and copy keep each other alive.
GuideLayer::Handler GuideLayer::ownStep(void (GuideLayer::*stepFunction)())
{
    stage::WeakPtr<GuideLayer> self(this);
    return [self, stepFunction](stage::Ref*, stage::ControlEvent) {
        if (GuideLayer* alive = self.get())
            (alive->*stepFunction)();
    };
}

// The delay is an action of this overlay, which is why the lambda can use a plain this. Callers
// hide the overlay first and the next step shows it again, so the player sees the board react in
// between.
void GuideLayer::after(void (GuideLayer::*next)())
{
    runAction(stage::Sequence::create(stage::DelayTime::create(kStepDelay),
                                      stage::CallFunc::create([this, next] { (this->*next)(); })));
}

// Null copies and empty handlers are skipped. Handlers are attached in list order, and that order
// matters: the single-page copies put RestGameButtonLayer first, so the board's buttons are
// enabled again before the board's handler runs.
ZuControlButton* GuideLayer::addCopy(ZuControlButton* copy, const std::string& name, stage::Vec2 position,
                                     std::vector<Handler> copyHandlers)
{
    if (!copy)
        return nullptr;
    copy->setPosition(position);
    copy->setName(name);
    for (Handler& handler : copyHandlers) {
        if (handler)
            copy->addHandler(stage::ControlEvent::TouchUpInside, std::move(handler));
    }
    addChild(copy);
    return copy;
}

// Does nothing for a null copy or a picture that cannot be loaded, so a page still works without
// its hint. The hint is a child of the copy and therefore moves, hides and disappears with it.
void GuideLayer::addHint(stage::Node* copy, const char* picture, stage::Vec2 anchor, stage::Vec2 position)
{
    if (!copy)
        return;
    stage::Sprite* hint = stage::Sprite::create(picture);
    if (!hint)
        return;
    hint->setAnchorPoint(anchor);
    hint->setPosition(position);
    // A hint keeps its own proportions on a copy drawn squeezed (the answer slots).
    if (copy->getScaleX() != 0 && copy->getScaleY() != 0) {
        // The parent's scale multiplies the child's, so the inverse cancels it: on a copy drawn at
        // 0.8 the hint gets 1.25, and 0.8 * 1.25 = 1. The test above keeps a zero scale out of the
        // division.
        hint->setScaleX(1 / copy->getScaleX());
        hint->setScaleY(1 / copy->getScaleY());
    }
    hint->setName(kHintName);
    copy->addChild(hint);
}

// The flag makes repeated calls harmless: the observer is added once and removed once, however
// often clearCopies, updateButtonBiteUI and the destructor ask for it.
void GuideLayer::observeBiteCount(bool observe)
{
    if (observe == observingBiteCount)
        return;
    observingBiteCount = observe;
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    if (observe)
        centre->addObserver(this, &GuideLayer::onUpdateBiteNotification, UPDATE_BITE_BUTTON_EVENT_NAME);
    else
        centre->removeObserver(this, UPDATE_BITE_BUTTON_EVENT_NAME);
}

void GuideLayer::onUpdateBiteNotification(stage::Ref*)
{
    updateButtonBiteUI();
}

// The pointers are not owning, so they are reset along with the children they refer to; a later
// updateButtonBiteUI then finds biteCopy null and returns. The step counter is left alone, since
// the walk also clears copies between its steps.
void GuideLayer::clearCopies()
{
    observeBiteCount(false);
    biteCopy = nullptr;
    bitePriceLabel = nullptr;
    freeBiteCountLabel = nullptr;
    coinIcon = nullptr;
    biteModeHandler = 0;
    coinCopy = nullptr;
    removeAllChildren();
}

// Runs as the first handler of the copies for questions 5, 10 and 39. The level is set before
// saveDataToLocal so that the saved profile contains it.
void GuideLayer::RestGameButtonLayer()
{
    Player* player = Player::shareInstance();
    player->previousGuideLevel = GameButtonLayer::playerLevel();
    player->saveDataToLocal();
    board->setAllButtonEnabled(true);
    clearCopies();
    setVisible(false);
}

// Used by two pages with different handlers: question 1 passes the bite that costs nothing,
// question 10 passes only the closing step and adds the paying or free handler through
// setBiteMode. Returns null, with the label pointer reset, if the button cannot be made.
ZuControlButton* GuideLayer::addBiteCopy(std::vector<Handler> copyHandlers)
{
    // The label is made first because the button takes it as its title; it can be placed only
    // afterwards, when the button's size is known.
    bitePriceLabel = priceLabel("100");
    biteCopy = ZuControlButton::createControlButtonForNon9Patch(bitePriceLabel, "button_bite_normal.png", nullptr,
                                                                "button_bite_pressed.png", nullptr);
    if (!biteCopy) {
        bitePriceLabel = nullptr;
        return nullptr;
    }
    const stage::Size size = copySize(biteCopy);
    bitePriceLabel->setPosition(size.width / 2, size.height / 2 - 20);
    bitePriceLabel->setName("guideBitePriceLabel");
    coinIcon = stage::Sprite::create("view_bite_coin.png");
    if (coinIcon) {
        // On a button 120 wide and 100 high the coin stands at (30, 28) and the price at (60, 30),
        // so the coin is left of the number.
        coinIcon->setPosition(size.width / 4, size.height / 2 - 22);
        coinIcon->setName("guideBiteCoinIcon");
        biteCopy->addChild(coinIcon);
    }
    freeBiteCountLabel = priceLabel("");
    freeBiteCountLabel->setPosition(size.width / 2 - 10, size.height / 2 - 20);
    // Starts hidden because the copy opens with the price showing; updateButtonBiteUI swaps the
    // two once a free bite is known.
    freeBiteCountLabel->setVisible(false);
    freeBiteCountLabel->setName("guideFreeBiteCountLabel");
    biteCopy->addChild(freeBiteCountLabel);
    addCopy(biteCopy, "guideBiteButton", { size.width / 2, 11 * visibleSize.height / 20 }, std::move(copyHandlers));
    addHint(biteCopy, "view_intro_bite.png", { 0, 0.5f }, { size.width + 20, size.height / 2 - 100 });
    return biteCopy;
}

// Replaces only the handler this method added before, and keeps those given to addBiteCopy. As the
// new one is added last, it runs after RestGameButtonLayer. An id of 0 means that none is
// attached, which is also the result of an empty handler.
void GuideLayer::setBiteMode(const Handler& handler)
{
    if (!biteCopy)
        return;
    if (biteModeHandler)
        biteCopy->removeHandler(biteModeHandler);
    biteModeHandler = handler ? biteCopy->addHandler(stage::ControlEvent::TouchUpInside, handler) : 0;
}

// --- Question 5: sharing -------------------------------------------------------------------------

void GuideLayer::initGuideFbShare()
{
    ZuControlButton* share = ZuControlButton::createControlButtonForNon9Patch(
        nullptr, "button_game_layer_fb_share.png", nullptr, "button_game_layer_fb_share_pressed.png", nullptr);
    const stage::Size size = copySize(share);
    // The centre is half a button's width from the right edge of the visible area, three quarters
    // of the way up.
    addCopy(share, "guideShareButton", { visibleSize.width - size.width / 2, 3 * visibleSize.height / 4 },
            { ownStep(&GuideLayer::RestGameButtonLayer), handlers.onFbShareButtonClicked });
    addHint(share, "view_intro_fb_share.png", { 1, 1 }, { -10, size.height / 2 + 10 });
}

// --- Question 10: the mailbox, the bite button and the help request -------------------------------

void GuideLayer::initGuideFbHelp()
{
    // Only this page waits for the count. The observation ends with the first notification, or
    // with clearCopies if the player touches a copy sooner.
    observeBiteCount(true);
    const float width = visibleSize.width;
    const float height = visibleSize.height;

    ZuControlButton* mail = ZuControlButton::createControlButtonForNon9Patch(nullptr, "button_mail_normal.png", nullptr,
                                                                             "button_mail_pressed.png", nullptr);
    const stage::Size mailSize = copySize(mail);
    addCopy(mail, "guideMailButton", { 150, height - 70 },
            { ownStep(&GuideLayer::RestGameButtonLayer), handlers.onMailButtonClicked });
    addHint(mail, "view_intro_mail.png", { 0, 1 }, { mailSize.width + 10, mailSize.height / 2 + 25 });

    // Until the free-bite count is known the real button buys with coins, and so does the copy.
    addBiteCopy({ ownStep(&GuideLayer::RestGameButtonLayer) });
    setBiteMode(handlers.onBiteButtonClickedByCoin);

    ZuControlButton* help = ZuControlButton::createControlButtonForNon9Patch(nullptr, "button_help_normal.png", nullptr,
                                                                             "button_help_pressed.png", nullptr);
    const stage::Size helpSize = copySize(help);
    addCopy(help, "guideHelpButton", { width - helpSize.width / 2, 3 * height / 5 },
            { ownStep(&GuideLayer::RestGameButtonLayer), handlers.onHelpButtonClicked });
    addHint(help, "view_intro_help.png", { 1, 0 }, { -5, helpSize.height / 2 - 25 });
}

// Works once per page, as it stops observing before anything else. With a count of 3 the free
// label shows and the price and coin hide; with 0 the price and coin stay, and the handler remains
// the one that pays with coins.
void GuideLayer::updateButtonBiteUI()
{
    observeBiteCount(false);
    if (!biteCopy)
        return;
    const int count = Player::shareInstance()->freeBiteCount;
    const bool free = count >= 1;
    if (freeBiteCountLabel) {
        freeBiteCountLabel->setVisible(free);
        if (free)
            freeBiteCountLabel->setString(GameSocialPlay::freeBiteCountText(count));
    }
    if (bitePriceLabel)
        bitePriceLabel->setVisible(!free);
    if (coinIcon)
        coinIcon->setVisible(!free);
    setBiteMode(free ? handlers.onBiteButtonClickedByFree : handlers.onBiteButtonClickedByCoin);
}

// --- Question 39: the coin shop ----------------------------------------------------------------

void GuideLayer::initGuideCoin()
{
    // The number of coins is read once, when the page opens, and is not refreshed while the page
    // shows.
    stage::Label* title = stage::Label::create(std::to_string(Player::shareInstance()->coins), "Thonburi", 32);
    title->setName("guideCoinLabel");
    coinCopy = ZuControlButton::createControlButtonForNon9Patch(title, "button_coin_normal.png", nullptr,
                                                                "button_coin_pressed.png", nullptr);
    if (!coinCopy)
        return;
    const stage::Size size = copySize(coinCopy);
    // The title is placed after the button exists because its position depends on the button's
    // size: 15 right of the middle and 30 below the top edge.
    title->setPosition(size.width / 2 + 15, size.height - 30);
    addCopy(coinCopy, "guideCoinButton", { visibleSize.width - 100, visibleSize.height - 70 },
            { ownStep(&GuideLayer::RestGameButtonLayer), handlers.onCoinButtonClicked });
    addHint(coinCopy, "view_intro_coin.png", { 1, 1 }, { 50, -20 });
}

// --- Question 1: the guided answer -------------------------------------------------------------

void GuideLayer::initGuideGamePage()
{
    // A missing panel or hint picture is tolerated. The continue button is added in either case,
    // since it is the only way on to the first piece.
    GameBackgroundLayer::QuestionPanel copy
        = GameBackgroundLayer::makeQuestionPanel(board->getQuestionNumber(), visibleSize, "guide");
    if (copy.panel) {
        const stage::Size panelSize = copy.panel->getContentSize();
        addChild(copy.panel);
        stage::Sprite* hint = stage::Sprite::create("view_intro_question.png");
        if (hint) {
            hint->setPosition(panelSize.width / 2, -100);
            hint->setName(kHintName);
            copy.panel->addChild(hint);
        }
    }
    ZuControlButton* next = ZuControlButton::createControlButtonForNon9Patch(
        nullptr, "button_intro_continue_normal.png", nullptr, "button_intro_continue_pressed.png", nullptr);
    addCopy(next, "guideContinueButton", { visibleSize.width - 100, 50 },
            { ownStep(&GuideLayer::onContinueButtonClicked) });
}

// Returns null when the board has no such piece. The letter is read from the board's current
// state, so after the exchange piece 59 shows the first answer letter. The copy is not added to
// the overlay: the caller attaches a handler and adds it, with a tag if it must be found again.
ZuControlButton* GuideLayer::makeTutorialPiece(int pieceTag, float letterSize, float letterLift)
{
    ZuControlButton* real = board->getPiece(pieceTag);
    if (!real)
        return nullptr;
    stage::Label* letter = stage::Label::create(board->getBoard().pieceCharacter(pieceTag), "Arial", letterSize);
    ZuControlButton* piece
        = ZuControlButton::createControlButtonForNon9Patch(letter, kPiecePicture, nullptr, nullptr, kEatenPiecePicture);
    if (!piece)
        return nullptr;
    const stage::Size size = copySize(piece);
    letter->setPosition(size.width / 2, size.height / 2 + letterLift);
    letter->setName("guidePieceLetter");
    piece->setPosition(real->getPosition());
    piece->setName(kPieceName);
    return piece;
}

// Serves two steps. At step 0 it is the continue button's handler: it clears the question page,
// moves the answer letters up and shows a copy of piece 59. At step 1 it is called by the delay
// after the first letter and moves that same copy to piece 60.
void GuideLayer::onContinueButtonClicked()
{
    if (step == 0) {
        clearCopies();
        // The exchange must come before makeTutorialPiece, which copies the letter that is on the
        // piece at that moment.
        for (auto [lower, upper] : kExchangedPieces)
            board->exchangePieceLetters(lower, upper);
        // A missing piece gives a height of 0 here, and makeTutorialPiece then returns null for
        // the same piece, so no letter of size 0 is drawn.
        const float pieceHeight
            = board->getPiece(kFirstRightPiece) ? board->getPiece(kFirstRightPiece)->getContentSize().height : 0;
        ZuControlButton* piece = makeTutorialPiece(kFirstRightPiece, 0.8f * pieceHeight, 2);
        if (!piece)
            return;
        piece->addHandler(stage::ControlEvent::TouchUpInside, ownStep(&GuideLayer::onRightChocolateClicked));
        // The tag lets the second pass, and later onIntroBiteItem, find this copy again without a
        // member for it.
        addChild(piece, 0, kTutorialPieceTag);
        const stage::Size size = copySize(piece);
        addHint(piece, "view_intro_answer.png", { 0.5f, 0.5f }, { size.width / 2 + 100, 170 });
        return;
    }
    auto* piece = dynamic_cast<ZuControlButton*>(getChildByTag(kTutorialPieceTag));
    ZuControlButton* real = board->getPiece(kSecondRightPiece);
    if (piece && real) {
        // The copy keeps its handler and its hint; only place and letter change. The handler tells
        // the two touches apart by step.
        piece->setPosition(real->getPosition());
        piece->setTitleString(board->getBoard().pieceCharacter(kSecondRightPiece));
    }
    // Undoes the hiding done by onRightChocolateClicked when the first letter was touched.
    setVisible(true);
}

// Handles both right letters. At step 0 it plays piece 59 and returns to onContinueButtonClicked;
// at step 1 it plays piece 60 and goes on to the bite. The step therefore ends at 2 and is not
// used by the later steps.
void GuideLayer::onRightChocolateClicked()
{
    setVisible(false);
    int pieceTag = kFirstRightPiece;
    void (GuideLayer::*next)() = &GuideLayer::onContinueButtonClicked;
    if (step != 0) {
        // The wrong letter the walk puts into a slot later must still be on the board then.
        board->spareFromBite(kWrongPiece);
        pieceTag = kSecondRightPiece;
        next = &GuideLayer::onIntroBiteItem;
    }
    if (ZuControlButton* piece = board->getPiece(pieceTag))
        board->onChocolateButtonClicked(piece, stage::ControlEvent::TouchUpInside);
    // Locked again after the board has handled the touch, so that no real button can be pressed
    // during the one-second wait.
    board->setAllButtonEnabled(false);
    ++step;
    after(next);
}

void GuideLayer::onIntroBiteItem()
{
    // The piece copy is hidden rather than removed; clearCopies takes it away with the bite button
    // in onBiteButtonClicked.
    if (stage::Node* piece = getChildByTag(kTutorialPieceTag))
        piece->setVisible(false);
    setVisible(true);
    // The price of 100 is shown as on the real button, but the handler is the bite without cost.
    // It is listed first, so the bite has started before the overlay clears itself.
    addBiteCopy({ handlers.startBiteChocolates, ownStep(&GuideLayer::onBiteButtonClicked) });
}

void GuideLayer::onBiteButtonClicked()
{
    host::AnalyticsRecorder::shared().logEvent("teachTakeABiteEvent");
    clearCopies();
    setVisible(false);
    after(&GuideLayer::onAddWrongChocolate);
}

// Shows a touchable copy of piece 58 in place of the real one. The piece can still be here after
// the bite because onRightChocolateClicked spared it.
void GuideLayer::onAddWrongChocolate()
{
    setVisible(true);
    if (ZuControlButton* real = board->getPiece(kWrongPiece))
        real->setVisible(false);
    ZuControlButton* piece = makeTutorialPiece(kWrongPiece, 40, 2);
    if (!piece)
        return;
    piece->addHandler(stage::ControlEvent::TouchUpInside, ownStep(&GuideLayer::onWrongChocolateClicked));
    addChild(piece);
    const stage::Size size = copySize(piece);
    addHint(piece, "view_intro_answer.png", { 0.5f, 0.5f }, { size.width / 2 + 100, 170 });
}

// Clears and hides the overlay before the board acts, so the whole answer row is visible while the
// wrong result plays out.
void GuideLayer::onWrongChocolateClicked()
{
    clearCopies();
    setVisible(false);
    // The third slot takes the wrong letter: the full board is wrong and its letters flash red.
    if (ZuControlButton* piece = board->getPiece(kWrongPiece))
        board->onChocolateButtonClicked(piece, stage::ControlEvent::TouchUpInside);
    board->setAllButtonEnabled(false);
    after(&GuideLayer::onCancelAnswer);
}

// Copies the third slot, which now holds the wrong letter, so that the player learns to take a
// letter back by touching it.
void GuideLayer::onCancelAnswer()
{
    setVisible(true);
    if (answerSlots.size() <= kWrongSlot)
        return;
    ZuControlButton* real = answerSlots[kWrongSlot];
    // Content size is unscaled, so it is multiplied by the scale to get the drawn width: a slot of
    // 100 at scale 0.6 is 60 wide and gets a letter of size 48.
    const float slotWidth = real->getContentSize().width * real->getScaleX();
    stage::Label* letter = stage::Label::create(real->getTitleString(), "Arial", 0.8f * slotWidth);
    ZuControlButton* slot
        = ZuControlButton::createControlButtonForNon9Patch(letter, "button_answer.png", nullptr, nullptr, nullptr);
    if (!slot)
        return;
    const stage::Size size = copySize(slot);
    letter->setPosition(size.width / 2, size.height / 2);
    letter->setName("guideAnswerSlotLetter");
    // Only the width is squeezed. In the example above addHint then widens the hint by 1 / 0.6,
    // about 1.67, and leaves its height as it is.
    slot->setScaleX(real->getScaleX());
    addCopy(slot, "guideAnswerSlot", real->getPosition(), { ownStep(&GuideLayer::onAnswerButtonClicked) });
    addHint(slot, "view_intro_cancell.png", { 1, 0 }, { size.width + 60, size.height + 10 });
}

// Passes the touch to the real third slot, so that the wrong letter is taken back before the clip
// is taught.
void GuideLayer::onAnswerButtonClicked()
{
    clearCopies();
    setVisible(false);
    if (answerSlots.size() > kWrongSlot)
        board->onAnswerButtonClicked(answerSlots[kWrongSlot], stage::ControlEvent::TouchUpInside);
    after(&GuideLayer::onIntroClipItem);
}

// The clip copy shows a price of 60 but runs the handler without cost. onClipButtonClicked is
// listed first, so progress is saved and the board locked before the clip starts.
void GuideLayer::onIntroClipItem()
{
    setVisible(true);
    ZuControlButton* clip = ZuControlButton::createControlButtonForNon9Patch(
        priceLabel("60"), "button_clip.png", nullptr, "button_clip_pressed.png", nullptr);
    if (!clip)
        return;
    const stage::Size size = copySize(clip);
    clip->getTitle()->setPosition(size.width / 2, size.height / 2 - 20);
    addCopy(clip, "guideClipButton", { size.width / 2, 7 * visibleSize.height / 10 },
            { ownStep(&GuideLayer::onClipButtonClicked), handlers.startClipChocolate });
    addHint(clip, "view_intro_clip.png", { 0, 1 }, { size.width + 20, 20 });
}

// Ends the walk without RestGameButtonLayer: the level is recorded in the same way, but the
// board's buttons stay disabled because the clip is still to run.
void GuideLayer::onClipButtonClicked()
{
    host::AnalyticsRecorder& analytics = host::AnalyticsRecorder::shared();
    analytics.logEvent("teachUsePickerEvent");
    analytics.endTimedEvent("startTeachEvent");
    Player* player = Player::shareInstance();
    player->previousGuideLevel = GameButtonLayer::playerLevel();
    player->saveDataToLocal();
    // The claw brings the third letter; the board's check then opens the reward.
    board->setAllButtonEnabled(false);
    clearCopies();
    setVisible(false);
}
