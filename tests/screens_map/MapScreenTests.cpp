// The chapter map as a player meets it: opened in the game against the reference server (the
// demo friends at questions 12, 40, 41, 57 and 85), touched, dragged, flicked and scrolled
// through the real dispatchers, frame by frame on the game's manual clock.
#include "ScreenKit.h"
#include "TopBarScene.h"

#include "frame/ScreenConnections.h"
#include "model/Player.h"
#include "model/Question.h"
#include "scenes/map/MapLayer.h"
#include "scenes/map/MapRules.h"
#include "scenes/map/MapScene.h"
#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/PromptingLayer.h"
#include "Utils/PromptingModel.h"
#include "Utils/ZuControlButton.h"

#include "host/AnalyticsRecorder.h"
#include "stage/InputDriver.h"
#include "stage/Label.h"
#include "stage/NineSliceSprite.h"
#include "stage/SettingsStore.h"
#include "stage/Sprite.h"
#include "stage/TextureCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace screenkit;

namespace {

// Scenes the map opens, recorded instead of built (their screens have suites of their own).
struct OpenedScenes {
    // The names of the opened scenes in call order. Entries pile up until start() or a test clears
    // the list, so a test that opens several scenes clears it before each step it compares.
    static inline std::vector<std::string> log;
    // Called by the connection functions that start() installs. The null return means no scene is
    // built, so the map stays on screen and the test can go on pressing its buttons after a scene
    // was "opened".
    static stage::Scene* record(std::string what)
    {
        log.push_back(std::move(what));
        return nullptr;
    }
};

// The suite shares one server, while each test builds its own game with start() or startAs(). The
// usual order is start, setProgress, openMap, then input through press() or finger(), with the
// layer's state read back from the pointer that openMap() returned.
class MapScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new TestServer();
        // One friend's picture is not a picture at all: the map must show the placeholder for it.
        std::filesystem::create_directories(server->folder() / "content" / "avatars");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the first game asks for it. FriendsStandOnTheQuestionsTheyReachedWithTheirPictures
        // counts on this one picture staying pending.
        std::ofstream(server->folder() / "content" / "avatars" / "demo_dan.png") << "not a picture";
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    // The server is started once for the suite, so its state is checked again before each test; a
    // failure here skips the test body.
    void SetUp() override { ASSERT_TRUE(server->running()) << server->problem(); }
    void TearDown() override
    {
        // The connections are static and outlive the fixture. They are cleared after the game is
        // gone, so that no later test in the process records into this suite's log.
        game.reset();
        ScreenConnections::loginScene = nullptr;
        ScreenConnections::gameScene = nullptr;
        ScreenConnections::newChapterScene = nullptr;
        ScreenConnections::gameOverScene = nullptr;
    }

    // The game, with the network as given; the scenes the map opens are recorded, and the tip
    // prompt (which has its own test) has been asked never to show again.
    void start(bool network, GameRun::Options options = {})
    {
        game = std::make_unique<GameRun>(*server, std::move(options));
        game->setNetwork(network);
        // The reset comes before the setting, so that the switch is made on the model the map will
        // ask, not on one left by an earlier test.
        PromptingModel::resetForTests();
        PromptingModel::shareInstance()->setShowPrompting(false);
        OpenedScenes::log.clear();
        ScreenConnections::loginScene = [] { return OpenedScenes::record("login"); };
        ScreenConnections::gameScene = [](int n) { return OpenedScenes::record("game " + std::to_string(n)); };
        ScreenConnections::newChapterScene = [] { return OpenedScenes::record("new chapter"); };
        ScreenConnections::gameOverScene = [] { return OpenedScenes::record("game over"); };
        // Drops what the launch itself recorded. EnteringTheMapIsReportedAndEndsTheTutorialEvent
        // compares the whole list of events, so it has to start from none.
        host::AnalyticsRecorder::shared().clearRecords();
    }

    // The game as the simulated social user's device, signed in with the social network: the
    // profile holds that player's session.
    void startAs(const std::string& socialId)
    {
        GameRun::Options options;
        options.deviceUuid = socialId + "-device";
        options.socialUser = socialId;
        start(true, options);
        // The token comes from the server's social simulator and must exist before the device can
        // sign in with it. A failed ASSERT here leaves only this helper, not the calling test.
        const std::string token = server->socialToken(socialId);
        ASSERT_FALSE(token.empty()) << socialId;
        ASSERT_TRUE(signInWithTheDevice(*game, token));
    }

    // Writes the progress straight into the shared Player, so it belongs before openMap() and,
    // with startAs(), after the sign-in, whose profile it overrides. With 40 questions a chapter,
    // the default last question 120 gives three chapters. At level 81 with the chapter closed,
    // experience 121 makes the package lead to a new chapter and 81 makes it lead to the end of
    // the game.
    static void setProgress(int level, bool opened, int lastQuestion = 120, int experience = 121)
    {
        Player* player = Player::shareInstance();
        player->level = std::to_string(level);
        player->chapterOpened = opened;
        // A player reaches the map with the balance the sign-in brought (a new player's 200); the
        // top bar shows it until the map's own status call answers.
        if (player->coins < 0)
            player->coins = 200;
        player->gameOverLevel = lastQuestion;
        player->experienceLevel = experience;
    }

    // Builds the scene directly instead of through ScreenConnections, and lets the game settle so
    // that positions and buttons are final. It returns null on failure, because ASSERT cannot be
    // used in a function with a return value; callers assert on the result. A second call shows a
    // new scene, so a pointer from the first must not be used after it.
    MapLayer* openMap()
    {
        MapScene* scene = MapScene::create();
        EXPECT_NE(scene, nullptr);
        if (!scene)
            return nullptr;
        game->show(scene);
        EXPECT_TRUE(game->driver().settle());
        return scene->getMapLayer();
    }

    // A frame of the game (its clock moves with it).
    void nextFrame() { game->step(); }
    // Raw touches at screen points. They let no frame pass by themselves: a test moves the clock
    // or steps the game between them to give a touch its duration.
    stage::InputDriver& finger() { return game->driver().input(); }
    // Presses the node named `name` and lets a frame pass.
    void press(const std::string& name)
    {
        EXPECT_TRUE(game->tap(by::name(name)));
        game->step();
    }

    // The strip coordinate of the band's bottom edge: 0 at the bottom of chapter 1.
    static float bandBottom(const MapLayer* map)
    {
        // The chapters below the current one count with their full height, and the picture's own
        // offset is added. With picture height H, chapter 1 at y = -H and chapter 2 at y = 0 both
        // give H, so the value does not jump when another picture becomes the current one. It
        // grows as the pictures move down.
        const stage::Sprite* current = map->getCurrentMap();
        return (current->getTag() - 1) * current->getContentSize().height - current->getPositionY();
    }

    static ZuControlButton* questionButton(stage::Sprite* picture, int index)
    {
        // The tag is the button's place in its chapter, 0 to 39: question 45 is (45 - 1) % 40 = 4
        // on chapter 2's picture. The result is null if there is no such button.
        return dynamic_cast<ZuControlButton*>(picture->getChildByTag(index));
    }
    static std::string numberOn(ZuControlButton* button)
    {
        auto* label = dynamic_cast<stage::Label*>(button->getChildByTag(MapLayer::kNumberLabelTag));
        // The question mark equals no question number, so a missing label fails the caller's
        // comparison instead of crashing it.
        return label ? label->getString() : std::string("?");
    }
    static std::string normalPictureOf(ZuControlButton* button)
    {
        // A button keeps no file name, so the picture is recognised by its texture: the one the
        // cache holds under one of the six candidate names. Without a background or a match the
        // answer is "?", which fails the caller's comparison.
        auto* background
            = dynamic_cast<stage::NineSliceSprite*>(button->getBackgroundForState(stage::ControlState::Normal));
        auto* expected = background ? background->getTexture() : nullptr;
        for (const char* colour : { "orange", "green", "gray" })
            for (const char* size : { "big", "small" }) {
                std::string file = std::string("button_") + colour + "_" + size + ".png";
                if (expected && stage::TextureCache::shared().getTextureForKey(file) == expected)
                    return file;
            }
        return "?";
    }

    // Three chapter pictures, consecutive, and nothing else on the layer at their z-order. A
    // chapter has its 40 buttons; below chapter 1 the slot is empty and hidden.
    static void expectThreePictures(MapLayer* map, const std::string& when)
    {
        int pictures = 0;
        // The pictures are told from the layer's other children by z-order -2. A count other than
        // three means that one was lost or added while the pictures changed places.
        for (stage::Node* child : map->getChildren())
            pictures += child->getZOrder() == -2 ? 1 : 0;
        EXPECT_EQ(pictures, 3) << when;
        EXPECT_EQ(map->getPreviousMap()->getTag() + 1, map->getCurrentMap()->getTag()) << when;
        EXPECT_EQ(map->getNextMap()->getTag() - 1, map->getCurrentMap()->getTag()) << when;
        for (stage::Sprite* picture : { map->getPreviousMap(), map->getCurrentMap(), map->getNextMap() }) {
            const int chapter = picture->getTag();
            // With chapter 1 current, the previous slot carries tag 0. It keeps its place in the
            // trio, but must neither show nor offer buttons.
            if (chapter < 1) {
                EXPECT_FALSE(picture->isVisible()) << when << ": chapter " << chapter;
                EXPECT_EQ(picture->getChildrenCount(), 0u) << when << ": chapter " << chapter << " has no buttons";
            } else {
                EXPECT_TRUE(picture->isVisible()) << when << ": chapter " << chapter;
                // Index 39 is the last of the 40 buttons; finding it stands for the full set.
                EXPECT_NE(questionButton(picture, 39), nullptr) << when << ": chapter " << chapter;
            }
        }
        // By the chapters' numbering, question 0 would be the last button of chapter 0, so finding
        // it would mean that the empty slot had been given buttons.
        EXPECT_EQ(stage::InputDriver::findByName("mapQuestion0"), nullptr) << when;
    }

    // Every picture that shows some of the band carries its own chapter's numbers and colours
    // (unless it is the one still being refreshed).
    void expectButtonsRight(MapLayer* map, const std::string& when) const
    {
        for (stage::Sprite* picture : { map->getPreviousMap(), map->getCurrentMap(), map->getNextMap() }) {
            const float y = picture->getPositionY();
            // The picture's bottom edge lies under the band's top and its top edge above the
            // band's bottom. Both comparisons are strict, so a picture that only touches the
            // band's edge is not checked.
            const bool inBand = y < map->getViewHeight() && y + picture->getContentSize().height > 0;
            if (!inBand || picture == map->getRefreshingMap())
                continue;
            // Steps of 13 test indices 0, 13, 26 and 39, the first and last button and two
            // between. On chapter 2 these are questions 41, 54, 67 and 80.
            for (int i = 0; i < 40; i += 13) {
                const int n = MapRules::questionOfButton(picture->getTag(), i);
                ZuControlButton* button = questionButton(picture, i);
                ASSERT_NE(button, nullptr) << when;
                EXPECT_EQ(numberOn(button), std::to_string(n)) << when;
                EXPECT_EQ(button->getUserData(), n) << when;
                EXPECT_EQ(normalPictureOf(button), MapRules::buttonPictures(n, map->getCurrentLevel(), true).normal)
                    << when << ", question " << n;
            }
        }
    }

    static inline TestServer* server = nullptr;
    std::unique_ptr<GameRun> game;
};

TEST_F(MapScreenTest, OpensCentredOnTheCurrentQuestionOrPackageWithinTheStrip)
{
    start(false);
    struct Row {
        const char* name;
        int level;
        bool opened;
        int chapter;
    };
    // Level 41 appears twice: it is the first question of chapter 2, but while that chapter is
    // closed the map stays on chapter 1, at the package that opens it. Levels 1 and 120 try the
    // two ends of the strip.
    const Row rows[] = {
        { "level 1", 1, true, 1 },          { "level 40", 40, true, 1 },
        { "level 41 opened", 41, true, 2 }, { "level 41 not opened", 41, false, 1 },
        { "level 85", 85, true, 3 },        { "last question", 120, true, 3 },
    };
    for (const Row& row : rows) {
        setProgress(row.level, row.opened);
        MapLayer* map = openMap();
        ASSERT_NE(map, nullptr) << row.name;
        EXPECT_EQ(map->getCurrentChapter(), row.chapter) << row.name;
        stage::Sprite* current = map->getCurrentMap();
        EXPECT_EQ(current->getTag(), row.chapter) << row.name;
        EXPECT_FLOAT_EQ(map->getViewHeight(), 960 - 120) << row.name;
        const float band = map->getViewHeight();
        const float focus = row.opened ? questionButton(current, (row.level - 1) % 40)->getPositionY() : 1958;
        // Puts the focus in the middle of the 840-point band: the closed package at 1958 gives 420
        // - 1958 = -1538. Only the strip's ends limit this. Chapter 1 may not rise above 0, which
        // would show space below it, and chapter 3's top edge may not sink below the band's top.
        float expected = band / 2 - focus;
        if (row.chapter == 1 && expected > 0)
            expected = 0;
        else if (row.chapter == 3 && current->getContentSize().height + expected < band)
            expected = band - current->getContentSize().height;
        EXPECT_FLOAT_EQ(current->getPositionY(), expected) << row.name;
        expectThreePictures(map, row.name);
        auto* coins = dynamic_cast<stage::Label*>(stage::InputDriver::findByName("coinLabel"));
        ASSERT_NE(coins, nullptr) << row.name;
        EXPECT_EQ(coins->getString(), "x200") << row.name << ": the balance the player has";

        stage::Node* arrow = current->getChildByTag(MapLayer::kArrowTag);
        ASSERT_NE(arrow, nullptr) << row.name;
        // The arrow stands 15 points above the centre of an open question's button, but exactly at
        // the package's height while the chapter is closed.
        EXPECT_FLOAT_EQ(arrow->getPositionY(), focus + (row.opened ? 15 : 0)) << row.name;
        EXPECT_EQ(stage::InputDriver::findByName("mapPackageButton") != nullptr, !row.opened) << row.name;
        if (row.opened) {
            EXPECT_EQ(normalPictureOf(questionButton(current, (row.level - 1) % 40)),
                      MapRules::buttonPictures(row.level, row.level, true).normal)
                << row.name << ": the current question is orange";
        }
        game->capture(std::string("map-open-") + std::to_string(row.level) + (row.opened ? "" : "-closed"));
    }
}

TEST_F(MapScreenTest, FriendsStandOnTheQuestionsTheyReachedWithTheirPictures)
{
    startAs("demo_amy");
    // Level 45 makes chapter 2 the current one, so the three pictures cover questions 1 to 120 and
    // each friend checked below has a button to stand on.
    setProgress(45, true);
    MapLayer* map = openMap();
    ASSERT_NE(map, nullptr);
    // The ranking call has answered; its pictures arrive on the download thread. Dan's is not a
    // picture: the downloader neither caches nor announces it, so it stays pending.
    ASSERT_TRUE(game->runUntil([&] { return map->pendingFriendPictureCount() == 1; }, "the friends' pictures"));
    ASSERT_TRUE(game->driver().settle());
    // Checked again after everything has settled: the broken picture must still be pending, not
    // merely late when the wait above ended.
    EXPECT_EQ(map->pendingFriendPictureCount(), 1u);

    auto stackOf = [&](stage::Sprite* picture, int n) {
        return questionButton(picture, (n - 1) % 40)->getChildByTag(MapLayer::kFriendStackTag);
    };
    struct Row {
        int n;
        stage::Sprite* picture;
        const char* who;
    };
    const Row rows[] = { { 40, map->getPreviousMap(), "demo_ben" },
                         { 41, map->getCurrentMap(), "demo_cleo" },
                         { 57, map->getCurrentMap(), "demo_dan" },
                         { 85, map->getNextMap(), "demo_eve" } };
    // The cache hands out one texture for a file, so comparing pointers tells the placeholder from
    // a downloaded picture.
    stage::Texture2D* placeholder = stage::TextureCache::shared().addImage(MapLayer::kDefaultHeadPicture);
    for (const Row& row : rows) {
        stage::Node* stack = stackOf(row.picture, row.n);
        ASSERT_NE(stack, nullptr) << row.who;
        EXPECT_TRUE(stack->isVisible()) << row.who << " on question " << row.n;
        // The stack's children are tagged by place from 0. One friend fills place 0, and place 1
        // exists but stays hidden.
        auto* first = dynamic_cast<stage::Sprite*>(stack->getChildByTag(0));
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible()) << row.who;
        EXPECT_FALSE(stack->getChildByTag(1)->isVisible()) << "one friend on question " << row.n;
        const bool broken = std::string(row.who) == "demo_dan";
        // One check for both cases: the texture must be the placeholder for the broken picture and
        // must not be it for the others.
        EXPECT_EQ(first->getTexture() == placeholder, broken)
            << row.who << (broken ? " has no picture: the placeholder" : " shows the downloaded picture");
        // Pictures of different sizes are scaled to the same width of 53 points.
        EXPECT_NEAR(first->getContentSize().width * first->getScale(), 53, 0.01) << row.who;
    }
    EXPECT_FALSE(stackOf(map->getCurrentMap(), 45)->isVisible()) << "no friend on the player's own question";
    game->capture("map-friends-chapter-2");
}

} // namespace

namespace {

TEST_F(MapScreenTest, DragAndFlickToTheLastChapterAndBackKeepThreePicturesAndRightButtons)
{
    start(false);
    setProgress(1, true, 120);
    MapLayer* map = openMap();
    ASSERT_NE(map, nullptr);
    const float stripTop = 3 * map->getCurrentMap()->getContentSize().height;
    int frame = 0;
    // Run after each frame of the drag and the slides, because a wrong picture or number could
    // appear just while the pictures change places and be right again at rest.
    auto everyFrame = [&](const std::string& phase) {
        const std::string when = phase + ", frame " + std::to_string(frame++);
        expectThreePictures(map, when);
        EXPECT_GE(bandBottom(map), -0.01f) << when << ": below chapter 1";
        EXPECT_LE(bandBottom(map) + map->getViewHeight(), stripTop + 0.01f) << when << ": above the last chapter";
        expectButtonsRight(map, when);
    };
    // A slow drag upward by hand (the strip moves down, toward chapter 2), then flicks to the top.
    finger().touchDown({ 320, 700 });
    // The frame passes before each move, so the 60 moves of 10 points take about a second. That is
    // too long a touch to count as a flick when the finger lifts.
    for (int i = 1; i <= 60; ++i) {
        nextFrame();
        finger().touchMove({ 320, 700 - 10.0f * i });
        everyFrame("drag");
    }
    finger().touchUp({ 320, 100 });
    EXPECT_TRUE(map->isDragged());
    EXPECT_FALSE(map->isSliding()) << "a touch of a second does not slide";
    // A touch of 0.05 s over 600 points, with the clock moved by hand so that no frame runs before
    // the release. At 4.5 times the distance per second for 1.5 s, one flick can carry the strip
    // 600 + 4050 = 4650 points, unless an end stops it. The slide takes about 90 frames; the limit
    // of 100 keeps a slide that does not end from hanging the test.
    auto flick = [&](float from, float to, const std::string& phase) {
        finger().touchDown({ 320, from });
        game->clock().advance(0.05);
        finger().touchMove({ 320, to });
        finger().touchUp({ 320, to });
        EXPECT_TRUE(map->isSliding()) << phase;
        for (int i = 0; i < 100 && map->isSliding(); ++i) {
            nextFrame();
            everyFrame(phase);
        }
        EXPECT_FALSE(map->isSliding()) << phase << ": the slide ends after 1.5 s";
    };
    for (int i = 0; i < 4; ++i)
        flick(800, 200, "flick up " + std::to_string(i));
    EXPECT_EQ(map->getCurrentMap()->getTag(), 3);
    EXPECT_FLOAT_EQ(bandBottom(map) + map->getViewHeight(), stripTop) << "pressed against the top";
    game->capture("map-last-chapter-top");
    for (int i = 0; i < 4; ++i)
        flick(200, 800, "flick down " + std::to_string(i));
    EXPECT_EQ(map->getCurrentMap()->getTag(), 1);
    EXPECT_FLOAT_EQ(bandBottom(map), 0) << "pressed against the bottom";
}

TEST_F(MapScreenTest, FlickSlidesFourAndAHalfTimesItsDistancePerSecondForOneAndAHalfSeconds)
{
    start(false);
    // Question 60 lies in the middle chapter, far enough from both ends that their limits do not
    // shorten the distances measured here.
    setProgress(60, true, 120);
    MapLayer* map = openMap();
    ASSERT_NE(map, nullptr);
    const float start = bandBottom(map);
    finger().touchDown({ 320, 400 });
    game->clock().advance(0.1);
    finger().touchMove({ 320, 440 });
    finger().touchUp({ 320, 440 });
    // 40 points times 4.5 is 180 points a second, whatever the touch's 0.1 s would give as the
    // finger's own speed.
    EXPECT_FLOAT_EQ(map->getSlideVelocity(), 180);
    EXPECT_FLOAT_EQ(bandBottom(map), start - 40) << "the finger's own 40 points";
    // 45 frames are half of the 1.5 s slide. With the 60 that follow, 105 frames have passed, more
    // than the 90 it needs.
    game->step(45);
    game->capture("map-mid-flick");
    game->step(60);
    // 180 points a second for 1.5 s make 270. The slide may end up to a frame early or late, which
    // is 180 / 60 = 3 points, and the rest of the tolerance is for rounding.
    EXPECT_NEAR(bandBottom(map), start - 40 - 270, 3.01) << "270 points more, within one frame";
    EXPECT_FALSE(map->isSliding());

    // The same movement over 180 ms does not slide; a touch during a slide stops it at once.
    finger().touchDown({ 320, 400 });
    game->clock().advance(0.18);
    finger().touchMove({ 320, 440 });
    finger().touchUp({ 320, 440 });
    EXPECT_FALSE(map->isSliding());
    finger().touchDown({ 320, 400 });
    game->clock().advance(0.05);
    // Released 100 points away with no move in between: the distance counts from the touch to the
    // release point.
    finger().touchUp({ 320, 300 });
    ASSERT_TRUE(map->isSliding());
    game->step(12);
    const float stopped = bandBottom(map);
    finger().touchDown({ 320, 500 });
    // The finger stays down for half a second, so this shows that the slide has ended and does not
    // resume under a resting finger.
    game->step(30);
    EXPECT_FLOAT_EQ(bandBottom(map), stopped);
    EXPECT_FALSE(map->isSliding());
    finger().touchUp({ 320, 500 });
}

TEST_F(MapScreenTest, WheelScrollsAndATrackpadFlingSlides)
{
    start(false);
    setProgress(60, true, 120);
    MapLayer* map = openMap();
    ASSERT_NE(map, nullptr);
    const float start = bandBottom(map);
    EXPECT_TRUE(finger().scrollWheel({ 320, 400 }, 2));
    EXPECT_FLOAT_EQ(bandBottom(map), start + 2 * MapLayer::kWheelStep) << "away from the user shows what lies above";
    EXPECT_FALSE(map->isSliding());
    // A quick trackpad scroll of one unit in five steps, then the fingers lift.
    const float before = bandBottom(map);
    // Five steps of -0.2 add up to one unit, so the strip must have moved by exactly one wheel
    // step before any fling.
    for (int i = 0; i < 5; ++i) {
        finger().scrollWheel({ 320, 400 }, -0.2f, stage::WheelKind::Smooth);
        game->clock().advance(0.02);
        nextFrame();
    }
    EXPECT_NEAR(bandBottom(map), before - MapLayer::kWheelStep, 0.01);
    // No scroll events arrive in these 12 frames; the slide starts from that silence, as there is
    // no release to report.
    game->step(12);
    EXPECT_TRUE(map->isSliding()) << "the fling slides on";
    // Two seconds, longer than a slide lasts, so the distance below is that of the whole fling.
    game->step(120);
    EXPECT_LT(bandBottom(map), before - MapLayer::kWheelStep - 100);
}

TEST_F(MapScreenTest, PressesPlayReplayRefuseOrOpenThePackage)
{
    start(false);
    setProgress(45, true, 120);
    MapLayer* map = openMap();
    ASSERT_NE(map, nullptr);
    press("mapQuestion45");
    EXPECT_EQ(OpenedScenes::log, std::vector<std::string> { "game 45" });

    press("mapQuestion46");
    auto* alert = stage::InputDriver::findFirst<AlertMessageBoxLayer>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getMessage(), "You haven't reached this stage!");
    // The alert lies over the map, which must not react to touches until the alert is closed.
    EXPECT_FALSE(map->acceptsTouches());
    game->capture("map-not-reached");
    press("dialogOkButton");
    nextFrame();
    EXPECT_TRUE(map->acceptsTouches());
    EXPECT_EQ(stage::InputDriver::findFirst<AlertMessageBoxLayer>(), nullptr);

    // A finished question of a chapter whose file is there is replayed at once; a drag that ends
    // on a button does nothing.
    Question::shareInstance()->setQuestionDir(game->dataFolder().string() + "/pralinko/");
    // The file name is joined to the directory as it is, so the directory set above has to end
    // with a slash. The map only needs q2, chapter 2's file, to exist: the game scene is recorded,
    // not built, so the "x" in it is not read.
    std::filesystem::create_directories(Question::shareInstance()->getQuestionDir());
    std::ofstream(Question::shareInstance()->getQuestionDir() + "q2") << "x";
    OpenedScenes::log.clear();
    stage::Node* finished = stage::InputDriver::findByName("mapQuestion44");
    ASSERT_NE(finished, nullptr);
    const stage::Vec2 at = stage::InputDriver::worldCentre(finished);
    // The touch ends on the button's centre, so only the 11 points it travelled can keep the
    // button from firing. The plain press after it shows that the same button does work.
    game->drag({ at.x, at.y - 11 }, at, 0.1f);
    EXPECT_TRUE(OpenedScenes::log.empty()) << "released after a drag of 11 points";
    press("mapQuestion44");
    EXPECT_EQ(OpenedScenes::log, std::vector<std::string> { "game 44" });

    // Without its chapter file and without network: the connection alert.
    OpenedScenes::log.clear();
    // Question 7 belongs to chapter 1, whose picture is the previous one here, so its button
    // exists although the map stands at chapter 2. The new directory holds no file for that
    // chapter.
    stage::Node* chapterOne = stage::InputDriver::findByName("mapQuestion7");
    ASSERT_NE(chapterOne, nullptr);
    press("mapQuestion7");
    alert = stage::InputDriver::findFirst<AlertMessageBoxLayer>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getMessage(), "Error Connecting. Please Make sure you have an internet connection and try again.");
    EXPECT_TRUE(OpenedScenes::log.empty());

    EXPECT_TRUE(game->back()) << "the back key closes the alert";
    nextFrame();
    EXPECT_TRUE(game->back());
    nextFrame();
    EXPECT_EQ(OpenedScenes::log, std::vector<std::string> { "login" }) << "the map's back key leads to the title";
}

TEST_F(MapScreenTest, PackageOpensTheNewChapterOrTheEndOfTheGame)
{
    start(false);
    struct Row {
        int experience;
        const char* opened;
        bool lastPackage;
    };
    // Both rows stand at question 81 with chapter 3 closed, so the map stays on chapter 2 at its
    // package. Only the experience level differs, and it decides where the package leads.
    for (const Row& row : { Row { 121, "new chapter", false }, Row { 81, "game over", true } }) {
        OpenedScenes::log.clear();
        setProgress(81, false, 120, row.experience);
        MapLayer* map = openMap();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->getCurrentChapter(), 2);
        EXPECT_EQ(stage::InputDriver::findByName("mapGameOverPackage") != nullptr, row.lastPackage);
        stage::Node* question = stage::InputDriver::findByName("mapQuestion81");
        ASSERT_NE(question, nullptr);
        // The player's level is already 81, yet the button stays gray while its chapter is closed.
        EXPECT_EQ(normalPictureOf(dynamic_cast<ZuControlButton*>(question)), "button_gray_big.png");
        if (row.lastPackage)
            game->capture("map-arrow-at-last-package");
        else
            game->capture("map-arrow-at-package");
        stage::Node* package = stage::InputDriver::findByName("mapPackageButton");
        ASSERT_NE(package, nullptr);
        press("mapPackageButton");
        EXPECT_EQ(OpenedScenes::log, std::vector<std::string> { row.opened });
    }
}

TEST_F(MapScreenTest, EnteringTheMapIsReportedAndEndsTheTutorialEvent)
{
    start(false);
    // The title scene starts the tutorial's timed event; the map at question 1 leaves it running.
    host::AnalyticsRecorder::shared().logEvent("startTeachEvent", true);
    // Opened twice on purpose: at question 1 the timed event must keep running, and at question 2
    // it must end. The expected list shows this, as the only end comes after the second
    // enterMapPageEvent.
    setProgress(1, true);
    ASSERT_NE(openMap(), nullptr);
    setProgress(2, true);
    ASSERT_NE(openMap(), nullptr);
    using Kind = host::AnalyticsRecorder::Kind;
    std::vector<std::pair<Kind, std::string>> seen;
    // Other kinds of records are left out, so that they cannot disturb the comparison of order.
    for (const auto& record : host::AnalyticsRecorder::shared().records())
        if (record.kind == Kind::Event || record.kind == Kind::TimedEventEnd)
            seen.emplace_back(record.kind, record.name);
    const std::vector<std::pair<Kind, std::string>> expected { { Kind::Event, "startTeachEvent" },
                                                               { Kind::Event, "enterMapPageEvent" },
                                                               { Kind::Event, "enterMapPageEvent" },
                                                               { Kind::TimedEventEnd, "startTeachEvent" } };
    EXPECT_EQ(seen, expected);
}

} // namespace

namespace {

TEST_F(MapScreenTest, TipPromptCoversTheMapOnceADay)
{
    start(false);
    // start() has switched the tip off for the other tests. This undoes it: the model is reset,
    // its stored data emptied and the prompt switched on, all before the map is opened.
    PromptingModel::resetForTests();
    stage::SettingsStore::getInstance()->setStringForKey("prompting_model_data", "");
    PromptingModel::shareInstance()->setShowPrompting(true);
    setProgress(45, true);
    MapLayer* map = openMap();
    ASSERT_NE(map, nullptr);
    nextFrame();
    ASSERT_NE(stage::InputDriver::findFirst<PromptingLayer>(), nullptr) << "the first map of the day shows the tip";
    EXPECT_FALSE(map->acceptsTouches());
    game->capture("map-tip-prompt");
    stage::Node* confirm = stage::InputDriver::findByName("promptingConfirmButton");
    ASSERT_NE(confirm, nullptr);
    press("promptingConfirmButton");
    EXPECT_EQ(stage::InputDriver::findFirst<PromptingLayer>(), nullptr);
    EXPECT_TRUE(map->acceptsTouches());

    // The model is not reset between the two maps, so it still knows that today's tip was shown.
    // The 30 frames give a prompt that comes late time to appear.
    map = openMap();
    ASSERT_NE(map, nullptr);
    game->step(30);
    EXPECT_EQ(stage::InputDriver::findFirst<PromptingLayer>(), nullptr) << "once a day on the map";
    EXPECT_TRUE(map->acceptsTouches());
}

} // namespace
