/*
 * Shows the chapters as a vertical strip of pictures that scrolls under a fixed top bar. The
 * constructor reads the button layout, from which initMapLayer fills three pictures before giving
 * them to the ring; later movement goes through updateMapPosition. Touches and smooth wheel
 * scrolls each have a tracker that turns positions into distances, and a quick ending of either
 * starts the same timed slide, run by startSlid and ended by stopSlid. The touchEnabled flag
 * decides whether new touches and wheel events are taken.
 */
#include "scenes/map/MapLayer.h"

#include "api/MapChapterInfoAPI.h"
#include "api/MapRankingInfoAPI.h"
#include "frame/Callbacks.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationNames.h"
#include "frame/ScreenConnections.h"
#include "model/Player.h"
#include "scenes/map/MapRules.h"
#include "Utils/ZuControlButton.h"

#include "stage/Clock.h"
#include "stage/Director.h"
#include "stage/FileUtils.h"
#include "stage/Label.h"
#include "stage/Log.h"
#include "stage/NineSliceSprite.h"
#include "stage/NotificationCenter.h"
#include "stage/Sprite.h"
#include "stage/TextureCache.h"
#include "stage/TouchDispatcher.h"

#include <cstdlib>

PendingPictures* PendingPictures::create()
{
    auto* made = new PendingPictures;
    made->autorelease();
    return made;
}

MapLayer* MapLayer::create(BoolCallbackBase* statusCallback)
{
    auto* layer = new MapLayer;
    // Set before initialisation, because the destructor deletes the callback and so also frees it
    // when initialisation fails.
    layer->statusCallback = statusCallback;
    layer->autorelease();
    if (!layer->initMapLayer())
        return nullptr;
    return layer;
}

MapLayer::MapLayer()
{
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->addObserver(this, &MapLayer::onImageDownloaderCallback, IMAGE_UPDATE_EVENT);
    centre->addObserver(this, &MapLayer::onChapterFileDownloadCallback, CHAPTER_FILE_EVENT_NAME);
    centre->addObserver(this, &MapLayer::onChapterFileDownloadFailedCallback, CHAPTER_FILE_EVENT_NAME_FAILED);
    centre->addObserver(this, &MapLayer::onMapRankingInfoAPIComplete, MAP_RANKING_INFO_API_NAME);
    centre->addObserver(this, &MapLayer::onMapChapterInfoAPIComplete, MAP_CHAPTER_INFO_API_NAME);
    buttonCoordinates.clear();
    // Has to run before initMapLayer, which makes one button per stored coordinate. The function
    // fills buttonCoordinates itself, so the returned copy is not needed here.
    parseButtonCoordinateJson();
    touches.dragged = false;
    pendingFriendPictures = stage::RefPtr<PendingPictures>(PendingPictures::create());
}

MapLayer::~MapLayer()
{
    // Mirrors the registrations in the constructor: a name added there needs its removal here.
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->removeObserver(this, IMAGE_UPDATE_EVENT);
    centre->removeObserver(this, CHAPTER_FILE_EVENT_NAME);
    centre->removeObserver(this, CHAPTER_FILE_EVENT_NAME_FAILED);
    centre->removeObserver(this, MAP_RANKING_INFO_API_NAME);
    centre->removeObserver(this, MAP_CHAPTER_INFO_API_NAME);
    removeImageToCache();
    delete statusCallback;
}

std::vector<stage::Vec2> MapLayer::parseButtonCoordinateJson()
{
    // A missing or broken layout file leaves the map without buttons (and says so in the log):
    // the strip still scrolls and the top bar still works. A file with more than 40 entries
    // gives the first 40, the buttons the refresh addresses.
    std::string text = stage::FileUtils::getInstance()->getStringFromFile(MapRules::kLayoutFile);
    std::string error;
    std::optional<std::vector<stage::Vec2>> points = MapRules::parseButtonCoordinates(text, &error);
    if (!points) {
        stage::log("cannot read %s: %s", MapRules::kLayoutFile, error.c_str());
        return {};
    }
    if (points->size() != static_cast<std::size_t>(ChapterRing::kButtonCount)) {
        stage::log("%s holds %zu buttons, not %d", MapRules::kLayoutFile, points->size(), ChapterRing::kButtonCount);
        // Too few entries count as no layout at all: 39 give no buttons, while 45 are cut to 40.
        if (points->size() < static_cast<std::size_t>(ChapterRing::kButtonCount))
            return {};
        points->resize(ChapterRing::kButtonCount);
    }
    // Appends, so the list must be empty beforehand; the constructor clears it just before the
    // call.
    buttonCoordinates.insert(buttonCoordinates.end(), points->begin(), points->end());
    return *points;
}

bool MapLayer::chapterOpened() const
{
    return Player::shareInstance()->chapterOpened;
}

bool MapLayer::initMapLayer()
{
    if (!initWithBonusButton(false))
        return false;
    setName("mapLayer");
    touchEnabled = true;
    visibleSize = stage::Director::getInstance().getVisibleSize();
    // The bar has to exist before the next lines, which subtract its height from the screen to get
    // the band the strip shows in.
    addViewTopBar();
    viewWidth = visibleSize.width;
    viewHeight = visibleSize.height - topBar->getContentSize().height;

    setTouchMode(stage::TouchMode::OneByOne);
    setTouchPriority(-128);
    setSwallowsTouches(false);
    setTouchEnabled(true);

    Player* player = Player::shareInstance();
    // Integer division, so a last chapter that is not full does not count.
    lastChapter = player->gameOverLevel / MapRules::kQuestionsPerChapter;
    currentLevel = std::atoi(player->level.c_str());
    currentChapter = MapRules::openingChapter(currentLevel, player->chapterOpened);
    ring.setBand(viewHeight, lastChapter);

    addImageToCache();
    // For chapter 1 this asks for chapter 0 and gets the hidden slot, so the ring still receives
    // three nodes.
    stage::Sprite* previous = createChpaterMap(currentChapter - 1);
    stage::Sprite* current = createChpaterMap(currentChapter);
    stage::Sprite* next = createChpaterMap(currentChapter + 1);
    if (!previous || !current || !next)
        return false;
    // Set once here, since the ring changes only the vertical position.
    for (stage::Sprite* picture : { previous, current, next })
        picture->setPositionX(viewWidth / 2);
    // Placed twice on purpose: getInitialPositionY measures ring.currentMap, which is null until
    // the first call has set it. The second call moves the stack to the computed height.
    ring.place(previous, current, next, 0);
    ring.place(previous, current, next, getInitialPositionY());
    // Below the top bar, which is at -1, so the pictures pass underneath it.
    addChild(previous, -2);
    addChild(current, -2);
    addChild(next, -2);
    addPointToCurrentLevelArrow(current);

    // The answers arrive through the observers added in the constructor. Without a network neither
    // request starts, and the layer opens all the same.
    if (NetworkStatusCheckerUtils::isNetworkAvailable()) {
        MapRankingInfoAPI::create()->start();
        MapChapterInfoAPI::create()->start();
    }
    return true;
}

void MapLayer::addViewTopBar()
{
    const float width = visibleSize.width, height = visibleSize.height;
    topBar = stage::NineSliceSprite::create("view_top_bar.png");
    // Falls back to a sprite without a texture, because initMapLayer measures the bar and
    // onTouchBegan tests its box.
    if (!topBar)
        topBar = stage::NineSliceSprite::createWithTexture(nullptr);
    topBar->setContentSize({ width, kTopBarHeight });
    topBar->setAnchorPoint({ 0, 1 });
    topBar->setPosition(0, height);
    topBar->setName("mapTopBar");
    if (stage::Sprite* badge = stage::Sprite::create("button_level_normal.png")) {
        badge->setPosition(width / 2, kTopBarHeight / 2 - 5);
        badge->setName("mapLevelBadge");
        stage::Label* level = stage::Label::create(Player::shareInstance()->level, "Thonburi", 32);
        level->setPosition(badge->getContentSize().width / 2, badge->getContentSize().height / 2 + 10);
        level->setName("mapLevelLabel");
        badge->addChild(level);
        topBar->addChild(badge);
    }
    addChild(topBar, -1);
}

// Loads the chapter pictures ahead of use and skips those already cached. Nothing waits for the
// result, as the callback only logs it.
void MapLayer::addImageToCache()
{
    stage::TextureCache& cache = stage::TextureCache::shared();
    for (int n = 0; n < MapRules::kChapterPictureCount; ++n) {
        std::string file = MapRules::chapterPictureFile(n);
        if (cache.getTextureForKey(file))
            continue;
        cache.addImageAsync(file, this, [this](stage::Texture2D* loaded) { addImageAsyncCallBack(loaded); });
    }
}

void MapLayer::addImageAsyncCallBack(stage::Texture2D* loaded)
{
    stage::log("chapter map picture loaded: %s", loaded ? "yes" : "no");
}

// Empties the shared cache of the chapter pictures, including those addImageToCache found there
// already.
void MapLayer::removeImageToCache()
{
    stage::TextureCache& cache = stage::TextureCache::shared();
    for (int n = 0; n < MapRules::kChapterPictureCount; ++n)
        cache.removeTextureForKey(MapRules::chapterPictureFile(n));
}

stage::Sprite* MapLayer::createChpaterMap(int chapter)
{
    if (chapter < 1) {
        // Nothing lies below chapter 1: the ring's slot there is an empty, hidden node until it
        // is re-used for a chapter.
        stage::Sprite* slot = stage::Sprite::create();
        slot->setAnchorPoint({ 0.5f, 0 });
        slot->setTag(chapter);
        slot->setVisible(false);
        return slot;
    }
    stage::Sprite* picture = stage::Sprite::create(MapRules::chapterPictureFile(chapter));
    if (!picture)
        return nullptr;
    picture->setAnchorPoint({ 0.5f, 0 });
    // The tag must be set before the content is added, as addChapterMapContent reads the chapter
    // from it.
    picture->setTag(chapter);
    return addChapterMapContent(picture) ? picture : nullptr;
}

bool MapLayer::addChapterMapContent(stage::Sprite* picture)
{
    const int chapter = picture->getTag();
    for (std::size_t i = 0; i < buttonCoordinates.size(); ++i) {
        const int index = static_cast<int>(i);
        ZuControlButton* button = createChapterMapButton(MapRules::questionOfButton(chapter, index));
        if (!button)
            return false;
        button->setPosition(buttonCoordinates[i]);
        // The tag is the button's index in the picture, 0 to 39, by which getInitialPositionY
        // finds the current question's button.
        picture->addChild(button, 0, index);
    }
    stage::Sprite* helpers = createChpaterHelper();
    // The helper node is optional, and starts hidden 78 below the picture's top.
    if (helpers) {
        helpers->setPosition(picture->getContentSize().width / 2, picture->getContentSize().height - 78);
        helpers->setVisible(false);
        picture->addChild(helpers);
    }
    return true;
}

float MapLayer::getInitialPositionY()
{
    MapRules::OpeningPlace place;
    place.currentChapter = currentChapter;
    place.lastChapter = lastChapter;
    place.chapterOpened = chapterOpened();
    place.pictureHeight = ring.currentMap->getContentSize().height;
    place.viewHeight = viewHeight;
    // With no layout there is no such button, and currentButtonY keeps its default.
    if (stage::Node* button = ring.currentMap->getChildByTag(MapRules::buttonIndexOfQuestion(currentLevel)))
        place.currentButtonY = button->getPositionY();
    return MapRules::initialPositionY(place);
}

void MapLayer::updateMapPosition(float dy)
{
    ring.updateMapPosition(dy);
}

void MapLayer::startSlid(float dt)
{
    // Speed times elapsed time keeps the slide independent of the frame rate: 600 per second over
    // a sixtieth of a second moves the strip by 10.
    updateMapPosition(touches.slideVelocity * dt);
}

void MapLayer::stopSlid(float dt)
{
    unschedule(&MapLayer::startSlid);
}

bool MapLayer::isSliding() const
{
    return isScheduled(&MapLayer::startSlid);
}

void MapLayer::stopSliding()
{
    // Both timers have to go: a stopSlid left over from one flick would cut the next slide short.
    unschedule(&MapLayer::startSlid);
    unschedule(&MapLayer::stopSlid);
}

void MapLayer::setAllButtonEnabled(bool enabled)
{
    ButtonBaseLayer::setAllButtonEnabled(enabled);
    // Read when a touch begins and on each wheel event; a slide already scheduled runs on.
    touchEnabled = enabled;
    if (statusCallback)
        (*statusCallback)(enabled);
}

void MapLayer::keyBackClicked()
{
    ScreenConnections::replaceWithLoginScene();
}

void MapLayer::registerWithTouchDispatcher()
{
    // Touches are not swallowed, so one that starts on a chapter button reaches the button as well
    // as the strip.
    stage::TouchDispatcher::getInstance().addTargetedDelegate(this, -128, stage::Swallow::No);
}

bool MapLayer::onTouchBegan(stage::Touch* touch)
{
    if (!touchEnabled)
        return false;
    const stage::Vec2 location = touch->getLocation();
    // Pictures pass beneath the bar, so a touch there must not drag them.
    if (topBar->boundingBox().containsPoint(location))
        return false;
    touches.touchBegan(location, stage::Clock::current().millisecondsOfDay());
    // A finger put down during a slide catches the strip.
    stopSliding();
    return true;
}

void MapLayer::onTouchMoved(stage::Touch* touch)
{
    updateMapPosition(touches.touchMoved(touch->getLocation()));
}

void MapLayer::onTouchEnded(stage::Touch* touch)
{
    MapTouchTracker::Ending ending
        = touches.touchEnded(touch->getLocation(), stage::Clock::current().millisecondsOfDay());
    if (!ending.flicked)
        return;
    schedule(&MapLayer::startSlid);
    // The slide has no end of its own, so this single call stops it after kSlideSeconds.
    scheduleOnce(&MapLayer::stopSlid, MapTouchTracker::kSlideSeconds);
}

void MapLayer::onEnter()
{
    ButtonBaseLayer::onEnter();
    // Paired with the removal in onExit, so the layer gets wheel events only while it is on stage.
    stage::WheelDispatcher::getInstance().addDelegate(this);
}

void MapLayer::onExit()
{
    stage::WheelDispatcher::getInstance().removeDelegate(this);
    ButtonBaseLayer::onExit();
}

bool MapLayer::onWheel(const stage::WheelEvent& event)
{
    if (!touchEnabled)
        return false;
    // Scrolling away from the user shows what lies above: the strip moves down.
    const float dy = -event.dy * kWheelStep;
    const std::int64_t now = stage::Clock::current().millisecondsOfDay();
    // A notch moves the strip by its whole distance at once, with no slide afterwards.
    if (event.kind == stage::WheelKind::Notched) {
        stopSliding();
        updateMapPosition(dy);
        return true;
    }
    // A trackpad's scroll moves like a finger on the strip, and one that was quick enough ends
    // in the same slide as a flick.
    if (!smoothScrolling) {
        stopSliding();
        smoothScrolling = true;
        smoothScroll.touchBegan(event.location, now);
    }
    // The pointer stays still during a scroll, so an imagined finger is moved instead: from a y of
    // 300, a dy of 12 takes it to 312.
    stage::Vec2 along = smoothScroll.lastTouchPoint;
    along.y += dy;
    updateMapPosition(smoothScroll.touchMoved(along));
    lastSmoothScrollTime = now;
    // Restarted by each event, so endSmoothScroll runs only after kSmoothScrollGap without one.
    unschedule(&MapLayer::endSmoothScroll);
    scheduleOnce(&MapLayer::endSmoothScroll, kSmoothScrollGap);
    return true;
}

void MapLayer::endSmoothScroll(float dt)
{
    smoothScrolling = false;
    // Uses the time of the last event, not the present: the waiting gap would otherwise lengthen
    // the gesture and make a quick scroll seem slow.
    MapTouchTracker::Ending ending = smoothScroll.touchEnded(smoothScroll.lastTouchPoint, lastSmoothScrollTime);
    if (!ending.flicked || ending.slideVelocity == 0)
        return;
    // startSlid reads its speed from touches, so the result of the other tracker is copied there.
    touches.slideVelocity = ending.slideVelocity;
    schedule(&MapLayer::startSlid);
    scheduleOnce(&MapLayer::stopSlid, MapTouchTracker::kSlideSeconds);
}
