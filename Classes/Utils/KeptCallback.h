#pragma once

#include "stage/Ref.h"

#include <type_traits>

// A callback object (Callbacks.h) that keeps its target, a stage object, alive for as long as
// the callback exists: for an answer that comes on a later frame (from the host), after which
// the target may have left the screen. The receiver deletes the callback after calling it, or
// without calling it, and the target goes with it then. The target checks for itself whether it
// still has anything to do when it is called.
//
//   FacebookUtils::loginFacebook(new KeptCallback<StringCallback<Screen>>(this, &Screen::onToken));
template <typename Callback>
class KeptCallback : public Callback {
public:
    using Callback::Callback;

private:
    using Target = std::remove_pointer_t<decltype(Callback::target)>;
    stage::RefPtr<Target> keep { this->target };
};
