// The clip and the bite of the question board: their purchases and what they do to the board.
#include "scenes/game/GameButtonLayer.h"

#include "api/UseItemAPI.h"
#include "model/Player.h"
#include "Utils/ItemAlertMessageBoxLayer.h"
#include "Utils/ZuControlButton.h"

#include "stage/Actions.h"
#include "stage/AudioEngine.h"
#include "stage/Label.h"
#include "stage/Sprite.h"

namespace {

constexpr const char* kNotEnoughGoldMessage = "Not enough gold";
constexpr const char* kNothingToBiteMessage = "There are no wrong letters left to bite!";
constexpr int kCarriedLetterTag = 1;

// The claw's reach: the handle's centre stands this far above what it holds, less the offset of
// the carried piece from the handle's foot.
constexpr float kClawHoldOffset = 80;

} // namespace

void GameButtonLayer::onClipButtonCliked(stage::Ref*, stage::ControlEvent)
{
    setAllButtonEnabled(false);
    if (!networkOrAlert(kDialogZOrder))
        return;
    if (Player::shareInstance()->coins < kClipPrice) {
        if (auto* alert = ItemAlertMessageBoxLayer::create("System", kNotEnoughGoldMessage))
            addChild(alert, kDialogZOrder);
        return;
    }
    UseItemAPI::create(storedAnswer, kClipItem)->start();
}

void GameButtonLayer::onBiteButtonClickedByCoin(stage::Ref* sender, stage::ControlEvent)
{
    // Also the OK of the confirm box that offers a bought bite for a refused free one: the box
    // goes first.
    removeDialogOf(sender);
    setAllButtonEnabled(false);
    if (!hasAnswerCanBite()) {
        showAlert(kNothingToBiteMessage);
        return;
    }
    if (!networkOrAlert(kDialogZOrder))
        return;
    if (Player::shareInstance()->coins < kBitePrice) {
        if (auto* alert = ItemAlertMessageBoxLayer::create("System", kNotEnoughGoldMessage))
            addChild(alert, kDialogZOrder);
        return;
    }
    addLoadingLayer();
    UseItemAPI::create(storedAnswer, kBiteItem)->start();
}

namespace {

// The new balance from a completed purchase, kept in the profile and shown in the top bar.
void keepCoins(GameButtonLayer* board, stage::Ref* object)
{
    auto* call = dynamic_cast<UseItemAPI*>(object);
    if (!call)
        return;
    Player* player = Player::shareInstance();
    player->coins = call->getCoins();
    player->saveDataToLocal();
    board->setCoin(player->coins);
}

} // namespace

void GameButtonLayer::onUseBiteItemAPIComplete(stage::Ref* object)
{
    removeLoadingLayer();
    setAllButtonEnabled(true);
    startBiteChocolates();
    keepCoins(this, object);
}

void GameButtonLayer::onUseClipItemAPIComplete(stage::Ref* object)
{
    // The buttons stay disabled: the claw's last step gives them back.
    startClipChocolate();
    keepCoins(this, object);
}

bool GameButtonLayer::hasAnswerCanBite() const
{
    return board && board->hasAnswerCanBite();
}

std::vector<int> GameButtonLayer::eatWrongPieces(QuestionBoard::BiteKind kind, const std::string& helperUrl)
{
    std::vector<int> eaten = board->bite(kind, helperUrl);
    for (int tag : eaten) {
        showPiece(tag);
        if (ZuControlButton* piece = getPiece(tag))
            shakePiece(piece);
    }
    saveBoard();
    return eaten;
}

void GameButtonLayer::exchangePieceLetters(int tagA, int tagB)
{
    board->exchangePieces(tagA, tagB);
    for (int tag : { tagA, tagB }) {
        if (ZuControlButton* piece = getPiece(tag))
            piece->setTitleString(board->pieceCharacter(tag));
    }
    saveBoard();
}

void GameButtonLayer::spareFromBite(int tag)
{
    board->spareFromBite(tag);
    saveBoard();
}

void GameButtonLayer::startBiteChocolates()
{
    if (Player::shareInstance()->isSoundOn)
        stage::AudioEngine::getInstance()->playEffect("bite.mp3");
    std::vector<int> eaten = eatWrongPieces(QuestionBoard::BiteKind::Item);
    // The bite was paid all the same: fewer than three pieces were left to eat.
    if (eaten.size() < static_cast<std::size_t>(QuestionBoard::kBiteSize))
        showAlert(kNothingToBiteMessage);
}

stage::Vec2 GameButtonLayer::clawRestPosition() const
{
    return { visibleSize.width / 2 - 15, visibleSize.height + 500 };
}

stage::Vec2 GameButtonLayer::clawPositionOver(const stage::Node* node) const
{
    const float reach = clawHandle->getContentSize().height / 2 - kClawHoldOffset;
    return { node->getPositionX(), node->getPositionY() + reach };
}

void GameButtonLayer::createClaw()
{
    // One claw per board: after a clip it waits above the screen for the next one.
    if (clawHandle)
        return;
    const bool promotion = Player::shareInstance()->hasPromotionActivity;
    clawHandle = stage::Sprite::create(promotion ? "view_arm_handle_event.png" : "view_arm_handle.png");
    if (!clawHandle)
        return;
    clawHandle->setPosition(clawRestPosition());
    clawHandle->setName("clawHandle");
    const float middle = clawHandle->getContentSize().width / 2;
    leftArm = stage::Sprite::create("view_arm_left.png");
    if (leftArm) {
        leftArm->setAnchorPoint({ 1, 1 });
        leftArm->setRotation(35);
        leftArm->setPosition(middle - 55, 300);
        leftArm->setName("clawLeftArm");
        clawHandle->addChild(leftArm, -10);
    }
    rightArm = stage::Sprite::create("view_arm_right.png");
    if (rightArm) {
        rightArm->setAnchorPoint({ 0, 1 });
        rightArm->setRotation(-35);
        rightArm->setPosition(middle + 55, 300);
        rightArm->setName("clawRightArm");
        clawHandle->addChild(rightArm, -10);
    }
    addChild(clawHandle, kClawZOrder);
}

void GameButtonLayer::startClipChocolate()
{
    std::optional<QuestionBoard::ClipPlan> plan = board->planClip();
    if (!plan) {
        // Every slot already holds its letter.
        checkAnswer();
        return;
    }
    // A wrong letter in the target slot, and the carried letter where it stood in a later slot,
    // go back to the board as if tapped away.
    for (std::optional<std::size_t> emptied : { plan->emptiedTarget, plan->sourceSlot }) {
        if (!emptied)
            continue;
        int piece = QuestionBoard::pieceOfSlotTag(board->getSlotTags()[*emptied]);
        answerSlots[*emptied]->setTag(0);
        answerSlots[*emptied]->setTitleString("");
        if (ZuControlButton* node = getPiece(piece))
            node->setVisible(true);
        fillOrder.erase(std::remove(fillOrder.begin(), fillOrder.end(), *emptied), fillOrder.end());
    }
    // The letter is the player's from here on, whatever happens to the screen: it is stored before
    // the claw shows it, so that leaving the game mid-flight keeps what was paid for.
    board->applyClip(*plan);
    saveBoard();

    ZuControlButton* piece = getPiece(plan->piece);
    createClaw();
    if (!clawHandle || !piece) {
        showSlot(plan->targetSlot);
        showPiece(plan->piece);
        checkAnswer();
        return;
    }
    ZuControlButton* target = answerSlots[plan->targetSlot];
    stage::WeakPtr<stage::Node> pieceRef(piece);
    stage::WeakPtr<stage::Node> targetRef(target);
    auto withNode = [](stage::WeakPtr<stage::Node> node, auto step) {
        return stage::CallFunc::create([node, step] {
            if (stage::Node* alive = node.get())
                step(alive);
        });
    };
    clawHandle->stopAllActions();
    clawHandle->setPosition(clawRestPosition());
    clawHandle->runAction(stage::Sequence::create({
        stage::EaseOut::create(stage::MoveTo::create(1.5f, clawPositionOver(piece)), 1.5f),
        stage::CallFunc::create(this, &GameButtonLayer::onRotateArms),
        stage::DelayTime::create(1.5f),
        withNode(pieceRef, [this](stage::Node* node) { onAddChocolate(node); }),
        stage::DelayTime::create(0.5f),
        stage::MoveTo::create(0.5f, clawPositionOver(target)),
        stage::DelayTime::create(0.5f),
        stage::CallFunc::create(this, &GameButtonLayer::onRotateArms),
        stage::DelayTime::create(0.5f),
        withNode(targetRef, [this](stage::Node* node) { onRemoveChocolate(node); }),
        stage::MoveTo::create(0.5f, clawRestPosition()),
        stage::CallFunc::create(this, &GameButtonLayer::checkAnswer),
    }));
}

void GameButtonLayer::onRotateArms()
{
    // Closing round a piece, or opening to let it go.
    const float left = holding ? 35 : -12;
    if (leftArm)
        leftArm->runAction(stage::RotateTo::create(1, left));
    if (rightArm)
        rightArm->runAction(stage::RotateTo::create(1, -left));
}

void GameButtonLayer::onAddChocolate(stage::Node* piece)
{
    piece->setVisible(false);
    carriedPiece = stage::Sprite::create("button_chocolate.png");
    if (carriedPiece && clawHandle) {
        const stage::Size size = carriedPiece->getContentSize();
        stage::Label* letter = stage::Label::create(board->pieceCharacter(piece->getTag()), "Arial", 0.8f * size.width);
        letter->setPosition(size.width / 2, size.height / 2 + 5);
        carriedPiece->addChild(letter, 0, kCarriedLetterTag);
        carriedPiece->setTag(piece->getTag());
        carriedPiece->setName("carriedPiece");
        carriedPiece->setPosition(clawHandle->getContentSize().width / 2, kClawHoldOffset);
        clawHandle->addChild(carriedPiece);
    }
    holding = true;
}

void GameButtonLayer::onRemoveChocolate(stage::Node* slot)
{
    std::optional<std::size_t> index = slotIndexOf(slot);
    if (carriedPiece) {
        carriedPiece->removeFromParent();
        carriedPiece = nullptr;
    }
    holding = false;
    if (index)
        showSlot(*index);
    saveBoard();
}
