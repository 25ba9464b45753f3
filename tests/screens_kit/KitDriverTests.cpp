// The kit's hands and eyes on a small scene built here: finding by name, title, picture and
// text; taps, keys, typing, dragging; waits and their failures; pictures; the clock.

#include "ScreenKit.h"

#include "stage/Actions.h"
#include "stage/ControlButton.h"
#include "stage/Director.h"
#include "stage/Image.h"
#include "stage/Label.h"
#include "stage/LayerColor.h"
#include "stage/MainThreadQueue.h"
#include "stage/NotificationCenter.h"
#include "stage/Scene.h"
#include "stage/ScrollView.h"
#include "stage/Sprite.h"
#include "stage/TextField.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace screenkit;

namespace {

// A layer that counts its keys, as a dialog would.
class KeyLayer : public stage::LayerColor {
public:
    // The layer comes back autoreleased, so the caller has to attach it to a parent to keep it;
    // buildScene does so with addChild.
    static KeyLayer* create()
    {
        auto* layer = new KeyLayer();
        // The capture test reads this colour back from a corner pixel: 200, 30, 30, 255 is c8, 1e,
        // 1e, ff in hex. The size matches the 640 by 960 picture it expects, so changes here must
        // be made there too.
        layer->initWithColor(stage::Color4B(200, 30, 30, 255), 640, 960);
        layer->autorelease();
        return layer;
    }
    void keyBackClicked() override { ++backs; }
    void keyEnterClicked() override { ++enters; }
    int backs = 0;
    int enters = 0;
};

// The tests share one server, while each test gets its own GameRun and a freshly built scene. The
// counters start at zero each time because gtest makes a new fixture object per test.
class KitDriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<TestServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test uses a game that was
        // never made; TearDown still runs, and resetting an empty pointer does nothing.
        ASSERT_TRUE(server->running()) << server->problem();
        game = std::make_unique<GameRun>(*server);
        buildScene();
        // The tests count on exactly one frame having run before their body: the clock test starts
        // 1/60 s in, and the wait for the late label needs 29 frames instead of 30.
        game->step();
    }
    void TearDown() override { game.reset(); }

    void buildScene()
    {
        stage::Scene* scene = stage::Scene::create();
        layer = KeyLayer::create();
        // BackAndEnterReachTheKeypadReceiver depends on this: the layer has to be registered for
        // keys before its two counters can move.
        layer->setKeypadEnabled(true);
        scene->addChild(layer);

        stage::ControlButton* play = stage::ControlButton::create("Play", "Arial", 30);
        play->setName("playButton");
        play->setPosition({ 320, 600 });
        play->addHandler(stage::ControlEvent::TouchUpInside, [this](stage::Ref*, stage::ControlEvent) { ++plays; });
        layer->addChild(play);

        // The picture belongs to the backdrop sprite but the handler to the button around it, so a
        // tap by picture counts only if the search leads from the sprite to its button.
        stage::Sprite* backdrop = stage::Sprite::create("button_answer.png");
        stage::ControlButton* pictured = stage::ControlButton::create(backdrop);
        pictured->setName("pictureButton");
        pictured->setPosition({ 320, 300 });
        pictured->addHandler(stage::ControlEvent::TouchUpInside,
                             [this](stage::Ref*, stage::ControlEvent) { ++pictureTaps; });
        layer->addChild(pictured);

        stage::Label* greeting = stage::Label::create("Hello there", "Arial", 24);
        greeting->setName("greeting");
        greeting->setPosition({ 320, 800 });
        layer->addChild(greeting);

        late = stage::Label::create("Late", "Arial", 24);
        late->setName("late");
        // Hidden at first, the label is shown by its own action after 0.5 s and hidden again 0.5 s
        // later, which gives the wait tests one appearance and one disappearance. The action has
        // to keep running while the label is invisible.
        late->setVisible(false);
        late->setPosition({ 320, 100 });
        late->runAction(stage::Sequence::create({ stage::DelayTime::create(0.5f), stage::Show::create(),
                                                  stage::DelayTime::create(0.5f), stage::Hide::create() }));
        layer->addChild(late);

        field = stage::TextField::create("Your name", "Arial", 24, { 300, 40 });
        field->setName("nameField");
        field->setPosition({ 320, 450 });
        layer->addChild(field);
        game->show(scene);
    }

    static inline std::unique_ptr<TestServer> server;
    std::unique_ptr<GameRun> game;
    // These three are plain pointers to nodes of the scene, set anew by buildScene for each test;
    // the fixture doesn't own them.
    KeyLayer* layer = nullptr;
    stage::Label* late = nullptr;
    stage::TextField* field = nullptr;
    int plays = 0;
    int pictureTaps = 0;
};

} // namespace

TEST_F(KitDriverTest, TapsFindTheirNodeByNameTitleAndPicture)
{
    EXPECT_TRUE(game->tap(by::name("playButton")));
    EXPECT_TRUE(game->tap(by::title("Play")));
    // Name and title lead to the same button, so its one handler has run twice.
    EXPECT_EQ(plays, 2);
    EXPECT_TRUE(game->tap(by::picture("button_answer.png")));
    EXPECT_EQ(pictureTaps, 1);
    EXPECT_EQ(game->find(by::picture("button_answer.png")), game->find(by::name("pictureButton")))
        << "a button's background stands for the button";
}

TEST_F(KitDriverTest, AMissingNodeFailsNamingItAndListingTheScreen)
{
    const auto result = game->tap(by::name("noSuchButton"));
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("name:noSuchButton"), std::string::npos) << message;
    EXPECT_NE(message.find("name:playButton"), std::string::npos) << "the tree lists the screen: " << message;
    EXPECT_NE(message.find("\"Hello there\""), std::string::npos) << message;
    // A failed search must not press anything else on the way.
    EXPECT_EQ(plays, 0);
}

TEST_F(KitDriverTest, HiddenNodesAreNotShownAndWaitsFollowThem)
{
    EXPECT_FALSE(game->exists(by::name("late")));
    EXPECT_FALSE(game->tap(by::name("late")));
    EXPECT_EQ(game->text(by::name("late")), "Late") << "a hidden label's text can still be read";

    const auto shown = game->untilShown(by::name("late"));
    ASSERT_TRUE(shown);
    // The wait reports its length even on success. The count of 29 also shows that the calls above
    // ran no frames of their own.
    EXPECT_EQ(std::string(shown.message()), "after 29 frames") << "0.5 s at 60 frames a second, one already run";
    ASSERT_TRUE(game->untilGone(by::text("Late")));
}

TEST_F(KitDriverTest, AWaitPastItsFrameLimitFailsClearly)
{
    const auto result = game->untilShown(by::title("Never"), 10);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("gave up after 10 frames waiting for title:Never to be shown"), std::string::npos)
        << message;
    EXPECT_NE(message.find("name:greeting"), std::string::npos) << message;
}

// Whether the work's thread is done before the frame is asked for or still busy then (while
// something else waits in the queue already), its result runs in the frame after it began.
TEST_F(KitDriverTest, BackgroundResultsReachTheFrameAfterTheirWorkBeganWhateverTheirThreadTakes)
{
    struct Row {
        const char* name;
        std::chrono::milliseconds work;
    };
    // The first row's thread is joined before the frame is asked for; the second's is still asleep
    // when step is called. Both must give the same frame number: work begun at frame 7 runs its
    // result in frame 8.
    for (const Row row : { Row { "done before the frame", std::chrono::milliseconds(0) },
                           Row { "still working when the frame is due", std::chrono::milliseconds(30) } }) {
        SCOPED_TRACE(row.name);
        const unsigned long long began = stage::Director::getInstance().getTotalFrames();
        unsigned long long ranIn = 0;
        // This empty entry keeps the queue from being empty, so a frame that merely looked for
        // something to run would go ahead without the slow job's result.
        stage::MainThreadQueue::shared().post([] {});
        // The job is created here and not in the thread, so the queue knows of the work before the
        // frame starts, however late the thread gets going.
        auto job = std::make_unique<stage::MainThreadQueue::Job>("a job of the test");
        std::thread worker([job = std::move(job), work = row.work, &ranIn]() mutable {
            std::this_thread::sleep_for(work);
            job->post([&ranIn] { ranIn = stage::Director::getInstance().getTotalFrames(); });
            // The job ends only after its result is posted; ended earlier, it would no longer hold
            // the frame back for that result.
            job.reset();
        });
        if (row.work.count() == 0)
            worker.join();
        game->step();
        // The first row's thread is already joined. The other must be joined before it goes out of
        // scope, since destroying a joinable std::thread terminates the program.
        if (worker.joinable())
            worker.join();
        EXPECT_EQ(ranIn, began + 1);
    }
}

// Work begun and finished within one frame hands its result to the next frame, not to the drain
// later in the same frame.
TEST_F(KitDriverTest, WorkBegunInAFrameHandsItsResultToTheNextFrame)
{
    stage::Director& director = stage::Director::getInstance();
    unsigned long long begunIn = 0;
    unsigned long long ranIn = 0;
    // Joining inside the callback means the result is already queued when this frame reaches its
    // own drain, the very case in which it could run one frame too early.
    layer->scheduleOnce(
        [&](float) {
            begunIn = director.getTotalFrames();
            auto job = std::make_unique<stage::MainThreadQueue::Job>("a job begun in a frame");
            std::thread([job = std::move(job), &ranIn, &director]() mutable {
                job->post([&ranIn, &director] { ranIn = director.getTotalFrames(); });
                job.reset();
            }).join();
        },
        0, "beginJob");
    // One frame begins the job and the next runs its result; the third is spare.
    game->step(3);
    // Zero would mean the callback never ran, as SetUp has already run a frame.
    ASSERT_NE(begunIn, 0u);
    EXPECT_EQ(ranIn, begunIn + 1);
}

TEST_F(KitDriverTest, AWaitForOutsideWorkFailsNamingTheJobsStillUnderWay)
{
    game->driver().setWallLimit(std::chrono::milliseconds(50));
    // This job lives to the end of the test without posting, so no frame can run. The wait
    // therefore ends by the 50 ms wall limit after 0 frames, not by its limit of 10 frames.
    stage::MainThreadQueue::Job stuck("a job that never ends");
    const auto result = game->untilShown(by::title("Never"), 10);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("waited 50 ms (after 0 frames) for a job that never ends while waiting for title:Never"),
              std::string::npos)
        << message;
}

TEST_F(KitDriverTest, NotificationsAreWaitedForOncePerPosting)
{
    // Posted before the wait begins, and the wait still finds it: a posting is kept until a wait
    // takes it.
    stage::NotificationCenter::getInstance()->postNotification("KIT_EVENT");
    EXPECT_TRUE(game->untilNotification("KIT_EVENT", 5));
    const auto again = game->untilNotification("KIT_EVENT", 5);
    EXPECT_FALSE(again) << "the posting was taken by the first wait";
    EXPECT_NE(std::string(again.message()).find("the notification KIT_EVENT"), std::string::npos);

    // The second posting comes from inside the frames, about 6 of them in (0.1 s at 60 a second),
    // well within the limit of 30.
    late->runAction(stage::Sequence::create(
        { stage::DelayTime::create(0.1f),
          stage::CallFunc::create([] { stage::NotificationCenter::getInstance()->postNotification("KIT_EVENT"); }) }));
    EXPECT_TRUE(game->untilNotification("KIT_EVENT", 30));
    // The count covers postings that waits have already taken.
    EXPECT_EQ(game->driver().postedCount("KIT_EVENT"), 2);
}

TEST_F(KitDriverTest, BackAndEnterReachTheKeypadReceiver)
{
    EXPECT_TRUE(game->back());
    EXPECT_TRUE(game->enter());
    EXPECT_TRUE(game->enter());
    EXPECT_EQ(layer->backs, 1);
    EXPECT_EQ(layer->enters, 2);
}

TEST_F(KitDriverTest, TypingGoesToTheAttachedField)
{
    // Typed text goes to the field attached to the input method, so this has to come before type.
    ASSERT_TRUE(field->attachWithIME());
    game->type("Zoë 小明");
    EXPECT_EQ(game->text(by::name("nameField")), "Zoë 小明");
    // Deletion goes by character, not by byte: the two removed take three UTF-8 bytes each, and
    // the space before them stays.
    game->driver().deleteBackward(2);
    EXPECT_EQ(game->text(by::name("nameField")), "Zoë ");
}

TEST_F(KitDriverTest, DraggingMovesAScrollView)
{
    stage::ScrollView* view = stage::ScrollView::create({ 640, 200 });
    view->setContainerSize({ 640, 1000 });
    // Without bouncing, the view can't spring back after the drag and spoil the comparison of
    // offsets.
    view->setBounceable(false);
    view->setName("list");
    layer->addChild(view, 5);
    // Starting at the lowest offset leaves the drag room to raise it.
    view->setContentOffset(view->minContainerOffset());
    const stage::Vec2 before = view->getContentOffset();
    EXPECT_TRUE(game->drag({ 320, 50 }, { 320, 150 }, 0.2f));
    game->step(30);
    EXPECT_GT(view->getContentOffset().y, before.y) << "dragging up shows what lies lower in the list";
}

TEST_F(KitDriverTest, CapturesDrawTheScreenAsItIsNow)
{
    const std::string path = game->capture("kit-driver-scene");
    ASSERT_FALSE(path.empty());
    std::string problem;
    auto picture = stage::Image::load(path, &problem);
    ASSERT_TRUE(picture) << problem;
    EXPECT_EQ(picture->getWidth(), 640);
    EXPECT_EQ(picture->getHeight(), 960);
    EXPECT_EQ(picture->pixelAt(5, 5), 0xc81e1effu) << "the layer's red fills the corner";

    // A change made since the last frame shows without a frame being run.
    layer->setColor(stage::Color3B(0, 0, 255));
    picture = stage::Image::load(game->capture("kit-driver-scene-blue"), &problem);
    ASSERT_TRUE(picture) << problem;
    EXPECT_EQ(picture->pixelAt(5, 5), 0x0000ffffu);

    // The starting text proves that the empty string checked below was returned by capture. A
    // refused name also adds a test failure, which the macro catches and expects.
    std::string refused = "not empty";
    EXPECT_NONFATAL_FAILURE(refused = game->capture("../outside"), "a capture name is letters");
    EXPECT_TRUE(refused.empty());
}

TEST_F(KitDriverTest, TheClockMovesOnlyWithTheFrames)
{
    const double start = stage::Clock::current().nowSeconds();
    EXPECT_DOUBLE_EQ(start, static_cast<double>(kStartTime) + 1.0 / 60) << "one frame ran in SetUp";
    game->step(59);
    // With SetUp's frame this makes 60 frames, one second; the tolerance allows for rounding in
    // the added steps.
    EXPECT_NEAR(stage::Clock::current().nowSeconds(), static_cast<double>(kStartTime) + 1.0, 1e-3);
    game->passTime(86400);
    EXPECT_NEAR(stage::Clock::current().nowSeconds(), static_cast<double>(kStartTime) + 86401.0, 1e-3);
}
