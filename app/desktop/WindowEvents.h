#pragma once

union SDL_Event;

namespace desktop {

class DesktopHost;

// What the runner does with each event its window reports: minimising the window sends the game
// to the background and restoring it brings the game back (each once, however often the window
// reports it); F9 switches the host's network; F10 changes what the store's purchase dialog answers
// (pay, cancel, fail); closing the window quits; every other event goes
// to the game's input. Main thread only.
class WindowEvents {
public:
    enum class Outcome { Quit, Handled, Input };

    explicit WindowEvents(DesktopHost& host)
        : host(host)
    {
    }

    Outcome handle(const SDL_Event& event);

    bool inBackground() const { return background; }
    // Each does nothing when the game is already there (or not launched yet).
    void enterBackground();
    void enterForeground();

private:
    DesktopHost& host;
    bool background = false;
};

} // namespace desktop
