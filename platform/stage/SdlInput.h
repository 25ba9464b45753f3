#pragma once

union SDL_Event;

namespace stage {

// Feeds a window's SDL events to the input dispatchers; the desktop runner calls handleEvent for
// every event it polls, before the frame's mainLoop. Only this file includes SDL headers.
//
// - Mouse (left button) is finger 0; window coordinates are taken as frame pixels (a window of
//   the director's frame size) and converted with Director::convertFrameToDesign. Mouse events
//   that SDL makes up from touches are ignored, the touches themselves are used (finger id + 1,
//   normalised coordinates scaled to the frame).
// - The mouse wheel and a trackpad's scroll go to the WheelDispatcher, at the pointer: whole
//   clicks as notched steps, fractional ones as smooth steps; a step no receiver uses scrolls
//   the scroll view under the pointer.
// - Escape and the Android back key are the back key (not on key repeat).
// - Return (and the keypad's Enter) while no text field has the keyboard is the Enter key of the
//   keypad receiver: a dialog's default button (not on key repeat).
// - While the keyboard is open: typed text goes to the input method, Backspace deletes, Return
//   is "\n". While it is closed: a letter key (as its upper-case letter) or a digit key goes to
//   the keypad receiver as a character key, Backspace as the delete key.
// - The window losing focus cancels every touch that is down.
class SdlInput {
public:
    // Opens and closes SDL text input with the input method's keyboard.
    static void installKeyboardSwitch();
    // True when the event was one of the above (whether or not a receiver took it).
    static bool handleEvent(const SDL_Event& event);
};

} // namespace stage
