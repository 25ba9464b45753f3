#pragma once

#include "stage/Node.h"
#include "stage/Ref.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace stage {

// Per-frame updates and timers of the frame loop.
//
// Order within one `update(dt)`: first the per-frame updates, by priority (lower first) and in
// registration order among equal priorities; then the timers, in registration order. Anything
// scheduled during a tick runs from the next tick on. Unscheduling from inside a call-back is
// safe, for the running entry itself and for any other; an entry unscheduled during the tick is
// not called again in it.
//
// Targets are not retained. The scheduler holds a weak reference to each target: when a target
// is destroyed while scheduled, its entries are never called again and are dropped. (Nodes also
// unschedule themselves in `cleanup` and when destroyed.) While a call-back runs, its target is
// kept alive, so a target that releases its last reference from its own call-back (the
// notification hand-over does) is destroyed only after the call-back has returned.
//
// An interval timer fires when the time since its last firing (or its start, or the end of its
// delay) reaches the interval; one long frame fires it as many times as the intervals it spans.
// A timer with interval 0 fires once per tick. `repeat` counts the firings after the first one:
// 0 fires once, kRepeatForever never stops. The call-back gets the seconds of the interval (or of
// the frame, for interval 0). Times within 10 microseconds of the due time count as due, so frame
// steps that add up to an interval fire it on that frame despite float rounding.
//
// Main thread only.
class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Registers the per-frame call-back of a target (one per target; a second call replaces the
    // call-back and priority).
    void scheduleUpdate(Ref* target, int priority, bool paused, std::function<void(float)> callback);
    void unscheduleUpdate(Ref* target);
    bool isUpdateScheduled(Ref* target) const;

    // A timer calling `(target->*selector)(seconds)`, identified by target and member function.
    // Scheduling an identity that is already scheduled changes its interval, repeat and delay and
    // starts its count afresh.
    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned repeat, float delay, bool paused);
    template <typename T>
    void schedule(void (T::*selector)(float), T* target, float interval, unsigned repeat, float delay, bool paused)
    {
        schedule(static_cast<SEL_SCHEDULE>(selector), target, interval, repeat, delay, paused);
    }
    void unschedule(SEL_SCHEDULE selector, Ref* target);
    template <typename T>
    void unschedule(void (T::*selector)(float), T* target)
    {
        unschedule(static_cast<SEL_SCHEDULE>(selector), target);
    }
    bool isScheduled(SEL_SCHEDULE selector, Ref* target) const;

    // A timer calling a function, identified by target and key. The target may be null: the
    // timer then belongs to no object and is identified by its key alone.
    void schedule(std::function<void(float)> callback, Ref* target, const std::string& key, float interval,
                  unsigned repeat, float delay, bool paused);
    void unschedule(const std::string& key, Ref* target);
    bool isScheduled(const std::string& key, Ref* target) const;

    // Every timer and the per-frame update of the target.
    void unscheduleAllForTarget(Ref* target);
    // Everything, of every target.
    void unscheduleAll();

    void pauseTarget(Ref* target);
    void resumeTarget(Ref* target);

    // Runs one tick.
    void update(float dt);

    // Live entries (not unscheduled, target alive).
    std::size_t getTimerCount() const;
    std::size_t getUpdateCount() const;

private:
    struct Entry;
    Entry* findTimer(Ref* target, SEL_SCHEDULE selector, const std::string* key) const;
    void addTimer(std::unique_ptr<Entry> entry);
    void compact();

    std::vector<std::unique_ptr<Entry>> updates;
    std::vector<std::unique_ptr<Entry>> pendingUpdates;
    std::vector<std::unique_ptr<Entry>> timers;
    bool ticking = false;
    bool needsCompaction = false;
    unsigned long long nextSequence = 0;
};

} // namespace stage
