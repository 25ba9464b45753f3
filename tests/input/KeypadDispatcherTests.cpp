/*
 * Checks which layer receives a back, enter, character or delete key when several layers could
 * take it. Keys go in through the fixture's driver, the dispatcher picks one receiver, and that
 * layer writes its name into a log shared by the test. The log's order is then compared with the
 * expected one, while the driver's return value tells whether a receiver took the key. A receiver
 * counts when its key is on and it is in the running scene, and among those the one switched on
 * last wins.
 */
#include "InputTestSupport.h"

#include "stage/LayerColor.h"

using namespace stage;
using inputtest::InputTest;

namespace {

using KeypadDispatcherTests = InputTest;

// A screen layer whose back key is counted; dialogs on it switch its key off and on as the
// game's dialogs do.
class BackLayer : public Layer {
public:
    // The key goes on here, before the layer has a parent, so the order of create calls decides
    // which layer is newer, not the order of addChild. The log is held as a plain pointer and must
    // outlive the layer.
    static BackLayer* create(std::vector<std::string>* log, std::string name)
    {
        auto* layer = new BackLayer();
        layer->init();
        layer->log = log;
        layer->name = std::move(name);
        layer->setKeypadEnabled(true);
        layer->autorelease();
        return layer;
    }
    void keyBackClicked() override
    {
        // The name is logged before onBack runs, since the callback may remove this layer or
        // replace the scene.
        log->push_back(name);
        if (onBack)
            onBack();
    }
    void keyCharacterClicked(const std::string& character) override { log->push_back(name + " " + character); }
    void keyDeleteClicked() override { log->push_back(name + " delete"); }
    void keyEnterClicked() override { log->push_back(name + " enter"); }

    std::vector<std::string>* log = nullptr;
    std::string name;
    std::function<void()> onBack;
};

TEST_F(KeypadDispatcherTests, BackGoesToTheDialogOverTheScreenAndToTheScreenAfterItCloses)
{
    std::vector<std::string> log;
    BackLayer* screen = BackLayer::create(&log, "screen");
    scene->addChild(screen);
    EXPECT_TRUE(driver.backKey());

    // Opening a dialog: the screen switches its key off, the dialog's is on.
    screen->setKeypadEnabled(false);
    BackLayer* dialog = BackLayer::create(&log, "dialog");
    dialog->onBack = [&] {
        // Closing: the parent's key on again, then the dialog leaves.
        screen->setKeypadEnabled(true);
        dialog->removeFromParent();
    };
    screen->addChild(dialog);
    EXPECT_TRUE(driver.backKey());
    // This third press reaches the screen because the dialog's callback switched the screen's key
    // on again before leaving.
    EXPECT_TRUE(driver.backKey());
    EXPECT_EQ(log, (std::vector<std::string> { "screen", "dialog", "screen" }));
}

TEST_F(KeypadDispatcherTests, EnterGoesToTheDialogOnTopAndNeverToTheScreenBeneath)
{
    std::vector<std::string> log;
    BackLayer* screen = BackLayer::create(&log, "screen");
    scene->addChild(screen);
    EXPECT_TRUE(driver.enterKey());

    screen->setKeypadEnabled(false);
    BackLayer* dialog = BackLayer::create(&log, "dialog");
    screen->addChild(dialog);
    EXPECT_TRUE(driver.enterKey());
    // A receiver without a default action takes the key and does nothing with it.
    Layer* silent = Layer::create();
    // Switched on after the dialog, so this layer is the newest receiver. The key stops here: the
    // driver reports true, yet the log gains no entry.
    silent->setKeypadEnabled(true);
    screen->addChild(silent);
    EXPECT_TRUE(driver.enterKey());
    silent->removeFromParent();
    dialog->removeFromParent();
    EXPECT_FALSE(driver.enterKey()) << "the screen's own key is still off";
    screen->setKeypadEnabled(true);
    EXPECT_TRUE(driver.enterKey());
    EXPECT_EQ(log, (std::vector<std::string> { "screen enter", "dialog enter", "screen enter" }));
}

TEST_F(KeypadDispatcherTests, CharacterAndDeleteKeysGoWhereTheBackKeyWouldGo)
{
    std::vector<std::string> log;
    BackLayer* screen = BackLayer::create(&log, "screen");
    scene->addChild(screen);
    EXPECT_TRUE(driver.characterKey("C"));
    EXPECT_TRUE(driver.deleteKey());

    screen->setKeypadEnabled(false);
    BackLayer* dialog = BackLayer::create(&log, "dialog");
    screen->addChild(dialog);
    EXPECT_TRUE(driver.characterKey("A"));
    // Both layers are now off though still in the scene, so the next two keys find no receiver and
    // add nothing to the log.
    dialog->setKeypadEnabled(false);
    EXPECT_FALSE(driver.characterKey("T")) << "no receiver on";
    EXPECT_FALSE(driver.deleteKey());
    EXPECT_EQ(log, (std::vector<std::string> { "screen C", "screen delete", "dialog A" }));
}

TEST_F(KeypadDispatcherTests, AnAlertOverAScreenWithItsKeyStillOnGetsBackFirst)
{
    std::vector<std::string> log;
    BackLayer* screen = BackLayer::create(&log, "screen");
    scene->addChild(screen);
    BackLayer* alert = BackLayer::create(&log, "alert");
    alert->onBack = [&] {
        screen->setKeypadEnabled(true); // already on: does not move ahead of the alert
        alert->removeFromParent();
    };
    screen->addChild(alert);
    driver.backKey();
    driver.backKey();
    EXPECT_EQ(log, (std::vector<std::string> { "alert", "screen" }));
}

TEST_F(KeypadDispatcherTests, ReceiversOutsideTheRunningSceneOrSwitchedOffArePassedOver)
{
    std::vector<std::string> log;
    BackLayer* running = BackLayer::create(&log, "running");
    scene->addChild(running);
    // The RefPtr keeps this parentless layer alive, so it is passed over for being outside the
    // scene and not because it was destroyed.
    RefPtr<BackLayer> offstage = BackLayer::create(&log, "offstage"); // enabled later, never added
    BackLayer* switchedOff = BackLayer::create(&log, "off");
    scene->addChild(switchedOff);
    switchedOff->setKeypadEnabled(false);

    // Both other layers were created later and would win by age: one has no scene, the other has
    // its key off.
    EXPECT_EQ(KeypadDispatcher::getInstance().currentReceiver(), static_cast<KeypadDelegate*>(running));
    driver.backKey();
    EXPECT_EQ(log, (std::vector<std::string> { "running" }));

    running->removeFromParent();
    EXPECT_FALSE(driver.backKey()) << "nobody eligible is left";
}

TEST_F(KeypadDispatcherTests, AfterAReplacementTheOldScenesNewerReceiverIsPassedOver)
{
    std::vector<std::string> log;
    RefPtr<Scene> next = Scene::create();
    next->addChild(BackLayer::create(&log, "new")); // switched on first
    RefPtr<BackLayer> oldLayer = BackLayer::create(&log, "old"); // switched on later: the newer one
    scene->addChild(oldLayer.get()); // and kept alive after its scene has gone
    oldLayer->onBack = [&] { Director::getInstance().replaceScene(next.get()); };
    driver.backKey();
    // The replacement was asked for inside the key callback; this frame lets the director bring
    // the new scene in before the second press.
    driver.step(1.0f / 60);
    driver.backKey();
    EXPECT_EQ(log, (std::vector<std::string> { "old", "new" }));
}

} // namespace
