#pragma once

#include "Scratch.h"
#include "TestServer.h"

#include "desktop/GameSession.h"
#include "desktop/ScreenDriver.h"
#include "stage/Clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace stage {
class Scene;
class SdlRenderer;
} // namespace stage

namespace screenkit {

// The game in this process against a TestServer, as the `bonbrix` runner runs it headless: the
// desktop host, an offscreen picture, the application launched; time is a manual clock that
// moves only with the frames (1/fps each) and `passTime`. One at a time; it leaves the process
// as a fresh one would find it (director, host registry, profile, question bank), after letting
// the calls still under way end.
class GameRun {
public:
    struct Options {
        // The device the game logs in as (seed it with Seed::device to give it a state).
        std::string deviceUuid = "kit-device";
        // The social user the host signs in as.
        std::string socialUser = "demo_amy";
        int width = 640;
        int height = 960;
        int fps = 60;
        // The writable folder; empty makes a new one, removed at the end. Give the folder of an
        // earlier run to start again on what it saved.
        std::filesystem::path dataFolder;
        // The interstitial placeholder stays up until tapped (otherwise it closes by itself at
        // the next frame).
        bool interstitialWaitsForTap = false;
    };

    explicit GameRun(TestServer& server);
    GameRun(TestServer& server, Options options);
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    // Shows a scene now (tests of the kit and of widgets on a scene of their own).
    void show(stage::Scene* scene);

    // A player's hands; each failure names what was looked for and lists the screen's nodes.
    ::testing::AssertionResult tap(const desktop::Selector& selector);
    bool back() { return screen->back(); }
    bool enter() { return screen->enter(); }
    void type(const std::string& text) { screen->type(text); }
    bool drag(stage::Vec2 from, stage::Vec2 to, float seconds = 0.25f) { return screen->drag(from, to, seconds); }
    void step(long frames = 1) { screen->step(frames); }

    // Waits: frames run until it holds, at most `frameLimit` (0: the driver's default, 600).
    ::testing::AssertionResult untilShown(const desktop::Selector& selector, long frameLimit = 0);
    ::testing::AssertionResult untilGone(const desktop::Selector& selector, long frameLimit = 0);
    ::testing::AssertionResult untilNotification(const std::string& name, long frameLimit = 0);
    ::testing::AssertionResult runUntil(const std::function<bool()>& done, const std::string& what,
                                        long frameLimit = 0);

    // What the player sees.
    bool exists(const desktop::Selector& selector) const { return screen->exists(selector); }
    std::optional<std::string> text(const desktop::Selector& selector) const { return screen->textOf(selector); }
    stage::Node* find(const desktop::Selector& selector) const { return screen->find(selector); }
    // The object of the last posting of `name` as a T (null when none or another type).
    template <typename T>
    T* lastPosted(const std::string& name) const
    {
        return dynamic_cast<T*>(screen->lastPosted(name));
    }
    // Writes the screen as NAME.png (letters, digits, "_", "-", "."): into $BONBRIX_GALLERY_DIR
    // when it is set (the gallery), otherwise into this run's folder. Returns the path; a
    // failure is reported to the test and answers an empty path.
    std::string capture(const std::string& name);

    // The network switch of the host (off: calls fail with -100).
    void setNetwork(bool on) { session.host().setNetworkAvailable(on); }
    // Moves the game's clock and the server's by `seconds` ("the next day": 86400).
    void passTime(std::int64_t seconds);

    desktop::ScreenDriver& driver() { return *screen; }
    desktop::DesktopHost& host() { return session.host(); }
    stage::ManualClock& clock() { return manualClock; }
    const std::filesystem::path& dataFolder() const { return folder; }
    TestServer& testServer() { return server; }

private:
    TestServer& server;
    Options options;
    std::filesystem::path folder;
    bool ownsFolder = false;
    stage::ManualClock manualClock { static_cast<double>(kStartTime) };
    std::unique_ptr<stage::ScopedClock> clockInUse;
    std::unique_ptr<stage::SdlRenderer> renderer;
    desktop::GameSession session;
    std::unique_ptr<desktop::ScreenDriver> screen;
};

// The process as a fresh one would find it: no scene, no host methods, a fresh profile and
// question bank, no recovery under way.
void resetGameForTests();

} // namespace screenkit
