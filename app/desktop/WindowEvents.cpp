/*
 * Sorts one SDL event at a time: some become calls on the host or the application, and the rest go
 * on to the game's input. The outcome tells the window loop whether to quit. The background flag
 * joins the two transitions, which can also be called directly without any event.
 */
#include "desktop/WindowEvents.h"

#include "desktop/DesktopHost.h"
#include "frame/GameApplication.h"
#include "stage/SdlInput.h"

#include <SDL.h>

namespace desktop {

WindowEvents::Outcome WindowEvents::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT: return Outcome::Quit;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) {
            enterBackground();
            return Outcome::Handled;
        }
        if (event.window.event == SDL_WINDOWEVENT_RESTORED) {
            enterForeground();
            return Outcome::Handled;
        }
        break;
    case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_F9) {
            if (!event.key.repeat)
                host.toggleNetwork();
            // A held key sends repeats, which are taken here too, so they neither switch again nor
            // reach the game's input.
            return Outcome::Handled;
        }
        if (event.key.keysym.sym == SDLK_F10) {
            if (!event.key.repeat)
                host.cyclePurchaseAnswer();
            return Outcome::Handled;
        }
        break;
    default: break;
    }
    stage::SdlInput::handleEvent(event);
    return Outcome::Input;
}

void WindowEvents::enterBackground()
{
    GameApplication* application = GameApplication::getInstance();
    if (background || !application)
        return;
    // Set before the call, so that a nested request finds the change already made.
    background = true;
    application->onEnterBackground();
}

void WindowEvents::enterForeground()
{
    GameApplication* application = GameApplication::getInstance();
    if (!background || !application)
        return;
    background = false;
    application->onEnterForeground();
}

} // namespace desktop
