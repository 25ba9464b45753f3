/*
 * Supplies the base life cycle of actions and turns frame time into progress. Starting resets the
 * elapsed time or the done flag, so one action object can be run again.
 */
#include "stage/Action.h"

#include <algorithm>

namespace stage {

void Action::startWithTarget(Node* node)
{
    target = node;
    originalTarget = node;
}

void Action::stop()
{
    target = nullptr;
}

void Action::step(float)
{
}

void Action::update(float)
{
}

bool ActionInterval::initWithDuration(float seconds)
{
    duration = std::max(0.0f, seconds);
    return true;
}

void ActionInterval::startWithTarget(Node* node)
{
    Action::startWithTarget(node);
    elapsed = 0;
}

void ActionInterval::step(float dt)
{
    elapsed += dt;
    // A zero duration always takes this branch, so the division below never sees zero. With
    // duration 2, an elapsed 0.5 gives progress 0.25.
    if (elapsed + kActionTimeSlack >= duration)
        update(1);
    else
        update(static_cast<float>(std::clamp(elapsed / duration, 0.0, 1.0)));
}

void ActionInstant::startWithTarget(Node* node)
{
    Action::startWithTarget(node);
    done = false;
}

void ActionInstant::update(float)
{
    if (done)
        return;
    done = true;
    execute();
}

} // namespace stage
