/*
 * Turns SDL events into calls on the input dispatchers and the input method. handleEvent switches
 * on the event type: mouse and finger events become touches in design coordinates, while wheel and
 * key events go to helpers that pick the receiver. No state is kept here; whether a key press is
 * typing or a command is settled at that moment by asking InputMethod if the keyboard is open. The
 * keyboard switch ties SDL's text input to that same keyboard, and typed text arrives as separate
 * text events.
 */
#include "stage/SdlInput.h"

#include "stage/Director.h"
#include "stage/InputMethod.h"
#include "stage/KeypadDispatcher.h"
#include "stage/TouchDispatcher.h"
#include "stage/WheelDispatcher.h"

#include <SDL.h>

namespace stage {

namespace {

constexpr int kMouseFinger = 0;

Vec2 fromWindow(int x, int y)
{
    return Director::getInstance().convertFrameToDesign({ static_cast<float>(x), static_cast<float>(y) });
}

// SDL gives touch positions as fractions of the window, so 0.5 across a frame 800 wide becomes 400
// before the conversion to design space.
Vec2 fromTouch(float normalisedX, float normalisedY)
{
    const Size frame = Director::getInstance().getFrameSize();
    return Director::getInstance().convertFrameToDesign({ normalisedX * frame.width, normalisedY * frame.height });
}

// The mask keeps 30 bits, so the result lies between 1 and 0x40000000: positive, within an int,
// and distinct from the mouse's 0. SDL's finger 0 becomes 1.
int fingerId(SDL_FingerID finger)
{
    return static_cast<int>(finger & 0x3FFFFFFF) + 1;
}

bool handleKey(const SDL_KeyboardEvent& key)
{
    InputMethod& input = InputMethod::getInstance();
    switch (key.keysym.sym) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        // A repeat is still reported as handled, but only the first press is dispatched, so
        // holding the key goes back once.
        if (!key.repeat)
            KeypadDispatcher::getInstance().dispatchBack();
        return true;
    case SDLK_BACKSPACE:
        if (input.isKeyboardOpen())
            input.deleteBackward();
        else
            KeypadDispatcher::getInstance().dispatchDelete();
        return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        // Typed into the text field that has the keyboard; otherwise the default button of the
        // dialog on top (the keypad receiver) answers it.
        if (input.isKeyboardOpen())
            input.insertText("\n");
        else if (!key.repeat)
            KeypadDispatcher::getInstance().dispatchEnter();
        return true;
    default: break;
    }
    // Letters and digits play a screen that takes keys while no text field has the keyboard;
    // with the keyboard open they arrive as typed text instead.
    const SDL_Keycode code = key.keysym.sym;
    // SDL's codes for these keys are their ASCII values, so the offset gives the character: SDLK_c
    // is 2 past SDLK_a and yields 'C'. Shift is not ruled out below and changes nothing: Shift
    // with 1 still sends '1'.
    const bool letter = code >= SDLK_a && code <= SDLK_z;
    const bool digit = code >= SDLK_0 && code <= SDLK_9;
    if ((!letter && !digit) || input.isKeyboardOpen() || key.repeat
        || (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)))
        return false;
    const char character = letter ? static_cast<char>('A' + (code - SDLK_a)) : static_cast<char>('0' + (code - SDLK_0));
    KeypadDispatcher::getInstance().dispatchCharacter(std::string(1, character));
    return true;
}

bool handleWheel(const SDL_MouseWheelEvent& wheel)
{
    if (wheel.which == SDL_TOUCH_MOUSEID)
        return false;
    // A flipped direction reports reversed signs; multiplying by -1 undoes it, so a preciseY of 1
    // becomes a dy of -1.
    const float flip = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    WheelEvent event;
    event.location = fromWindow(wheel.mouseX, wheel.mouseY);
    event.dx = wheel.preciseX * flip;
    event.dy = wheel.preciseY * flip;
    // A mouse wheel moves by whole clicks; a trackpad's scroll comes in fractions.
    const bool whole = wheel.preciseX == static_cast<float>(wheel.x) && wheel.preciseY == static_cast<float>(wheel.y);
    // A preciseY of 1.0 beside a y of 1 counts as notched; 0.25 beside a y of 0 is smooth.
    event.kind = whole ? WheelKind::Notched : WheelKind::Smooth;
    WheelDispatcher::getInstance().dispatch(event);
    return true;
}

} // namespace

void SdlInput::installKeyboardSwitch()
{
    InputMethod::getInstance().setKeyboardSwitch([](bool open) {
        if (open)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    });
}

bool SdlInput::handleEvent(const SDL_Event& event)
{
    TouchDispatcher& touches = TouchDispatcher::getInstance();
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
            return false;
        touches.touchBegan(kMouseFinger, fromWindow(event.button.x, event.button.y));
        return true;
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID || !(event.motion.state & SDL_BUTTON_LMASK))
            return false;
        touches.touchMoved(kMouseFinger, fromWindow(event.motion.x, event.motion.y));
        return true;
    case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
            return false;
        touches.touchEnded(kMouseFinger, fromWindow(event.button.x, event.button.y));
        return true;
    case SDL_FINGERDOWN:
        touches.touchBegan(fingerId(event.tfinger.fingerId), fromTouch(event.tfinger.x, event.tfinger.y));
        return true;
    case SDL_FINGERMOTION:
        touches.touchMoved(fingerId(event.tfinger.fingerId), fromTouch(event.tfinger.x, event.tfinger.y));
        return true;
    case SDL_FINGERUP:
        touches.touchEnded(fingerId(event.tfinger.fingerId), fromTouch(event.tfinger.x, event.tfinger.y));
        return true;
    case SDL_MOUSEWHEEL: return handleWheel(event.wheel);
    case SDL_KEYDOWN: return handleKey(event.key);
    case SDL_TEXTINPUT: InputMethod::getInstance().insertText(event.text.text); return true;
    case SDL_WINDOWEVENT:
        if (event.window.event != SDL_WINDOWEVENT_FOCUS_LOST)
            return false;
        // The release may go to another window and never arrive, so touches still down are ended
        // here instead.
        touches.cancelAllTouches();
        return true;
    default: return false;
    }
}

} // namespace stage
