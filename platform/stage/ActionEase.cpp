/*
 * Bends the time of a wrapped action: the wrapper takes over the inner action's duration, starts
 * and stops it together with itself, and hands it a remapped progress.
 */
#include "stage/ActionEase.h"

#include <algorithm>
#include <cmath>

namespace stage {

EaseOut* EaseOut::create(ActionInterval* action, float rate)
{
    if (!action)
        return nullptr;
    auto* ease = new EaseOut();
    ease->inner = action;
    ease->rate = rate > 0 ? rate : 1;
    return autoreleaseIfInitialised(ease, ease->initWithDuration(action->getDuration()));
}

void EaseOut::startWithTarget(Node* node)
{
    ActionInterval::startWithTarget(node);
    inner->startWithTarget(node);
}

void EaseOut::stop()
{
    inner->stop();
    ActionInterval::stop();
}

void EaseOut::update(float progress)
{
    if (!target)
        return;
    // At rate 2, progress 0.25 reaches the inner action as 0.5; the end is passed as exactly 1.
    if (progress >= 1)
        inner->update(1);
    else
        inner->update(std::pow(std::max(progress, 0.0f), 1.0f / rate));
}

} // namespace stage
