/*
 * Keeps one attached text receiver and the keyboard's open state, and passes typed text and
 * deletions to that receiver. Attaching and detaching ask the receivers first, while a forced
 * detach only tells them. Callbacks may run outside code, so receivers that are also a Ref are
 * held by a RefPtr meanwhile.
 */
#include "stage/InputMethod.h"

#include "stage/Ref.h"

namespace stage {

InputMethodReceiver::~InputMethodReceiver()
{
    // Only the address is used, as the derived part of the receiver is already gone.
    InputMethod::getInstance().forget(this);
}

InputMethod& InputMethod::getInstance()
{
    // Kept for the life of the process: receivers destroyed during static destruction still
    // unregister themselves.
    static InputMethod* inputMethod = new InputMethod();
    return *inputMethod;
}

void InputMethod::setKeyboard(bool open)
{
    // Counts and the switch follow real changes only: when one receiver takes over from another,
    // the keyboard stays open and nothing is counted.
    if (keyboardOpen == open)
        return;
    keyboardOpen = open;
    ++(open ? opened : closed);
    if (keyboardSwitch)
        keyboardSwitch(open);
}

bool InputMethod::attach(InputMethodReceiver* receiver)
{
    if (!receiver)
        return false;
    if (attached == receiver)
        return true;
    RefPtr<Ref> protector(dynamic_cast<Ref*>(receiver));
    if (!receiver->canAttachWithIME())
        return false;
    if (InputMethodReceiver* previous = attached) {
        RefPtr<Ref> previousProtector(dynamic_cast<Ref*>(previous));
        if (!previous->canDetachWithIME())
            return false;
        if (attached != previous)
            return false; // the previous receiver changed the attachment meanwhile
        attached = nullptr;
        previous->didDetachWithIME();
    }
    attached = receiver;
    setKeyboard(true);
    receiver->didAttachWithIME();
    return true;
}

bool InputMethod::detach(InputMethodReceiver* receiver)
{
    if (!receiver || attached != receiver)
        return false;
    RefPtr<Ref> protector(dynamic_cast<Ref*>(receiver));
    // Checked again because the receiver may have changed the attachment while being asked.
    if (!receiver->canDetachWithIME() || attached != receiver)
        return false;
    attached = nullptr;
    setKeyboard(false);
    receiver->didDetachWithIME();
    return true;
}

void InputMethod::forceDetach(InputMethodReceiver* receiver)
{
    if (!receiver || attached != receiver)
        return;
    RefPtr<Ref> protector(dynamic_cast<Ref*>(receiver));
    // Cleared before the callback, so the receiver already finds itself detached when told.
    attached = nullptr;
    setKeyboard(false);
    receiver->didDetachWithIME();
}

void InputMethod::insertText(const std::string& text)
{
    if (!attached || text.empty())
        return;
    RefPtr<Ref> protector(dynamic_cast<Ref*>(attached));
    attached->insertText(text);
}

void InputMethod::deleteBackward()
{
    if (!attached)
        return;
    RefPtr<Ref> protector(dynamic_cast<Ref*>(attached));
    attached->deleteBackward();
}

void InputMethod::keyboardClosedByPlayer()
{
    if (attached)
        forceDetach(attached);
    else
        setKeyboard(false);
}

void InputMethod::forget(InputMethodReceiver* receiver)
{
    if (attached != receiver)
        return;
    attached = nullptr;
    setKeyboard(false);
}

void InputMethod::reset()
{
    // Set directly rather than through setKeyboard, so the switch isn't called and no closing is
    // counted.
    attached = nullptr;
    keyboardOpen = false;
    opened = 0;
    closed = 0;
    keyboardSwitch = nullptr;
}

} // namespace stage
