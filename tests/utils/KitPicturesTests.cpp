// Pictures of every dialog, overlay and base layer of the interface kit, written as PNG files for
// people to look at (the folder in BONBRIX_GALLERY_DIR, else kit-pictures in the build tree).
#include "Utils/AboutMessageBoxLayer.h"
#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/BackgroundBaseLayer.h"
#include "Utils/ButtonBaseLayer.h"
#include "Utils/ConfirmCancelMessageBoxLayer.h"
#include "Utils/EditMessageBoxLayer.h"
#include "Utils/ItemAlertMessageBoxLayer.h"
#include "Utils/LabelFitting.h"
#include "Utils/LoadingLayer.h"
#include "Utils/ProcessingLayer.h"
#include "Utils/PromptingController.h"
#include "Utils/PromptingLayer.h"
#include "Utils/PromptingModel.h"
#include "Utils/ZuControlButton.h"
#include "Utils/ZuLayerColor.h"

#include "KitTestSupport.h"

#include "stage/Image.h"
#include "stage/Screenshot.h"
#include "stage/Sprite.h"

#include <cstdlib>
#include <filesystem>

namespace {

using kittest::KitTest;

// The environment variable wins when it is set and not empty; otherwise the folder compiled in
// through the macro is used.
std::filesystem::path picturesFolder()
{
    // The null test comes first so that an unset variable is not dereferenced. An empty value
    // counts as unset, since an empty path would put the pictures into the working directory.
    if (const char* gallery = std::getenv("BONBRIX_GALLERY_DIR"); gallery && *gallery)
        return gallery;
    return BONBRIX_KIT_PICTURES_DIR;
}

// A scene as the screens build it: the background layer, the button layer over it.
class KitPicturesTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // Reset before and after each test because the prompt's state outlives a single scene: the
        // tip test ticks its toggle, and that must not change what another test draws.
        PromptingModel::resetForTests();
        // Fixed values on the shared player keep the numbers in the top bar the same from run to
        // run.
        Player* player = Player::shareInstance();
        player->coins = 1250;
        player->level = "37";
        player->uid = "u-20481";
        // Creates missing parent folders too and does nothing if the folder already exists, so
        // each test can call it.
        std::filesystem::create_directories(picturesFolder());
    }
    void TearDown() override
    {
        PromptingModel::resetForTests();
        KitTest::TearDown();
    }
    ButtonBaseLayer* addScreen(bool promotion, bool withBonus)
    {
        // Stored on the shared player before the layers are built, because neither create call
        // takes the promotion flag as an argument.
        Player::shareInstance()->hasPromotionActivity = promotion;
        scene->addChild(BackgroundBaseLayer::create());
        ButtonBaseLayer* buttons = ButtonBaseLayer::create(withBonus);
        scene->addChild(buttons);
        frame();
        return buttons;
    }
    // Runs a frame so that the latest changes are drawn, saves the picture, then loads it back to
    // prove that the file is readable and 640 wide. A failed ASSERT leaves only this helper; the
    // calling test carries on.
    void capture(const std::string& name)
    {
        frame();
        std::string path = (picturesFolder() / ("interface-" + name + ".png")).string();
        std::string error;
        ASSERT_TRUE(stage::saveScreenshot(driver, path, &error)) << error;
        auto image = stage::Image::load(path);
        ASSERT_TRUE(image) << path;
        EXPECT_EQ(image->getWidth(), 640);
    }
    // Every label under `root` lies inside the screen's width, and one in a box fits its box.
    static void expectLabelsInside(stage::Node* root, float width)
    {
        for (stage::Label* label : stage::InputDriver::findAll<stage::Label>(root)) {
            // An empty or hidden label shows nothing, so its box must not fail the check.
            if (label->getString().empty() || !label->isVisible())
                continue;
            stage::Rect box = label->boundingBox();
            // A bounding box is given in the parent's coordinates, so the parent converts it: in
            // an unscaled parent at x 300, a box from 10 to 110 covers 310 to 410 on the screen.
            stage::Vec2 left = label->getParent()->convertToWorldSpace(box.origin);
            stage::Vec2 right = label->getParent()->convertToWorldSpace({ box.getMaxX(), box.origin.y });
            EXPECT_GE(left.x, 0) << label->getString();
            EXPECT_LE(right.x, width) << label->getString();
        }
    }
};

TEST_F(KitPicturesTest, TopBarOnBothBackdrops)
{
    ButtonBaseLayer* buttons = addScreen(false, true);
    expectLabelsInside(scene, 640);
    capture("topbar-plain");
    // Clears background and buttons together so the second backdrop does not lie over the first.
    // The old buttons pointer must not be used after this; the next line replaces it.
    buttons->getParent()->removeAllChildren();
    buttons = addScreen(true, false);
    buttons->getMailBadge()->setVisible(true);
    buttons->getMailBadgeLabel()->setString("3");
    buttons->setCoin(-1);
    capture("topbar-event-badge");
}

TEST_F(KitPicturesTest, EveryDialogOverTheTopBar)
{
    struct Row {
        const char* name;
        // Each entry is handed the screen, although only the confirm box needs it, as the target
        // of its handler.
        stage::Layer* (*create)(ZuLayerColor* screen);
    };
    const Row rows[] = {
        { "alert-busy",
          [](ZuLayerColor*) -> stage::Layer* {
              return AlertMessageBoxLayer::create("System", ZuLayerColor::errorMessageFor(-101, ""));
          } },
        { "alert-server-text",
          [](ZuLayerColor*) -> stage::Layer* {
              return AlertMessageBoxLayer::create(
                  "System", ZuLayerColor::errorMessageFor(-1, "The account service is down for maintenance"));
          } },
        { "alert-version",
          [](ZuLayerColor*) -> stage::Layer* {
              return AlertMessageBoxLayer::create("System",
                                                  "Please install the latest version to ensure best game experience.");
          } },
        { "item-alert",
          [](ZuLayerColor*) -> stage::Layer* {
              return ItemAlertMessageBoxLayer::create("System", "Not enough gold");
          } },
        { "confirm",
          [](ZuLayerColor* screen) -> stage::Layer* {
              // No handler is needed because the box is only drawn here and its OK is never
              // pressed.
              return ConfirmCancelMessageBoxLayer::create("Use 100 gold to take a bite?", nullptr, screen);
          } },
        { "about", [](ZuLayerColor*) -> stage::Layer* { return AboutMessageBoxLayer::create(); } },
        { "loading", [](ZuLayerColor*) -> stage::Layer* { return LoadingLayer::create(); } },
        { "processing", [](ZuLayerColor*) -> stage::Layer* { return ProcessingLayer::create(); } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row builds its own background and top bar and clears the scene at the end, so no
        // dialog shows up in the next picture.
        ButtonBaseLayer* buttons = addScreen(false, true);
        buttons->setAllButtonEnabled(false);
        stage::Layer* dialog = row.create(buttons);
        ASSERT_NE(dialog, nullptr);
        buttons->addChild(dialog);
        expectLabelsInside(dialog, 640);
        capture(row.name);
        scene->removeAllChildren();
    }
}

TEST_F(KitPicturesTest, LongestTitleLineShrinksToTheScreenWidth)
{
    // The title screen's line over the background, with the widest share a player can have.
    scene->addChild(BackgroundBaseLayer::create());
    char text[96];
    // The doubled percent sign prints a single one, giving "99.99%"; the whole line has 43
    // characters and fits easily into the 96 bytes.
    std::snprintf(text, sizeof text, "You did better than  %.2f%% of the players.", 99.99);
    stage::Label* line = stage::Label::create(text, "Artial", 32);
    EXPECT_GT(line->getContentSize().width, 620) << "too wide at its own size";
    // Returns the font size it settled on. The limit of 620 leaves 20 of the screen's 640 free.
    float size = shrinkLabelToWidth(line, 620);
    EXPECT_LT(size, 32);
    RecordProperty("fontSize", std::to_string(size));
    EXPECT_LE(line->getContentSize().width, 620);
    // The width must come from a smaller font and not from wrapping, which would also make the
    // label narrower.
    EXPECT_EQ(line->getLineCount(), 1);
    line->setPosition(320, 960 - 50);
    scene->addChild(line);
    expectLabelsInside(scene, 640);
    capture("title-line-shrunk");
}

TEST_F(KitPicturesTest, TextEntryWithChineseText)
{
    ButtonBaseLayer* buttons = addScreen(false, false);
    EditMessageBoxLayer* entry = EditMessageBoxLayer::create("Include help message with posted picture", nullptr);
    buttons->addChild(entry);
    // The entry box spends a frame in the scene before the driver types into it.
    frame();
    driver.typeText("幫我猜這張圖 please help!");
    expectLabelsInside(entry, 640);
    capture("text-entry");
}

TEST_F(KitPicturesTest, TipPromptTicked)
{
    // A minimal subclass whose create() runs init(), so the test can make a prompting scene of its
    // own.
    class TipScene : public PromptingController {
    public:
        static TipScene* create()
        {
            auto* made = new TipScene();
            return stage::autoreleaseIfInitialised(made, made->init());
        }
    };
    TipScene* tips = TipScene::create();
    // The prompt belongs to a PromptingController, so this scene replaces the fixture's own, and
    // the layers go into it instead of through addScreen.
    stage::Director::getInstance().replaceScene(tips);
    frame();
    Player::shareInstance()->hasPromotionActivity = false;
    tips->addChild(BackgroundBaseLayer::create());
    tips->addChild(ButtonBaseLayer::create(false));
    tips->addPromptingLayer();
    capture("tip-prompt");
    // The toggle is tapped between the two captures, so the pair shows the same prompt before and
    // after the tick.
    EXPECT_TRUE(driver.tap(stage::InputDriver::findByName("promptingShowAgainToggle", tips)));
    capture("tip-prompt-ticked");
}

} // namespace
