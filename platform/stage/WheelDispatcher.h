#pragma once

#include "stage/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace stage {

// Where a scroll came from: the clicks of a mouse wheel, or the continuous scroll of a trackpad
// (fractional steps, many per second, ending when the fingers lift).
enum class WheelKind { Notched, Smooth };

// One scroll step. Deltas are in wheel units (one click of a mouse wheel is 1), positive y away
// from the user ("scroll up"), positive x to the right; the location is a world point.
struct WheelEvent {
    Vec2 location;
    float dx = 0;
    float dy = 0;
    WheelKind kind = WheelKind::Notched;
};

// A receiver of scroll steps. It unregisters itself when it is destroyed.
class WheelDelegate {
public:
    WheelDelegate() = default;
    WheelDelegate(const WheelDelegate&) = delete;
    WheelDelegate& operator=(const WheelDelegate&) = delete;
    virtual ~WheelDelegate();

    // True when the receiver used the step (no one else is offered it).
    virtual bool onWheel(const WheelEvent& event) = 0;
};

// Routes scroll steps from the window (or the headless driver) to receivers, the most recently
// registered first, until one uses the step; a step none of them uses scrolls the scroll view
// under the pointer (ScrollView::findUnder, ScrollView::scrollByWheel). Registering or removing receivers from inside a
// receiver is safe: a receiver removed meanwhile is not called. Main thread only.
class WheelDispatcher {
public:
    static WheelDispatcher& getInstance();

    // Registering a receiver again moves it to the front.
    void addDelegate(WheelDelegate* delegate);
    void removeDelegate(WheelDelegate* delegate);
    bool isRegistered(const WheelDelegate* delegate) const;
    // True when a receiver (or a scroll view) used the step.
    bool dispatch(const WheelEvent& event);
    void reset() { entries.clear(); }

private:
    WheelDispatcher() = default;

    struct Entry {
        WheelDelegate* delegate = nullptr;
        bool alive = true;
    };
    std::vector<std::shared_ptr<Entry>> entries; // newest first
};

} // namespace stage
