/*
 * Checks how live layers react to the error notifications that server calls post. Each test puts
 * up a screen layer with its loading overlay, posts a notification by hand with a made-up failed
 * call or null as its object, and looks at what changed. The status code decides the outcome: an
 * alert, silence, or the way back to the login scene. Layers that are still alive all hear a
 * posting, so tests remove old layers and run a frame when the number of listeners matters.
 */
#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/ButtonBaseLayer.h"
#include "Utils/LoadingLayer.h"
#include "Utils/ZuControlButton.h"
#include "Utils/ZuLayerColor.h"

#include "api/APIBase.h"
#include "frame/NotificationNames.h"

#include "KitTestSupport.h"

namespace {

using kittest::KitTest;

// A server call that has failed with the given code and server text, as the envelope leaves it.
class FailedCall : public APIBase {
public:
    // The returned pointer takes over the reference made by new. Passed as a temporary, it keeps
    // the call alive until the whole posting statement has finished, which covers every observer
    // that runs during it.
    static stage::RefPtr<FailedCall> make(int32_t code, std::string text)
    {
        auto* call = new FailedCall();
        call->statusCode = code;
        call->errorMessage = std::move(text);
        return stage::RefPtr<FailedCall>::adopt(call);
    }

private:
    FailedCall()
        : APIBase("test/failed", Method::Post)
    {
    }
};

// The host call that ends the Facebook session. Tests posting code -5 offer it first, and the
// recorded calls are matched by its method name.
const host::HostMethod kClearSession
    = HostClasses::utility("getFacebookUtilsObject", HostClasses::facebookUtils, "clearSession", "()V");

class ZuLayerColorTest : public KitTest {
protected:
    // The screen layer of a scene, with a loading overlay as a running call would have.
    ButtonBaseLayer* addScreenWithOverlay()
    {
        ButtonBaseLayer* layer = ButtonBaseLayer::create(false);
        scene->addChild(layer);
        // The overlay is up before anything is posted, so its absence afterwards is the work of
        // the posting.
        layer->addLoadingLayer();
        frame();
        return layer;
    }
};

TEST_F(ZuLayerColorTest, EachStatusCodeShowsItsTextAndTheOverlayAlwaysGoes)
{
    struct Row {
        int32_t code;
        std::string serverText;
        std::string expected; // empty: no alert
    };
    // An alert joins the server's text, the code in brackets and a fixed sentence for that code:
    // "bad reply" with -1 starts "Error message: bad reply(-1)", and an empty text leaves just the
    // code. Codes -2, -9 and 0 stay silent, even when -9 brings a text, yet the overlay must still
    // go.
    const Row rows[] = {
        { -101, "", "Error message: (-101)\nServer is now busy. Try again later." },
        { -100, "", "Error message: (-100)\nProblem connecting." },
        { -1, "bad reply", "Error message: bad reply(-1)\nOops! There is a problem with the server." },
        { -2, "", "" },
        { -9, "no free bites", "" },
        { 0, "", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("status " + std::to_string(row.code));
        ButtonBaseLayer* layer = addScreenWithOverlay();
        ASSERT_NE(layer->getLoadingLayer(), nullptr);
        stage::NotificationCenter::getInstance()->postNotification(ERROR_DELEGATE_NAME,
                                                                   FailedCall::make(row.code, row.serverText).get());
        EXPECT_EQ(layer->getLoadingLayer(), nullptr);
        EXPECT_EQ(stage::InputDriver::findFirst<LoadingLayer>(layer), nullptr) << "overlay removed";
        auto alerts = stage::InputDriver::findAll<AlertMessageBoxLayer>(layer);
        if (row.expected.empty()) {
            EXPECT_TRUE(alerts.empty());
        } else {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts.front()->getTitle(), "System");
            EXPECT_EQ(labelText("dialogMessage", alerts.front()), row.expected);
            EXPECT_EQ(alerts.front()->getParent(), layer);
        }
        // A layer left over from one row would hear the next row's posting too, so it is removed
        // and a frame run before the next is made.
        layer->removeFromParent();
        frame();
    }
}

TEST_F(ZuLayerColorTest, RefusedTokenRunsOncePerLiveLayerAndReturnsToLogin)
{
    // Static so that the lambda can count without capturing anything, and set to zero by hand
    // because a static keeps its value when the test is repeated in one process.
    static int loginScenesMade;
    loginScenesMade = 0;
    ScreenConnections::loginScene = [] {
        ++loginScenesMade;
        stage::Scene* login = stage::Scene::create();
        login->setName("loginScene");
        return login;
    };
    host.offer(kClearSession);
    // The token is written to local storage first, so finding it empty at the end shows that it
    // was erased there and not merely in memory.
    Player::shareInstance()->facebookToken = "token-from-host";
    Player::shareInstance()->saveDataToLocal();

    ButtonBaseLayer* layer = addScreenWithOverlay();
    // The dialog listens as well, so this one posting has two listeners and each count below is 2.
    // The dialog is also the single alert still found afterwards.
    layer->addChild(AlertMessageBoxLayer::create("System", "open dialog"));
    frame();
    stage::NotificationCenter::getInstance()->postNotification(ERROR_DELEGATE_NAME,
                                                               FailedCall::make(-5, "token refused").get());
    EXPECT_EQ(loginScenesMade, 2) << "the screen layer and the open dialog each ran the steps";
    EXPECT_EQ(std::count_if(host.calls.begin(), host.calls.end(),
                            [](const RecordingHost::Call& call) { return call.method.name == "clearSession"; }),
              2);
    EXPECT_TRUE(stage::InputDriver::findAll<AlertMessageBoxLayer>(layer).size() == 1u) << "no new alert";
    EXPECT_EQ(layer->getLoadingLayer(), nullptr);
    // The new scene takes over on the next frame. The checks that use the old layer therefore come
    // before this line and those on the running scene after it.
    frame();
    ASSERT_NE(stage::Director::getInstance().getRunningScene(), nullptr);
    EXPECT_EQ(stage::Director::getInstance().getRunningScene()->getName(), "loginScene");
    // Drops the player held in memory, so the next access reads what was stored.
    Player::resetForTests();
    EXPECT_EQ(Player::shareInstance()->facebookToken, "") << "stored empty";
}

// With no login scene to go to, the fixture's scene keeps running, but the overlay is still
// removed so that the screen stays usable.
TEST_F(ZuLayerColorTest, RefusedTokenWithoutALoginSceneStaysPut)
{
    host.offer(kClearSession);
    ButtonBaseLayer* layer = addScreenWithOverlay();
    stage::NotificationCenter::getInstance()->postNotification(ERROR_DELEGATE_NAME, FailedCall::make(-5, "").get());
    frame();
    EXPECT_EQ(stage::Director::getInstance().getRunningScene(), scene);
    EXPECT_EQ(layer->getLoadingLayer(), nullptr);
}

// A destroyed layer must have taken itself off the notification centre. The observer count of zero
// shows this directly, since a missing alert alone could have other causes.
TEST_F(ZuLayerColorTest, LayerDestroyedBeforeThePostingHearsNothing)
{
    ButtonBaseLayer* layer = addScreenWithOverlay();
    layer->removeFromParent();
    frame(); // the layer is gone
    stage::NotificationCenter::getInstance()->postNotification(ERROR_DELEGATE_NAME, FailedCall::make(-1, "").get());
    EXPECT_EQ(stage::InputDriver::findFirst<AlertMessageBoxLayer>(), nullptr);
    EXPECT_EQ(stage::NotificationCenter::getInstance()->observerCount(ERROR_DELEGATE_NAME), 0u);
}

TEST_F(ZuLayerColorTest, VersionErrorStoresTheFlagAndTheTopBarShowsItsDialog)
{
    ButtonBaseLayer* layer = addScreenWithOverlay();
    stage::NotificationCenter::getInstance()->postNotification(VERSION_ERROR_DELEGATE_NAME, nullptr);
    EXPECT_EQ(layer->getLoadingLayer(), nullptr);
    // The flag is read from a fresh player, so it must have been saved and not just set in memory.
    Player::resetForTests();
    EXPECT_FALSE(Player::shareInstance()->isNewestVersion);
    auto* alert = stage::InputDriver::findFirst<AlertMessageBoxLayer>(layer);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getMessage(), "Please install the latest version to ensure best game experience.");
    // The top bar's button is disabled while the dialog is open and comes back once OK has closed
    // it.
    EXPECT_FALSE(layer->getCoinButton()->isEnabled());
    EXPECT_TRUE(driver.tap(stage::InputDriver::findByName("dialogOkButton", alert)));
    EXPECT_TRUE(layer->getCoinButton()->isEnabled());
    EXPECT_EQ(stage::InputDriver::findFirst<AlertMessageBoxLayer>(layer), nullptr);
}

} // namespace
