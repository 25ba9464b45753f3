#pragma once

#include "model/ChapterInfo.h"
#include "Utils/ButtonBaseLayer.h"

#include "stage/ControlButton.h"
#include "stage/Geometry.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace stage {
class Label;
class Sprite;
} // namespace stage
class ZuControlButton;

// The new chapter scene's buttons and flows, over the top bar of ButtonBaseLayer (with the bonus
// button): ask friends ("helpByFbButton": the host's request dialog, then the help request to the
// server), pay 200 coins ("helpByCoinButton"), refresh ("refreshButton": the user status, whose
// chapter information lists the friends who helped, shown on the three presents). Three helpers,
// an opening paid with an item, or the coins open the chapter: the package animation of the
// background layer runs and the play button ("playButton") fades in; pressing it opens the chapter
// on the server and starts play on its first question once that question's pack is in the
// question folder. The opened state is kept in the game progress ("hasOpenChapterByCoinOrFBHelp")
// until the chapter is opened on the server. The back key is the base's (the map).
//
// Observed from initialisation to destruction, besides the base's: "IMAGE_UPDATE_EVENT",
// "FREE_BITE_REQUEST_API_NAME", "USE_ITEM_BY_OPEN_CHAPTER_API_NAME", "OPEN_CHAPTER_API_NAME",
// "CHAPTER_FILE_EVENT_NAME" and "CHAPTER_FILE_EVENT_NAME_FAILED". Main thread only.
class NewChapterButtonLayer : public ButtonBaseLayer {
public:
    static constexpr int kOpenChapterPrice = 200;
    static constexpr const char* kOpenChapterItem = "3";
    static constexpr const char* kStageName = "NewChapterStage";
    static constexpr int kHelpersNeeded = 3;
    static constexpr int kDialogZOrder = 10;

    // Autoreleased; null when initialisation fails.
    static NewChapterButtonLayer* create();

    // Asks the server for the chapter's helpers (with network).
    void updateUI();
    // The opened package: the animation, the texts, the play button.
    void updatepChapterPackageUI();
    void setAllButtonEnabled(bool enabled) override;

    void onRefreshButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onHelpByFbButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onHelpByCoinButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onPlayButtonClicked(stage::Ref* sender, stage::ControlEvent event);

    void onGetRequestAPIComplete(stage::Ref* object) override;
    void onUserStatusAPIComplete(stage::Ref* object) override;
    void onImageDownloaderCallback(stage::Ref* object);
    void onFreeBiteRequestAPIComplete(stage::Ref* object);
    void onUseItemAPIComplete(stage::Ref* object);
    void onOpenChapterAPIComplete(stage::Ref* object);
    void onChapterFileDownloadCallback(stage::Ref* object);
    void onChapterFileDownloadFailedCallback(stage::Ref* object);

    // The host's answers to the friends' request: the chosen friends' ids, and the request's end.
    void onGetFacebookUserID(std::string ids);
    void onGetHelpConfirm(std::int32_t result, void* userData);

    // The common alert; status -4 also gives the buttons back and opens the offer wall.
    void onErrorHandle(stage::Ref* object) override;
    void onEnter() override;

    // What tests and the gallery read.
    ZuControlButton* getHelpByFbButton() const { return helpByFbButton; }
    ZuControlButton* getHelpByCoinButton() const { return helpByCoinButton; }
    ZuControlButton* getRefreshButton() const { return refreshButton; }
    ZuControlButton* getPlayButton() const { return playButton; }
    const ChapterInfo& getChapterInfo() const { return chapterInfo; }
    const std::vector<std::string>& getHelperPictureUrls() const { return helperPictureUrls; }
    stage::Label* getMessageLabel() const { return messageLabel; }
    stage::Label* getDetailLabel() const { return detailLabel; }

protected:
    NewChapterButtonLayer() = default;
    ~NewChapterButtonLayer() override;
    bool initButtonLayer();

private:
    ZuControlButton* makeButton(const char* name, const char* normal, const char* pressed,
                                void (NewChapterButtonLayer::*handler)(stage::Ref*, stage::ControlEvent));
    void showAlert(const std::string& message);
    // Play once the chapter is open on the server: its first question's pack present, or fetched.
    void startChapter();

    std::string downloadFolder;
    stage::Size size;
    ZuControlButton* helpByFbButton = nullptr; // children of the layer
    ZuControlButton* helpByCoinButton = nullptr;
    ZuControlButton* refreshButton = nullptr;
    ZuControlButton* playButton = nullptr;
    ChapterInfo chapterInfo;
    stage::Sprite* descriptionBackground = nullptr;
    std::array<stage::Sprite*, kHelpersNeeded> presents {};
    std::vector<std::string> helperPictureUrls;
    stage::Label* messageLabel = nullptr;
    stage::Label* detailLabel = nullptr;
    // The package has been opened on this layer (the animation runs once).
    bool packageOpened = false;
    // A pressed play waits for the chapter's pack ("CHAPTER_FILE_EVENT_NAME").
    bool waitingForChapterFile = false;
    // The chapter tutorial while it is shown.
    stage::WeakPtr<stage::Node> guide;
    // A coin payment of this layer is under way.
    bool paymentRunning = false;
};
