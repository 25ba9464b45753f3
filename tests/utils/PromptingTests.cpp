/*
 * Exercises the daily picture prompt from the stored settings up to the tapped button. The fixture
 * puts a manual clock and a fixed random seed under the model, and a small controller scene gives
 * the director something to run. Tests move time by the clock, step frames so that the scene can
 * notice a day change, then read the outcome from the model, the node tree or the settings JSON.
 * The model is one shared instance, so it is reset before and after a test, and restart() drops it
 * in the middle of one to show that state comes back from the settings.
 */
#include "Utils/PromptingController.h"
#include "Utils/PromptingLayer.h"
#include "Utils/PromptingModel.h"
#include "Utils/ZuControlButton.h"

#include "KitTestSupport.h"

#include "stage/Clock.h"
#include "stage/JsonTree.h"
#include "stage/SettingsStore.h"
#include "stage/Sprite.h"

#include <algorithm>
#include <cstdlib>

namespace {

using kittest::KitTest;

// A scene that shows the prompt as the map scene would: once a frame allows it.
class TipScene : public PromptingController {
public:
    static TipScene* create()
    {
        // Construction and init() are separate steps: the result of init() travels with the raw
        // pointer, so the helper can decide what the caller gets.
        auto* scene = new TipScene();
        return stage::autoreleaseIfInitialised(scene, scene->init());
    }
};

class PromptingTest : public KitTest {
protected:
    // The base class goes first, so that the profile and director are fresh before the model is
    // dropped. The constant seed makes the drand48 family repeat the same sequence in each run.
    void SetUp() override
    {
        KitTest::SetUp();
        PromptingModel::resetForTests();
        srand48(7);
    }
    // Mirrors SetUp(): the model goes while the director and its scene still stand, then the base
    // class clears those.
    void TearDown() override
    {
        PromptingModel::resetForTests();
        KitTest::TearDown();
    }

    // A new process on the same installation: the settings file read again, nothing kept in memory.
    void restart()
    {
        // The flush has to come before open(): values set since the last save would otherwise be
        // missing from the file that is read back. A failing ASSERT leaves only this helper, and
        // the calling test runs on with the failure recorded.
        ASSERT_TRUE(stage::SettingsStore::getInstance()->flush());
        ASSERT_TRUE(stage::SettingsStore::getInstance()->open(TempInstall::currentSettingsPath));
        PromptingModel::resetForTests();
    }
    // Replaces the running scene and steps one frame, in which the day change can already happen.
    // Set the clock and the stored state before calling this; afterwards the model may hold a new
    // day.
    TipScene* runTipScene()
    {
        TipScene* tips = TipScene::create();
        stage::Director::getInstance().replaceScene(tips);
        frame();
        return tips;
    }

    // The clock is declared before the guard that refers to it, so it is built first and destroyed
    // last. Both exist before SetUp() runs, so the model sees this time from its first use.
    stage::ManualClock clock { 1'700'000'000 };
    stage::ScopedClock useClock { clock };
};

TEST_F(PromptingTest, FirstStartStoresAShuffledDayAndWantsThePrompt)
{
    PromptingModel* model = PromptingModel::shareInstance();
    EXPECT_TRUE(model->userWantsPrompt());
    EXPECT_EQ(model->getShowCount(), 0);
    // The stored order is shuffled, so both lists are sorted as copies before comparing. Equality
    // then rules out a missing picture as well as a doubled one.
    std::vector<std::string> sorted = model->getPictures();
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> fixed(std::begin(PromptingModel::kPictures), std::end(PromptingModel::kPictures));
    std::sort(fixed.begin(), fixed.end());
    EXPECT_EQ(sorted, fixed) << "each picture once";

    stage::JsonTree stored;
    // Reads the settings text itself instead of asking the model. No setter has been called, so
    // this shows that creating the model is enough to store a complete state.
    ASSERT_TRUE(stored.parse(stage::SettingsStore::getInstance()->getStringForKey("prompting_model_data")));
    EXPECT_EQ(stored.root().get("show_count").getInt(), 0);
    EXPECT_EQ(stored.root().get("show_prompting").getBool(), true);
    EXPECT_EQ(stored.root().get("prompting_pics_list").size(), 4u);
}

TEST_F(PromptingTest, DayChangeTableAcrossARestart)
{
    // The first frame resets at once (stored time 0) and stores the time.
    runTipScene();
    // Base time for the whole table: rows count their seconds from here, not from the row before.
    const int32_t reset = PromptingModel::shareInstance()->getLastUpdateTime();
    EXPECT_EQ(reset, 1'700'000'000);
    const std::vector<std::string> day1 = PromptingModel::shareInstance()->getPictures();

    struct Row {
        const char* name;
        int secondsSinceReset;
        int countBefore;
        bool choiceWantsPrompt;
        bool expectShown;
        int expectedCountAfterFrame;
        bool expectNewDay;
    };
    // The limit lies between 86399 and 86400 seconds. In the fourth row the clock stands at
    // 1'700'086'400 when the frame runs, so the count falls from 4 to 0, the stored time becomes
    // that value and the first picture is due. One second earlier the count stays 4 and nothing is
    // shown.
    const Row rows[] = {
        { "same day, none shown", 10, 0, true, true, 0, false },
        { "same day, two shown: third picture next", 3600, 2, true, true, 2, false },
        { "four shown, 86399 s later", 86399, 4, true, false, 4, false },
        { "four shown, 86400 s later", 86400, 4, true, true, 0, true },
        { "never again chosen", 10, 0, false, false, 0, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The stored state of the row, then a new process.
        {
            // The inner scope ends this pointer's life before restart(), which resets the model;
            // the code below fetches the instance again.
            PromptingModel* model = PromptingModel::shareInstance();
            model->setLastUpateTime(reset);
            model->setShowCount(row.countBefore);
            model->setShowPrompting(row.choiceWantsPrompt);
        }
        restart();
        // Set after the restart and before the scene runs, because the first frame compares this
        // time with the stored one. An absolute time keeps the rows independent of each other.
        clock.set(reset + row.secondsSinceReset);
        TipScene* tips = runTipScene();
        PromptingModel* model = PromptingModel::shareInstance();
        EXPECT_EQ(model->getShowCount(), row.expectedCountAfterFrame);
        EXPECT_EQ(model->getLastUpdateTime(), row.expectNewDay ? reset + row.secondsSinceReset : reset);
        // The prompt needs both answers: the user's stored choice and the scene's own check.
        bool shown = model->userWantsPrompt() && tips->needShowPrompting();
        EXPECT_EQ(shown, row.expectShown);
        if (shown) {
            tips->addPromptingLayer();
            ASSERT_NE(tips->getPromptingLayer(), nullptr);
            auto* picture = dynamic_cast<stage::Sprite*>(stage::InputDriver::findByName("promptingPicture", tips));
            ASSERT_NE(picture, nullptr);
            // The day's count doubles as the index of the next picture: with two already shown,
            // pics[2] is due. Comparing textures works because the cache hands out the same
            // texture for the same name.
            const auto& pics = model->getPictures();
            EXPECT_EQ(
                picture->getTexture(),
                stage::TextureCache::shared().addImage(pics[static_cast<std::size_t>(row.expectedCountAfterFrame)]));
            // day1 is captured once, before the loop. A same-day row that shows the prompt
            // therefore belongs before the new-day row, after which the order may differ.
            if (!row.expectNewDay) {
                EXPECT_EQ(pics, day1) << "same order within the day";
            }
            // Showing the layer and counting it are separate calls, so the count is raised here by
            // hand, under the scene's name.
            tips->increaseShowCount("map_scene");
            EXPECT_EQ(model->getShowCount(), row.expectedCountAfterFrame + 1);
            EXPECT_TRUE(driver.tap(stage::InputDriver::findByName("promptingConfirmButton", tips)));
            EXPECT_EQ(tips->getPromptingLayer(), nullptr) << "confirm removes the prompt";
        }
        // Reset the model to day 1 state for the next row.
        model->setLastUpateTime(reset);
    }
}

TEST_F(PromptingTest, NeverShowAgainSurvivesARestartAndStopsTheUpdates)
{
    TipScene* tips = runTipScene();
    tips->addPromptingLayer();
    frame();
    EXPECT_TRUE(driver.tap(stage::InputDriver::findByName("promptingShowAgainToggle", tips)));
    auto* toggle = static_cast<ZuControlButton*>(stage::InputDriver::findByName("promptingShowAgainToggle", tips));
    EXPECT_TRUE(toggle->getSelected());
    // Ticking the toggle only changes its selected state as far as this test looks; the model is
    // asked after confirm has closed the prompt.
    EXPECT_TRUE(driver.tap(stage::InputDriver::findByName("promptingConfirmButton", tips)));
    EXPECT_EQ(tips->getPromptingLayer(), nullptr);
    EXPECT_FALSE(PromptingModel::shareInstance()->userWantsPrompt());

    // A stale day after a restart: the scene does not even run its day change.
    const int32_t stamp = PromptingModel::shareInstance()->getLastUpdateTime();
    restart();
    // Three days are well past the 86400 second limit, so a day change would replace the stamp.
    // The unchanged stamp is the evidence that the update stayed off.
    clock.advance(3 * 86400);
    EXPECT_FALSE(PromptingModel::shareInstance()->userWantsPrompt());
    runTipScene();
    driver.stepFor(0.5f);
    EXPECT_EQ(PromptingModel::shareInstance()->getLastUpdateTime(), stamp) << "no per-frame update runs";
}

TEST_F(PromptingTest, BackKeyAnswersLikeConfirmAndUntickedMeansShowAgain)
{
    TipScene* tips = runTipScene();
    tips->addPromptingLayer();
    // The second call is deliberate. The check below counts layers in the node tree, so a
    // duplicate would show up even though the getter returns a single pointer.
    tips->addPromptingLayer();
    EXPECT_EQ(stage::InputDriver::findAll<PromptingLayer>(tips).size(), 1u) << "one prompt at a time";
    frame();
    EXPECT_TRUE(driver.backKey());
    EXPECT_EQ(tips->getPromptingLayer(), nullptr);
    // The toggle was never tapped, so closing the prompt leaves the wish for it in place.
    EXPECT_TRUE(PromptingModel::shareInstance()->userWantsPrompt());
}

TEST_F(PromptingTest, EnterKeyConfirmsThePrompt)
{
    TipScene* tips = runTipScene();
    tips->addPromptingLayer();
    frame();
    EXPECT_TRUE(driver.enterKey());
    EXPECT_EQ(tips->getPromptingLayer(), nullptr);
}

TEST_F(PromptingTest, SceneCountsAndTheLayerStatus)
{
    TipScene* tips = runTipScene();
    // Two counts for one scene and one for the other add up to the model's total of 3. A scene
    // counted twice is still registered once.
    tips->increaseShowCount("game_scene");
    tips->increaseShowCount("game_scene");
    tips->increaseShowCount("map_scene");
    EXPECT_EQ(tips->getShowCountByScene("game_scene"), 2);
    EXPECT_EQ(tips->getShowCountByScene("map_scene"), 1);
    EXPECT_EQ(PromptingModel::shareInstance()->getShowCount(), 3);
    EXPECT_EQ(PromptingModel::shareInstance()->getRegisteredScenes(),
              (std::vector<std::string> { "game_scene", "map_scene" }));
    tips->onCheckLayerStatus(false);
    EXPECT_FALSE(tips->needShowPrompting()) << "buttons disabled: no prompt";
    tips->onCheckLayerStatus(true);
    EXPECT_TRUE(tips->needShowPrompting());
    // The fourth count of the day, 3 to 4, reaches the limit although the buttons are enabled
    // again.
    tips->increaseShowCount("map_scene");
    EXPECT_FALSE(tips->needShowPrompting()) << "four a day";

    // The clock has not moved since the first frame stored its time, so this is the smallest step
    // that starts a new day. The frame lets the running scene notice it.
    clock.advance(86400);
    frame();
    EXPECT_EQ(tips->getShowCountByScene("game_scene"), 0) << "each scene's count starts afresh";
    EXPECT_EQ(tips->getShowCountByScene("map_scene"), 0);
    EXPECT_TRUE(tips->needShowPrompting());
}

TEST_F(PromptingTest, ShortStoredOrderStillGivesAPicture)
{
    // Written before the model is first used, since it loads its state on creation. A count of 3
    // points past the end of the one-entry list, yet a picture name must still come back. No
    // TipScene runs here, so no day change replaces the time stamp of 5.
    stage::SettingsStore::getInstance()->setStringForKey(
        "prompting_model_data",
        R"({"show_count": 3, "time_stamp": 5, "show_prompting": true, "prompting_pics_list": ["view_buygold.png"]})");
    PromptingModel* model = PromptingModel::shareInstance();
    EXPECT_EQ(model->getShowCount(), 3);
    EXPECT_EQ(model->getPromptingPicName(), "view_buygold.png");
    model->setShowCount(1);
    stage::JsonTree stored;
    ASSERT_TRUE(stored.parse(stage::SettingsStore::getInstance()->getStringForKey("prompting_model_data")));
    EXPECT_EQ(stored.root().get("time_stamp").getInt(), 5) << "loaded members are written back whole";
    EXPECT_EQ(stored.root().get("show_count").getInt(), 1);
}

TEST_F(PromptingTest, PromptLayoutHangsTheButtonsBelowThePicture)
{
    TipScene* tips = runTipScene();
    tips->addPromptingLayer();
    PromptingLayer* prompt = tips->getPromptingLayer();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->getOpacity(), 200);
    auto* picture = stage::InputDriver::findByName("promptingPicture", prompt);
    const stage::Size v = stage::Director::getInstance().getVisibleSize();
    EXPECT_EQ(picture->getPosition(), (stage::Vec2 { v.width / 2, 3 * v.height / 5 }));
    auto* confirm = static_cast<ZuControlButton*>(stage::InputDriver::findByName("promptingConfirmButton", prompt));
    // The button is a child of the picture, so its position is in the picture's coordinates: x at
    // the picture's width is the right edge and y of -50 lies 50 below the bottom. Anchor (1, 1)
    // puts the button's top right corner on that point, while the toggle hangs by its top left
    // corner at x 0.
    EXPECT_EQ(confirm->getParent(), picture);
    EXPECT_FLOAT_EQ(confirm->getScale(), 0.7f);
    EXPECT_EQ(confirm->getTouchPriority(), -128);
    EXPECT_EQ(confirm->getAnchorPoint(), (stage::Vec2 { 1, 1 }));
    EXPECT_EQ(confirm->getPosition(), (stage::Vec2 { picture->getContentSize().width, -50 }));
    ZuControlButton* toggle = prompt->getShowAgainToggle();
    EXPECT_EQ(toggle->getAnchorPoint(), (stage::Vec2 { 0, 1 }));
    EXPECT_EQ(toggle->getPosition(), (stage::Vec2 { 0, -50 }));
    stage::Rect caption = stage::InputDriver::findByName("promptingNeverShowAgain", prompt)->boundingBox();
    stage::Rect confirmBox = confirm->boundingBox();
    // The caption's box is taken as relative to the toggle, so adding the toggle's left edge
    // carries it into the picture's coordinates, where the confirm box is measured.
    EXPECT_LT(toggle->boundingBox().getMinX() + caption.getMaxX(), confirmBox.getMinX()) << "caption ends before OK";
}

} // namespace
