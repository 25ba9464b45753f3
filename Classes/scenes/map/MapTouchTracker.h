#pragma once

#include "stage/Geometry.h"

#include <cstdint>

// One finger on the chapter map: how far it dragged the strip since it was last seen, whether it
// was a tap or a drag, and whether it ended as a flick that sets the strip sliding. Times are
// milliseconds since 1970 (Clock::millisecondsOfDay), taken by the caller. Main thread only.
class MapTouchTracker {
public:
    // A finger that moves more than this many points vertically between down and up has dragged.
    static constexpr float kTapSlop = 10;
    // A touch that lasts at most this long is a flick.
    static constexpr std::int64_t kFlickMilliseconds = 179;
    // A flick of d points slides the strip at d * 4.5 points per second ...
    static constexpr float kSlideSpeedPerPoint = 4.5f;
    // ... for this long, without slowing down.
    static constexpr float kSlideSeconds = 1.5f;

    void touchBegan(stage::Vec2 location, std::int64_t nowMilliseconds);
    // The vertical distance since the finger was last seen (only the vertical part is used).
    float touchMoved(stage::Vec2 location);
    // Decides `dragged`; answers the slide speed (points per second, positive moves the strip up)
    // when the touch was a flick, else zero with `flicked` false.
    struct Ending {
        bool flicked = false;
        float slideVelocity = 0;
    };
    Ending touchEnded(stage::Vec2 location, std::int64_t nowMilliseconds);

    stage::Vec2 touchBeganPoint;
    stage::Vec2 lastTouchPoint;
    std::int64_t touchBeganTime = 0;
    // The last finished touch moved more than kTapSlop points vertically.
    bool dragged = false;
    float slideVelocity = 0;
};
