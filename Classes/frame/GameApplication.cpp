/*
 * Starts the game when the host delivers its first drawing surface and carries it through
 * background and foreground changes. The first surface creates the application object and runs the
 * launch; a later one refreshes the textures and tells listeners. The launch fills static function
 * pointers first, then starts the tracking services, looks for an unfinished purchase, prepares
 * the question data and hands a scene to the director. The steps work together through those
 * pointers and through singletons, so their order in onLaunch() matters.
 */
#include "frame/GameApplication.h"

#include "api/NetworkRecoveryProcedure.h"
#include "download/ZuQuestionFileDownloader.h"
#include "frame/AppSettings.h"
#include "frame/ClientVersion.h"
#include "frame/FacebookUtils.h"
#include "frame/FrameConnections.h"
#include "frame/GoogleAnalyticsUtils.h"
#include "frame/NotificationNames.h"
#include "frame/OfferWallUtils.h"
#include "frame/ScreenConnections.h"
#include "host/AnalyticsRecorder.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"
#include "scenes/game/GameConnections.h"
#include "scenes/game/GameScene.h"
#include "scenes/game/GameSocialPlay.h"
#include "scenes/game/GuideLayer.h"
#include "scenes/login/LoginScene.h"
#include "scenes/map/AchievementScene.h"
#include "scenes/map/MapScene.h"
#include "scenes/map/NewChapterScene.h"
#include "scenes/reward/GameOverScene.h"
#include "scenes/reward/GetBonusLayer.h"
#include "scenes/reward/RewardLayer.h"
#include "shop/PurchaseLayer.h"
#include "shop/RetryPurchaseUtils.h"
#include "social/FriendListViewLayer.h"
#include "stage/Director.h"
#include "stage/FileUtils.h"
#include "stage/HttpClient.h"
#include "stage/HttpRequest.h"
#include "stage/NotificationCenter.h"
#include "stage/Scene.h"
#include "stage/TextureCache.h"

#include <memory>

namespace {

// Keeps the one instance behind a function, so the pointer exists from its first use on. It is
// returned by reference because onSurfaceCreated() fills it and resetForTests() empties it.
std::unique_ptr<GameApplication>& application()
{
    static std::unique_ptr<GameApplication> instance;
    return instance;
}

host::AnalyticsRecorder& analytics()
{
    return host::AnalyticsRecorder::shared();
}

} // namespace

void GameApplication::onSurfaceCreated(std::int32_t width, std::int32_t height)
{
    stage::Director& director = stage::Director::getInstance();
    if (!application()) {
        // The frame size goes in before the launch, because showFirstScene() sets the design
        // resolution on the same director.
        director.setFrameSize(static_cast<float>(width), static_cast<float>(height));
        // Plain new is needed: the constructor is private, so std::make_unique could not reach it.
        // The pointer is stored before onLaunch() runs, so getInstance() already answers during
        // the launch steps.
        application().reset(new GameApplication);
        application()->onLaunch();
        return;
    }
    // The drawing context was lost with the old surface: every texture's pixels go to the
    // backend again. (The stage keeps no other drawing state across frames.)
    stage::TextureCache::shared().reloadAllTextures();
    // Posted after the reload, so listeners that draw or replace pictures run when the textures
    // have been handed over again.
    stage::NotificationCenter::getInstance()->postNotification(EVENT_COME_TO_FOREGROUND);
}

GameApplication* GameApplication::getInstance()
{
    return application().get();
}

void GameApplication::resetForTests()
{
    // With the pointer empty, the next onSurfaceCreated() takes the launch path again. The
    // connections and the other singletons are not touched here.
    application().reset();
}

std::string GameApplication::questionFolder()
{
    // The parts are joined without a separator, so the writable path has to end in a slash:
    // "/data/x/" gives "/data/x/pralinko/".
    return stage::FileUtils::getInstance()->getWritablePath() + kQuestionFolderName;
}

void GameApplication::connectSubsystems()
{
    // Each subsystem that the frame calls is connected here, one line each.
    NetworkRecoveryProcedure::connectToNetworkTest();
    LoginScene::connectToFrame();
    RetryPurchaseUtils::connectToFrame();
    // The lambdas here and below hand the concrete scene or layer back as its stage base class, so
    // code that opens a screen through these pointers needs no header of that screen.
    ScreenConnections::mapScene = [] { return static_cast<stage::Scene*>(MapScene::create()); };
    ScreenConnections::newChapterScene = [] { return static_cast<stage::Scene*>(NewChapterScene::create()); };
    ScreenConnections::gameScene
        = [](int questionNumber) -> stage::Scene* { return GameScene::create(questionNumber); };
    GameConnections::guideLayer = &GuideLayer::createForBoard;
    GameConnections::rewardLayer = []() -> stage::Layer* { return RewardLayer::create(); };
    ScreenConnections::gameOverScene = []() -> stage::Scene* { return GameOverScene::create(); };
    ScreenConnections::getBonusLayer = []() -> stage::Layer* { return GetBonusLayer::create(); };
    ScreenConnections::friendListViewLayer
        = [](const std::vector<FacebookRequest>& requests, VoidCallbackBase* closeCallback) -> stage::Layer* {
        return FriendListViewLayer::create(requests, closeCallback);
    };
    GameSocialPlay::connect();
    ScreenConnections::achievementScene
        = [](const std::vector<User>& beaters, const std::vector<User>& helpers) -> stage::Scene* {
        return AchievementScene::create(beaters, helpers);
    };
    ScreenConnections::purchaseLayer = [](BoolCallbackBase* statusCallback, BoolCallbackBase* enableCallback,
                                          const std::vector<PurchaseItem>& items) {
        return static_cast<stage::Layer*>(PurchaseLayer::create(statusCallback, enableCallback, items));
    };
}

// connectSubsystems() has to come first: retryPendingPurchase() and showFirstScene() test the
// connection pointers and silently do nothing while they are null. The scene comes last, so the
// profile, the search paths and the question bank have been set up by the time it is created.
bool GameApplication::onLaunch()
{
    connectSubsystems();
    const AppSettings& settings = AppSettings::current();
    startAnalytics();
    OfferWallUtils::requestTapjoyConnect(settings.tapjoyAppId.c_str(), settings.tapjoySecretKey.c_str());
    GoogleAnalyticsUtils::startEasyTracker();
    FacebookUtils::activeApp(settings.facebookAppId.c_str());
    retryPendingPurchase();
    installSearchPaths();
    loadQuestionBank();
    warmUpHttpClient();
    showFirstScene();
    return true;
}

void GameApplication::startAnalytics()
{
    // A path that was set earlier is kept; the default in the writable folder is used only when
    // there is none. File and version are both in place before the session starts.
    if (analytics().outputFile().empty())
        analytics().setOutputFile(stage::FileUtils::getInstance()->getWritablePath() + "analytics.jsonl");
    analytics().setAppVersion(kClientVersion);
    analytics().startSession(AppSettings::current().flurryApiKey);
}

void GameApplication::retryPendingPurchase()
{
    // The first use of the profile, which loads it. The decision rests on the two texts alone: a
    // purchase whose item id was lost is not re-sent; the store is asked instead.
    Player* player = Player::shareInstance();
    // The signature is not part of the test and is passed on even when empty. The else belongs to
    // this outer test: with both texts present but validatePurchase not connected, nothing is sent
    // and the store is not asked either.
    if (!player->purchaseData.empty() && !player->purchaseItemID.empty()) {
        if (FrameConnections::validatePurchase)
            FrameConnections::validatePurchase(player->purchaseData, player->signature, player->purchaseItemID);
    } else if (FrameConnections::queryInventory) {
        FrameConnections::queryInventory();
    }
}

void GameApplication::installSearchPaths()
{
    stage::FileUtils* files = stage::FileUtils::getInstance();
    // This is a copy, so the additions take effect only with setSearchPaths() below. Both folders
    // go to the end: a list of "a/" becomes "a/", the chapter map folder, the question folder, and
    // the existing entries keep their places in front.
    std::vector<std::string> paths = files->getSearchPaths();
    paths.push_back(kChapterMapSearchPath);
    std::string folder = questionFolder();
    paths.push_back(folder);
    // Not checked: when the folder cannot be made, unpacking downloaded packs into it fails and
    // is logged there.
    (void)ZuQuestionFileDownloader::createDirectory(folder);
    files->setSearchPaths(std::move(paths));
}

void GameApplication::loadQuestionBank()
{
    Question* question = Question::shareInstance();
    question->loadDataFromLocal();
    // The same folder that installSearchPaths() created and added to the search paths; both take
    // it from questionFolder(), so the two cannot drift apart.
    question->setQuestionDir(questionFolder());
}

void GameApplication::warmUpHttpClient()
{
    // A request without an address sends nothing; it only starts the client's worker thread, so
    // the first server call does not pay for the start.
    auto request = stage::RefPtr<stage::HttpRequest>::adopt(new stage::HttpRequest);
    stage::HttpClient::getInstance()->send(request.get());
}

void GameApplication::showFirstScene()
{
    stage::Director& director = stage::Director::getInstance();
    // Set before the scene is created, so that a scene which reads the design size while building
    // its layout finds it in place.
    director.setDesignResolutionSize(kDesignWidth, kDesignHeight, stage::ResolutionPolicy::FixedWidth);
    if (FrameConnections::createFirstScene) {
        // A creator that answers null is tolerated: the director is then given no scene and the
        // launch still completes.
        if (stage::Scene* scene = FrameConnections::createFirstScene())
            director.runWithScene(scene);
    }
}

void GameApplication::onEnterBackground()
{
    // The saves come before anything is shut down, because Android may end a background process
    // without further notice and what is only in memory would be lost.
    Player::shareInstance()->saveDataToLocal();
    Question::shareInstance()->saveDataToLocal();
    GameData::shareInstance()->saveGameDataToLocal();
    analytics().endSession();
    GoogleAnalyticsUtils::stopEasyTracker();
    stage::Director::getInstance().stopAnimation();
    OfferWallUtils::pauseTapjoy();
}

// Nothing is loaded again here, since the singletons saved by onEnterBackground() are still in
// memory. The frame loop starts last, when the analytics session has been opened again.
void GameApplication::onEnterForeground()
{
    analytics().startSession(AppSettings::current().flurryApiKey);
    OfferWallUtils::resumeTapjoy();
    stage::Director::getInstance().startAnimation();
}
