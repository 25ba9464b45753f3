/*
 * Runs the whole game inside the test process against a test server and drives it frame by frame
 * through a ScreenDriver, whose wait results become gtest assertion results. The constructor
 * builds up in order of need: reset globals, data folder, manual clock, offscreen renderer,
 * session, driver and finally the launch. The destructor first lets pending calls and download
 * threads end, then takes the parts down. Much of the game's state is process-wide, so both ends
 * go through resetGameForTests.
 */
#include "GameRun.h"

#include "api/NetworkRecoveryProcedure.h"
#include "download/DownloadThreads.h"
#include "frame/FrameConnections.h"
#include "frame/GameApplication.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "host/AnalyticsRecorder.h"
#include "host/NativeHost.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"
#include "shop/RetryPurchaseUtils.h"
#include "stage/Director.h"
#include "stage/HttpClient.h"
#include "stage/NotificationCenter.h"
#include "stage/Scene.h"
#include "stage/SdlRenderer.h"

#include <cstdio>
#include <cstdlib>

namespace screenkit {

namespace {

::testing::AssertionResult outcome(const desktop::ScreenDriver::Wait& wait)
{
    // gtest prints a success message only where a failure was expected, as in
    // EXPECT_FALSE(run.untilShown(...)); the frame count then tells how soon the wait was met.
    if (wait)
        return ::testing::AssertionSuccess() << "after " << wait.frames << " frames";
    return ::testing::AssertionFailure() << wait.failure;
}

// The name becomes part of a file path, so separators are refused, and so is a leading dot, which
// also rules out "..". For example "level-3.b" passes, while "a/b" and ".x" do not. The explicit
// ranges do not depend on the locale.
bool isPlainName(const std::string& name)
{
    if (name.empty() || name.front() == '.')
        return false;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == '-' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace

void resetGameForTests()
{
    stage::Director::getInstance().resetForTests();
    host::NativeHost::shared().clear();
    NetworkStatusCheckerUtils::resetLastKnownState();
    NetworkRecoveryProcedure::resetForTests();
    // These hooks are static, so what one run installs would still be there for the next.
    FrameConnections::validatePurchase = nullptr;
    FrameConnections::queryInventory = nullptr;
    FrameConnections::getQueryInventoryStatus = nullptr;
    FrameConnections::getInventoryData = nullptr;
    RetryPurchaseUtils::resetForTests();
    Player::resetForTests();
    Question::resetForTests();
    GameData::resetForTests();
    GameApplication::resetForTests();
    // The launch writes analytics into the writable folder of the run it finds set.
    host::AnalyticsRecorder::shared().setOutputFile("");
    host::AnalyticsRecorder::shared().clearRecords();
}

GameRun::GameRun(TestServer& testServer)
    : GameRun(testServer, Options {})
{
}

GameRun::GameRun(TestServer& testServer, Options runOptions)
    : server(testServer)
    , options(std::move(runOptions))
{
    // Done at the start as well as at the end, because a test without a GameRun may have left
    // state behind in this process.
    resetGameForTests();
    if (options.dataFolder.empty()) {
        folder = makeScratchFolder("game");
        ownsFolder = true;
    } else {
        // ownsFolder stays false for a given folder, so the destructor leaves it in place and a
        // later run can continue from it.
        folder = options.dataFolder;
        std::filesystem::create_directories(folder);
    }
    // Installed before the session opens, so that the launch already reads the manual time.
    clockInUse = std::make_unique<stage::ScopedClock>(manualClock);

    std::string problem;
    renderer = stage::SdlRenderer::createOffscreen(options.width, options.height, &problem);
    if (!renderer) {
        // A constructor cannot return a failure, so it is recorded with the test. screen stays
        // null from here: the destructor checks for that, but tap, the waits and capture need a
        // run that was fully built.
        ADD_FAILURE() << "no offscreen picture: " << problem;
        return;
    }
    desktop::GameSession::Settings settings;
    settings.dataFolder = folder.string() + "/";
    settings.apiUrl = server.apiBaseUrl();
    settings.contentUrl = server.contentBaseUrl();
    settings.simulatorOrigin = server.origin();
    settings.assetsDir = BONBRIX_ASSETS_DIR;
    settings.socialUser = options.socialUser;
    settings.deviceUuid = options.deviceUuid;
    settings.headless = true;
    settings.interstitialWaitsForTap = options.interstitialWaitsForTap;
    session.open(settings);

    screen = std::make_unique<desktop::ScreenDriver>(stage::Director::getInstance());
    screen->setRenderer(renderer.get());
    screen->setFramesPerSecond(options.fps);
    // The clock moves before the session's own work, which therefore sees the time at the end of
    // the frame. At 60 frames per second, 60 steps add one second.
    screen->setAfterFrame([this](float dt) {
        manualClock.advance(dt);
        session.afterFrame(dt);
    });
    // Last, since the launch needs the renderer, and frames that follow need the clock hook set
    // above.
    session.launch(*renderer);
}

GameRun::~GameRun()
{
    if (screen) {
        // Calls still under way end first: each holds itself until its reply is handled.
        if (const auto settled = screen->settle(); !settled)
            std::fprintf(stderr, "screenkit: %s\n", settled.failure.c_str());
        screen->forgetPostings();
    }
    session.close();
    // Waited for before the reset and the removal of the folder, since a running download could
    // still use either.
    if (!DownloadThreads::waitUntilIdle(std::chrono::seconds(10)))
        ADD_FAILURE() << "download threads still running at the end of the run";
    // The driver was given the renderer as a plain pointer, so it has to go before the renderer
    // does. The manual clock stays installed until the game has been reset.
    screen.reset();
    resetGameForTests();
    renderer.reset();
    clockInUse.reset();
    if (ownsFolder) {
        // The overload with an error code does not throw, which a destructor must not do; files
        // that cannot be removed are left.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

void GameRun::show(stage::Scene* scene)
{
    stage::Director& director = stage::Director::getInstance();
    // The director takes its first scene through runWithScene. Once one is running, as after a
    // launch that has shown a scene, the new one has to replace it.
    if (director.getRunningScene())
        director.replaceScene(scene);
    else
        director.runWithScene(scene);
}

::testing::AssertionResult GameRun::tap(const desktop::Selector& selector)
{
    std::string problem;
    if (screen->tap(selector, &problem))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problem;
}

::testing::AssertionResult GameRun::untilShown(const desktop::Selector& selector, long frameLimit)
{
    return outcome(screen->untilShown(selector, frameLimit));
}

::testing::AssertionResult GameRun::untilGone(const desktop::Selector& selector, long frameLimit)
{
    return outcome(screen->untilGone(selector, frameLimit));
}

::testing::AssertionResult GameRun::untilNotification(const std::string& name, long frameLimit)
{
    return outcome(screen->untilNotification(name, frameLimit));
}

::testing::AssertionResult GameRun::runUntil(const std::function<bool()>& done, const std::string& what,
                                             long frameLimit)
{
    return outcome(screen->runUntil(done, what, frameLimit));
}

std::string GameRun::capture(const std::string& name)
{
    if (!isPlainName(name)) {
        ADD_FAILURE() << "a capture name is letters, digits, _, - and .: \"" << name << "\"";
        return {};
    }
    const char* gallery = std::getenv("BONBRIX_GALLERY_DIR");
    // A variable that is set but empty counts as not set, and the picture goes to "captures" in
    // the run's folder.
    const std::filesystem::path into = gallery && *gallery ? std::filesystem::path(gallery) : folder / "captures";
    std::error_code ignored;
    // An error here can be ignored, because the capture below then fails and reports its own
    // problem.
    std::filesystem::create_directories(into, ignored);
    const std::string path = (into / (name + ".png")).string();
    std::string problem;
    if (!screen->capture(path, &problem)) {
        ADD_FAILURE() << "capture " << name << ": " << problem;
        return {};
    }
    return path;
}

void GameRun::passTime(std::int64_t seconds)
{
    // The two clocks are separate: the game's is moved directly, the server's by a request. If
    // only one moved, the sides would disagree about the day. No frame runs here, so the game
    // notices the new time at the next step.
    manualClock.advance(static_cast<double>(seconds));
    EXPECT_TRUE(server.advanceClock(seconds)) << "the server's clock did not move";
}

} // namespace screenkit
