#pragma once

#include "stage/ControlButton.h"
#include "stage/Node.h"

#include <cstdint>
#include <string>

class GameButtonLayer;
class ZuControlButton;

// What friends do for the player on the question board: the free bites they gave (the bite
// button shows their count instead of the price while any wait, and a free bite eats three wrong
// pieces, each showing the picture of the friend whose bite it was), the help button's request
// to friends through the social network, and the share button's sheet and post.
//
// One per board: a child node of it ("gameSocialPlay") made the first time the board reaches one
// of its connections (GameConnections, connected by `connect`), and gone with the board.
//
// Observed from creation to destruction: "FREE_BITE_COUNT_API_NAME", "FREE_BITE_USE_API_NAME",
// "FREE_BITE_REQUEST_API_NAME", "IMAGE_UPDATE_EVENT" and "ERROR_DELEGATE_NAME" (a failed count
// leaves the button buying with coins). While the host has a request or a post of the board to
// answer, the answer keeps this node alive; an answer that arrives after the board has gone does
// nothing. Main thread only.
class GameSocialPlay : public stage::Node {
public:
    static constexpr const char* kName = "gameSocialPlay";
    static constexpr const char* kHelpMessage = "I'm stuck at BonBrix! Please take a bite for me!";
    static constexpr const char* kHelpTitle = "Take a bite";
    static constexpr const char* kFirstHelpSent
        = "You get a bite for free the first time you ask for help. More bites if friends reply.";
    static constexpr const char* kHelpSent = "Request for help sent.";
    static constexpr const char* kShareSheetTitle = "Pick one";
    // The host's result codes of a request or a post.
    static constexpr std::int32_t kSocialDone = 0;
    static constexpr std::int32_t kSocialCancelled = 2;

    // Points the board's connections here (GameApplication::connectSubsystems).
    static void connect();
    // The board's own, made on first use; null for a board that is none.
    static GameSocialPlay* of(GameButtonLayer* board);

    // The count label's text: "X" and the count, "X99+" above 99.
    static std::string freeBiteCountText(int count);
    // The posted picture: the share-picture server's address, "fb_img/" and the question
    // picture's file name.
    static std::string sharePictureUrl(int pictureNumber);
    // The question's picture number (the first member of the question, read as a decimal).
    static int pictureNumberOf(int questionNumber);

    // The bite button's mode: without network it buys with coins (its labels as they are);
    // with network the server's count decides, once it has answered.
    void updateButtonBiteUI();
    void onFreeBiteCountAPIComplete(stage::Ref* object);
    // A free bite: refused with an alert when nothing is left to bite or without network;
    // otherwise asked of the server under the loading overlay.
    void onBiteButtonClickedByFree(stage::Ref* sender, stage::ControlEvent event);
    void onFreeBiteUseAPIComplete(stage::Ref* object);
    // The pieces that friends' bites ate on the stored board get their friend's picture (the
    // cached copy, or the default picture); nothing is downloaded.
    void updateChocolateBiteByFree();
    // A friend's picture arrived: the pieces eaten with that picture show it.
    void onImageDownloaderCallback(stage::Ref* object);

    // The help button: over disabled buttons, the alert without network, the social sign-in
    // dialog without a social-network token, or the social network's request dialog.
    void onHelpButtonClicked();
    // The host's answers to the request: its result (with the question's stored answer) and
    // the friends it went to.
    void onGetHelpConfirm(std::int32_t result, void* value);
    void onGetFacebookUserID(std::string ids);
    void onFreeBiteRequestAPIComplete(stage::Ref* object);

    // The share button: the alert without network, else the share sheet.
    void onFbShareButtonClicked();
    // The message typed in the sheet: the question's picture posted with it.
    void onPostPhotoToFB(std::string message);
    void onFBPostConfirm(std::int32_t result, void* value);

    GameButtonLayer* getBoard() const;

    ~GameSocialPlay() override;

private:
    GameSocialPlay() = default;
    bool initFor(GameButtonLayer* board);
    // Exactly one click handler on the bite button: the bought bite or the free one.
    void attachBiteHandler(bool free);
    // The white card and the friend's picture (tag 0) on an eaten piece, replacing any it had.
    void showHelperPicture(ZuControlButton* piece, const std::string& url) const;
    void onErrorNotification(stage::Ref* object);
    // The board of a press that needs the server, its buttons now off; null when the board has
    // gone or the network is not there (the alert then says so): the press does nothing more.
    GameButtonLayer* boardForServerPress() const;
};
