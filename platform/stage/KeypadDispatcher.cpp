/*
 * Keeps a list of key receivers, ordered by when each was switched on, and hands a key press to
 * the newest eligible one. The public dispatch calls differ only in the callback they pass to one
 * shared template, which picks the receiver and keeps it alive during the call. The list holds
 * bare pointers, so it relies on receivers removing themselves on destruction.
 */
#include "stage/KeypadDispatcher.h"

#include "stage/Node.h"

#include <algorithm>

namespace stage {

KeypadDelegate::~KeypadDelegate()
{
    // Only the address is compared during removal, so this works although the derived parts of the
    // object are already gone.
    KeypadDispatcher::getInstance().setEnabled(this, false);
}

KeypadDispatcher& KeypadDispatcher::getInstance()
{
    // Kept for the life of the process: receivers destroyed during static destruction still
    // unregister themselves.
    static KeypadDispatcher* dispatcher = new KeypadDispatcher();
    return *dispatcher;
}

void KeypadDispatcher::setEnabled(KeypadDelegate* delegate, bool enabled)
{
    if (!delegate)
        return;
    auto found
        = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.delegate == delegate; });
    if (enabled) {
        // A receiver already listed keeps its place: after A on, B on, A on, B is still the
        // newest. A must go off and on again to move ahead.
        if (found == entries.end())
            entries.push_back({ delegate, nextOrder++ });
    } else if (found != entries.end()) {
        entries.erase(found);
    }
}

bool KeypadDispatcher::isEnabled(const KeypadDelegate* delegate) const
{
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.delegate == delegate; });
}

KeypadDelegate* KeypadDispatcher::currentReceiver() const
{
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        // A node is part of the running scene exactly while it is running (onEnter..onExit).
        const auto* node = dynamic_cast<const Node*>(entry->delegate);
        if (!node || node->isRunning())
            return entry->delegate;
    }
    return nullptr;
}

template <typename Press>
bool KeypadDispatcher::dispatch(Press press)
{
    KeypadDelegate* receiver = currentReceiver();
    if (!receiver)
        return false;
    // The callback may release the receiver's last reference. For a receiver that is not a Ref the
    // cast gives null, and nothing is held.
    RefPtr<Ref> protector(dynamic_cast<Ref*>(receiver));
    press(*receiver);
    return true;
}

bool KeypadDispatcher::dispatchBack()
{
    return dispatch([](KeypadDelegate& receiver) { receiver.keyBackClicked(); });
}

bool KeypadDispatcher::dispatchMenu()
{
    return dispatch([](KeypadDelegate& receiver) { receiver.keyMenuClicked(); });
}

bool KeypadDispatcher::dispatchCharacter(const std::string& character)
{
    return dispatch([&](KeypadDelegate& receiver) { receiver.keyCharacterClicked(character); });
}

bool KeypadDispatcher::dispatchDelete()
{
    return dispatch([](KeypadDelegate& receiver) { receiver.keyDeleteClicked(); });
}

bool KeypadDispatcher::dispatchEnter()
{
    return dispatch([](KeypadDelegate& receiver) { receiver.keyEnterClicked(); });
}

void KeypadDispatcher::reset()
{
    entries.clear();
}

} // namespace stage
