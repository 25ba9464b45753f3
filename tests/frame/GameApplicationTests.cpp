/*
 * Tests the life of the application object: launch, a second surface, background and foreground,
 * and the network recovery that the launch connects. The fixture resets the shared objects around
 * each test, offers the host methods that the launch and the pauses call, and replaces the
 * purchase hooks with counters. A test then calls onSurfaceCreated, which launches when no
 * application exists and otherwise counts as a return to the foreground. Results are read from the
 * recorded host calls, the analytics records and the shared objects. The order of the launch steps
 * is checked by a snapshot of the state taken at each outward call.
 */
#include "frame/AppSettings.h"
#include "frame/FrameConnections.h"
#include "frame/GameApplication.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationNames.h"

#include "api/NetworkRecoveryProcedure.h"
#include "api/UserStatusAPI.h"

#include "host/AnalyticsRecorder.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"
#include "stage/Director.h"
#include "stage/HttpClient.h"
#include "stage/Image.h"
#include "stage/NotificationCenter.h"
#include "stage/Scene.h"
#include "stage/SettingsStore.h"
#include "stage/Texture2D.h"
#include "stage/TextureCache.h"

#include "RecordingHost.h"
#include "TempInstall.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Kind = host::AnalyticsRecorder::Kind;

const char* const kActivity = "com/velorn/pralinko/GameActivity";

// The getter is declared to return plain Object, so the class that has the method is given
// separately.
host::HostMethod utility(const char* getter, const char* classPath, const char* name, const char* signature)
{
    return host::HostMethod::onObject({ kActivity, getter, "()Ljava/lang/Object;" }, { classPath, name, signature });
}

const host::HostMethod kTapjoyConnect = utility("getOfferWallUtilsObject", "com/velorn/pralinko/utils/OfferWallUtils",
                                                "requestTapjoyConnect", "(Ljava/lang/String;Ljava/lang/String;)V");
const host::HostMethod kStartTracker = utility(
    "getGoogleAnalyticsUtilsObject", "com/velorn/pralinko/utils/GoogleAnalyticsUtils", "startEasyTracker", "()V");
const host::HostMethod kStopTracker = utility(
    "getGoogleAnalyticsUtilsObject", "com/velorn/pralinko/utils/GoogleAnalyticsUtils", "stopEasyTracker", "()V");
const host::HostMethod kActiveApp = utility("getFacebookUtilsObject", "com/velorn/pralinko/utils/FacebookUtils",
                                            "activeApp", "(Ljava/lang/String;)V");
// Tapjoy's own class supplies the object, so this does not go through the activity as utility
// does.
host::HostMethod tapjoy(const char* name)
{
    return host::HostMethod::onObject(
        { "com/tapjoy/TapjoyConnect", "getTapjoyConnectInstance", "()Lcom/tapjoy/TapjoyConnect;" },
        { "com/tapjoy/TapjoyConnect", name, "()V" });
}

// What the launch asked for in its purchase step. It lives outside the fixture because the hooks
// that write to it are lambdas without captures.
struct PurchaseRetry {
    int queries = 0;
    std::vector<std::vector<std::string>> validations;
};
PurchaseRetry retry;

class GameApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These objects are shared by the process, so each test has to start by dropping what an
        // earlier one left in them.
        stage::Director::getInstance().resetForTests();
        GameApplication::resetForTests();
        Player::resetForTests();
        Question::resetForTests();
        GameData::resetForTests();
        host::AnalyticsRecorder::shared().clearRecords();
        host::AnalyticsRecorder::shared().setOutputFile(install.writablePath() + "analytics.jsonl");
        // Two known entries, so that the paths added by the launch can be counted: launchState
        // takes a total of 4 as the sign that they are there.
        stage::FileUtils::getInstance()->setSearchPaths({ "assets/", "assets/extra/" });
        retry = {};
        // Stands in for the store, so a retry is noted with its three texts in the order given and
        // nothing is really validated.
        FrameConnections::validatePurchase = [](const std::string& r, const std::string& s, const std::string& i) {
            retry.validations.push_back({ r, s, i });
        };
        FrameConnections::queryInventory = [] { ++retry.queries; };
        // Offered without handlers: the calls are recorded and have no other effect. A test that
        // needs more offers the method again with a handler.
        for (const auto& method :
             { kTapjoyConnect, kStartTracker, kStopTracker, kActiveApp, tapjoy("appPause"), tapjoy("appResume") })
            recording.offer(method);
    }
    void TearDown() override
    {
        // The hooks are static and would otherwise carry this test's lambdas into later tests.
        FrameConnections::validatePurchase = nullptr;
        FrameConnections::queryInventory = nullptr;
        FrameConnections::createFirstScene = nullptr;
        GameApplication::resetForTests();
        // The launch connects the recovery, so it has to be disconnected here or a later network
        // check could start it.
        NetworkStatusCheckerUtils::setRecoveryHooks({});
        NetworkRecoveryProcedure::resetForTests();
        // The launch leaves the client's worker running, as the http flag in the launch test
        // shows.
        stage::HttpClient::destroyInstance();
        stage::Director::getInstance().resetForTests();
        stage::FileUtils::getInstance()->setSearchPaths({ "assets/" });
        host::AnalyticsRecorder::shared().setOutputFile("");
        host::AnalyticsRecorder::shared().clearRecords();
        Player::resetForTests();
        Question::resetForTests();
        GameData::resetForTests();
    }

    // Names in the order of the calls, so a comparison checks the sequence as well as the set.
    std::vector<std::string> hostCallNames() const
    {
        std::vector<std::string> names;
        for (const auto& call : recording.calls)
            names.push_back(call.method.name);
        return names;
    }
    std::vector<Kind> analyticsKinds() const
    {
        std::vector<Kind> kinds;
        for (const auto& record : host::AnalyticsRecorder::shared().records())
            kinds.push_back(record.kind);
        return kinds;
    }

    // Destroyed only after TearDown has run, so the resets there can still use the temporary
    // folder.
    TempInstall install;
    RecordingHost recording;
};

struct ForegroundCounter : stage::Ref {
    // Unregisters itself, because the notification centre outlives the test and would otherwise
    // keep an observer that no longer exists.
    ~ForegroundCounter() override { stage::NotificationCenter::getInstance()->removeAllObservers(this); }
    void on(stage::Ref*) { ++count; }
    int count = 0;
};

} // namespace

// What the launch has done so far, as one line: the analytics records, the host calls, the
// purchase retry, the search paths, the question folder, the loaded question order and folder, the
// HTTP client's worker and the design size.
std::string launchState(const TempInstall& install)
{
    // Every part is a number or a 0/1 flag, so two states can be compared as text and a failure
    // shows which step was out of place.
    const std::string folder = install.writablePath() + "pralinko/";
    const Question* bank = Question::shareInstance();
    const stage::Director& director = stage::Director::getInstance();
    auto flag = [](bool value) { return value ? "1" : "0"; };
    std::string line = "analytics=" + std::to_string(host::AnalyticsRecorder::shared().records().size());
    // Adds both kinds of retry, so it becomes 1 whether the launch validated a pending purchase or
    // queried the store.
    line += std::string(" retried=") + std::to_string(retry.queries + static_cast<int>(retry.validations.size()));
    // Four are the two paths from SetUp plus the two that the launch appends.
    line += std::string(" paths=") + flag(stage::FileUtils::getInstance()->getSearchPaths().size() == 4);
    line += std::string(" folder=") + flag(std::filesystem::is_directory(folder));
    // True only after the stored text "3,1,2" has been read and split; the launch test puts it in
    // the store beforehand.
    line += std::string(" order=") + flag(bank->questionOrder == std::vector<std::string> { "3", "1", "2" });
    line += std::string(" dir=") + flag(bank->getQuestionDir() == folder);
    line += std::string(" http=") + flag(stage::HttpClient::getInstance()->isWorkerRunning());
    // The height that a 720 by 1280 surface gives; the sum is worked out in the launch test.
    line += std::string(" design=") + flag(director.getWinSize().height == 1138);
    return line;
}

TEST_F(GameApplicationTest, LaunchRunsItsStepsInOrder)
{
    // Each step that reaches outside (a host call, the purchase retry, the first scene) notes what
    // the launch has done before it, so that a step run early or late shows in its row.
    std::vector<std::pair<std::string, std::string>> trace;
    auto note = [this, &trace](const std::string& step) { trace.emplace_back(step, launchState(install)); };
    // Stored before the launch, so that the loaded order can be recognised.
    stage::SettingsStore::getInstance()->setStringForKey(Question::kOrderKey, "3,1,2");
    // Static so that lambdas without captures can use it; the scene and inventory hooks below are
    // such lambdas.
    static std::function<void(const std::string&)> noted;
    noted = note;
    // The title scene is connected by the launch itself, before its first host call: that call
    // wraps the connected scene so that its creation is noted too.
    static stage::Scene* (*titleScene)() = nullptr;
    // A static keeps its value when the test is repeated in one process, so it is cleared by hand.
    titleScene = nullptr;
    // Offers the methods of SetUp again, now with a handler that writes a row to the trace.
    for (const auto& method : { kTapjoyConnect, kStartTracker, kActiveApp })
        recording.offer(method, [note, name = method.method.name](const host::Arguments&) {
            note(name);
            // Wraps the scene hook once only. On a second pass the hook would already be the
            // wrapper, and saving that as titleScene would make it call itself without end.
            if (!titleScene) {
                titleScene = FrameConnections::createFirstScene;
                FrameConnections::createFirstScene = []() -> stage::Scene* {
                    noted("createFirstScene");
                    return titleScene ? titleScene() : nullptr;
                };
            }
            return host::Result(std::monostate {});
        });
    // Offered in this test alone, so that the moment the profile is first used appears in the
    // trace.
    recording.offer(host::HostMethod::onClass({ kActivity, "getUUID", "()Ljava/lang/String;" }),
                    [note](const host::Arguments&) {
                        note("getUUID");
                        return host::Result(std::string("uuid-1"));
                    });
    FrameConnections::queryInventory = [] {
        // Noted before the counter goes up, so this step's own row still says retried=0.
        noted("queryInventory");
        ++retry.queries;
    };
    GameApplication::onSurfaceCreated(720, 1280);
    // The function refers to the local trace, which ends with this test while the static lives on.
    noted = nullptr;
    ASSERT_NE(GameApplication::getInstance(), nullptr);

    // The first five rows share one state: version and session start are already recorded, and
    // nothing after the purchase step has begun. Their sequence therefore gives the order among
    // them. The last row shows that paths, folder, question order, HTTP worker and design size are
    // all ready before the scene is created.
    const std::vector<std::pair<std::string, std::string>> expected = {
        { "requestTapjoyConnect", "analytics=2 retried=0 paths=0 folder=0 order=0 dir=0 http=0 design=0" },
        { "startEasyTracker", "analytics=2 retried=0 paths=0 folder=0 order=0 dir=0 http=0 design=0" },
        { "activeApp", "analytics=2 retried=0 paths=0 folder=0 order=0 dir=0 http=0 design=0" },
        // The profile's first use, in the purchase retry's step: a new installation asks for an id.
        { "getUUID", "analytics=2 retried=0 paths=0 folder=0 order=0 dir=0 http=0 design=0" },
        { "queryInventory", "analytics=2 retried=0 paths=0 folder=0 order=0 dir=0 http=0 design=0" },
        { "createFirstScene", "analytics=2 retried=1 paths=1 folder=1 order=1 dir=1 http=1 design=1" },
    };
    // Ends the test on a different length, because the loop reads trace with the indexes of
    // expected.
    ASSERT_EQ(trace.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(trace[i].first, expected[i].first) << "step " << i;
        EXPECT_EQ(trace[i].second, expected[i].second) << trace[i].first;
    }

    const AppSettings& settings = AppSettings::current();
    // The indexes follow the trace: Tapjoy is call 0, the tracker call 1 and Facebook call 2.
    EXPECT_EQ(recording.calls[0].arguments, (host::Arguments { settings.tapjoyAppId, settings.tapjoySecretKey }));
    EXPECT_EQ(recording.calls[2].arguments, (host::Arguments { settings.facebookAppId }));

    // The version given to analytics is the one the user status call compares with the server's.
    auto records = host::AnalyticsRecorder::shared().records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].kind, Kind::AppVersion);
    EXPECT_EQ(records[0].name, "1.2.5");
    // The same version needs no update, while the next one up, 1.2.6, does.
    EXPECT_FALSE(UserStatusAPI::isNeedUpdate(records[0].name));
    EXPECT_TRUE(UserStatusAPI::isNeedUpdate("1.2.6"));
    EXPECT_EQ(records[1].kind, Kind::SessionStart);
    // The title scene, last: its page, and the tutorial's timer of a first run.
    EXPECT_EQ(records[2].name, "enterMainPageEvent");
    EXPECT_EQ(records[3].name, "startTeachEvent");
    EXPECT_TRUE(records[3].timed);

    EXPECT_EQ(retry.queries, 1) << "an empty profile asks the store for unconsumed purchases";
    EXPECT_TRUE(retry.validations.empty());

    std::string folder = install.writablePath() + "pralinko/";
    // The launch appends to the existing paths, with the chapter pictures third and the question
    // folder last.
    EXPECT_EQ(stage::FileUtils::getInstance()->getSearchPaths(),
              (std::vector<std::string> { "assets/", "assets/extra/", "assets/chapter_map_img/", folder }));
    EXPECT_EQ(GameApplication::questionFolder(), folder);
    EXPECT_EQ(Question::shareInstance()->questionOrder, (std::vector<std::string> { "3", "1", "2" }))
        << "the stored question order is loaded";

    stage::Director& director = stage::Director::getInstance();
    EXPECT_EQ(director.getFrameSize().width, 720);
    EXPECT_EQ(director.getFrameSize().height, 1280);
    // Fixed width: 720 / 640 = 1.125 for both axes; 1280 / 1.125 = 1137.8, rounded up.
    EXPECT_EQ(director.getWinSize().width, 640);
    EXPECT_EQ(director.getWinSize().height, 1138);
    ASSERT_NE(director.getRunningScene(), nullptr);
    EXPECT_EQ(director.getRunningScene()->getName(), "loginScene");
}

// A new surface with the application still alive means that the graphics context was lost.
// Textures then have to be loaded again and observers told, but the launch steps must not be
// repeated.
TEST_F(GameApplicationTest, SecondSurfaceMakesNoSecondApplicationAndPostsForegroundOnceAtOnce)
{
    auto counter = stage::RefPtr<ForegroundCounter>::adopt(new ForegroundCounter);
    stage::NotificationCenter::getInstance()->addObserver(counter.get(), &ForegroundCounter::on,
                                                          EVENT_COME_TO_FOREGROUND);

    GameApplication::onSurfaceCreated(640, 960);
    GameApplication* first = GameApplication::getInstance();
    EXPECT_EQ(counter->count, 0) << "the first surface is not a return";
    // Drops the calls of the launch, so that any call found later must come from the second
    // surface.
    recording.calls.clear();

    // A picture loaded before the surface was lost; its file changes meanwhile, so only a read
    // of the file again can give the texture the new pixels.
    const std::string picture = install.writablePath() + "reloaded.png";
    ASSERT_TRUE(stage::Image(2, 2, 0xff0000ffu).savePng(picture));
    auto texture = stage::RefPtr<stage::Texture2D>(stage::TextureCache::shared().addImage(picture));
    ASSERT_NE(texture.get(), nullptr);
    const std::vector<std::uint8_t> before = texture->getPixels();
    // The texture is already cached, so changing the file does not alter it until something reads
    // the file again.
    ASSERT_TRUE(stage::Image(2, 2, 0x00ff00ffu).savePng(picture));

    GameApplication::onSurfaceCreated(1080, 1920);
    EXPECT_EQ(GameApplication::getInstance(), first);
    EXPECT_EQ(counter->count, 1) << "posted directly, before any frame";
    // The object must stay the same, since whoever holds a pointer to this texture goes on using
    // it.
    EXPECT_EQ(stage::TextureCache::shared().getTextureForKey(picture), texture.get()) << "reloaded in place";
    EXPECT_NE(texture->getPixels(), before) << "the texture was read from its file again";
    EXPECT_EQ(texture->getPixels(), stage::Image(2, 2, 0x00ff00ffu).getPixels());
    // The cache is shared, so the test's picture is taken out again.
    stage::TextureCache::shared().removeTexture(texture.get());
    EXPECT_TRUE(recording.calls.empty()) << "the launch did not run again";
    // Still the one query of the first launch.
    EXPECT_EQ(retry.queries, 1);
    // The size of the first surface stays in force: 1080 by 1920 is not taken over.
    EXPECT_EQ(stage::Director::getInstance().getFrameSize().width, 640);

    // Two frames give a queued notification the chance to be delivered, which would raise the
    // count to 2.
    stage::Director::getInstance().mainLoop(1.0f / 60);
    stage::Director::getInstance().mainLoop(1.0f / 60);
    EXPECT_EQ(counter->count, 1) << "and not queued a second time";
}

// A pending purchase needs its data and its item; the signature may be empty, as the last case
// shows. With either of the two missing, the launch queries the store instead.
TEST_F(GameApplicationTest, PendingPurchaseIsRetriedOnlyWithDataAndItemId)
{
    struct Case {
        const char* data;
        const char* signature;
        const char* item;
        bool validates;
    };
    const Case cases[] = {
        { "receipt", "sig", "coins_120", true },
        { "receipt", "sig", "", false },
        { "", "sig", "coins_120", false },
        { "receipt", "", "coins_120", true },
    };
    for (const Case& c : cases) {
        // Without this the next onSurfaceCreated would find an application and count as a return,
        // so no purchase step would run.
        GameApplication::resetForTests();
        Player::resetForTests();
        retry = {};
        Player* player = Player::shareInstance();
        player->purchaseData = c.data;
        player->signature = c.signature;
        player->purchaseItemID = c.item;
        // Saved and then dropped from memory, so the launch has to read the purchase back from the
        // local store.
        player->saveDataToLocal();
        Player::resetForTests();

        GameApplication::onSurfaceCreated(640, 960);
        if (c.validates) {
            EXPECT_EQ(retry.validations, (std::vector<std::vector<std::string>> { { c.data, c.signature, c.item } }))
                << c.data << "/" << c.item;
            // The two ways exclude each other: a purchase sent for validation is not accompanied
            // by a query.
            EXPECT_EQ(retry.queries, 0);
        } else {
            EXPECT_TRUE(retry.validations.empty()) << c.data << "/" << c.item;
            EXPECT_EQ(retry.queries, 1);
        }
    }
}

TEST_F(GameApplicationTest, BackgroundSavesEverythingAndStopsTheLoopForegroundRestarts)
{
    GameApplication::onSurfaceCreated(640, 960);
    GameApplication* application = GameApplication::getInstance();
    recording.calls.clear();
    host::AnalyticsRecorder::shared().clearRecords();

    Player::shareInstance()->coins = 120;
    GameData::shareInstance()->isAnswerCorrect = true;
    auto* settings = stage::SettingsStore::getInstance();
    // Removed after the launch, so that finding the keys again can only be the work of
    // onEnterBackground.
    settings->removeKey("jsonPlayerData");
    settings->removeKey("jsonGameData");
    settings->removeKey(Question::kOrderKey);

    application->onEnterBackground();
    EXPECT_FALSE(stage::Director::getInstance().isAnimating());
    // The tracker is stopped before Tapjoy is paused.
    EXPECT_EQ(hostCallNames(), (std::vector<std::string> { "stopEasyTracker", "appPause" }));
    EXPECT_EQ(analyticsKinds(), std::vector<Kind> { Kind::SessionEnd });
    // Written to the file, as a process ended in the background would find it.
    ASSERT_TRUE(settings->open(install.writablePath() + "settings.json"));
    EXPECT_TRUE(settings->hasKey("jsonPlayerData"));
    EXPECT_TRUE(settings->hasKey("jsonGameData"));
    EXPECT_TRUE(settings->hasKey(Question::kOrderKey));
    // Forgets the player in memory, so the 120 coins must come from the saved settings.
    Player::resetForTests();
    EXPECT_EQ(Player::shareInstance()->coins, 120);

    // The loop is driven by hand here, so a stopped director has to ignore the call and leave its
    // frame count as it was.
    uint64_t frames = stage::Director::getInstance().getTotalFrames();
    stage::Director::getInstance().mainLoop(1.0f / 60);
    EXPECT_EQ(stage::Director::getInstance().getTotalFrames(), frames) << "no frames in the background";

    recording.calls.clear();
    application->onEnterForeground();
    EXPECT_TRUE(stage::Director::getInstance().isAnimating());
    // The return resumes Tapjoy only; startEasyTracker is not called again.
    EXPECT_EQ(hostCallNames(), std::vector<std::string> { "appResume" });
    // The records were not cleared in between, so the end of the first session still stands before
    // the start of the second.
    EXPECT_EQ(analyticsKinds(), (std::vector<Kind> { Kind::SessionEnd, Kind::SessionStart }));
    EXPECT_TRUE(host::AnalyticsRecorder::shared().sessionRunning());
}

TEST_F(GameApplicationTest, LaunchGoesOnWhenTheHostOffersNothing)
{
    // Takes back what SetUp offered, so every host call of the launch finds no method.
    host::NativeHost::shared().clear();
    GameApplication::onSurfaceCreated(640, 960);
    ASSERT_NE(GameApplication::getInstance(), nullptr);
    EXPECT_TRUE(recording.calls.empty());
    // The purchase retry goes through a hook and not through the host, so it runs all the same.
    // The question folder is set up as well, which shows that the later steps were reached.
    EXPECT_EQ(retry.queries, 1);
    EXPECT_EQ(stage::FileUtils::getInstance()->getSearchPaths().back(), install.writablePath() + "pralinko/");
}

TEST_F(GameApplicationTest, LaunchConnectsTheSessionRecoveryToTheNetworkTest)
{
    const host::HostMethod networkTest = utility(
        "getNetworkStatusCheckerObject", "com/velorn/pralinko/utils/NetworkStatusChecker", "isNetworkAvailable", "()Z");
    // Static so that the handler, which captures nothing, can read it and the test can switch the
    // answer between calls.
    static bool networkUp = false;
    networkUp = false;
    recording.offer(networkTest, [](const host::Arguments&) { return host::Result(networkUp); });
    GameApplication::onSurfaceCreated(640, 960);
    // Forgets any state seen during the launch, so the next two checks alone make up the change
    // from down to up.
    NetworkStatusCheckerUtils::resetLastKnownState();

    // Sets the known state to down, which the following check needs in order to see a return of
    // the network.
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable());
    networkUp = true;
    // The network came back: the recovery runs, so the test answers false until it is done.
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable());
    EXPECT_EQ(NetworkRecoveryProcedure::shareInstance()->getCurrentStatus(), -1);
    // The last known state is shared, so the test does not leave its own behind.
    NetworkStatusCheckerUtils::resetLastKnownState();
}
