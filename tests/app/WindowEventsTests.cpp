/*
 * Feeds hand-made SDL events to WindowEvents and checks both the outcome it returns and its effect
 * on the director, the desktop host and the recorded analytics. The fixture builds on
 * DesktopHostTest: the host is installed first, then the game's surface is created. Tearing down
 * lets the base class settle pending work before the application and the recorder are reset.
 */
#include "HostTestSupport.h"

#include "desktop/WindowEvents.h"
#include "frame/GameApplication.h"
#include "host/AnalyticsRecorder.h"

#include <SDL.h>

#include <algorithm>

namespace {

using Outcome = desktop::WindowEvents::Outcome;

SDL_Event windowEvent(Uint8 kind)
{
    SDL_Event event {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    return event;
}

// `repeat` imitates the further key-down events SDL sends while a key is held.
SDL_Event keyDown(SDL_Keycode key, bool repeat = false)
{
    SDL_Event event {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

long countRecords(host::AnalyticsRecorder::Kind kind)
{
    auto records = host::AnalyticsRecorder::shared().records();
    return std::count_if(records.begin(), records.end(), [kind](const auto& record) { return record.kind == kind; });
}

class WindowEventsTest : public DesktopHostTest {
protected:
    void SetUp() override
    {
        DesktopHostTest::SetUp();
        // Cleared before the surface is created, so the counts include the session that the launch
        // starts; this is why a test below expects two session starts after a single restore.
        host::AnalyticsRecorder::shared().clearRecords();
        GameApplication::onSurfaceCreated(640, 960);
        ASSERT_NE(GameApplication::getInstance(), nullptr);
    }
    void TearDown() override
    {
        // The base class runs frames until the exchanges settle, so it goes before the application
        // is reset.
        DesktopHostTest::TearDown();
        GameApplication::resetForTests();
        host::AnalyticsRecorder::shared().setOutputFile("");
        host::AnalyticsRecorder::shared().clearRecords();
    }
};

} // namespace

TEST_F(WindowEventsTest, MinimiseAndRestoreMoveTheGameBetweenBackgroundAndForegroundOnce)
{
    desktop::WindowEvents events(*desk);
    stage::Director& director = stage::Director::getInstance();
    using Kind = host::AnalyticsRecorder::Kind;

    // The event is sent twice on purpose: the second must be handled without another callback, so
    // the count below stays at 1.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(events.handle(windowEvent(SDL_WINDOWEVENT_MINIMIZED)), Outcome::Handled);
    EXPECT_TRUE(events.inBackground());
    EXPECT_FALSE(director.isAnimating());
    EXPECT_EQ(countRecords(Kind::SessionEnd), 1) << "one background callback";

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(events.handle(windowEvent(SDL_WINDOWEVENT_RESTORED)), Outcome::Handled);
    EXPECT_FALSE(events.inBackground());
    EXPECT_TRUE(director.isAnimating());
    EXPECT_EQ(countRecords(Kind::SessionStart), 2) << "the launch's session and one foreground callback";
}

TEST_F(WindowEventsTest, F9SwitchesTheNetworkF10TheStoresAnswerAndClosingQuits)
{
    desktop::WindowEvents events(*desk);
    EXPECT_EQ(events.handle(keyDown(SDLK_F9)), Outcome::Handled);
    EXPECT_FALSE(desk->isNetworkAvailable());
    EXPECT_EQ(events.handle(keyDown(SDLK_F9, true)), Outcome::Handled);
    EXPECT_FALSE(desk->isNetworkAvailable()) << "a held key switches once";
    events.handle(keyDown(SDLK_F9));
    EXPECT_TRUE(desk->isNetworkAvailable());

    using Answer = desktop::DesktopHost::PurchaseAnswer;
    // Three presses go once round the answers and end on Pay, the value the held-key check below
    // relies on.
    const Answer cycle[] = { Answer::Cancel, Answer::Fail, Answer::Pay };
    for (Answer next : cycle) {
        EXPECT_EQ(events.handle(keyDown(SDLK_F10)), Outcome::Handled);
        EXPECT_EQ(desk->getPurchaseAnswer(), next);
    }
    events.handle(keyDown(SDLK_F10, true));
    EXPECT_EQ(desk->getPurchaseAnswer(), Answer::Pay) << "a held key changes the answer once";

    // A key without a desktop function is reported as Input instead of Handled.
    EXPECT_EQ(events.handle(keyDown(SDLK_a)), Outcome::Input);
    SDL_Event quit {};
    quit.type = SDL_QUIT;
    EXPECT_EQ(events.handle(quit), Outcome::Quit);
}
