#pragma once

#include "Utils/DialogBaseLayer.h"

#include "stage/TextField.h"

#include <cstdint>
#include <string>

class StringCallbackBase;

// The share sheet the question board opens when the player is stuck: post the question's
// picture to the social network with a typed message ("shareByFbButton": the text entry, whose
// OK hands the message to the creator, which posts it), or send a help link through the chat
// app ("shareByLineButton": the game server makes the link and the host opens the chat app's
// text-sharing page with a ready message), or "Cancel" ("shareCancelButton"). Posting and the
// chat app leave the sheet open; Cancel and the back key close it and give the creator's buttons
// back. The alerts, the text entry and the social sign-in dialog open on the sheet and give its
// buttons back when they close.
//
// Observed from initialisation to destruction: "GET_SHARE_LINK_API". While the host is asked
// whether the chat app is installed, its answer keeps the sheet alive; an answer for a sheet
// that has closed does nothing. Main thread only.
class SharePlatformLayer : public DialogBaseLayer, public stage::TextFieldDelegate {
public:
    static constexpr const char* kEntryTitle = "Include help message with posted picture";
    static constexpr const char* kAppNotFound = "App not found.";
    static constexpr const char* kLinePlatform = "line";
    static constexpr const char* kLineMessage
        = "I can't solve this by myself. Please tell me the answer or click link to help!\n";

    // `title` (the board passes "Pick one"), the question shared, and the creator's handler of
    // the typed message (owned from here on; may be null). Autoreleased; null when
    // initialisation fails (the callback is deleted then).
    static SharePlatformLayer* create(const std::string& title, int questionNumber, StringCallbackBase* callback);

    // The content id of a question's picture for the share link: "__" and five digits.
    static std::string contentId(int pictureNumber);
    // The chat app's text-sharing page with the ready message (encoded) and `shareLink` after it.
    static std::string lineShareAddress(const std::string& shareLink);

    // Cancel ("shareCancelButton") in the middle of the bottom strip.
    void addDialogButton() override;
    void onShareByFbButtonClikced(stage::Ref* sender, stage::ControlEvent event);
    void onShareByLineButtonClikced(stage::Ref* sender, stage::ControlEvent event);
    // The host's answer: whether the chat app is installed.
    void isLineInstalled(bool installed);
    void onGetShareLinkAPIComplete(stage::Ref* object);
    // The event `name` with the player's level.
    void recordAnalyticData(const std::string& name);
    // The back key and the three buttons together.
    void setAllButtonEnabled(bool enabled) override;
    // A failed share link: the common alert, whose closing gives the buttons back (at once when
    // there is none).
    void onErrorHandle(stage::Ref* object) override;
    // The share link it asked for: the screen beneath leaves its failure to the sheet.
    bool claimsFailure(stage::Ref* object) const override;
    void keyBackClicked() override;

    int getQuestionNumber() const { return questionNumber; }
    ZuControlButton* getShareByFbButton() const { return shareByFbButton; }
    ZuControlButton* getShareByLineButton() const { return shareByLineButton; }
    ZuControlButton* getCancelButton() const { return cancelButton; }
    bool areButtonsEnabled() const { return buttonsEnabled; }

protected:
    SharePlatformLayer() = default;
    ~SharePlatformLayer() override;

private:
    bool initSheet(const std::string& titleText, int question, StringCallbackBase* callback);

    int32_t questionNumber = 0;
    StringCallbackBase* messageCallback = nullptr; // owned
    ZuControlButton* shareByFbButton = nullptr; // children of the sheet
    ZuControlButton* shareByLineButton = nullptr;
    ZuControlButton* cancelButton = nullptr; // a child of the bottom strip
    bool buttonsEnabled = true;
    // A share link of this sheet is on its way.
    bool linkRequested = false;
};
