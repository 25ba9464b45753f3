// Touch and back-key handling of Layer.
#include "stage/Layer.h"

namespace stage {

void Layer::registerWithTouchDispatcher()
{
    TouchDispatcher& dispatcher = TouchDispatcher::getInstance();
    if (touchMode == TouchMode::AllAtOnce)
        dispatcher.addStandardDelegate(this, touchPriority);
    else
        dispatcher.addTargetedDelegate(this, touchPriority, swallowsTouches ? Swallow::Yes : Swallow::No);
}

// Takes the layer off under both delegate types, so it works whichever mode was in force at
// registration. The casts choose the overload, as a Layer converts to either type.
static void unregisterFromTouchDispatcher(Layer* layer)
{
    TouchDispatcher& dispatcher = TouchDispatcher::getInstance();
    dispatcher.removeDelegate(static_cast<TargetedTouchDelegate*>(layer));
    dispatcher.removeDelegate(static_cast<StandardTouchDelegate*>(layer));
}

void Layer::setTouchEnabled(bool enabled)
{
    if (touchEnabled == enabled)
        return;
    touchEnabled = enabled;
    // A layer that is not running only remembers the flag; onEnter registers it.
    if (!isRunning())
        return;
    if (enabled)
        registerWithTouchDispatcher();
    else
        unregisterFromTouchDispatcher(this);
}

void Layer::setTouchMode(TouchMode mode)
{
    if (touchMode == mode)
        return;
    touchMode = mode;
    if (touchEnabled && isRunning()) {
        // touchMode already holds the new mode here. Removal does not depend on it, so the old
        // registration cannot stay beside the new one.
        unregisterFromTouchDispatcher(this);
        registerWithTouchDispatcher();
    }
}

void Layer::setTouchPriority(int priority)
{
    if (touchPriority == priority)
        return;
    touchPriority = priority;
    // Registering again keeps the place in the order and takes the new settings.
    if (touchEnabled && isRunning())
        registerWithTouchDispatcher();
}

void Layer::setSwallowsTouches(bool swallows)
{
    if (swallowsTouches == swallows)
        return;
    swallowsTouches = swallows;
    // Registering again keeps the place in the order and takes the new settings.
    if (touchEnabled && isRunning())
        registerWithTouchDispatcher();
}

void Layer::setKeypadEnabled(bool enabled)
{
    // Unlike touches, this reaches the dispatcher whether or not the layer is running.
    keypadEnabled = enabled;
    KeypadDispatcher::getInstance().setEnabled(this, enabled);
}

bool Layer::onTouchBegan(Touch* touch)
{
    return isVisibleInWorld(this);
}

void Layer::onEnter()
{
    // Comes before Node::onEnter, which enters the children, so that the layer registers ahead of
    // them.
    if (touchEnabled)
        registerWithTouchDispatcher();
    Node::onEnter();
}

void Layer::onExit()
{
    // Done here because setTouchEnabled leaves the dispatcher alone once Node::onExit has cleared
    // the running flag.
    if (touchEnabled)
        unregisterFromTouchDispatcher(this);
    Node::onExit();
}

} // namespace stage
