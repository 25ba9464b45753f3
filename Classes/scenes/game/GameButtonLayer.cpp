/*
 * Runs the playing board of one question: item buttons at the sides, a grid of letter pieces, and
 * the answer slots they fill. The QuestionBoard object holds the state of play; a tap changes it
 * first, then showPiece and showSlot redraw the touched nodes from it, and saveBoard stores it
 * through the GameData singleton. initBoard therefore needs the answer and a board before it
 * builds the nodes that show them. Once the slots are full, checkAnswer leaves the scene, opens
 * the reward or flashes the letters, and setAllButtonEnabled gates input in between.
 */
#include "scenes/game/GameButtonLayer.h"

#include "api/APIBase.h"
#include "api/FreeBiteUseAPI.h"
#include "frame/AppSettings.h"
#include "frame/Callbacks.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationNames.h"
#include "frame/OfferWallUtils.h"
#include "frame/ScreenConnections.h"
#include "frame/VponUtils.h"
#include "host/AnalyticsRecorder.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"
#include "scenes/game/GameConnections.h"
#include "Utils/ConfirmCancelMessageBoxLayer.h"
#include "Utils/DialogBaseLayer.h"
#include "Utils/ZuControlButton.h"

#include "stage/Actions.h"
#include "stage/AudioEngine.h"
#include "stage/Clock.h"
#include "stage/Director.h"
#include "stage/FileUtils.h"
#include "stage/Label.h"
#include "stage/NotificationCenter.h"
#include "stage/Sprite.h"
#include "stage/Texture2D.h"
#include "stage/TextureCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

constexpr const char* kPiecePicture = "button_chocolate.png";
constexpr const char* kEatenPiecePicture = "button_chocolate_selected.png";
constexpr const char* kSlotPicture = "button_answer.png";
constexpr const char* kPieceSound = "bite.mp3";
constexpr const char* kSolvedSound = "level_completed.mp3";
constexpr const char* kBackConfirmMessage = "Abandon this stage and forgo all applied effects?\n";
constexpr float kSlotScaleX = 0.9f;
constexpr float kSlotGap = 15;

stage::Size pictureSize(const char* file)
{
    // Measuring goes through the shared texture cache, and a picture that cannot be loaded
    // measures 0 by 0.
    stage::Texture2D* texture = stage::TextureCache::shared().addImage(file);
    return texture ? texture->getContentSize() : stage::Size {};
}

void playSound(const char* file)
{
    if (Player::shareInstance()->isSoundOn)
        stage::AudioEngine::getInstance()->playEffect(file);
}

// A sideways shake of `amplitude` points that ends where it started.
stage::Sequence* shake(float amplitude)
{
    // With amplitude 10 the offsets run -10, +10, 0 over 0.4 seconds. The moves are relative, so
    // they work from wherever the node stands.
    return stage::Sequence::create(stage::MoveBy::create(0.1f, { -amplitude, 0 }),
                                   stage::MoveBy::create(0.2f, { 2 * amplitude, 0 }),
                                   stage::MoveBy::create(0.1f, { -amplitude, 0 }));
}

} // namespace

GameButtonLayer* GameButtonLayer::create(int questionNumber, BoolCallbackBase* statusCallback)
{
    auto* layer = new GameButtonLayer();
    // Both fields are set before initBoard: the number selects the question, and the callback is
    // already called if the board disables its buttons while being set up. The layer owns the
    // callback and deletes it in its destructor.
    layer->questionNumber = questionNumber;
    layer->statusCallback = statusCallback;
    return stage::autoreleaseIfInitialised(layer, layer->initBoard());
}

GameButtonLayer::~GameButtonLayer()
{
    // The centre was given this layer as the target, so both entries must go before the object
    // does; a later notification would otherwise call into freed memory.
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->removeObserver(this, USE_ITEM_BY_CLIP_API_NAME);
    centre->removeObserver(this, USE_ITEM_BY_BITE_API_NAME);
    delete statusCallback;
}

int GameButtonLayer::playerLevel()
{
    // A level text that is empty or has no leading number reads as 0. No question from 1 up then
    // counts as replayed or as due for a guide.
    return static_cast<int>(std::strtol(Player::shareInstance()->level.c_str(), nullptr, 10));
}

// Due only while the tutorial question is also the player's current one and is still unsolved. At
// level 5, question 5 with 4 stored is due; with 5 stored it is not, and replaying question 1 at
// level 5 is not either.
bool GameButtonLayer::guideIsDue(int n, int level, int previousGuideLevel, bool answerCorrect)
{
    const bool tutorialQuestion = n == 1 || n == 5 || n == 10 || n == 39;
    return level == n && previousGuideLevel < n && !answerCorrect && tutorialQuestion;
}

// The order of the steps matters. The item buttons exist before anything enables or updates them,
// the answer is parsed before stored progress is compared with it, and the board is made before
// pieces and slots read their letters from it.
bool GameButtonLayer::initBoard()
{
    if (!initWithBonusButton(true))
        return false;
    progress = GameData::shareInstance();
    writableFolder = stage::FileUtils::getInstance()->getWritablePath();

    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->addObserver(this, &GameButtonLayer::onUseClipItemAPIComplete, USE_ITEM_BY_CLIP_API_NAME);
    centre->addObserver(this, &GameButtonLayer::onUseBiteItemAPIComplete, USE_ITEM_BY_BITE_API_NAME);

    visibleSize = stage::Director::getInstance().getVisibleSize();
    addItemButtons();
    answer = parseAnswerJsonData();

    // Guide bookkeeping: a player who moved on since the last tutorial has it counted as seen up
    // to the question before the current one.
    Player* player = Player::shareInstance();
    const int level = playerLevel();
    // Read before the update below, because both guide tests further down compare with the old
    // value. A player at level 6 with 1 stored has 5 saved here, while this local stays 1.
    const int previousGuideLevel = player->previousGuideLevel;
    if (level != 1 && level != previousGuideLevel) {
        player->previousGuideLevel = level - 1;
        player->saveDataToLocal();
    }
    // A reward left pending belongs to the player's current question. On an earlier one the level
    // has moved on since (the server took the reward's update before the game could end the
    // reward): it is counted already, and confirming it again would pay for the next question.
    const bool countedReward = progress->isAnswerCorrect && questionNumber < level;
    // The guided walk of question 1 needs the board as it is first made (unshuffled, nothing
    // placed or eaten): a walk left half-way starts again on a new board.
    const bool walkDue
        = questionNumber == 1 && guideIsDue(questionNumber, level, previousGuideLevel, progress->isAnswerCorrect);
    // Stored progress is resumed only when it carries this question's answer. The test for an
    // empty one comes first, so a record without an answer is not taken for a match even if the
    // question itself yields an empty answer.
    if (progress->answer.empty() || progress->answer != answer || player->previousGuideLevel == -1 || countedReward
        || walkDue)
        initGameData();
    else if (!(board = QuestionBoard::fromProgress(*progress, answer)))
        initGameData(); // a stored board that does not fit this question is made anew

    // Pieces come before slots because addAnswerButtons measures upwards from the last piece's top
    // edge. The update calls then bring the new nodes in line with the board, which may have been
    // restored with letters placed and pieces eaten.
    addRespondButtons();
    addAnswerButtons();
    updateAnswerButton();
    updateChocolateBiteByItem();
    updateChocolateBiteByFree();
    updateButtonBiteUI();

    if (progress->isAnswerCorrect) {
        // The player left the reward without confirming it.
        openRewardLayer();
        setAllButtonEnabled(false);
        // Works here because the slots, and the separate labels of clipped letters, were already
        // made by the calls above.
        hideAnswer();
        playSound(kSolvedSound);
    }
    openGuideIfDue(previousGuideLevel);
    if (NetworkStatusCheckerUtils::isNetworkAvailable())
        host::AnalyticsRecorder::shared().logEvent("enterGuessPageEvent", { { "question", answer } });
    schedule(&GameButtonLayer::foolProofing, kFoolProofingInterval);
    saveBoard();
    return true;
}

void GameButtonLayer::addItemButtons()
{
    const float width = visibleSize.width;
    const float height = visibleSize.height;
    auto priceLabel = [](const char* text) { return stage::Label::create(text, "Thonburi", 22); };

    clipPriceLabel = priceLabel("60");
    clipButton = ZuControlButton::createControlButtonForNon9Patch(clipPriceLabel, "button_clip.png", nullptr,
                                                                  "button_clip_pressed.png", nullptr);
    bitePriceLabel = priceLabel("100");
    biteButton = ZuControlButton::createControlButtonForNon9Patch(bitePriceLabel, "button_bite_normal.png", nullptr,
                                                                  "button_bite_pressed.png", nullptr);
    shareButton = ZuControlButton::createControlButtonForNon9Patch(nullptr, "button_game_layer_fb_share.png", nullptr,
                                                                   "button_game_layer_fb_share_pressed.png", nullptr);
    helpButton = ZuControlButton::createControlButtonForNon9Patch(nullptr, "button_help_normal.png", nullptr,
                                                                  "button_help_pressed.png", nullptr);
    struct Row {
        ZuControlButton* button;
        const char* name;
        bool leftEdge;
        float y;
    };
    // Heights are fractions of the visible height: at 1000 points the clip button sits at 700,
    // bite at 550, share at 750 and help at 600. Each button is placed half its width from its
    // side, so it touches the screen's edge.
    const Row rows[] = {
        { clipButton, "clipButton", true, 7 * height / 10 },
        { biteButton, "biteButton", true, 11 * height / 20 },
        { shareButton, "shareButton", false, 3 * height / 4 },
        { helpButton, "helpButton", false, 3 * height / 5 },
    };
    for (const Row& row : rows) {
        if (!row.button)
            continue;
        const float half = row.button->getContentSize().width / 2;
        row.button->setPosition(row.leftEdge ? half : width - half, row.y);
        row.button->setName(row.name);
        addChild(row.button);
    }
    if (clipButton) {
        const stage::Size size = clipButton->getContentSize();
        clipPriceLabel->setPosition(size.width / 2, size.height / 2 - 20);
        clipButton->addTargetWithActionForControlEvents(this, &GameButtonLayer::onClipButtonCliked,
                                                        stage::ControlEvent::TouchUpInside);
    }
    if (biteButton) {
        // The bite button gets its click handler from updateButtonBiteUI.
        const stage::Size size = biteButton->getContentSize();
        bitePriceLabel->setPosition(size.width / 2, size.height / 2 - 20);
        bitePriceLabel->setName("bitePriceLabel");
        biteCoinIcon = stage::Sprite::create("view_bite_coin.png");
        if (biteCoinIcon) {
            biteCoinIcon->setPosition(size.width / 4, size.height / 2 - 22);
            biteCoinIcon->setName("biteCoinIcon");
            biteButton->addChild(biteCoinIcon);
        }
        // The count lies on the price label's line, only 10 points to its left, so the two would
        // overlap if shown together. It starts hidden.
        freeBiteCountLabel = stage::Label::create("", "Thonburi", 22);
        freeBiteCountLabel->setPosition(size.width / 2 - 10, size.height / 2 - 20);
        freeBiteCountLabel->setVisible(false);
        freeBiteCountLabel->setName("freeBiteCountLabel");
        biteButton->addChild(freeBiteCountLabel);
    }
    if (shareButton)
        shareButton->addHandler(stage::ControlEvent::TouchUpInside, [this](stage::Ref*, stage::ControlEvent) {
            GameConnections::callOnFbShareButtonClicked(this);
        });
    if (helpButton)
        helpButton->addHandler(stage::ControlEvent::TouchUpInside, [this](stage::Ref*, stage::ControlEvent) {
            GameConnections::callOnHelpButtonClicked(this);
        });
}

std::string GameButtonLayer::parseAnswerJsonData()
{
    stage::JsonItem question = Question::shareInstance()->getQuestion(questionNumber);
    // The answer is kept as stored because addAnswerButtons works out the slot lines from it. The
    // stripped form is what the board is built from and what saved progress is compared with.
    storedAnswer = QuestionBoard::questionMember(question, 1);
    return QuestionBoard::stripAnswer(storedAnswer);
}

void GameButtonLayer::initGameData()
{
    // The old record is cleared before the new board is written into it, so nothing of an earlier
    // question is carried along by the save at the end.
    progress->ResetGameData();
    // The question file read by parseAnswerJsonData is the current tree: its pool of letters.
    stage::JsonItem root = Question::shareInstance()->getCurrentRoot();
    // A missing pool, or one that is not a string, becomes empty text, and the board is still
    // made.
    const std::string pool(root.get("randomEnglish").getString().value_or(""));
    board
        = QuestionBoard::makeNew(answer, pool, questionNumber, static_cast<long>(stage::Clock::current().nowSeconds()));
    wrongCharacters.clear();
    for (int32_t index : board->getIncorrectIndexes())
        wrongCharacters.push_back(board->getCandidate()[static_cast<std::size_t>(index)]);
    saveBoard();
}

// The board's state goes into the shared progress record first, then that record is saved locally.
// It needs a board, so initBoard makes one before any call gets here.
void GameButtonLayer::saveBoard()
{
    board->writeTo(*progress);
    progress->saveGameDataToLocal();
}

ZuControlButton* GameButtonLayer::getPiece(int tag) const
{
    // The range is checked before the lookup because slots are tagged children of this layer too.
    // Callers must also expect null for a valid tag, since addRespondButtons skips a piece whose
    // button could not be made.
    if (!QuestionBoard::isPieceTag(tag))
        return nullptr;
    return dynamic_cast<ZuControlButton*>(getChildByTag(tag));
}

void GameButtonLayer::addRespondButtons()
{
    const stage::Size piece = pictureSize(kPiecePicture);
    const float gapX = (visibleSize.width - QuestionBoard::kPiecesPerRow * piece.width) / 8;
    // The two rows share the bottom fifth of the screen with three equal gaps. At a height of 1000
    // with pieces 70 high, each gap is (200 - 140) / 3 = 20, which puts the row centres at 55 and
    // 145.
    const float gapY = (0.2f * visibleSize.height - 2 * piece.height) / 3;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < QuestionBoard::kPiecesPerRow; ++column) {
            // Indexes run from left to right, starting with the lower row, as y grows upwards.
            const int index = QuestionBoard::kPiecesPerRow * row + column;
            const int tag = QuestionBoard::pieceTag(index);
            stage::Label* letter = stage::Label::create(board->pieceCharacter(tag), "Arial", 0.8f * piece.height);
            ZuControlButton* button = ZuControlButton::createControlButtonForNon9Patch(letter, kPiecePicture, nullptr,
                                                                                       nullptr, kEatenPiecePicture);
            if (!button)
                continue;
            button->setPosition((piece.width + gapX) * column + piece.width / 2 + gapX,
                                (piece.height + gapY) * row + piece.height / 2 + gapY);
            letter->setPosition(piece.width / 2, piece.height / 2 + 5);
            button->setTag(tag);
            button->setName("piece" + std::to_string(tag));
            letter->setName("pieceLetter" + std::to_string(tag));
            addChild(button);
        }
    }
    // Handlers follow the current gate, so pieces made while input is off do not react to taps.
    attachPieceHandlers(buttonsEnabled);
}

void GameButtonLayer::attachPieceHandlers(bool attach)
{
    for (int tag = QuestionBoard::kFirstPieceTag; tag <= QuestionBoard::kLastPieceTag; ++tag) {
        ZuControlButton* piece = getPiece(tag);
        if (!piece)
            continue;
        // Removing before adding makes repeated calls harmless. Without it, two calls with true in
        // a row would leave two handlers on a piece, and a single tap could place a letter twice.
        piece->removePlayEffect();
        piece->removeTargetWithActionForControlEvents(this, &GameButtonLayer::onChocolateButtonClicked,
                                                      stage::ControlEvent::TouchUpInside);
        if (attach) {
            piece->addPlayEffect(kPieceSound);
            piece->addTargetWithActionForControlEvents(this, &GameButtonLayer::onChocolateButtonClicked,
                                                       stage::ControlEvent::TouchUpInside);
        }
    }
}

void GameButtonLayer::addAnswerButtons()
{
    const stage::Size slotPicture = pictureSize(kSlotPicture);
    // Width of a slot as drawn, after the horizontal scale; the spacing below must use this and
    // not the picture's own width.
    const float pitch = kSlotScaleX * slotPicture.width;
    const QuestionBoard::SlotLayout layout = QuestionBoard::slotLayout(storedAnswer);
    const auto upperLength = static_cast<float>(layout.firstLine.size());
    const auto lowerLength = static_cast<float>(layout.secondLine.size());

    float piecesTop = 0;
    // The last piece stands in the upper row, so its top edge is the top of the grid. If that
    // piece is missing, the slots are measured from the bottom of the screen.
    if (ZuControlButton* topPiece = getPiece(QuestionBoard::kLastPieceTag))
        piecesTop = std::trunc(topPiece->getPositionY() + topPiece->getContentSize().height / 2);
    // Half the space between the grid and the panel above, whose area is taken as 200 points plus
    // 0.63 of the width. At 640 by 1136 with the grid ending at 210, that is (1136 - 603.2 - 210)
    // / 2, cut to 161, so y starts at 371.
    const float freeHeight = std::trunc((visibleSize.height - (0.63f * visibleSize.width + 200) - piecesTop) / 2);
    // Centres each line on its own. Five slots of pitch 72 on a width of 640 leave (640 - 360 -
    // 60) / 2 = 110 at each side, so the first slot's centre is at 146 and the next at 233.
    const float upperMargin = (visibleSize.width - upperLength * pitch - kSlotGap * (upperLength - 1)) / 2;
    const float lowerMargin = (visibleSize.width - lowerLength * pitch - kSlotGap * (lowerLength - 1)) / 2;
    float y = piecesTop + freeHeight;
    // Two lines spread around the middle. With slots 80 high and y at 371, the upper line moves to
    // 421 and the lower one lands at 331, leaving 10 points between them.
    if (layout.twoLines())
        y += slotPicture.height / 2 + 10;

    answerSlots.clear();
    for (std::size_t i = 0; i < layout.slots.size(); ++i) {
        const QuestionBoard::SlotPlace place = layout.slots[i];
        stage::Label* letter = stage::Label::create("", "Arial", 0.8f * pitch);
        ZuControlButton* slot
            = ZuControlButton::createControlButtonForNon9Patch(letter, kSlotPicture, nullptr, nullptr, nullptr);
        // Stops instead of skipping, because a slot's position in answerSlots is its index on the
        // board. Leaving one out would shift every later slot onto its neighbour's letter.
        if (!slot)
            return;
        const stage::Size size = slot->getContentSize();
        letter->setPosition(size.width / 2, size.height / 2);
        slot->setScaleX(kSlotScaleX);
        slot->addTargetWithActionForControlEvents(this, &GameButtonLayer::onAnswerButtonClicked,
                                                  stage::ControlEvent::TouchUpInside);
        const auto column = static_cast<float>(place.column);
        if (place.line == 0)
            slot->setPosition(pitch / 2 + upperMargin + column * (pitch + kSlotGap), y);
        else
            slot->setPosition(pitch / 2 + lowerMargin + column * (pitch + kSlotGap), y - slotPicture.height - 10);
        slot->setTag(0);
        slot->setName("answerSlot" + std::to_string(i));
        letter->setName("answerSlotLetter" + std::to_string(i));
        slot->setEnabled(buttonsEnabled);
        answerSlots.push_back(slot);
        addChild(slot);
    }
}

void GameButtonLayer::showSlot(std::size_t index)
{
    // There can be fewer slot nodes than board slots if creating one failed, so an index past the
    // end is ignored.
    if (index >= answerSlots.size())
        return;
    ZuControlButton* slot = answerSlots[index];
    const int32_t tag = board->getSlotTags()[index];
    slot->setTag(tag);
    slot->setTitleString(board->slotCharacter(index));
    // A negative tag marks a clipped letter: the slot button disappears and a plain label takes
    // its place, so it cannot be tapped back out. Testing visibility first keeps a second call
    // from adding a second label.
    if (tag < 0 && slot->isVisible()) {
        slot->setVisible(false);
        addClippedLetter(index, board->slotCharacter(index));
    }
}

void GameButtonLayer::addClippedLetter(std::size_t index, const std::string& character)
{
    const float size = 0.8f * pictureSize(kPiecePicture).width;
    stage::Label* letter = stage::Label::create(character, "Arial", size);
    letter->setColor({ 0, 0, 0 });
    // The label is a child of the layer, not of the slot, as hiding the slot would hide its
    // children with it. It therefore copies the slot's position.
    letter->setPosition(answerSlots[index]->getPosition());
    letter->setName("clippedLetter" + std::to_string(index));
    addChild(letter);
    clippedLetters.push_back(letter);
}

void GameButtonLayer::hideAnswer()
{
    for (ZuControlButton* slot : answerSlots)
        slot->setVisible(false);
    // Clipped letters are separate nodes whose slots are hidden already, so they need their own
    // pass.
    for (stage::Label* letter : clippedLetters)
        letter->setVisible(false);
}

// Redraws one piece from the board and can be called at any time. A piece in a slot leaves the
// grid but keeps its place there, while an eaten one stays visible and is disabled.
// keyCharacterClicked relies on these two properties to find pieces that can still be played.
void GameButtonLayer::showPiece(int tag)
{
    ZuControlButton* piece = getPiece(tag);
    if (!piece)
        return;
    const bool eaten = board->isEaten(tag);
    piece->setVisible(!board->isInSlot(tag));
    piece->setEnabled(!eaten);
    // An eaten piece shows its eaten picture without a letter.
    if (piece->getTitle())
        piece->getTitle()->setVisible(!eaten);
}

void GameButtonLayer::updateAnswerButton()
{
    // The order is rebuilt from slot positions, not from the order of earlier taps. After a
    // restore with slots 0, 1 and 3 filled, the delete key takes 3 first. Clipped slots are left
    // out, so the delete key does not land on them.
    fillOrder.clear();
    for (std::size_t slot = 0; slot < answerSlots.size(); ++slot) {
        if (board->getSlotTags()[slot] == 0)
            continue;
        showPiece(QuestionBoard::pieceOfSlotTag(board->getSlotTags()[slot]));
        showSlot(slot);
        if (!board->isClipped(slot))
            fillOrder.push_back(slot);
    }
}

void GameButtonLayer::updateChocolateBiteByItem()
{
    for (int32_t tag : board->getBiteByItem())
        showPiece(tag);
}

void GameButtonLayer::updateChocolateBiteByFree()
{
    for (int32_t tag : board->getBiteByFree())
        showPiece(tag);
    GameConnections::callUpdateChocolateBiteByFree(this);
}

void GameButtonLayer::updateButtonBiteUI()
{
    GameConnections::callUpdateButtonBiteUI(this);
}

std::optional<std::size_t> GameButtonLayer::slotIndexOf(const stage::Node* node) const
{
    // Compares node addresses. A failed cast arrives as null and is not found, because
    // addAnswerButtons puts no null into the list.
    auto found = std::find(answerSlots.begin(), answerSlots.end(), node);
    if (found == answerSlots.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - answerSlots.begin());
}

void GameButtonLayer::onChocolateButtonClicked(stage::Ref* sender, stage::ControlEvent)
{
    auto* piece = dynamic_cast<ZuControlButton*>(sender);
    if (!piece)
        return;
    // The board picks the slot and records the piece before any node changes, so the redraws below
    // only have to read it.
    std::optional<std::size_t> slot = board->placePiece(piece->getTag());
    if (!slot)
        return; // every slot is filled
    showSlot(*slot);
    showPiece(piece->getTag());
    fillOrder.push_back(*slot);
    saveBoard();
    // Input goes off before the check. checkAnswer gives it back for a partly filled or wrong
    // board, and leaves it off for a right one while the scene changes or the reward is up.
    setAllButtonEnabled(false);
    checkAnswer();
}

void GameButtonLayer::onAnswerButtonClicked(stage::Ref* sender, stage::ControlEvent)
{
    std::optional<std::size_t> slot = slotIndexOf(dynamic_cast<stage::Node*>(sender));
    if (!slot)
        return;
    std::optional<int> piece = board->takeBack(*slot);
    if (!piece)
        return; // an empty slot
    showPiece(*piece);
    showSlot(*slot);
    // Only this slot leaves the order and the rest keep theirs: with 0, 1, 2 filled, taking back 1
    // leaves 0, 2, and the next delete takes 2.
    fillOrder.erase(std::remove(fillOrder.begin(), fillOrder.end(), *slot), fillOrder.end());
    saveBoard();
}

// Expects the buttons to be off and decides whether they come back. A board with gaps is simply
// released; a full one is either a solved replay, a solved current question, or wrong.
void GameButtonLayer::checkAnswer()
{
    if (!board->isFull()) {
        setAllButtonEnabled(true);
        return;
    }
    Player* player = Player::shareInstance();
    const int level = playerLevel();
    if (board->isRight() && questionNumber < level) {
        // A question replayed from the map: straight on to the next one.
        progress->ResetGameData();
        const int next = questionNumber + 1;
        // The next question is the player's current one, but its chapter has not been opened.
        // Replaying question 40 at level 41 leads to the new chapter scene if experienceLevel is
        // above 41, and to the game over scene otherwise.
        if (level == next && !player->chapterOpened) {
            if (next >= player->experienceLevel)
                ScreenConnections::replaceWithGameOverScene();
            else
                ScreenConnections::replaceWithNewChapterScene();
            return;
        }
        // Falls on questions 5, 10, 15 and so on, for players who are not premium and have a
        // network. The next question loads either way.
        if (questionNumber % 5 == 0 && !player->isPremiumUser && NetworkStatusCheckerUtils::isNetworkAvailable())
            VponUtils::showAdMobInterstitialAd();
        ScreenConnections::replaceWithGameScene(next);
        return;
    }
    if (board->isRight()) {
        // The flag is set and saved before the reward opens. If the player leaves without
        // confirming, initBoard finds it on the next visit and opens the reward again.
        progress->isAnswerCorrect = true;
        saveBoard();
        openRewardLayer();
        hideAnswer();
        playSound(kSolvedSound);
        return;
    }
    host::AnalyticsRecorder::shared().logEvent("guessErrorAnswerEvent",
                                               { { "question", answer }, { "player_answer", board->playerAnswer() } });
    // The wrong letters stay in their slots, and the buttons return at once, without waiting for
    // the flash to end, so the player can start taking letters back.
    flashWrongAnswer();
    setAllButtonEnabled(true);
}

void GameButtonLayer::flashWrongAnswer()
{
    for (ZuControlButton* slot : answerSlots) {
        if (stage::Label* letter = slot->getTitle()) {
            // A flash still running from an earlier attempt is stopped and its colour reset, as
            // two tints on one letter would fight over it. The new one goes red and back three
            // times, 1.2 seconds in all.
            letter->stopAllActions();
            letter->setColor({ 255, 255, 255 });
            auto* flash = stage::Sequence::create(stage::TintTo::create(0.2f, 255, 0, 0),
                                                  stage::TintTo::create(0.2f, 255, 255, 255));
            letter->runAction(stage::Repeat::create(flash, 3));
        }
        // Feedback that does not rest on colour alone, for players who ask for it.
        if (AppSettings::current().shakeSlotsOnWrongAnswer && slot->isVisible())
            slot->runAction(shake(10));
    }
}

void GameButtonLayer::openRewardLayer()
{
    if (stage::Layer* reward = GameConnections::createRewardLayer()) {
        addChild(reward, kOverlayZOrder);
        // Remembered so that onErrorHandle can tell whether the reward is up. It stays unset when
        // no layer could be made.
        rewardLayer = reward;
    }
}

void GameButtonLayer::openGuideIfDue(int previousGuideLevel)
{
    if (!guideIsDue(questionNumber, playerLevel(), previousGuideLevel, progress->isAnswerCorrect))
        return;
    stage::Layer* guide = GameConnections::createGuideLayer(this, questionNumber);
    if (!guide)
        return;
    // Input is turned off only once a guide exists; doing it earlier would leave the board locked
    // when none is created.
    setAllButtonEnabled(false);
    addChild(guide, kOverlayZOrder);
}

void GameButtonLayer::setAllButtonEnabled(bool enabled)
{
    ButtonBaseLayer::setAllButtonEnabled(enabled);
    // Kept because the keyboard handlers test it, and because pieces and slots created later take
    // their starting state from it.
    buttonsEnabled = enabled;
    for (ZuControlButton* button : { clipButton, biteButton, shareButton, helpButton }) {
        if (button)
            button->setEnabled(enabled);
    }
    // Pieces are never disabled here: a disabled piece is an eaten piece.
    attachPieceHandlers(enabled);
    for (ZuControlButton* slot : answerSlots)
        slot->setEnabled(enabled);
    if (statusCallback)
        (*statusCallback)(enabled);
}

// Shakes the side buttons one after another. A one second delay goes before each button except the
// first one present, so five buttons start at 0, 1, 2, 3 and 4 seconds, and each 0.4 second shake
// ends before the next begins.
void GameButtonLayer::foolProofing(float)
{
    std::vector<stage::FiniteTimeAction*> steps;
    for (stage::Node* node :
         std::initializer_list<stage::Node*> { clipButton, biteButton, shareButton, helpButton, bonusButton }) {
        if (!node)
            continue;
        if (!steps.empty())
            steps.push_back(stage::DelayTime::create(1));
        // Held weakly, because a button may be gone by the time its turn comes seconds later; that
        // turn then does nothing.
        stage::WeakPtr<stage::Node> target(node);
        steps.push_back(stage::CallFunc::create([this, target] {
            if (stage::Node* alive = target.get())
                shakeButton(alive);
        }));
    }
    if (!steps.empty())
        runAction(stage::Sequence::create(steps));
}

void GameButtonLayer::shakeButton(stage::Node* node)
{
    node->runAction(shake(20));
}

void GameButtonLayer::shakePiece(stage::Node* piece)
{
    piece->runAction(shake(10));
}

void GameButtonLayer::backToMapScene()
{
    ScreenConnections::replaceWithMapScene();
}

void GameButtonLayer::onBackConfirmed(stage::Ref* sender, stage::ControlEvent)
{
    removeDialogOf(sender);
    backToMapScene();
}

void GameButtonLayer::removeDialogOf(stage::Ref* sender)
{
    // Climbs from the pressed button to the dialog that sits directly on this layer. A null sender
    // ends the loop at once. The return must follow the removal, since the node may no longer
    // exist for another step up.
    for (auto* node = dynamic_cast<stage::Node*>(sender); node; node = node->getParent()) {
        if (dynamic_cast<DialogBaseLayer*>(node) && node->getParent() == this) {
            node->removeFromParent();
            return;
        }
    }
}

void GameButtonLayer::keyBackClicked()
{
    // Without stored progress there is nothing to abandon, so the map opens without a question.
    if (!progress->hasGameData()) {
        backToMapScene();
        return;
    }
    setAllButtonEnabled(false);
    if (auto* confirm
        = ConfirmCancelMessageBoxLayer::create(kBackConfirmMessage, &GameButtonLayer::onBackConfirmed, this))
        addChild(confirm, kDialogZOrder);
}

void GameButtonLayer::showAlert(const std::string& message)
{
    setAllButtonEnabled(false);
    showSystemAlert(message, kDialogZOrder);
}

void GameButtonLayer::onErrorHandle(stage::Ref* object)
{
    // While the reward is up, errors are not handled here. The parent test matters because a
    // reward already taken off this layer can still be alive for a while.
    if (auto* reward = dynamic_cast<ZuLayerColor*>(rewardLayer.get()); reward && reward->getParent() == this)
        return;
    // An object of another type gives null, which is read as status 0 with an empty message.
    auto* call = dynamic_cast<APIBase*>(object);
    ButtonBaseLayer::onErrorHandle(object);
    const int32_t status = call ? call->getStatusCode() : 0;
    // While the common alert is up its closing gives the buttons back; enabling them under it
    // would let the board be played, and the back key reach it, around the alert.
    if (errorMessageFor(status, call ? call->getErrorMessage() : std::string()).empty())
        setAllButtonEnabled(true);
    std::string offer;
    // Statuses -9 and -10 end in an offer to buy a bite with gold, and -4 opens the offer wall
    // instead. Other statuses add nothing to the base class's handling.
    if (status == -9) {
        auto* freeBite = dynamic_cast<FreeBiteUseAPI*>(object);
        offer = "Bites offered by" + std::to_string(freeBite ? freeBite->getDuplicatedHelper() : 0)
            + " friends have already been used here, save them for the next quiz. Want to spend 100 gold for "
              "another bite?";
    } else if (status == -10) {
        offer = "You already took 5 free bites. Want to spend 100 gold for another bite?";
    } else if (status == -4) {
        OfferWallUtils::showTapjoyOfferWall(Player::shareInstance()->uid.c_str());
    }
    if (!offer.empty()) {
        // The step above may just have enabled the buttons, so they are turned off again beneath
        // the offer. Confirming it runs the bite paid with coins.
        setAllButtonEnabled(false);
        if (auto* confirm
            = ConfirmCancelMessageBoxLayer::create(offer, &GameButtonLayer::onBiteButtonClickedByCoin, this))
            addChild(confirm, kDialogZOrder);
    }
}

void GameButtonLayer::keyCharacterClicked(const std::string& character)
{
    if (!buttonsEnabled)
        return;
    // Upper case, so that a typed "e" finds a piece showing "E".
    std::string wanted = character;
    std::transform(wanted.begin(), wanted.end(), wanted.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (int tag = QuestionBoard::kFirstPieceTag; tag <= QuestionBoard::kLastPieceTag; ++tag) {
        ZuControlButton* piece = getPiece(tag);
        // Pieces in a slot are hidden and eaten ones disabled, so both are passed over. With two E
        // pieces, the first press takes the one with the lower tag and the second press takes the
        // other.
        if (piece && piece->isVisible() && piece->isEnabled() && board->pieceCharacter(tag) == wanted) {
            // The same path as a tap: the click sound and the board's handler.
            piece->sendActionsForControlEvents(stage::ControlEvent::TouchUpInside);
            return;
        }
    }
}

void GameButtonLayer::keyDeleteClicked()
{
    if (!buttonsEnabled || fillOrder.empty())
        return;
    // The slot filled last is emptied as if tapped. The entry is not removed here, because
    // onAnswerButtonClicked takes it out of fillOrder once the board gives the piece back.
    ZuControlButton* slot = answerSlots[fillOrder.back()];
    slot->sendActionsForControlEvents(stage::ControlEvent::TouchUpInside);
}

void GameButtonLayer::addFriendListViewLayer()
{
    // Handed over to the friend list when one opens. If none does, it still belongs to this method
    // and is deleted below.
    auto* closed = new VoidCallback<GameButtonLayer>(this, &GameButtonLayer::updateButtonBiteUI);
    if (stage::Layer* list = ScreenConnections::createFriendListViewLayer(getRequests(), closed)) {
        addChild(list, kFriendListZOrder);
        return;
    }
    // Nothing opened: the buttons must not stay disabled.
    delete closed;
    setAllButtonEnabled(true);
}
