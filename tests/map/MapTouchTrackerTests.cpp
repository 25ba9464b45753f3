/*
 * Feeds a touch tracker points and millisecond times and checks what it makes of them: tap or
 * drag, the step of each move, and flick or not. touchBegan comes first in each case because the
 * later calls measure from what it stored, and a new tracker per case keeps drag state from
 * carrying over.
 */
#include "scenes/map/MapTouchTracker.h"

#include "stage/Clock.h"

#include <gtest/gtest.h>

TEST(MapTouchTrackerTests, TapOrDragByVerticalDistance)
{
    struct Row {
        float dx, dy;
        bool dragged;
    };
    // The limit is exclusive and ignores direction: 10 points up or down is still a tap, 10.5 is a
    // drag. Sideways travel does not count, so 200 points across stays a tap.
    const Row rows[] = { { 0, 10, false }, { 0, -10, false }, { 0, 11, true },
                         { 0, -11, true }, { 200, 0, false }, { 0, 10.5f, true } };
    for (const Row& row : rows) {
        MapTouchTracker tracker;
        tracker.touchBegan({ 300, 400 }, 1000);
        tracker.touchEnded({ 300 + row.dx, 400 + row.dy }, 2000);
        EXPECT_EQ(tracker.dragged, row.dragged) << "moved by (" << row.dx << ", " << row.dy << ")";
    }
}

TEST(MapTouchTrackerTests, MovesReportOnlyTheVerticalStepSinceTheLastSighting)
{
    MapTouchTracker tracker;
    tracker.touchBegan({ 100, 100 }, 0);
    EXPECT_FLOAT_EQ(tracker.touchMoved({ 150, 130 }), 30);
    // The step is taken from the previous move, 125 - 130 = -5, not from the start, which would
    // give 25.
    EXPECT_FLOAT_EQ(tracker.touchMoved({ 90, 125 }), -5);
    EXPECT_EQ(tracker.lastTouchPoint, (stage::Vec2 { 90, 125 }));
    EXPECT_EQ(tracker.touchBeganPoint, (stage::Vec2 { 100, 100 }));
}

TEST(MapTouchTrackerTests, QuickTouchIsAFlickAtFourAndAHalfTimesItsDistancePerSecond)
{
    // Times come from the clock the layer reads; the manual clock makes the boundary exact.
    stage::ManualClock clock(1'700'000'000.0);
    stage::ScopedClock installed(clock);
    struct Row {
        double seconds;
        float dy;
        bool flicked;
        float velocity;
    };
    // A touch is a flick below 180 ms, so 179 ms passes and 180 ms does not. Velocity depends on
    // distance alone: 40 * 4.5 = 180 at both 100 and 179 ms, and -60 gives -270.
    const Row rows[] = { { 0.100, 40, true, 180 }, { 0.179, 40, true, 180 },   { 0.180, 40, false, 0 },
                         { 0.500, -60, false, 0 }, { 0.050, -60, true, -270 }, { 0.000, 0, true, 0 } };
    for (const Row& row : rows) {
        MapTouchTracker tracker;
        tracker.touchBegan({ 300, 400 }, stage::Clock::current().millisecondsOfDay());
        clock.advance(row.seconds);
        MapTouchTracker::Ending ending
            = tracker.touchEnded({ 300, 400 + row.dy }, stage::Clock::current().millisecondsOfDay());
        EXPECT_EQ(ending.flicked, row.flicked) << row.seconds << " s";
        EXPECT_FLOAT_EQ(ending.slideVelocity, row.velocity) << row.seconds << " s";
        clock.advance(10);
    }
    // Over the slide's 1.5 s a 40-point flick carries the strip 270 points further.
    EXPECT_FLOAT_EQ(40 * MapTouchTracker::kSlideSpeedPerPoint * MapTouchTracker::kSlideSeconds, 270);
}
