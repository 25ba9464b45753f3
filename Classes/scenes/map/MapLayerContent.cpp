// What the chapter pictures carry (question buttons, friends' stacks, the helper strip, the arrow),
// what the map's server calls and picture downloads bring to them, and what a press does.
#include "scenes/map/MapLayer.h"

#include "api/MapChapterInfoAPI.h"
#include "api/MapRankingInfoAPI.h"
#include "download/ZuImageDownloader.h"
#include "download/ZuQuestionFileDownloader.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationNames.h"
#include "frame/ScreenConnections.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"
#include "scenes/map/MapRules.h"
#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/FriendPicture.h"
#include "Utils/ZuControlButton.h"

#include "stage/Actions.h"
#include "stage/FileUtils.h"
#include "stage/Label.h"
#include "stage/Log.h"
#include "stage/NineSliceSprite.h"
#include "stage/Sprite.h"
#include "stage/TextureCache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Widths in points on screen. Scales are derived by dividing them by the texture's own width, so a
// picture 106 wide gets scale 53 / 106 = 0.5.
constexpr float kPictureWidth = 53; // a friend's picture on screen
constexpr float kFrameWidth = 60; // the ring around it
// The slots of a stack carry the tags 0 to 3, and these counts drive both creation and filling.
// Friends after the fourth in a question's list are not shown.
constexpr int kFriendSlots = 4;
constexpr int kHelperSlots = 3;
// Also the body of the helper strip and of the package button, both of which are drawn at opacity
// 0.
constexpr const char* kTileFile = "view_small_white_background.png";
constexpr const char* kFrameFile = "view_friend_background.png";
constexpr const char* kNotReached = "You haven't reached this stage!";
constexpr const char* kConnectionError
    = "Error Connecting. Please Make sure you have an internet connection and try again.";

// A picture drawn as one piece at its own size, as the game's buttons are.
stage::NineSliceSprite* wholePicture(const std::string& file)
{
    // Null when the file gives no sprite; refreshButton then keeps the background the button
    // already has.
    stage::NineSliceSprite* sprite = stage::NineSliceSprite::create(file);
    if (!sprite)
        return nullptr;
    const stage::Size size = sprite->getOriginalSize();
    // The centre piece covers the full original size, which leaves no borders to be kept apart
    // from it.
    sprite->setCapInsets(stage::Rect { 0, 0, size.width, size.height });
    return sprite;
}

// A friend's picture slot: the default picture, 53 points wide.
stage::Sprite* pictureSlot()
{
    // A missing default picture falls back to an empty sprite, so callers use the result without a
    // null test.
    stage::Sprite* slot = stage::Sprite::create(MapLayer::kDefaultHeadPicture);
    if (!slot)
        slot = stage::Sprite::create();
    const float width = slot->getContentSize().width;
    // An empty sprite has width 0; scale 1 avoids the division by zero.
    slot->setScale(width > 0 ? kPictureWidth / width : 1);
    return slot;
}

// The gold ring, 60 points wide on screen whatever the scale of the node it is put in.
stage::Sprite* pictureFrame(float parentScale)
{
    // A child is drawn at its own scale times its parent's, so the parent's scale is divided out.
    // With a ring texture 120 wide in a slot of scale 0.5, the ring gets 60 / 120 / 0.5 = 2 and
    // shows at 120 * 2 * 0.5 = 120 * 1 = 60 / 0.5 * 0.5 points. The parent's scale must not be
    // zero.
    stage::Sprite* frame = stage::Sprite::create(kFrameFile);
    if (!frame)
        return nullptr;
    const float width = frame->getContentSize().width;
    if (width > 0)
        frame->setScale(kFrameWidth / width / parentScale);
    return frame;
}

} // namespace

// Builds the button with its number and a hidden friend stack. The button's tag is not set here:
// refreshing, friend stacks and the arrow all find a button by its index in the picture, so
// whoever adds it must give it that index as tag.
ZuControlButton* MapLayer::createChapterMapButton(int questionNumber)
{
    const MapRules::ButtonPictures pictures = MapRules::buttonPictures(questionNumber, currentLevel, chapterOpened());
    ZuControlButton* button = ZuControlButton::createControlButtonForNon9Patch(
        nullptr, pictures.normal.c_str(), nullptr, pictures.pressed.c_str(), nullptr);
    if (!button)
        return nullptr;
    // The question number travels as user data: onButtonClicked reads it to know what was pressed,
    // and updateChapterFriend to look up the friends. The package button uses the same field with
    // negative values.
    button->setUserData(questionNumber);
    // Comes after the layer's -128, so the layer has handled a touch before this button reacts to
    // it.
    button->setTouchPriority(10);
    button->addTargetWithActionForControlEvents(this, &MapLayer::onButtonClicked, stage::ControlEvent::TouchUpInside);
    button->setName("mapQuestion" + std::to_string(questionNumber));
    const stage::Size size = button->getContentSize();
    // Without the font the button still works, only without a number. The tag lets refreshButton
    // find the label when the button changes its question.
    if (stage::Label* number = stage::Label::createWithBMFont("konqa32-hd.fnt", std::to_string(questionNumber))) {
        number->setPosition(size.width / 2, size.height / 2 + 5);
        number->setScale(MapRules::numberScale(questionNumber));
        button->addChild(number, 1, kNumberLabelTag);
    }
    if (ZuControlButton* stack = createFriendButton()) {
        stack->setPosition(size.width / 2, size.height / 2 + 15);
        // Stays hidden until updateChapterFriend finds friends for this question.
        stack->setVisible(false);
        button->addChild(stack, 2, kFriendStackTag);
    }
    return button;
}

// Makes the stack with all its slots at once, hidden and showing the default picture. Later
// updates only change textures and visibility, so the slots are re-used along with the button.
ZuControlButton* MapLayer::createFriendButton()
{
    ZuControlButton* stack
        = ZuControlButton::createControlButtonForNon9Patch(nullptr, kTileFile, nullptr, kTileFile, nullptr);
    if (!stack)
        return nullptr;
    stack->setPreferredSize({ 55, 55 });
    stack->setAnchorPoint({ 0, 0 });
    stack->setTag(kFriendStackTag);
    stack->setName("mapFriendStack");
    stack->addTargetWithActionForControlEvents(this, &MapLayer::onFriendButtonClicked,
                                               stage::ControlEvent::TouchUpInside);
    // Read after setPreferredSize, because the slot positions are derived from this size.
    const stage::Size size = stack->getContentSize();
    for (int i = 0; i < kFriendSlots; ++i) {
        stage::Sprite* slot = pictureSlot();
        slot->setPosition(size.width / 2 + 20.0f * i, size.height / 2 + 20.0f * i);
        slot->setVisible(false);
        // The ring is a child of the slot and inherits its scale, hence the slot's scale as
        // argument. Its position is in the slot's own unscaled coordinates.
        if (stage::Sprite* frame = pictureFrame(slot->getScale())) {
            frame->setPosition(slot->getContentSize().width / 2, slot->getContentSize().height / 2);
            slot->addChild(frame);
        }
        // Each slot lies 20 points further up and right and one level lower: slot 0 has z-order 3
        // and is in front, slot 3 has z-order 0 and is at the back. The tag is the slot's index in
        // the friend list.
        stack->addChild(slot, kFriendSlots - 1 - i, i);
    }
    return stack;
}

// Unlike in a friend stack, ring and picture are siblings here. showPicture rescales only a slot's
// children, so these rings keep the size they get now.
stage::Sprite* MapLayer::createChpaterHelper()
{
    stage::Sprite* strip = stage::Sprite::create(kTileFile);
    if (!strip)
        return nullptr;
    strip->setOpacity(0);
    strip->setTag(kHelperStripTag);
    strip->setName("mapHelperStrip");
    // updateChapterHelper and updateChapterHelperPics cast this object and use it without a null
    // test, so a strip has to carry it from the start.
    strip->setUserObject(PendingPictures::create());
    const stage::Size size = strip->getContentSize();
    for (int i = 0; i < kHelperSlots; ++i) {
        // The slots rise in a diagonal around the strip's centre: offsets (-60, -30), (0, 0) and
        // (60, 30).
        const stage::Vec2 at { size.width / 2 - 60 + 60.0f * i, size.height / 2 - 30 + 30.0f * i };
        // The parent scale is 1 because the ring hangs on the unscaled strip. It is added before
        // its picture and so lies beneath it.
        if (stage::Sprite* frame = pictureFrame(1)) {
            frame->setPosition(at);
            strip->addChild(frame);
        }
        stage::Sprite* slot = pictureSlot();
        slot->setPosition(at);
        strip->addChild(slot, 0, i);
    }
    return strip;
}

void MapLayer::addPointToCurrentLevelArrow(stage::Sprite* picture)
{
    // Removing the old arrow first keeps repeated calls from stacking arrows on one picture.
    picture->removeChildByTag(kArrowTag);
    stage::Sprite* arrow = stage::Sprite::create("view_arrow.png");
    if (!arrow)
        return;
    // The anchor is the middle of the lower edge, so the arrow stands on the position given below.
    arrow->setAnchorPoint({ 0.5f, 0 });
    arrow->setName("mapArrow");
    if (chapterOpened()) {
        if (stage::Node* button = picture->getChildByTag(MapRules::buttonIndexOfQuestion(currentLevel)))
            arrow->setPosition(button->getPositionX(), button->getPositionY() + 15);
    } else {
        // With the chapter not opened there is no question to point at. The arrow stands at the
        // package instead and carries an invisible button of 120 by 120 points that takes the
        // press.
        arrow->setPosition(viewWidth / 2, MapRules::kPackageY);
        const stage::Size size = arrow->getContentSize();
        if (ZuControlButton* package
            = ZuControlButton::createControlButtonForNon9Patch(nullptr, kTileFile, nullptr, kTileFile, nullptr)) {
            package->setPreferredSize({ 120, 120 });
            package->setCascadeOpacityEnabled(true);
            package->setOpacity(0);
            package->setPosition(size.width / 2, size.height / 2 - 40);
            package->addTargetWithActionForControlEvents(this, &MapLayer::onButtonClicked,
                                                         stage::ControlEvent::TouchUpInside);
            // An experience level above the current level means there is a further chapter to
            // open. With both at 41 the package is the game-over one; with 41 against 45 it opens
            // the new chapter.
            const bool nextChapterToOpen = currentLevel < Player::shareInstance()->experienceLevel;
            package->setUserData(nextChapterToOpen ? kNewChapterPackage : kGameOverPackage);
            package->setName("mapPackageButton");
            arrow->addChild(package);
            if (!nextChapterToOpen) {
                if (stage::Sprite* last = stage::Sprite::create("view_gameover_package.png")) {
                    last->setPosition(size.width / 2, 10);
                    last->setName("mapGameOverPackage");
                    // The negative z-order puts the package picture behind the arrow itself.
                    arrow->addChild(last, -1);
                }
            }
        }
    }
    // Z-order 3 keeps the arrow above buttons with friends, which updateChapterFriend raises to 2.
    picture->addChild(arrow, 3, kArrowTag);
}

// Brings a picture in line with the chapter in its tag, so the tag must be set before the call.
// The question buttons already on it are not touched here; updateChapterMapButton refreshes those
// in portions.
void MapLayer::updateChapterMapBackground(stage::Sprite* picture)
{
    if (picture->getTag() < 1) {
        // Re-used below chapter 1, where nothing lies: emptied and hidden.
        picture->removeAllChildren();
        // With the children gone, the test for button 0 further down fails once this slot gets a
        // real chapter again, and its content is rebuilt.
        picture->setTexture(nullptr);
        picture->setVisible(false);
        return;
    }
    if (stage::Texture2D* texture
        = stage::TextureCache::shared().addImage(MapRules::chapterPictureFile(picture->getTag())))
        picture->setTexture(texture);
    // A slot that was empty gets its buttons now; the refresh then brings them up to date.
    if (!picture->getChildByTag(0))
        addChapterMapContent(picture);
    picture->setVisible(true);
    // Pictures are re-used, so one that leaves the current chapter may still carry the arrow and
    // has to lose it.
    if (picture->getTag() == currentChapter)
        addPointToCurrentLevelArrow(picture);
    else
        picture->removeChildByTag(kArrowTag);
    // Comes after the content is added, since a slot that was empty has no strip before that.
    updateChapterHelper(picture);
}

// Refreshes one portion of the buttons, starting at the ring's refreshIndex, which is only read
// here. This spreads the cost of new textures over several calls. An emptied picture has no
// buttons under these tags, and the loop passes over them.
void MapLayer::updateChapterMapButton()
{
    stage::Sprite* picture = ring.refreshingMap;
    const int chapter = picture->getTag();
    for (int i = ring.refreshIndex; i < ring.refreshIndex + ChapterRing::kButtonsPerRefresh; ++i) {
        if (auto* button = dynamic_cast<ZuControlButton*>(picture->getChildByTag(i)))
            refreshButton(button, MapRules::questionOfButton(chapter, i));
    }
}

void MapLayer::refreshButton(ZuControlButton* button, int questionNumber)
{
    const MapRules::ButtonPictures pictures = MapRules::buttonPictures(questionNumber, currentLevel, chapterOpened());
    if (auto* number = dynamic_cast<stage::Label*>(button->getChildByTag(kNumberLabelTag)))
        number->setString(std::to_string(questionNumber));
    // Has to be set before updateChapterFriend below, which takes the question from the user data;
    // otherwise the button would show the friends of its former question.
    button->setUserData(questionNumber);
    button->setName("mapQuestion" + std::to_string(questionNumber));
    // A picture that cannot be made leaves the former background in place.
    if (stage::NineSliceSprite* normal = wholePicture(pictures.normal))
        button->setBackgroundForState(normal, stage::ControlState::Normal);
    if (stage::NineSliceSprite* pressed = wholePicture(pictures.pressed))
        button->setBackgroundForState(pressed, stage::ControlState::Highlighted);
    updateChapterFriend(button);
}

void MapLayer::showPicture(stage::Sprite* slot, const std::string& url) const
{
    // Pictures come in any size; on the map they keep the width of the default picture, and
    // the ring inside the slot stays centred on it, 60 points wide.
    if (!fitFriendPicture(slot, url, kPictureWidth))
        return;
    const stage::Size size = slot->getContentSize();
    if (size.width <= 0)
        return;
    // Read after the new picture is fitted, since its scale depends on the picture's width. For a
    // picture 200 wide the scale is 53 / 200 = 0.265; a ring texture 100 wide then gets 60 / 100 /
    // 0.265, about 2.26, and shows at 60 points.
    const float scale = slot->getScale();
    for (stage::Node* frame : slot->getChildren()) {
        const float frameWidth = frame->getContentSize().width;
        if (frameWidth > 0)
            frame->setScale(kFrameWidth / frameWidth / scale);
        // The slot's content size follows its texture, so the centre has moved as well.
        frame->setPosition(size.width / 2, size.height / 2);
    }
}

void MapLayer::showFriendPicture(stage::Sprite* slot, const std::string& url, PendingPictures* waiting) const
{
    // A slot waits for one picture at a time: a slot re-used for another friend must not get the
    // earlier friend's picture when that one arrives.
    std::erase_if(waiting->sprites, [&](const auto& entry) { return entry.second.get() == slot; });
    // The default picture's name coming back means that the friend's own picture is not cached.
    const std::string path = ZuImageDownloader::getImageCacheFilePath(url, kDefaultHeadPicture);
    // The reference keeps the slot alive while it waits, even if its chapter picture is emptied
    // before the download arrives.
    if (path == kDefaultHeadPicture)
        waiting->sprites[url] = stage::RefPtr<stage::Sprite>(slot);
    showPicture(slot, url);
}

void MapLayer::updateChapterHelper(stage::Sprite* picture)
{
    auto* strip = dynamic_cast<stage::Sprite*>(picture->getChildByTag(kHelperStripTag));
    if (!strip)
        return;
    // A chapter without an entry hides its strip, which may still show the helpers of the chapter
    // the picture carried before.
    auto found = helpersByChapter.find(picture->getTag());
    if (found == helpersByChapter.end()) {
        strip->setVisible(false);
        return;
    }
    auto* waiting = static_cast<PendingPictures*>(strip->getUserObject());
    // The strip may still wait for pictures of its former chapter; these must not land in the new
    // one.
    waiting->sprites.clear();
    // Limits the loop to the slots there are: five helpers fill three slots, two helpers fill
    // slots 0 and 1.
    const std::size_t shown = std::min<std::size_t>(found->second.size(), kHelperSlots);
    for (std::size_t i = 0; i < shown; ++i) {
        if (auto* slot = dynamic_cast<stage::Sprite*>(strip->getChildByTag(static_cast<int>(i))))
            showFriendPicture(slot, found->second[i], waiting);
    }
    strip->setVisible(true);
}

// Does nothing on a picture without a strip or when its strip does not wait for this address, so
// the caller can offer a download to all three pictures.
void MapLayer::updateChapterHelperPics(stage::Sprite* picture, const std::string& url)
{
    stage::Node* strip = picture->getChildByTag(kHelperStripTag);
    if (!strip)
        return;
    auto* waiting = static_cast<PendingPictures*>(strip->getUserObject());
    auto found = waiting->sprites.find(url);
    if (found == waiting->sprites.end())
        return;
    showPicture(found->second.get(), url);
    // Comes last, because erasing drops the entry's reference to the slot and makes the iterator
    // unusable.
    waiting->sprites.erase(found);
}

void MapLayer::updateChapterFriend(ZuControlButton* button)
{
    auto* stack = button->getChildByTag(kFriendStackTag);
    // Relies on the user data holding a question number, as createChapterMapButton and
    // refreshButton set it.
    const int questionNumber = static_cast<int>(button->getUserData());
    auto found = friendsByLevel.find(questionNumber);
    if (found == friendsByLevel.end()) {
        // Needed on re-use: the stack may still show the friends of the question this button had
        // before.
        if (stack)
            stack->setVisible(false);
        return;
    }
    if (!stack)
        return;
    // The stack reaches beyond its button, the last slot lying 60 points up and right of the
    // first. Raising the button keeps neighbouring buttons from covering it.
    button->setZOrder(2);
    const std::vector<User>& friends = found->second;
    // Runs over all four slots rather than over the friends, so surplus ones get hidden: with two
    // friends, slots 0 and 1 show and 2 and 3 disappear.
    for (int j = 0; j < kFriendSlots; ++j) {
        auto* slot = dynamic_cast<stage::Sprite*>(stack->getChildByTag(j));
        if (!slot)
            continue;
        const bool shown = static_cast<std::size_t>(j) < friends.size();
        if (shown)
            showFriendPicture(slot, friends[static_cast<std::size_t>(j)].headpic, pendingFriendPictures.get());
        slot->setVisible(shown);
    }
    stack->setVisible(true);
}

void MapLayer::updateChapterFriend(stage::Sprite* picture)
{
    // Each stack is filled from the question's own list, so a second answer of the ranking call
    // shows the same friends once, not twice.
    for (int i = 0; i < ChapterRing::kButtonCount; ++i) {
        if (auto* button = dynamic_cast<ZuControlButton*>(picture->getChildByTag(i)))
            updateChapterFriend(button);
    }
}

void MapLayer::onMapRankingInfoAPIComplete(stage::Ref* object)
{
    auto* call = dynamic_cast<MapRankingInfoAPI*>(object);
    if (!call)
        return;
    // Stored before the stacks are filled, since filling reads this map. Buttons refreshed later,
    // as the strip moves on, read it too.
    friendsByLevel = call->getRankingInfoMapByLevel();
    friendsByChapter = call->getRankingInfoMapByChapter();
    std::vector<std::string> addresses;
    for (const auto& [chapter, friends] : friendsByChapter) {
        for (const User& person : friends)
            addresses.push_back(person.headpic);
    }
    updateChapterFriend(ring.currentMap);
    updateChapterFriend(ring.previousMap);
    updateChapterFriend(ring.nextMap);
    // Started after the stacks are filled: by then each slot lacking its picture is registered as
    // waiting, so the notice of a finished download finds it.
    ZuImageDownloader::startMultiDownload(std::move(addresses), stage::FileUtils::getInstance()->getWritablePath(),
                                          IMAGE_UPDATE_EVENT);
}

void MapLayer::onMapChapterInfoAPIComplete(stage::Ref* object)
{
    auto* call = dynamic_cast<MapChapterInfoAPI*>(object);
    if (!call)
        return;
    // Kept for chapters that come into view later; updateChapterMapBackground looks them up here.
    helpersByChapter = call->getHelperInfoMap();
    updateChapterHelper(ring.previousMap);
    updateChapterHelper(ring.currentMap);
    updateChapterHelper(ring.nextMap);
}

void MapLayer::onImageDownloaderCallback(stage::Ref* object)
{
    auto* data = dynamic_cast<ImageNotificationData*>(object);
    if (!data)
        return;
    const std::string url = data->url;
    // The same address can be awaited by helper strips and by a friend stack, so the strips are
    // served before the early return for the stacks.
    updateChapterHelperPics(ring.previousMap, url);
    updateChapterHelperPics(ring.currentMap, url);
    updateChapterHelperPics(ring.nextMap, url);
    auto found = pendingFriendPictures->sprites.find(url);
    if (found == pendingFriendPictures->sprites.end())
        return;
    showPicture(found->second.get(), url);
    pendingFriendPictures->sprites.erase(found);
}

void MapLayer::onChapterFileDownloadCallback(stage::Ref* object)
{
    // Only a replay of this layer waits for a chapter's pack; a late one from an earlier wait that
    // gave up is ignored.
    if (!waitingForChapterFile)
        return;
    // Cleared first, so that a second notice does not change the scene again.
    waitingForChapterFile = false;
    // When the game scene cannot be shown the player stays on the map, so the loading layer and
    // the disabled buttons from replayQuestion are undone.
    if (!ScreenConnections::replaceWithGameScene(selectedLevel)) {
        removeLoadingLayer();
        setAllButtonEnabled(true);
    }
}

void MapLayer::onChapterFileDownloadFailedCallback(stage::Ref* object)
{
    if (!waitingForChapterFile)
        return;
    waitingForChapterFile = false;
    // Only the loading layer is taken away here. The buttons stay disabled, because showAlert puts
    // its dialog over the map.
    removeLoadingLayer();
    showAlert(kConnectionError);
}

void MapLayer::showAlert(const std::string& message)
{
    // Keeps the map's buttons from being pressed behind the dialog.
    setAllButtonEnabled(false);
    if (AlertMessageBoxLayer* alert = AlertMessageBoxLayer::create("System", message))
        addChild(alert, kDialogZOrder);
}

void MapLayer::onButtonClicked(stage::Ref* sender, stage::ControlEvent event)
{
    auto* button = dynamic_cast<stage::Node*>(sender);
    if (!button || !touchEnabled || touches.dragged)
        return;
    // Kept in the member because a replay may have to wait for a download, whose callback then
    // starts this question.
    selectedLevel = static_cast<int32_t>(button->getUserData());
    // The current question counts as reached only once its chapter is opened. With current level
    // 41 and the chapter closed, 41 gives the alert while 40 can be replayed. The package values
    // are negative and pass this test.
    if (selectedLevel > currentLevel || (selectedLevel == currentLevel && !chapterOpened())) {
        showAlert(kNotReached);
        return;
    }
    if (selectedLevel == kNewChapterPackage) {
        ScreenConnections::replaceWithNewChapterScene();
        return;
    }
    if (selectedLevel == kGameOverPackage) {
        ScreenConnections::replaceWithGameOverScene();
        return;
    }
    // Larger numbers were turned away above, so this is the current question in an opened chapter.
    // It starts without the check for a pack file that a replay makes.
    if (selectedLevel >= currentLevel) {
        ScreenConnections::replaceWithGameScene(selectedLevel);
        return;
    }
    replayQuestion();
}

// Starts the question at once when the chapter's pack is on disk; otherwise fetches the pack and
// leaves the start to onChapterFileDownloadCallback.
void MapLayer::replayQuestion()
{
    const int chapter = MapRules::chapterOfQuestion(selectedLevel);
    const std::string file = Question::shareInstance()->getQuestionDir() + "q" + std::to_string(chapter);
    // Opening for reading only tests that the file exists, so it is closed again before the scene
    // changes.
    if (std::FILE* opened = std::fopen(file.c_str(), "r")) {
        std::fclose(opened);
        ScreenConnections::replaceWithGameScene(selectedLevel);
        return;
    }
    // Holds through the whole wait, so no other question can replace selectedLevel before the
    // callback uses it.
    setAllButtonEnabled(false);
    if (!NetworkStatusCheckerUtils::isNetworkAvailable()) {
        showAlert(kConnectionError);
        return;
    }
    const std::vector<std::string>& packs = GameData::shareInstance()->chapterFilesUrlList;
    // Chapters count from 1 and the list from 0: chapter 3 needs at least three entries and uses
    // index 2. Testing for values below 1 first keeps a negative number out of the unsigned
    // comparison.
    if (chapter < 1 || static_cast<std::size_t>(chapter) > packs.size()) {
        // The pack list does not reach this chapter: there is nothing to fetch.
        stage::log("no pack address for chapter %d", chapter);
        showAlert(kConnectionError);
        return;
    }
    addLoadingLayer();
    // Set before the download starts, since the callbacks ignore a notice that comes while the
    // flag is off.
    waitingForChapterFile = true;
    ZuQuestionFileDownloader::downloadFile(packs[static_cast<std::size_t>(chapter) - 1], CHAPTER_FILE_EVENT_NAME);
}

// Spreads the stack for a moment so that covered pictures can be seen. From offsets (20, 20) and
// (40, 40), slot 1 goes to (60, 0) and slot 2 to (0, 60); both return after two seconds.
void MapLayer::onFriendButtonClicked(stage::Ref* sender, stage::ControlEvent event)
{
    auto* stack = dynamic_cast<stage::ControlButton*>(sender);
    if (!stack)
        return;
    // Tested before the stack is disabled, because the end of this slot's movement is what enables
    // it again.
    stage::Node* first = stack->getChildByTag(1);
    if (!first)
        return;
    // A press during the movement would start a second one on top of it; the stack stays disabled
    // for 0.1 + 2 + 0.1 = 2.2 seconds.
    stack->setEnabled(false);
    first->runAction(stage::Sequence::create(
        stage::MoveBy::create(0.1f, { 40, -20 }), stage::DelayTime::create(2), stage::MoveBy::create(0.1f, { -40, 20 }),
        stage::CallFuncN::create([this](stage::Node* picture) { enableButtonFriend(picture->getParent()); })));
    // Runs for the same time as the first sequence and so needs no callback of its own.
    if (stage::Node* second = stack->getChildByTag(2)) {
        second->runAction(stage::Sequence::create(stage::MoveBy::create(0.1f, { -40, 20 }), stage::DelayTime::create(2),
                                                  stage::MoveBy::create(0.1f, { 40, -20 })));
    }
}

void MapLayer::enableButtonFriend(stage::Node* stack)
{
    // The cast also covers a null parent, in case the picture no longer hangs in a stack.
    if (auto* button = dynamic_cast<stage::ControlButton*>(stack))
        button->setEnabled(true);
}
