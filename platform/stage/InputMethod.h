#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace stage {

// Something that takes text from the on-screen keyboard (a text field). At most one is attached
// at a time. A receiver detaches itself when it is destroyed.
class InputMethodReceiver {
public:
    InputMethodReceiver() = default;
    InputMethodReceiver(const InputMethodReceiver&) = delete;
    InputMethodReceiver& operator=(const InputMethodReceiver&) = delete;
    virtual ~InputMethodReceiver();

    // Asked before attaching / before a detach that the program asked for; false refuses.
    virtual bool canAttachWithIME() { return true; }
    virtual bool canDetachWithIME() { return true; }
    // Told after the change. A detach forced by the player closing the keyboard, by another
    // receiver taking it or by the receiver leaving the screen is told without being asked.
    virtual void didAttachWithIME() { }
    virtual void didDetachWithIME() { }

    // Text typed while attached: one or more UTF-8 characters; "\n" is the keyboard's return key.
    virtual void insertText(const std::string& text) { }
    virtual void deleteBackward() { }
};

// The keyboard and its one attached receiver. Main thread only.
//
// The window backend installs a keyboard switch (on a desktop: starting and stopping text input
// of the window) and forwards the typed text, the delete key and the player's closing of the
// keyboard. Without a switch (headless) opening and closing are only recorded.
class InputMethod {
public:
    using KeyboardSwitch = std::function<void(bool open)>;

    static InputMethod& getInstance();

    // Attaches the receiver (detaching the current one first) and opens the keyboard. False when
    // the receiver refuses, or the current one refuses to let go; nothing changes then.
    bool attach(InputMethodReceiver* receiver);
    // Detaches the receiver if it is the attached one and agrees, and closes the keyboard.
    bool detach(InputMethodReceiver* receiver);
    // Detaches the receiver without asking it (it leaves the screen); told through didDetach.
    void forceDetach(InputMethodReceiver* receiver);
    InputMethodReceiver* getAttached() const { return attached; }

    // From the window.
    void insertText(const std::string& text);
    void deleteBackward();
    void keyboardClosedByPlayer();

    void setKeyboardSwitch(KeyboardSwitch keyboardSwitch) { this->keyboardSwitch = std::move(keyboardSwitch); }
    bool isKeyboardOpen() const { return keyboardOpen; }
    std::size_t keyboardOpenCount() const { return opened; }
    std::size_t keyboardCloseCount() const { return closed; }

    // Detaches without telling anyone and forgets the counts and the switch (test start).
    void reset();

private:
    friend class InputMethodReceiver;
    InputMethod() = default;
    void setKeyboard(bool open);
    // The receiver is being destroyed: forget it without calling it.
    void forget(InputMethodReceiver* receiver);

    InputMethodReceiver* attached = nullptr;
    KeyboardSwitch keyboardSwitch;
    bool keyboardOpen = false;
    std::size_t opened = 0;
    std::size_t closed = 0;
};

} // namespace stage
