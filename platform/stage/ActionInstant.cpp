/*
 * Implements actions that do their work in a single execute call: two switch the visibility of the
 * target node and two call back into other code. A call-back action carries either a function
 * object or a member function pointer with a weakly held object. Its execute tries the member
 * pointer first and uses the function object only without one.
 */
#include "stage/ActionInstant.h"

#include "stage/Node.h"

namespace stage {

Show* Show::create()
{
    auto* action = new Show();
    return autoreleaseIfInitialised(action, true);
}

void Show::execute()
{
    if (target)
        target->setVisible(true);
}

Hide* Hide::create()
{
    auto* action = new Hide();
    return autoreleaseIfInitialised(action, true);
}

void Hide::execute()
{
    if (target)
        target->setVisible(false);
}

CallFunc* CallFunc::create(std::function<void()> function)
{
    auto* action = new CallFunc();
    action->function = std::move(function);
    return autoreleaseIfInitialised(action, true);
}

CallFunc* CallFunc::create(Ref* target, SEL_CALLFUNC selector)
{
    auto* action = new CallFunc();
    action->selectorTarget = target;
    action->selector = selector;
    // A null object or selector is reported to the helper as failed initialisation.
    return autoreleaseIfInitialised(action, target && selector);
}

void CallFunc::execute()
{
    // Keep this action (and the target) alive through the call: it may stop the action.
    RefPtr<CallFunc> protector = this;
    if (selector) {
        // The strong reference is empty when the object is gone, and otherwise keeps it alive
        // until the call returns.
        if (RefPtr<Ref> object = selectorTarget.get())
            (object.get()->*selector)();
    } else if (function) {
        function();
    }
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> function)
{
    auto* action = new CallFuncN();
    action->function = std::move(function);
    return autoreleaseIfInitialised(action, true);
}

CallFuncN* CallFuncN::create(Ref* target, SEL_CALLFUNCN selector)
{
    auto* action = new CallFuncN();
    action->selectorTarget = target;
    action->selector = selector;
    return autoreleaseIfInitialised(action, target && selector);
}

void CallFuncN::execute()
{
    // The call may drop the last other reference to this action while its own function object is
    // still running.
    RefPtr<CallFuncN> protector = this;
    Node* node = target;
    if (selector) {
        if (RefPtr<Ref> object = selectorTarget.get())
            (object.get()->*selector)(node);
    } else if (function) {
        function(node);
    }
}

} // namespace stage
