/*
 * Follows one finger from touchBegan through touchMoved to touchEnded, turning its vertical travel
 * into drag steps, a tap-or-drag verdict and a slide speed.
 */
#include "scenes/map/MapTouchTracker.h"

#include <cmath>

void MapTouchTracker::touchBegan(stage::Vec2 location, std::int64_t nowMilliseconds)
{
    touchBeganPoint = location;
    lastTouchPoint = location;
    slideVelocity = 0;
    touchBeganTime = nowMilliseconds;
}

float MapTouchTracker::touchMoved(stage::Vec2 location)
{
    float dy = location.y - lastTouchPoint.y;
    lastTouchPoint = location;
    return dy;
}

MapTouchTracker::Ending MapTouchTracker::touchEnded(stage::Vec2 location, std::int64_t nowMilliseconds)
{
    const float distance = location.y - touchBeganPoint.y;
    dragged = std::fabs(distance) > kTapSlop;
    // A slow touch keeps the zero speed set in touchBegan; 100 points within 150 ms give 450.
    if (nowMilliseconds - touchBeganTime > kFlickMilliseconds)
        return {};
    slideVelocity = distance * kSlideSpeedPerPoint;
    return { true, slideVelocity };
}
