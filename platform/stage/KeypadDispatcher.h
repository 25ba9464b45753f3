#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stage {

// A receiver of the device keys (back, menu) and of the desktop's Enter key. It leaves the
// dispatcher when it is destroyed.
class KeypadDelegate {
public:
    KeypadDelegate() = default;
    KeypadDelegate(const KeypadDelegate&) = delete;
    KeypadDelegate& operator=(const KeypadDelegate&) = delete;
    virtual ~KeypadDelegate();

    virtual void keyBackClicked() { }
    virtual void keyMenuClicked() { }
    // Enter on a desktop keyboard: a dialog answers it with its default button. Receivers without
    // a default action leave it unhandled (nothing happens; it is not passed further down).
    virtual void keyEnterClicked() { }
    // A desktop keyboard's character key pressed while no text field has the keyboard: one UTF-8
    // character (letters in upper case). Screens that can be played from the keyboard take it.
    virtual void keyCharacterClicked(const std::string& character) { }
    // The desktop keyboard's delete (Backspace) key while no text field has the keyboard.
    virtual void keyDeleteClicked() { }
};

// Delivers each device key press to exactly one receiver. Main thread only.
//
// The rule: a press goes to the receiver whose key handling was switched on most recently
// (its last change from off to on; switching on a receiver that is already on changes nothing)
// among those still on and eligible. A receiver that is a node is eligible while it is part of
// the running scene; one that is not a node is always eligible. A receiver that is off, or a node
// outside the running scene, is passed over and the next most recent one is tried.
//
// A dialog relies on this: its parent switches its own back key off and the dialog switches its
// on; when the dialog closes the parent switches its key on again and the dialog leaves the scene.
// The chosen receiver (when it is a Ref) is kept alive while it runs; it may switch receivers on
// or off, remove itself, or replace the scene.
class KeypadDispatcher {
public:
    static KeypadDispatcher& getInstance();

    void setEnabled(KeypadDelegate* delegate, bool enabled);
    bool isEnabled(const KeypadDelegate* delegate) const;

    // The receiver the next press would reach, or none.
    KeypadDelegate* currentReceiver() const;

    // Each returns whether a receiver got the press. Character and delete keys go to the same
    // receiver as the back key would, so a dialog on top keeps them from the screen beneath.
    bool dispatchBack();
    bool dispatchMenu();
    bool dispatchEnter();
    bool dispatchCharacter(const std::string& character);
    bool dispatchDelete();

    // Forgets every receiver (test start, director reset).
    void reset();

private:
    KeypadDispatcher() = default;
    template <typename Press>
    bool dispatch(Press press);

    struct Entry {
        KeypadDelegate* delegate;
        std::uint64_t order;
    };
    std::vector<Entry> entries; // oldest first
    std::uint64_t nextOrder = 1;
};

} // namespace stage
