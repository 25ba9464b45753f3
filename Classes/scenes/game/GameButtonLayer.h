#pragma once

#include "scenes/game/QuestionBoard.h"
#include "Utils/ButtonBaseLayer.h"

#include "stage/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace stage {
class Label;
class Node;
class Sprite;
} // namespace stage
class BoolCallbackBase;
class GameData;
class ZuControlButton;

// The question board, the upper layer of the game scene: fourteen chocolate pieces in two rows
// ("piece50" ... "piece63", tags 50 to 63, their letters "pieceLetter50" ...), one answer slot per
// character of the answer in one or two rows ("answerSlot0", ..., their letters
// "answerSlotLetter0", ...; a clipped letter stands as "clippedLetter0", ...), the item buttons ("clipButton", "biteButton", "shareButton",
// "helpButton") and the top bar. A tap on a piece puts it into the first empty slot, a tap on a
// filled slot puts it back; a full board is checked. The board's state lives in the progress
// store and is saved after every change (QuestionBoard says what is kept).
//
// On a desktop keyboard a letter key taps the first piece on the board that carries the letter and
// Backspace takes back the last slot the player filled (a clipped letter stays).
//
// Observed from initialisation to destruction: "USE_ITEM_BY_CLIP_API_NAME" and
// "USE_ITEM_BY_BITE_API_NAME" (the two purchases). Main thread only.
class GameButtonLayer : public ButtonBaseLayer {
public:
    static constexpr int kClipPrice = 60;
    static constexpr int kBitePrice = 100;
    static constexpr const char* kClipItem = "1";
    static constexpr const char* kBiteItem = "2";
    static constexpr float kFoolProofingInterval = 15;
    // Above the pieces and slots: the claw, then the reward and tutorial layers, then dialogs.
    static constexpr int kClawZOrder = 10;
    static constexpr int kOverlayZOrder = 20;
    static constexpr int kDialogZOrder = 100;

    // The board for question `questionNumber`; `statusCallback` (may be none) is told every
    // enabling and disabling of all buttons and is owned by the board from here on.
    // Autoreleased; null when initialisation fails.
    static GameButtonLayer* create(int questionNumber, BoolCallbackBase* statusCallback);

    // The tutorial is due on question n for a player at level L whose last tutorial was at level P.
    static bool guideIsDue(int questionNumber, int level, int previousGuideLevel, bool answerCorrect);
    // The profile's "level" read as a decimal number (0 when it is none).
    static int playerLevel();

    // The stripped answer of the board's question.
    std::string parseAnswerJsonData();
    // A new board in the progress store, saved.
    void initGameData();
    void addRespondButtons();
    void addAnswerButtons();
    void updateAnswerButton();
    void updateChocolateBiteByItem();
    void updateChocolateBiteByFree();
    void updateButtonBiteUI();

    void onChocolateButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onAnswerButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    // Judges a full board; gives the buttons back unless the answer is complete and right.
    void checkAnswer();

    void setAllButtonEnabled(bool enabled) override;
    bool areButtonsEnabled() const { return buttonsEnabled; }
    // The hint: the four item buttons and the bonus button shaken one after another.
    void foolProofing(float dt);
    void shakeButton(stage::Node* node);
    void backToMapScene();
    // The confirm box's OK.
    void onBackConfirmed(stage::Ref* sender, stage::ControlEvent event);

    // While the reward layer stands on the board, failures are the reward's to show: one alert,
    // over the reward, and the board's buttons stay disabled under it.
    void onErrorHandle(stage::Ref* object) override;
    // Back to the map at once on an untouched board; otherwise after a confirm box.
    void keyBackClicked() override;
    void keyCharacterClicked(const std::string& character) override;
    void keyDeleteClicked() override;
    // The friend list opened from the top bar; when it closes the bite button is brought up to date.
    void addFriendListViewLayer() override;

    // The items (GameButtonLayerItems.cpp).
    void onClipButtonCliked(stage::Ref* sender, stage::ControlEvent event);
    void onBiteButtonClickedByCoin(stage::Ref* sender, stage::ControlEvent event);
    void onUseClipItemAPIComplete(stage::Ref* object);
    void onUseBiteItemAPIComplete(stage::Ref* object);
    bool hasAnswerCanBite() const;
    // Eats up to three wrong pieces without a purchase (the purchase's completion, the tutorial).
    void startBiteChocolates();
    // Brings one right letter with the claw without a purchase (the purchase's completion, the
    // tutorial). The result is stored at once; the claw then shows it (5.5 seconds).
    void startClipChocolate();
    void onRotateArms();
    void onAddChocolate(stage::Node* piece);
    void onRemoveChocolate(stage::Node* slot);

    // For the flows built beside the board (GameConnections): up to three wrong pieces on the
    // board eaten, disabled and shaken, and the board saved; the eaten pieces' tags in eating
    // order (fewer than three when fewer were left; no alert is shown here).
    std::vector<int> eatWrongPieces(QuestionBoard::BiteKind kind, const std::string& helperUrl = {});
    // For the play tutorial: two pieces' letters change places on the board and in the stored
    // board (each piece then puts its new letter into a slot); a piece kept from every bite.
    void exchangePieceLetters(int tagA, int tagB);
    void spareFromBite(int tag);
    // Shows "System" / `message` over the board's disabled buttons; closing it gives them back.
    void showAlert(const std::string& message);

    int getQuestionNumber() const { return questionNumber; }
    const QuestionBoard& getBoard() const { return *board; }
    // The question's answer as stored (with its "_" and "="); the label of the item purchases.
    const std::string& getStoredAnswer() const { return storedAnswer; }
    const std::string& getAnswer() const { return answer; }
    const std::string& getWritableFolder() const { return writableFolder; }
    ZuControlButton* getPiece(int tag) const;
    const std::vector<ZuControlButton*>& getAnswerSlots() const { return answerSlots; }
    ZuControlButton* getClipButton() const { return clipButton; }
    ZuControlButton* getBiteButton() const { return biteButton; }
    ZuControlButton* getShareButton() const { return shareButton; }
    ZuControlButton* getHelpButton() const { return helpButton; }
    stage::Label* getClipPriceLabel() const { return clipPriceLabel; }
    stage::Label* getBitePriceLabel() const { return bitePriceLabel; }
    stage::Label* getFreeBiteCountLabel() const { return freeBiteCountLabel; }
    stage::Sprite* getBiteCoinIcon() const { return biteCoinIcon; }
    stage::Sprite* getClawHandle() const { return clawHandle; }
    bool isHolding() const { return holding; }
    std::size_t getFilledCount() const { return board ? board->filledCount() : 0; }

    ~GameButtonLayer() override;

protected:
    GameButtonLayer() = default;

private:
    bool initBoard();
    void addItemButtons();
    // Writes the board into the progress store and saves it.
    void saveBoard();
    // The slot node and piece node as the state says.
    void showSlot(std::size_t slot);
    void showPiece(int tag);
    // The fixed black letter standing in place of a clipped slot.
    void addClippedLetter(std::size_t slot, const std::string& character);
    // The slot's index in `answerSlots`; none for another node.
    std::optional<std::size_t> slotIndexOf(const stage::Node* node) const;
    void flashWrongAnswer();
    void openRewardLayer();
    // Under the reward the answer is gone: every slot and every clipped letter hidden.
    void hideAnswer();
    void openGuideIfDue(int previousGuideLevel);
    void attachPieceHandlers(bool attach);
    void shakePiece(stage::Node* piece);
    // Where the claw's handle stands to hold a node: over it by the handle's reach.
    stage::Vec2 clawPositionOver(const stage::Node* node) const;
    stage::Vec2 clawRestPosition() const;
    void createClaw();
    // Removes the dialog of this board that holds `sender` (a dialog's button), without giving the
    // buttons back.
    void removeDialogOf(stage::Ref* sender);

    int questionNumber = 1;
    BoolCallbackBase* statusCallback = nullptr; // owned
    stage::Size visibleSize;
    std::string storedAnswer;
    std::string answer;
    GameData* progress = nullptr;
    std::string writableFolder;
    std::vector<std::string> wrongCharacters;
    std::optional<QuestionBoard> board;
    bool buttonsEnabled = true;
    // The reward layer while it stands on the board (a child).
    stage::WeakPtr<stage::Layer> rewardLayer;

    // Children of the board; labels and icons children of their buttons.
    std::vector<ZuControlButton*> answerSlots;
    std::vector<stage::Label*> clippedLetters;
    ZuControlButton* clipButton = nullptr;
    ZuControlButton* biteButton = nullptr;
    ZuControlButton* shareButton = nullptr;
    ZuControlButton* helpButton = nullptr;
    stage::Label* clipPriceLabel = nullptr;
    stage::Label* bitePriceLabel = nullptr;
    stage::Label* freeBiteCountLabel = nullptr;
    stage::Sprite* biteCoinIcon = nullptr;
    stage::Sprite* clawHandle = nullptr;
    stage::Sprite* leftArm = nullptr;
    stage::Sprite* rightArm = nullptr;
    stage::Sprite* carriedPiece = nullptr;
    bool holding = false;
    // Slots in the order the player filled them, for the keyboard's Backspace.
    std::vector<std::size_t> fillOrder;
};
