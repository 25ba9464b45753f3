/*
 * Drives the message boxes and the busy overlays with simulated taps and keys, then checks what
 * the screen beneath them sees. SetUp puts a new ScreenLayer into the scene; open() switches its
 * buttons off, adds a dialog to it and runs a frame. Closing a dialog reports back through the
 * same setAllButtonEnabled, so the recorded flags show whether the screen got its buttons back.
 * Dialogs are searched for by type under that screen, so a null result means the dialog has left
 * the node tree.
 */
#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/ButtonBaseLayer.h"
#include "Utils/ConfirmCancelMessageBoxLayer.h"
#include "Utils/ItemAlertMessageBoxLayer.h"
#include "Utils/LoadingLayer.h"
#include "Utils/ProcessingLayer.h"
#include "Utils/ZuControlButton.h"

#include "host/AnalyticsRecorder.h"

#include "KitTestSupport.h"

#include "stage/NineSliceSprite.h"
#include "stage/Sprite.h"

namespace {

using kittest::KitTest;

// A screen layer whose buttons a dialog disables and gives back, and whose confirm handler counts.
class ScreenLayer : public ZuLayerColor {
public:
    static ScreenLayer* create()
    {
        auto* layer = new ScreenLayer();
        return stage::autoreleaseIfInitialised(layer, layer->initWithColor(stage::Color4B { 0, 0, 0, 0 }));
    }
    // Records the flag instead of touching buttons: one dialog opened and closed leaves { false,
    // true }, one still open leaves { false }.
    void setAllButtonEnabled(bool enabled) override { changes.push_back(enabled); }
    void onConfirmed(stage::Ref*, stage::ControlEvent) { ++confirmed; }

    std::vector<bool> changes;
    // Nothing resets this count within a test, so later expectations are running totals, not
    // counts per dialog.
    int confirmed = 0;
};

class DialogTest : public KitTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the scene used two lines below is inherited from it.
        KitTest::SetUp();
        screen = ScreenLayer::create();
        scene->addChild(screen);
    }
    // Adds the dialog the way a screen does: buttons off first.
    template <typename T>
    T* open(T* dialog)
    {
        // This is the only false a test expects per dialog, so a dialog that also switched the
        // buttons off when added would break the { false, true } comparisons.
        screen->setAllButtonEnabled(false);
        screen->addChild(dialog);
        frame();
        return dialog;
    }
    stage::Node* named(const std::string& name) const { return stage::InputDriver::findByName(name, screen); }

    ScreenLayer* screen = nullptr;
};

// The box is a panel a quarter of the visible height with one strip above and one below; at a
// visible height of 960 the panel is 240 high.
TEST_F(DialogTest, BoxSitsInThreePiecesAroundAQuarterHeightPanel)
{
    AlertMessageBoxLayer* alert = open(AlertMessageBoxLayer::create("System", "Problem connecting."));
    const stage::Size visible = stage::Director::getInstance().getVisibleSize();
    EXPECT_FLOAT_EQ(alert->getContentHeight(), visible.height / 4);
    EXPECT_EQ(alert->getOpacity(), 200);
    stage::Rect top = alert->getTopSprite()->boundingBox();
    stage::Rect content = alert->getContentSprite()->boundingBox();
    stage::Rect bottom = alert->getBottomSprite()->boundingBox();
    // The y axis points up, so the top strip's origin is its lower edge and has to equal the
    // panel's upper edge, origin plus height.
    EXPECT_FLOAT_EQ(top.origin.y, content.origin.y + content.size.height) << "top strip sits on the panel";
    EXPECT_FLOAT_EQ(bottom.origin.y + bottom.size.height, content.origin.y) << "bottom strip hangs below it";
    EXPECT_EQ(labelText("dialogTitle", alert), "System");
    EXPECT_EQ(labelText("dialogMessage", alert), "Problem connecting.");
    // The button hangs on the strip, not on the panel, so its position is measured in the strip's
    // own coordinates.
    EXPECT_EQ(named("dialogOkButton")->getParent(), alert->getBottomSprite());
}

TEST_F(DialogTest, OkAndBackKeyCloseTheAlertAndGiveTheButtonsBack)
{
    for (const char* way : { "ok", "back" }) {
        SCOPED_TRACE(way);
        // Both ways share one screen; without clearing, the second pass would compare four flags,
        // { false, true, false, true }, with two.
        screen->changes.clear();
        open(AlertMessageBoxLayer::create("System", "text"));
        if (std::string(way) == "ok")
            EXPECT_TRUE(driver.tap(named("dialogOkButton")));
        else
            EXPECT_TRUE(driver.backKey());
        EXPECT_EQ(stage::InputDriver::findFirst<AlertMessageBoxLayer>(screen), nullptr);
        EXPECT_EQ(screen->changes, (std::vector<bool> { false, true }));
    }
}

// OK only calls the target's handler. The box stays in the tree and the screen's buttons stay off
// until something closes it, whereas Cancel and the back key close it without calling the handler.
TEST_F(DialogTest, ConfirmOkLeavesTheBoxToTheTargetAndCancelRemovesIt)
{
    open(ConfirmCancelMessageBoxLayer::create("Spend 100 coins?", &ScreenLayer::onConfirmed, screen));
    EXPECT_EQ(labelText("dialogTitle"), "System");
    EXPECT_TRUE(driver.tap(named("dialogOkButton")));
    EXPECT_EQ(screen->confirmed, 1);
    EXPECT_NE(stage::InputDriver::findFirst<ConfirmCancelMessageBoxLayer>(screen), nullptr) << "still open";
    // Still the single false from open(): pressing OK must not give the buttons back while the box
    // is up.
    EXPECT_EQ(screen->changes, (std::vector<bool> { false }));

    EXPECT_TRUE(driver.tap(named("dialogCancelButton")));
    EXPECT_EQ(stage::InputDriver::findFirst<ConfirmCancelMessageBoxLayer>(screen), nullptr);
    EXPECT_EQ(screen->changes, (std::vector<bool> { false, true }));
    // Still 1 from the earlier OK, which shows that Cancel does not reach the confirm handler.
    EXPECT_EQ(screen->confirmed, 1);

    open(ConfirmCancelMessageBoxLayer::create("again", &ScreenLayer::onConfirmed, screen));
    EXPECT_TRUE(driver.backKey());
    EXPECT_EQ(stage::InputDriver::findFirst<ConfirmCancelMessageBoxLayer>(screen), nullptr) << "back = Cancel";
    EXPECT_EQ(screen->confirmed, 1);
}

TEST_F(DialogTest, DefaultButtonIsTheOk)
{
    auto* alert = open(AlertMessageBoxLayer::create("System", "text"));
    EXPECT_EQ(alert->getDefaultButton(), named("dialogOkButton"));
    // The return value tells whether a press took place, and the press has the full effect of a
    // tap: here the alert closes.
    EXPECT_TRUE(alert->pressDefaultButton());
    EXPECT_EQ(stage::InputDriver::findFirst<AlertMessageBoxLayer>(screen), nullptr);

    auto* box = open(ConfirmCancelMessageBoxLayer::create("?", &ScreenLayer::onConfirmed, screen));
    EXPECT_EQ(box->getDefaultButton(), named("dialogOkButton"));
    EXPECT_TRUE(box->pressDefaultButton());
    EXPECT_EQ(screen->confirmed, 1);
    // The confirm box is still open after its OK, so the same button can be disabled and pressed
    // again; the press is refused and the count stays at 1.
    box->getDefaultButton()->setEnabled(false);
    EXPECT_FALSE(box->pressDefaultButton()) << "a disabled OK is not pressed";
    EXPECT_EQ(screen->confirmed, 1);
}

// Sends Enter through the input driver instead of calling pressDefaultButton, so the route from
// the key to the button is covered too.
TEST_F(DialogTest, EnterKeyPressesTheDefaultButton)
{
    open(AlertMessageBoxLayer::create("System", "text"));
    EXPECT_TRUE(driver.enterKey());
    EXPECT_EQ(stage::InputDriver::findFirst<AlertMessageBoxLayer>(screen), nullptr);
    EXPECT_EQ(screen->changes, (std::vector<bool> { false, true }));

    open(ConfirmCancelMessageBoxLayer::create("?", &ScreenLayer::onConfirmed, screen));
    EXPECT_TRUE(driver.enterKey());
    EXPECT_EQ(screen->confirmed, 1) << "Enter is OK, not Cancel";
    EXPECT_NE(stage::InputDriver::findFirst<ConfirmCancelMessageBoxLayer>(screen), nullptr);
}

// The two buttons mirror each other about the strip's middle: on a strip 600 wide, OK stands at
// 200 - 25 = 175 and Cancel at 400 + 25 = 425, each 175 from its nearer edge.
TEST_F(DialogTest, ConfirmButtonsStandOnTheStripsThirds)
{
    auto* box = open(ConfirmCancelMessageBoxLayer::create("?", &ScreenLayer::onConfirmed, screen));
    stage::Size strip = box->getBottomSprite()->getContentSize();
    EXPECT_EQ(named("dialogOkButton")->getPosition(), (stage::Vec2 { strip.width / 3 - 25, strip.height / 2 }));
    EXPECT_EQ(named("dialogCancelButton")->getPosition(), (stage::Vec2 { 2 * strip.width / 3 + 25, strip.height / 2 }));
}

// The two names count as a pair: if either is empty, the other is dropped as well and both states
// get the default pictures, so a given picture is never mixed with a default one.
TEST_F(DialogTest, EmptyPictureNameGivesTheDefaultPicturesForBoth)
{
    AlertMessageBoxLayer* alert = open(AlertMessageBoxLayer::create("System", "x"));
    struct Row {
        std::string normal, pressed, expectedNormal, expectedPressed;
    };
    const Row rows[] = {
        { "", "button_back_pressed.png", DialogBaseLayer::kDefaultNormalPicture,
          DialogBaseLayer::kDefaultPressedPicture },
        { "button_back_normal.png", "", DialogBaseLayer::kDefaultNormalPicture,
          DialogBaseLayer::kDefaultPressedPicture },
        { "button_back_normal.png", "button_back_pressed.png", "button_back_normal.png", "button_back_pressed.png" },
    };
    auto& cache = stage::TextureCache::shared();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.normal + " / " + row.pressed);
        ZuControlButton* button
            = alert->createButton("Go", static_cast<DialogBaseLayer*>(alert), &DialogBaseLayer::onDismissButtonClicked,
                                  row.normal, row.pressed);
        ASSERT_NE(button, nullptr);
        // Textures are compared by pointer, which relies on the cache returning the same texture
        // object whenever it is asked for the same name.
        auto textureOf = [&](stage::ControlState state) {
            return dynamic_cast<stage::NineSliceSprite*>(button->getBackgroundForState(state))->getTexture();
        };
        EXPECT_EQ(textureOf(stage::ControlState::Normal), cache.addImage(row.expectedNormal));
        EXPECT_EQ(textureOf(stage::ControlState::Highlighted), cache.addImage(row.expectedPressed));
        EXPECT_EQ(button->getTitleString(), "Go");
        stage::Size own = button->getPreferredSize();
        // The title sits at the centre of the button's preferred size, for example at (100, 30) on
        // a 200 by 60 button.
        EXPECT_EQ(button->getTitle()->getPosition(), (stage::Vec2 { own.width / 2, own.height / 2 }));
    }
}

// The free coin button passes the player's uid to the host and records an event with the coin
// count, but unlike OK it does not close the alert.
TEST_F(DialogTest, FreeCoinsOpensTheOfferWallAndLeavesTheAlertOpen)
{
    const host::HostMethod offerWall = HostClasses::utility("getOfferWallUtilsObject", HostClasses::offerWallUtils,
                                                            "showTapjoyOfferWall", "(Ljava/lang/String;)V");
    host.offer(offerWall);
    Player::shareInstance()->uid = "u-77";
    Player::shareInstance()->coins = 120;
    // The recorder is shared, so older records are dropped first; otherwise the check that records
    // exist could pass without this tap.
    host::AnalyticsRecorder::shared().clearRecords();

    auto* alert = open(ItemAlertMessageBoxLayer::create("System", "Not enough gold."));
    EXPECT_EQ(alert->getOkButton()->getTitle()->getZOrder(), 10);
    EXPECT_EQ(dynamic_cast<stage::NineSliceSprite*>(alert->getOkButton()->getCurrentBackground())->getTexture(),
              stage::TextureCache::shared().addImage("button_item_message_box_normal.png"));
    EXPECT_TRUE(driver.tap(named("freeCoinButton")));
    ASSERT_EQ(host.calls.size() >= 1, true);
    EXPECT_EQ(host.calls.back().method.name, "showTapjoyOfferWall");
    // The signature offered above takes one String and returns nothing, so argument 0 is the only
    // one and must hold the uid set in this test.
    EXPECT_EQ(std::get<std::string>(host.calls.back().arguments.at(0)), "u-77");
    auto records = host::AnalyticsRecorder::shared().records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().name, "clickFreeGoldPurchasedEvent");
    EXPECT_EQ(records.back().parameters,
              (host::AnalyticsRecorder::Parameters { { "player_coins", std::int64_t(120) } }));
    EXPECT_NE(stage::InputDriver::findFirst<ItemAlertMessageBoxLayer>(screen), nullptr);

    EXPECT_TRUE(driver.tap(named("dialogOkButton")));
    EXPECT_EQ(stage::InputDriver::findFirst<ItemAlertMessageBoxLayer>(screen), nullptr);
}

TEST_F(DialogTest, OverlaysCoverTheScreenWithTheirPictureAndAnimations)
{
    struct Row {
        const char* name;
        stage::LayerColor* (*create)();
        const char* centrePicture;
    };
    // Lambdas without captures convert to plain function pointers, and the casts give both overlay
    // types the one return type the table needs.
    const Row rows[] = {
        { "loading", [] { return static_cast<stage::LayerColor*>(LoadingLayer::create()); }, "view_loading.png" },
        { "processing", [] { return static_cast<stage::LayerColor*>(ProcessingLayer::create()); },
          "view_processing.png" },
    };
    const stage::Size visible = stage::Director::getInstance().getVisibleSize();
    auto& cache = stage::TextureCache::shared();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        stage::LayerColor* overlay = row.create();
        ASSERT_NE(overlay, nullptr);
        // Added directly, not through open(), so the screen's button flags play no part in this
        // test.
        screen->addChild(overlay);
        frame();
        EXPECT_EQ(overlay->getOpacity(), 200);
        EXPECT_EQ(overlay->getColor(), (stage::Color3B { 0, 0, 0 }));
        EXPECT_FALSE(overlay->isTouchEnabled());
        EXPECT_FALSE(overlay->isKeypadEnabled());
        const auto& children = overlay->getChildren();
        // The casts below depend on the order in which the children were added: piece, dots,
        // centre picture.
        ASSERT_EQ(children.size(), 3u);
        auto* piece = dynamic_cast<stage::Sprite*>(children[0]);
        auto* dots = dynamic_cast<stage::Sprite*>(children[1]);
        auto* picture = dynamic_cast<stage::Sprite*>(children[2]);
        ASSERT_TRUE(piece && dots && picture);
        EXPECT_EQ(picture->getTexture(), cache.addImage(row.centrePicture));
        EXPECT_EQ(picture->getPosition(), (stage::Vec2 { visible.width / 2, visible.height / 2 }));
        EXPECT_EQ(piece->getPosition(), (stage::Vec2 { visible.width / 2, visible.height / 2 + 200 }));
        // The dots start 30 to the right of the picture's edge: with a visible width of 640 and a
        // picture 200 wide, x is 320 + 100 + 30 = 450.
        EXPECT_EQ(dots->getPosition(),
                  (stage::Vec2 { visible.width / 2 + picture->getContentSize().width / 2 + 30, visible.height / 2 }));
        EXPECT_EQ(piece->getTexture(), cache.addImage("animation_loading_01.png"));
        // Just past the 0.6 s frame time, so the piece is on its second picture while the dots, at
        // 1.0 s per frame, are still on their first.
        driver.stepFor(0.65f);
        EXPECT_EQ(piece->getTexture(), cache.addImage("animation_loading_02.png")) << "0.6 s per frame";
        EXPECT_EQ(dots->getTexture(), cache.addImage("view_animatoion_dot_01.png"));
        // The total is now about 1.15 s, past the dots' first change at 1.0 s.
        driver.stepFor(0.5f);
        EXPECT_EQ(dots->getTexture(), cache.addImage("view_animatoion_dot_02.png")) << "1.0 s per frame";
        // After more than 3 s an action still has to be running; a sequence played only once could
        // have ended by then.
        driver.stepFor(2.0f);
        EXPECT_EQ(piece->getNumberOfRunningActions(), 1u) << "runs forever";
        overlay->removeFromParent();
    }
}

} // namespace
