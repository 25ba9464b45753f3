#pragma once

#include "desktop/DesktopHost.h"

#include <memory>
#include <string>

namespace stage {
class SdlRenderer;
}

namespace desktop {

// The game wired up on the desktop, one per process at a time: the stage pointed at the data
// folder and the assets, the core at the game and content servers, the desktop host installed,
// the renderer handed to the director and the application launched. The `bonbrix` runner and the
// screen test kit both run the game through this. Main thread only.
class GameSession {
public:
    struct Settings {
        // The writable folder, ending in "/" (settings file, question folder, logs).
        std::string dataFolder;
        // The game API base URL ("http://HOST:PORT/api/") and the content server's base address.
        std::string apiUrl;
        std::string contentUrl;
        // Where the social and store simulators answer ("http://HOST:PORT").
        std::string simulatorOrigin;
        // The generated assets folder, first on the search paths; a font table file, or none.
        std::string assetsDir;
        std::string fontsFile;
        std::string socialUser = "demo_amy";
        // The device identifier the host hands the game; empty makes a random one.
        std::string deviceUuid;
        bool headless = true;
        // Headless, the interstitial placeholder stays up until tapped (it closes by itself
        // otherwise).
        bool interstitialWaitsForTap = false;
        bool deliverPushToken = true;
    };

    GameSession() = default;
    ~GameSession() { close(); }
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // Points the stage and the core where the settings say and installs the host. Problems that
    // leave the game runnable (no settings file, no assets) are logged to standard error.
    void open(const Settings& settings);
    // Hands the renderer (kept by the caller, outliving the session) to the director and runs
    // the renderer entry, which launches the game.
    void launch(stage::SdlRenderer& renderer);
    // One frame for the host after the director's: its own timers (the interstitial placeholder).
    void afterFrame(float dt);
    // What the phone does when the system ends the app (the game's state saved first), then the
    // host, the HTTP client and the renderer let go. Safe to call twice.
    void close();

    DesktopHost& host() { return *desktopHost; }
    bool isOpen() const { return desktopHost != nullptr; }

private:
    std::unique_ptr<DesktopHost> desktopHost;
    bool launched = false;
};

} // namespace desktop
