/*
 * Feeds hand-built SDL events to SdlInput::handleEvent and checks what reaches buttons, text
 * fields, keypad layers, scroll views and wheel receivers. Mouse, finger and wheel positions are
 * turned into design points with y counting upwards, after which the ordinary dispatchers choose
 * the receiver. Keys go to an open text field first and to the keypad receiver when no field has
 * the keyboard. Some wheel tests skip SDL and call the driver with design points directly. The
 * sizes set in SetUp fix the scale that the window coordinates in these tests rely on.
 */
#include "InputTestSupport.h"

#include "stage/ScrollView.h"
#include "stage/SdlInput.h"
#include "stage/TextField.h"
#include "stage/WheelDispatcher.h"

#include <SDL.h>

#include <cstring>

using namespace stage;
using inputtest::InputTest;

namespace {

class SdlInputTests : public InputTest {
protected:
    // The base SetUp resets the director, so the frame and design sizes have to be set after it.
    // With 320 x 480 pixels shown as 640 x 960 points, pixel (x, y) becomes point (2x, 960 - 2y).
    void SetUp() override
    {
        InputTest::SetUp();
        // Half-size window: a frame pixel is two design points.
        Director::getInstance().setFrameSize(320, 480);
        Director::getInstance().setDesignResolutionSize(640, 960, ResolutionPolicy::FixedWidth);
    }

    // Passing SDL_TOUCH_MOUSEID as which marks the event as one SDL made from a finger; the
    // default 0 stands for a real mouse.
    static SDL_Event mouseButton(Uint32 type, int x, int y, Uint32 which = 0)
    {
        SDL_Event event {};
        event.type = type;
        event.button.which = which;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        return event;
    }
    static SDL_Event mouseMotion(int x, int y)
    {
        SDL_Event event {};
        event.type = SDL_MOUSEMOTION;
        // The left button is reported as held, which makes the motion a drag and not a hover.
        event.motion.state = SDL_BUTTON_LMASK;
        event.motion.x = x;
        event.motion.y = y;
        return event;
    }
    static SDL_Event key(SDL_Keycode code, bool repeat = false)
    {
        SDL_Event event {};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = code;
        event.key.repeat = repeat ? 1 : 0;
        return event;
    }
    static SDL_Event notchedWheel(int x, int y, int notches)
    {
        SDL_Event event {};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = notches;
        // The precise amount equals the whole one, as with a wheel that moves in full clicks.
        event.wheel.preciseY = static_cast<float>(notches);
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        event.wheel.mouseX = x;
        event.wheel.mouseY = y;
        return event;
    }
    static SDL_Event text(const char* typed)
    {
        SDL_Event event {};
        event.type = SDL_TEXTINPUT;
        // The event starts zeroed and the last byte is never written, so the text stays terminated
        // even when a longer string is cut.
        std::strncpy(event.text.text, typed, sizeof event.text.text - 1);
        return event;
    }
};

TEST_F(SdlInputTests, MouseClicksAreTouchesInDesignPoints)
{
    ControlButton* ok = button(320, 720); // window pixels (160, 120): y counts down from the top
    scene->addChild(ok);
    std::vector<std::string> log;
    ok->addHandler(ControlEvent::TouchDown | ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside,
                   [&](Ref*, ControlEvent event) {
                       if (event == ControlEvent::TouchDown)
                           log.push_back("down");
                       else
                           log.push_back(event == ControlEvent::TouchUpInside ? "inside" : "outside");
                   });

    EXPECT_TRUE(SdlInput::handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 160, 120)));
    SdlInput::handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 160, 120));
    SdlInput::handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 160, 120));
    // Pixel (10, 10) is point (20, 940), far from the button around (320, 720), so the release
    // that follows counts as outside.
    SdlInput::handleEvent(mouseMotion(10, 10));
    SdlInput::handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 10, 10));
    // Mouse events SDL derives from touches are not touches a second time.
    EXPECT_FALSE(SdlInput::handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 160, 120, SDL_TOUCH_MOUSEID)));
    EXPECT_EQ(log, (std::vector<std::string> { "down", "inside", "down", "outside" }));
}

TEST_F(SdlInputTests, FingersUseNormalisedCoordinatesAndFocusLossCancelsThem)
{
    ControlButton* ok = button(320, 480);
    scene->addChild(ok);
    int cancels = 0;
    ok->addHandler(ControlEvent::TouchCancel, [&](Ref*, ControlEvent) { ++cancels; });
    SDL_Event finger {};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 3;
    // Finger positions run from 0 to 1 across the window, so 0.5 and 0.5 give point (320, 480),
    // the centre of the button.
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.5f;
    SdlInput::handleEvent(finger);
    EXPECT_TRUE(ok->isPushed());
    // No finger-up event is sent: losing the window's focus must by itself end the touch, as a
    // cancel and not as a click.
    SDL_Event focus {};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SdlInput::handleEvent(focus);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(ok->isPushed());
}

TEST_F(SdlInputTests, EscapeIsTheBackKeyAndTypingReachesTheOpenField)
{
    struct Back : Layer {
        void keyBackClicked() override { ++presses; }
        int presses = 0;
    };
    auto* back = new Back();
    back->init();
    back->autorelease();
    back->setKeypadEnabled(true);
    scene->addChild(back);
    SdlInput::handleEvent(key(SDLK_ESCAPE));
    SdlInput::handleEvent(key(SDLK_ESCAPE, true)); // held down: one press
    SdlInput::handleEvent(key(SDLK_AC_BACK));
    // Escape and the Android back key count once each; the repeat in between adds nothing.
    EXPECT_EQ(back->presses, 2);

    TextField* field = TextField::create("", "Thonburi", 20);
    scene->addChild(field);
    ASSERT_TRUE(field->attachWithIME());
    // The second character, e with an acute accent, takes two bytes in UTF-8. Backspace has to
    // remove both, leaving "n", so that typing "o" gives "no"; removing one byte would leave a
    // broken character.
    SdlInput::handleEvent(text("n\xC3\xA9"));
    SdlInput::handleEvent(key(SDLK_BACKSPACE));
    SdlInput::handleEvent(text("o"));
    SdlInput::handleEvent(key(SDLK_RETURN));
    EXPECT_EQ(field->getString(), "no");
    EXPECT_FALSE(field->isAttachedWithIME()) << "return closes the keyboard";
}

TEST_F(SdlInputTests, LetterDigitAndDeleteKeysReachTheKeypadReceiverOnlyWhileNoFieldHasTheKeyboard)
{
    struct Keys : Layer {
        void keyCharacterClicked(const std::string& character) override { typed += character; }
        void keyDeleteClicked() override { typed += "<"; }
        std::string typed;
    };
    auto* keys = new Keys();
    keys->init();
    keys->autorelease();
    keys->setKeypadEnabled(true);
    scene->addChild(keys);

    EXPECT_TRUE(SdlInput::handleEvent(key(SDLK_c)));
    SdlInput::handleEvent(key(SDLK_a, true)); // held down: no repeats
    SdlInput::handleEvent(key(SDLK_z));
    SdlInput::handleEvent(key(SDLK_7));
    SdlInput::handleEvent(key(SDLK_BACKSPACE));
    SDL_Event shortcut = key(SDLK_q);
    shortcut.key.keysym.mod = KMOD_LCTRL;
    EXPECT_FALSE(SdlInput::handleEvent(shortcut)) << "a shortcut is not a letter";
    EXPECT_FALSE(SdlInput::handleEvent(key(SDLK_F1)));
    // Letters arrive in upper case: c and z give "CZ", then 7 and the delete mark follow. The
    // repeated a, the Ctrl+Q shortcut and F1 leave no trace.
    EXPECT_EQ(keys->typed, "CZ7<");

    TextField* field = TextField::create("", "Thonburi", 20);
    scene->addChild(field);
    ASSERT_TRUE(field->attachWithIME());
    EXPECT_FALSE(SdlInput::handleEvent(key(SDLK_b))) << "the open field takes the text event instead";
    // The key event for b was not handled, and the character comes in through this text event.
    // Handling both would enter it twice.
    SdlInput::handleEvent(text("b"));
    SdlInput::handleEvent(key(SDLK_BACKSPACE));
    EXPECT_EQ(keys->typed, "CZ7<");
    // Backspace went to the field and took out the "b" just typed, while the layer's text stayed
    // as it was.
    EXPECT_EQ(field->getString(), "");
}

TEST_F(SdlInputTests, ReturnIsTheDialogsEnterWhileNoFieldHasTheKeyboard)
{
    struct Dialog : Layer {
        void keyEnterClicked() override { ++presses; }
        int presses = 0;
    };
    auto* dialog = new Dialog();
    dialog->init();
    dialog->autorelease();
    dialog->setKeypadEnabled(true);
    scene->addChild(dialog);
    EXPECT_TRUE(SdlInput::handleEvent(key(SDLK_RETURN)));
    SdlInput::handleEvent(key(SDLK_RETURN, true)); // held down: one press
    // Enter on the number pad counts like Return, which brings the total to two.
    SdlInput::handleEvent(key(SDLK_KP_ENTER));
    EXPECT_EQ(dialog->presses, 2);

    TextField* field = TextField::create("", "Thonburi", 20);
    scene->addChild(field);
    ASSERT_TRUE(field->attachWithIME());
    // With a field open, Return closes its keyboard and stops there, so the dialog is not
    // confirmed by the same press.
    SdlInput::handleEvent(key(SDLK_RETURN));
    EXPECT_EQ(dialog->presses, 2) << "the open field takes Return";
    EXPECT_FALSE(field->isAttachedWithIME());
}

TEST_F(SdlInputTests, TheWheelScrollsTheTopmostListUnderThePointer)
{
    // Two lists side by side, and a third over the right one: 0..320 and 320..640 wide,
    // 200 high at the bottom of the screen (window pixels y 380..480).
    auto list = [&](float x, int z) {
        // The container size has to be set before minContainerOffset is read, because the offset
        // depends on it: 200 - 1000 = -800 puts the top of the content at the top of the view.
        // Scrolling down the list raises y from there towards 0.
        ScrollView* view = ScrollView::create({ 320, 200 });
        view->setContainerSize({ 320, 1000 });
        view->setPosition(x, 0);
        scene->addChild(view, z);
        view->setContentOffset(view->minContainerOffset());
        return view;
    };
    ScrollView* left = list(0, 0);
    ScrollView* right = list(320, 0);
    ScrollView* over = list(320, 1);
    const float top = left->minContainerOffset().y;

    // Pixel (80, 430) is point (160, 100), inside the left list. A negative step moves down the
    // list, so two notches raise the offset by two wheel steps.
    SdlInput::handleEvent(notchedWheel(80, 430, -2)); // towards the player: further down the list
    EXPECT_FLOAT_EQ(left->getContentOffset().y, top + 2 * ScrollView::kWheelStep);
    SdlInput::handleEvent(notchedWheel(80, 430, 1));
    EXPECT_FLOAT_EQ(left->getContentOffset().y, top + ScrollView::kWheelStep);
    // The list is one step below its top, so nearly all of these 50 notches are surplus and must
    // be dropped at the edge.
    SdlInput::handleEvent(notchedWheel(80, 430, 50));
    EXPECT_FLOAT_EQ(left->getContentOffset().y, top) << "held at the top edge, no bounce";

    // Point (480, 100) lies in both right-hand lists; the higher z order decides, and the list
    // beneath must not move too.
    SdlInput::handleEvent(notchedWheel(240, 430, -1));
    EXPECT_FLOAT_EQ(over->getContentOffset().y, top + ScrollView::kWheelStep) << "the list drawn on top";
    EXPECT_FLOAT_EQ(right->getContentOffset().y, top);

    over->setTouchEnabled(false);
    SdlInput::handleEvent(notchedWheel(240, 430, -1));
    EXPECT_FLOAT_EQ(right->getContentOffset().y, top + ScrollView::kWheelStep) << "a list taking no touches is passed";
    // Point (320, 760) is well above the lists, which end at y = 200.
    SdlInput::handleEvent(notchedWheel(160, 100, -1)); // above every list
    EXPECT_FLOAT_EQ(left->getContentOffset().y, top);
}

TEST_F(SdlInputTests, ASidewaysListTakesTheVerticalWheelSideways)
{
    ScrollView* strip = ScrollView::create({ 640, 200 });
    strip->setDirection(ScrollViewDirection::Horizontal);
    strip->setContainerSize({ 2000, 200 });
    scene->addChild(strip);
    const float start = strip->getContentOffset().x;
    // A sideways list has no vertical travel, so the vertical step is applied to x. The strip
    // starts at x = 0 with its left end in view, and going right makes the offset negative.
    EXPECT_TRUE(driver.scrollWheel({ 320, 100 }, -1));
    EXPECT_FLOAT_EQ(strip->getContentOffset().x, start - ScrollView::kWheelStep) << "down goes right";
    // The point is above the strip, so no receiver uses the step and the driver reports false.
    EXPECT_FALSE(driver.scrollWheel({ 320, 600 }, -1));

    // A receiver of its own that uses the step (a map) comes before the list.
    struct Taker : WheelDelegate {
        bool onWheel(const WheelEvent&) override { return true; }
    } taker;
    WheelDispatcher::getInstance().addDelegate(&taker);
    EXPECT_TRUE(driver.scrollWheel({ 320, 100 }, -1));
    // Still one step from the start: the second wheel step was used up by the receiver and never
    // reached the strip.
    EXPECT_FLOAT_EQ(strip->getContentOffset().x, start - ScrollView::kWheelStep);
}

} // namespace

namespace {

class WheelLog : public stage::WheelDelegate {
public:
    // With uses set to false the receiver still records the event but lets it go on to the next
    // receiver.
    explicit WheelLog(bool uses = true)
        : uses(uses)
    {
    }
    bool onWheel(const stage::WheelEvent& event) override
    {
        events.push_back(event);
        return uses;
    }
    std::vector<stage::WheelEvent> events;
    bool uses;
};

// Takes the precise and the whole amount separately, so a trackpad's fraction can be sent with a
// whole part of 0.
SDL_Event wheel(float preciseY, int whole, int x, int y, bool flipped = false)
{
    SDL_Event event {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = whole;
    event.wheel.preciseY = preciseY;
    event.wheel.mouseX = x;
    event.wheel.mouseY = y;
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return event;
}

TEST_F(SdlInputTests, WheelClicksAreNotchedAndTrackpadFractionsSmoothAtThePointer)
{
    WheelLog log;
    WheelDispatcher::getInstance().addDelegate(&log);
    EXPECT_TRUE(SdlInput::handleEvent(wheel(1, 1, 160, 120)));
    SdlInput::handleEvent(wheel(0.25f, 0, 10, 470));
    SdlInput::handleEvent(wheel(-2, -2, 0, 0, true));
    // The entries are read by index below, so the test must stop here if any event was lost.
    ASSERT_EQ(log.events.size(), 3u);
    EXPECT_EQ(log.events[0].kind, WheelKind::Notched);
    EXPECT_FLOAT_EQ(log.events[0].dy, 1);
    EXPECT_EQ(log.events[0].location, (Vec2 { 320, 720 })) << "window pixels become design points";
    EXPECT_EQ(log.events[1].kind, WheelKind::Smooth);
    EXPECT_FLOAT_EQ(log.events[1].dy, 0.25f);
    EXPECT_FLOAT_EQ(log.events[2].dy, 2) << "a flipped wheel is turned back";
    WheelDispatcher::getInstance().removeDelegate(&log);
    EXPECT_TRUE(SdlInput::handleEvent(wheel(1, 1, 0, 0))) << "a wheel event is handled even when no one uses it";
}

TEST_F(SdlInputTests, NewestWheelReceiverFirstAndAGoneOneIsNeverCalled)
{
    WheelLog older;
    WheelLog passes(false);
    WheelDispatcher::getInstance().addDelegate(&older);
    WheelDispatcher::getInstance().addDelegate(&passes);
    {
        // Destroyed at the closing brace without a removeDelegate call. The dispatcher must have
        // dropped it by then, or the next step would call through a dangling pointer.
        WheelLog gone;
        WheelDispatcher::getInstance().addDelegate(&gone);
    }
    // The newer receiver sees the step first and passes it on, then the older one uses it, so both
    // logs hold one event and the result is true.
    EXPECT_TRUE(InputDriver().scrollWheel({ 1, 2 }, -1));
    EXPECT_EQ(passes.events.size(), 1u);
    EXPECT_EQ(older.events.size(), 1u);
    WheelDispatcher::getInstance().removeDelegate(&older);
    // The receiver that is left sees this step but does not use it, hence false.
    EXPECT_FALSE(InputDriver().scrollWheel({ 1, 2 }, -1));
}

} // namespace
