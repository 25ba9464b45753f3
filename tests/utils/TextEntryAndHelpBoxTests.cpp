/*
 * Drives the text entry dialog and the help panel through simulated touches, keys and keyboard
 * input, then checks what reached the screen beneath, the host and the analytics recorder. Both
 * fixtures hang a ShareScreen on the scene and the dialog on that screen, and run one frame before
 * any input. Text travels from the keyboard into the field, through the dialog's OK into the
 * StringCallback, and ends in the screen's list. The link tests depend on the base address and
 * player ids, which are process-wide and set before the panel is created. The last test checks the
 * page addresses alone, without a scene.
 */
#include "Utils/AboutMessageBoxLayer.h"
#include "Utils/EditMessageBoxLayer.h"
#include "Utils/ZuControlButton.h"

#include "api/APIBase.h"
#include "frame/AppSettings.h"
#include "frame/Callbacks.h"
#include "frame/GamePages.h"

#include "host/AnalyticsRecorder.h"

#include "KitTestSupport.h"

#include "stage/InputMethod.h"
#include "stage/Sprite.h"
#include "stage/TextField.h"

namespace {

using kittest::KitTest;

// The screen beneath: counts the buttons given back and keeps what the entry delivered.
class ShareScreen : public ZuLayerColor {
public:
    static ShareScreen* create()
    {
        auto* layer = new ShareScreen();
        return stage::autoreleaseIfInitialised(layer, layer->initWithColor(stage::Color4B { 0, 0, 0, 0 }));
    }
    // Only calls that enable count, so a dialog may disable the buttons without changing the
    // number the tests compare.
    void setAllButtonEnabled(bool enabled) override { enabledAgain += enabled ? 1 : 0; }
    // Keeps each delivery in order, so comparing with a one-element list also proves that the
    // answer came exactly once.
    void onMessage(std::string text) { delivered.push_back(std::move(text)); }

    int enabledAgain = 0;
    std::vector<std::string> delivered;
};

class TextEntryTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        screen = ShareScreen::create();
        scene->addChild(screen);
        // Built before the dialog, which receives only a raw pointer to it. The fixture owns it
        // for the whole test, so a second dialog can be given the same callback.
        callback = std::make_unique<StringCallback<ShareScreen>>(screen, &ShareScreen::onMessage);
        entry = EditMessageBoxLayer::create("Include help message with posted picture", callback.get());
        screen->addChild(entry);
        frame();
    }
    stage::Node* named(const std::string& name) const { return stage::InputDriver::findByName(name, screen); }
    // Searches the tree instead of asking the entry pointer, which nothing resets when the dialog
    // closes.
    bool entryOpen() const { return stage::InputDriver::findFirst<EditMessageBoxLayer>(screen) != nullptr; }

    ShareScreen* screen = nullptr;
    std::unique_ptr<StringCallback<ShareScreen>> callback; // the creator keeps it
    EditMessageBoxLayer* entry = nullptr;
};

TEST_F(TextEntryTest, OpensUndimmedWithTheKeyboardUp)
{
    EXPECT_EQ(entry->getOpacity(), 0);
    EXPECT_TRUE(driver.isKeyboardOpen());
    EXPECT_EQ(stage::InputMethod::getInstance().getAttached(), entry->getTextField());
    EXPECT_EQ(labelText("dialogTitle", entry), "Include help message with posted picture");
    // The field takes four fifths of the content sprite's width, so a sprite 500 wide gives a
    // field of 400, while the height is 150 whatever the sprite's size.
    stage::Size box = entry->getTextField()->getContentSize();
    float contentWidth = entry->getContentSprite()->getContentSize().width;
    EXPECT_FLOAT_EQ(box.width, contentWidth * 4 / 5);
    EXPECT_FLOAT_EQ(box.height, 150);
    EXPECT_EQ(static_cast<ZuControlButton*>(named("dialogOkButton"))->getTouchPriority(), -100);
}

// Closing the keyboard stores the field's text as the entry, but an empty field does not replace
// what was stored. Here "abc" is stored, the field is then emptied and closed again, and OK still
// delivers "abc".
TEST_F(TextEntryTest, ClearedFieldKeepsThePreviousEntry)
{
    driver.typeText("abc");
    driver.closeKeyboard();
    EXPECT_EQ(entry->getEnteredText(), "abc");
    EXPECT_TRUE(driver.tap(named("dialogTextField")));
    EXPECT_TRUE(driver.isKeyboardOpen()) << "a touch on the field opens the keyboard";
    driver.deleteBackward(3);
    EXPECT_EQ(entry->getTextField()->getString(), "");
    driver.closeKeyboard();
    EXPECT_TRUE(driver.tap(named("dialogOkButton")));
    EXPECT_EQ(screen->delivered, (std::vector<std::string> { "abc" }));
    EXPECT_FALSE(entryOpen());
    EXPECT_EQ(screen->enabledAgain, 1);
}

// Counts and deletions go by character, not by byte: five Chinese characters, a space and two
// letters make 8, though they take 18 bytes in UTF-8. Deleting 3 removes the space and "hi", and
// the two characters typed next complete the delivered text.
TEST_F(TextEntryTest, ChineseTextThroughTheInputMethodArrivesWhole)
{
    driver.typeText("你好，朋友 hi");
    EXPECT_EQ(entry->getTextField()->getCharCount(), 8u);
    driver.deleteBackward(3);
    driver.typeText("幫我");
    EXPECT_TRUE(driver.touch({ 20, 20 })) << "the entry claims a touch outside the field";
    EXPECT_FALSE(driver.isKeyboardOpen()) << "and closes the keyboard";
    EXPECT_TRUE(driver.tap(named("dialogOkButton")));
    EXPECT_EQ(screen->delivered, (std::vector<std::string> { "你好，朋友幫我" }));
}

// The keyboard is deliberately left open here, so OK itself has to take the field's current text
// before it answers, and close the keyboard as well.
TEST_F(TextEntryTest, OkOverTheOpenKeyboardTakesTheTypedText)
{
    driver.typeText("see this");
    EXPECT_TRUE(driver.tap(named("dialogOkButton")));
    EXPECT_EQ(screen->delivered, (std::vector<std::string> { "see this" }));
    EXPECT_FALSE(driver.isKeyboardOpen());
}

// The two presses do different things: the first ends the typing and leaves no line break in the
// text, and the second, with the keyboard closed, answers like the OK button.
TEST_F(TextEntryTest, EnterOnceTheKeyboardIsClosedIsOk)
{
    driver.typeText("typed\n"); // the return key closes the keyboard
    EXPECT_FALSE(driver.isKeyboardOpen());
    EXPECT_TRUE(driver.enterKey());
    EXPECT_EQ(screen->delivered, (std::vector<std::string> { "typed" }));
    EXPECT_FALSE(entryOpen());
}

// Both ways out must give the buttons back without calling the callback. The screen is the same
// for both dialogs, so its count runs on from 1 to 2, and the empty list at the end covers both.
TEST_F(TextEntryTest, CancelAndBackKeyCloseWithoutAnswering)
{
    driver.typeText("never sent");
    driver.closeKeyboard();
    EXPECT_TRUE(driver.tap(named("dialogCancelButton")));
    EXPECT_FALSE(entryOpen());
    EXPECT_EQ(screen->enabledAgain, 1);

    // The first dialog has left the tree, so the back key needs a new one, again with a frame
    // before input.
    entry = EditMessageBoxLayer::create("again", callback.get());
    screen->addChild(entry);
    frame();
    driver.typeText("nor this");
    driver.closeKeyboard();
    EXPECT_TRUE(driver.backKey());
    EXPECT_FALSE(entryOpen());
    EXPECT_TRUE(screen->delivered.empty());
    EXPECT_EQ(screen->enabledAgain, 2);
}

class HelpBoxTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // The host has to offer openUrl before a link is tapped; the signature takes one string
        // and returns nothing, and that string is what lastOpened reads.
        host.offer(HostClasses::activity("openUrl", "(Ljava/lang/String;)V"));
        APIBase::setAPIBaseURL("http://127.0.0.1:28123/api/");
        // The two ids differ on purpose: uid appears in the panel's label and feedbackID in the
        // links, so mixing them up would fail a test.
        Player::shareInstance()->uid = "u-42";
        Player::shareInstance()->feedbackID = "fb42";
        screen = ShareScreen::create();
        scene->addChild(screen);
        box = AboutMessageBoxLayer::create();
        screen->addChild(box);
        frame();
    }
    void TearDown() override
    {
        // The base address is static and would outlive this fixture, so it is cleared for the
        // tests that follow.
        APIBase::setAPIBaseURL("");
        KitTest::TearDown();
    }
    // Looks only at the newest host call. If that is not openUrl, the placeholder text makes the
    // comparison fail with a readable message instead of reading an argument that is not there.
    std::string lastOpened() const
    {
        if (host.calls.empty() || host.calls.back().method.name != "openUrl")
            return "<nothing opened>";
        return std::get<std::string>(host.calls.back().arguments.at(0));
    }

    ShareScreen* screen = nullptr;
    AboutMessageBoxLayer* box = nullptr;
};

TEST_F(HelpBoxTest, PanelIsFourHundredTwentyHighWithItsRowsInTwelfths)
{
    EXPECT_FLOAT_EQ(box->getContentHeight(), 420);
    EXPECT_EQ(labelText("dialogTitle", box), "Help & Info");
    EXPECT_EQ(labelText("versionLabel", box), "Version Number: 1.2.5");
    EXPECT_EQ(labelText("userIdLabel", box), "User_id: u-42");
    const float centre = box->getContentSprite()->getPositionY();
    struct Row {
        const char* name;
        float twelfths;
    };
    // One twelfth of the 420 high panel is 35, so the rows sit at +175, +35, -35, -105 and -175
    // from the centre. The buttons are 70 apart, and the version label stands 140 above the first
    // of them.
    for (const Row& row : { Row { "versionLabel", 5 }, Row { "fanPageButton", 1 }, Row { "termsButton", -1 },
                            Row { "rewardDetailButton", -3 }, Row { "helpSupportButton", -5 } }) {
        stage::Node* node = stage::InputDriver::findByName(row.name, box);
        ASSERT_NE(node, nullptr) << row.name;
        EXPECT_FLOAT_EQ(node->getPositionY(), centre + row.twelfths * 420 / 12) << row.name;
    }
    auto* fan = static_cast<ZuControlButton*>(stage::InputDriver::findByName("fanPageButton", box));
    EXPECT_EQ(fan->getTitle()->getColor(), (stage::Color3B { 128, 128, 128 }));
    stage::Node* icon = stage::InputDriver::findByName("fanPageButtonIcon", box);
    ASSERT_NE(icon, nullptr);
    // The title's position is its middle, so half its width leads to its left edge. The icon is
    // placed by its right edge, 10 left of that: a caption 100 wide centred on 200 starts at 150,
    // the icon ends at 140, and an icon 30 wide begins at 110.
    float captionLeft = fan->getTitle()->getPositionX() - fan->getTitle()->getContentSize().width / 2;
    EXPECT_FLOAT_EQ(icon->getPositionX(), captionLeft - 10);
    EXPECT_GE(icon->getPositionX() - icon->getContentSize().width, 0) << "icon stays on the item";
}

TEST_F(HelpBoxTest, EachLinkOpensItsPageAndLeavesTheBoxOpen)
{
    // The recorder is shared by the whole process, so earlier records must go before the exact
    // counts below can hold.
    host::AnalyticsRecorder::shared().clearRecords();
    struct Row {
        const char* button;
        std::string page;
    };
    // The terms page sits at the server's root, without the base address's "api/" part, while the
    // other two server pages keep it.
    const Row rows[] = {
        { "fanPageButton", AppSettings::current().fanPageUrl },
        { "termsButton", "http://127.0.0.1:28123/terms_en.html" },
        { "rewardDetailButton", "http://127.0.0.1:28123/api/event/gift_list?user=fb42" },
        { "helpSupportButton", "http://127.0.0.1:28123/api/mobile/feedback?user=fb42&ver=1.2.5&platform=android" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        EXPECT_TRUE(driver.tap(stage::InputDriver::findByName(row.button, box)));
        EXPECT_EQ(lastOpened(), row.page);
        EXPECT_NE(stage::InputDriver::findFirst<AboutMessageBoxLayer>(screen), nullptr);
    }
    auto records = host::AnalyticsRecorder::shared().records();
    ASSERT_EQ(records.size(), 1u) << "only the fan page is logged";
    EXPECT_EQ(records[0].name, "clickFanpageEvent");
    EXPECT_TRUE(records[0].timed);
    EXPECT_TRUE(records[0].parameters.empty());

    EXPECT_TRUE(driver.tap(stage::InputDriver::findByName("dialogOkButton", box)));
    EXPECT_EQ(stage::InputDriver::findFirst<AboutMessageBoxLayer>(screen), nullptr);
    // Following four links gave no buttons back; only closing the panel does, and only once.
    EXPECT_EQ(screen->enabledAgain, 1);
    // Closing the box ends the fan page's timed event, once.
    records = host::AnalyticsRecorder::shared().records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].kind, host::AnalyticsRecorder::Kind::TimedEventEnd);
    EXPECT_EQ(records[1].name, "clickFanpageEvent");
}

// A remote host is moved from http to https with its port kept, while localhost stays on http. In
// the id, "&" becomes %26 and "=" becomes %3d, so "a&ver=9" stays one value of user instead of
// adding a ver member.
TEST(GamePagesTest, PagesOfARemoteServerGoOverTlsAndTheIdCannotAddQueryMembers)
{
    struct Row {
        std::string apiBase, expectedGiftList;
    };
    const Row rows[] = {
        { "http://game.bonbrix.example/api/", "https://game.bonbrix.example/api/event/gift_list?user=a%26ver%3d9" },
        { "https://game.bonbrix.example:8443/api/",
          "https://game.bonbrix.example:8443/api/event/gift_list?user=a%26ver%3d9" },
        { "http://localhost:9000/api/", "http://localhost:9000/api/event/gift_list?user=a%26ver%3d9" },
    };
    for (const Row& row : rows) {
        APIBase::setAPIBaseURL(row.apiBase);
        EXPECT_EQ(GamePages::giftListPage("a&ver=9"), row.expectedGiftList) << row.apiBase;
    }
    APIBase::setAPIBaseURL("http://game.bonbrix.example/api/");
    EXPECT_EQ(GamePages::termsPage(), "https://game.bonbrix.example/terms_en.html");
    // No fixture cleans up after this test, so it clears the static base address itself.
    APIBase::setAPIBaseURL("");
}

} // namespace
