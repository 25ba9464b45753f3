#pragma once

#include "model/User.h"
#include "scenes/map/ChapterRing.h"
#include "scenes/map/MapTouchTracker.h"
#include "Utils/ButtonBaseLayer.h"
#include "Utils/FriendPicture.h"

#include "stage/ControlButton.h"
#include "stage/Geometry.h"
#include "stage/Ref.h"
#include "stage/WheelDispatcher.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace stage {
class NineSliceSprite;
class Sprite;
class Texture2D;
class Touch;
} // namespace stage
class BoolCallbackBase;
class ZuControlButton;

// Picture sprites still showing the default picture, by the address of the picture they wait
// for. Kept as a node's user object (a chapter's helper strip) or by the map layer itself.
class PendingPictures : public stage::Ref {
public:
    static PendingPictures* create();
    std::map<std::string, stage::RefPtr<stage::Sprite>> sprites;
};

// The chapter map's button layer: a vertical strip of chapter pictures, each with its 40
// question buttons, dragged with one finger and slid by a flick; only three pictures exist,
// re-used for the next chapter in the direction of travel. On the pictures: button colours for
// done / current / ahead, friends' picture stacks on the questions they reached, the strip of
// friends who opened a chapter, and the arrow at the current question or at the chapter's
// package. A press plays, replays (fetching the chapter's pack first when it is missing) or says
// the question is not reached yet. The back key returns to the title scene.
//
// Touches: the layer takes single touches at priority -128 without swallowing, so it sees every
// touch before the buttons under it, which still get theirs. The mouse wheel scrolls the strip and
// a trackpad's quick scroll slides it like a flick. Main thread only.
class MapLayer : public ButtonBaseLayer, public ChapterRing::Listener, public stage::WheelDelegate {
public:
    // Tags inside a chapter picture and a question button.
    static constexpr int kArrowTag = -4;
    static constexpr int kFriendStackTag = -5;
    static constexpr int kHelperStripTag = -6;
    static constexpr int kNumberLabelTag = 1;
    // User data of the package button on the arrow.
    static constexpr int kNewChapterPackage = -2;
    static constexpr int kGameOverPackage = -3;
    static constexpr float kTopBarHeight = 120;
    // Dialogs over the map.
    static constexpr int kDialogZOrder = 100;
    // Points the strip moves per wheel click (and per unit of a trackpad's scroll).
    static constexpr float kWheelStep = 60;
    // A trackpad scroll that pauses this long has ended.
    static constexpr float kSmoothScrollGap = 0.1f;
    static constexpr const char* kDefaultHeadPicture = kDefaultFriendPicture;

    // Takes ownership of `statusCallback` (may be null), which hears every change of the
    // layer's enabled state. Autoreleased and initialised; null when initialisation fails.
    static MapLayer* create(BoolCallbackBase* statusCallback);

    // Frame (creation, layout file, top bar, picture cache, ring, touches, slide).
    std::vector<stage::Vec2> parseButtonCoordinateJson();
    void addViewTopBar();
    void addImageToCache();
    void addImageAsyncCallBack(stage::Texture2D* loaded);
    void removeImageToCache();
    // The picture of `chapter` with its buttons; below chapter 1 an empty, hidden slot.
    stage::Sprite* createChpaterMap(int chapter);
    float getInitialPositionY();
    void updateMapPosition(float dy);
    void startSlid(float dt);
    void stopSlid(float dt);
    void setAllButtonEnabled(bool enabled) override;
    void keyBackClicked() override;
    void registerWithTouchDispatcher() override;
    bool onTouchBegan(stage::Touch* touch) override;
    void onTouchMoved(stage::Touch* touch) override;
    void onTouchEnded(stage::Touch* touch) override;
    bool onWheel(const stage::WheelEvent& event) override;
    void onEnter() override;
    void onExit() override;

    // Content of the chapter pictures.
    ZuControlButton* createChapterMapButton(int questionNumber);
    ZuControlButton* createFriendButton();
    stage::Sprite* createChpaterHelper();
    void addPointToCurrentLevelArrow(stage::Sprite* picture);
    void updateChapterMapBackground(stage::Sprite* picture) override;
    void updateChapterMapButton() override;
    void updateChapterHelper(stage::Sprite* picture);
    void updateChapterHelperPics(stage::Sprite* picture, const std::string& url);
    void updateChapterFriend(ZuControlButton* button);
    void updateChapterFriend(stage::Sprite* picture);
    void onMapRankingInfoAPIComplete(stage::Ref* object);
    void onMapChapterInfoAPIComplete(stage::Ref* object);
    void onImageDownloaderCallback(stage::Ref* object);
    void onChapterFileDownloadCallback(stage::Ref* object);
    // The replay's pack could not be fetched: the connection alert.
    void onChapterFileDownloadFailedCallback(stage::Ref* object);
    void onButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onFriendButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void enableButtonFriend(stage::Node* stack);

    // What tests and the gallery read.
    stage::Sprite* getPreviousMap() const { return ring.previousMap; }
    stage::Sprite* getCurrentMap() const { return ring.currentMap; }
    stage::Sprite* getNextMap() const { return ring.nextMap; }
    stage::Sprite* getRefreshingMap() const { return ring.refreshingMap; }
    float getViewHeight() const { return viewHeight; }
    int getCurrentLevel() const { return currentLevel; }
    int getCurrentChapter() const { return currentChapter; }
    int getLastChapter() const { return lastChapter; }
    int getSelectedLevel() const { return selectedLevel; }
    bool acceptsTouches() const { return touchEnabled; }
    bool isDragged() const { return touches.dragged; }
    bool isSliding() const;
    float getSlideVelocity() const { return touches.slideVelocity; }
    const std::vector<stage::Vec2>& getButtonCoordinates() const { return buttonCoordinates; }
    stage::NineSliceSprite* getTopBar() const { return topBar; }
    const std::map<int32_t, std::vector<User>>& getFriendsByLevel() const { return friendsByLevel; }
    const std::map<int32_t, std::vector<std::string>>& getHelpersByChapter() const { return helpersByChapter; }
    std::size_t pendingFriendPictureCount() const { return pendingFriendPictures->sprites.size(); }

protected:
    MapLayer();
    ~MapLayer() override;
    bool initMapLayer();

private:
    bool chapterOpened() const;
    // The question buttons and the helper strip of the picture's chapter (its tag); false when a
    // button cannot be made.
    bool addChapterMapContent(stage::Sprite* picture);
    // Shows friend `url`'s cached picture (or the default picture) in a friend or helper slot,
    // 53 points wide on screen, its ring 60.
    void showPicture(stage::Sprite* slot, const std::string& url) const;
    // The slot of a friend-stack or helper picture shows friend `url`; a picture not cached yet
    // shows the default and waits in `waiting` for its download.
    void showFriendPicture(stage::Sprite* slot, const std::string& url, PendingPictures* waiting) const;
    void refreshButton(ZuControlButton* button, int questionNumber);
    void showAlert(const std::string& message);
    void replayQuestion();
    void endSmoothScroll(float dt);
    void stopSliding();

    BoolCallbackBase* statusCallback = nullptr; // owned
    stage::Size visibleSize;
    stage::NineSliceSprite* topBar = nullptr; // a child
    stage::RefPtr<PendingPictures> pendingFriendPictures;
    std::vector<stage::Vec2> buttonCoordinates;
    ChapterRing ring { *this };
    float viewWidth = 0;
    float viewHeight = 0;
    MapTouchTracker touches;
    std::map<int32_t, std::vector<User>> friendsByLevel;
    std::map<int32_t, std::vector<User>> friendsByChapter;
    std::map<int32_t, std::vector<std::string>> helpersByChapter;
    int32_t lastChapter = 1;
    int32_t selectedLevel = 0;
    int32_t currentLevel = 1;
    int32_t currentChapter = 1;
    bool touchEnabled = true;
    // A replay waits for its chapter's pack ("CHAPTER_FILE_EVENT_NAME").
    bool waitingForChapterFile = false;
    // A trackpad scroll under way, tracked like a finger.
    bool smoothScrolling = false;
    MapTouchTracker smoothScroll;
    std::int64_t lastSmoothScrollTime = 0;
};
