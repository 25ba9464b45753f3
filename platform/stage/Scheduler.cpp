/*
 * Keeps per-frame updates and timers as heap-allocated entries and calls them from one tick
 * function. Removal only marks an entry dead; compact frees the dead ones, and it waits until no
 * tick is running, because an entry's own function may be executing. Updates stay sorted by
 * priority, so those registered during a tick wait in pendingUpdates and are merged in afterwards,
 * while timers are simply appended. Each entry pairs a weak reference, which tells whether its
 * target still lives, with a raw pointer used for matching.
 */
#include "stage/Scheduler.h"

#include <algorithm>
#include <cassert>

namespace stage {

namespace {
// Tolerance in seconds for calling a timer due. restart also takes it as the shortest interval:
// with a smaller one, elapsed + kDueSlack would reach it even at elapsed 0, and the catch-up loop
// in update would not end for a timer that repeats forever.
constexpr double kDueSlack = 1e-5;
}

struct Scheduler::Entry {
    WeakPtr<Ref> target;
    // Compared but not dereferenced, as the object may be gone. Null means the timer belongs to no
    // target.
    Ref* rawTarget = nullptr;
    SEL_SCHEDULE selector = nullptr;
    std::string key;
    std::function<void(float)> callback;
    int priority = 0;
    unsigned long long sequence = 0;
    double interval = 0;
    double delay = 0;
    unsigned repeat = 0;
    double elapsed = 0;
    // Firings since the last restart; the timer ends once this exceeds repeat, so repeat 2 gives 3
    // calls.
    unsigned fired = 0;
    bool inDelay = false;
    bool paused = false;
    bool dead = false;

    // Null when the target is gone; `alive` tells a missing target apart from none.
    Ref* liveTarget(bool& alive) const
    {
        if (!rawTarget) {
            alive = true;
            return nullptr;
        }
        Ref* current = target.get();
        alive = current != nullptr;
        return current;
    }

    // Leaves paused and the list position alone, so rescheduling a paused timer does not wake it,
    // whatever `paused` argument schedule was given.
    void restart(float newInterval, unsigned newRepeat, float newDelay)
    {
        interval = newInterval < kDueSlack ? 0 : newInterval;
        repeat = newRepeat;
        delay = newDelay;
        elapsed = 0;
        fired = 0;
        inDelay = newDelay > 0;
    }
};

// Defined here because destroying the entry vectors needs the complete Entry type, which the
// header only declares.
Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

void Scheduler::scheduleUpdate(Ref* target, int priority, bool paused, std::function<void(float)> callback)
{
    assert(target && callback);
    // Removing first keeps one live update per target. The replacement is a new entry, so it goes
    // behind others of its priority.
    unscheduleUpdate(target);
    auto entry = std::make_unique<Entry>();
    entry->target = target;
    entry->rawTarget = target;
    entry->callback = std::move(callback);
    entry->priority = priority;
    entry->sequence = nextSequence++;
    entry->paused = paused;
    // Inserting by priority now would shift the entries that update is indexing through, so one
    // could run twice or be skipped.
    if (ticking) {
        pendingUpdates.push_back(std::move(entry));
        return;
    }
    // upper_bound lands after equal priorities: adding priority 0 to 0, 0, 5 gives index 2.
    auto position = std::upper_bound(updates.begin(), updates.end(), entry,
                                     [](const auto& a, const auto& b) { return a->priority < b->priority; });
    updates.insert(position, std::move(entry));
}

void Scheduler::unscheduleUpdate(Ref* target)
{
    for (auto* list : { &updates, &pendingUpdates }) {
        for (auto& entry : *list) {
            if (!entry->dead && entry->rawTarget == target) {
                entry->dead = true;
                needsCompaction = true;
            }
        }
    }
    if (!ticking)
        compact();
}

bool Scheduler::isUpdateScheduled(Ref* target) const
{
    for (const auto* list : { &updates, &pendingUpdates }) {
        for (const auto& entry : *list) {
            bool alive = false;
            if (!entry->dead && entry->rawTarget == target && entry->liveTarget(alive) && alive)
                return true;
        }
    }
    return false;
}

Scheduler::Entry* Scheduler::findTimer(Ref* target, SEL_SCHEDULE selector, const std::string* key) const
{
    for (const auto& entry : timers) {
        if (entry->dead || entry->rawTarget != target)
            continue;
        // A destroyed target's address can be reused by a new object; without this check the new
        // one would match the old object's timer.
        bool alive = false;
        entry->liveTarget(alive);
        if (!alive)
            continue;
        if (selector ? entry->selector == selector : (!entry->selector && key && entry->key == *key))
            return entry.get();
    }
    return nullptr;
}

void Scheduler::addTimer(std::unique_ptr<Entry> entry)
{
    entry->sequence = nextSequence++;
    timers.push_back(std::move(entry));
}

void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned repeat, float delay, bool paused)
{
    assert(selector && target);
    if (Entry* existing = findTimer(target, selector, nullptr)) {
        existing->restart(interval, repeat, delay);
        return;
    }
    auto entry = std::make_unique<Entry>();
    entry->target = target;
    entry->rawTarget = target;
    entry->selector = selector;
    entry->paused = paused;
    entry->restart(interval, repeat, delay);
    addTimer(std::move(entry));
}

void Scheduler::schedule(std::function<void(float)> callback, Ref* target, const std::string& key, float interval,
                         unsigned repeat, float delay, bool paused)
{
    assert(callback);
    if (Entry* existing = findTimer(target, nullptr, &key)) {
        existing->callback = std::move(callback);
        existing->restart(interval, repeat, delay);
        return;
    }
    auto entry = std::make_unique<Entry>();
    if (target) {
        entry->target = target;
        entry->rawTarget = target;
    }
    entry->key = key;
    entry->callback = std::move(callback);
    entry->paused = paused;
    entry->restart(interval, repeat, delay);
    addTimer(std::move(entry));
}

void Scheduler::unschedule(SEL_SCHEDULE selector, Ref* target)
{
    if (Entry* entry = findTimer(target, selector, nullptr)) {
        entry->dead = true;
        needsCompaction = true;
        if (!ticking)
            compact();
    }
}

void Scheduler::unschedule(const std::string& key, Ref* target)
{
    if (Entry* entry = findTimer(target, nullptr, &key)) {
        entry->dead = true;
        needsCompaction = true;
        if (!ticking)
            compact();
    }
}

bool Scheduler::isScheduled(SEL_SCHEDULE selector, Ref* target) const
{
    return findTimer(target, selector, nullptr) != nullptr;
}

bool Scheduler::isScheduled(const std::string& key, Ref* target) const
{
    return findTimer(target, nullptr, &key) != nullptr;
}

void Scheduler::unscheduleAllForTarget(Ref* target)
{
    // Timers without a target store null, so a null argument would otherwise remove all of them.
    if (!target)
        return;
    for (auto* list : { &updates, &pendingUpdates, &timers }) {
        for (auto& entry : *list) {
            if (!entry->dead && entry->rawTarget == target) {
                entry->dead = true;
                needsCompaction = true;
            }
        }
    }
    if (!ticking)
        compact();
}

void Scheduler::unscheduleAll()
{
    for (auto* list : { &updates, &pendingUpdates, &timers }) {
        for (auto& entry : *list)
            entry->dead = true;
    }
    needsCompaction = true;
    if (!ticking)
        compact();
}

// update skips a paused entry before adding dt, so a timer resumes with the elapsed time it had.
// Entries scheduled later follow their own paused argument.
void Scheduler::pauseTarget(Ref* target)
{
    for (auto* list : { &updates, &pendingUpdates, &timers }) {
        for (auto& entry : *list) {
            if (entry->rawTarget == target)
                entry->paused = true;
        }
    }
}

void Scheduler::resumeTarget(Ref* target)
{
    for (auto* list : { &updates, &pendingUpdates, &timers }) {
        for (auto& entry : *list) {
            if (entry->rawTarget == target)
                entry->paused = false;
        }
    }
}

void Scheduler::update(float dt)
{
    assert(!ticking && "Scheduler::update is not re-entrant");
    ticking = true;

    // Entries are owned through unique_ptr and only freed by compaction after the tick, so the
    // pointers below stay valid while call-backs add and remove entries.
    const std::size_t updateCount = updates.size();
    for (std::size_t i = 0; i < updateCount; ++i) {
        Entry* entry = updates[i].get();
        if (entry->dead || entry->paused)
            continue;
        bool alive = false;
        RefPtr<Ref> protector = entry->liveTarget(alive);
        if (!alive) {
            entry->dead = true;
            needsCompaction = true;
            continue;
        }
        entry->callback(dt);
    }

    const std::size_t timerCount = timers.size();
    for (std::size_t i = 0; i < timerCount; ++i) {
        Entry* entry = timers[i].get();
        if (entry->dead || entry->paused)
            continue;
        bool alive = false;
        RefPtr<Ref> protector = entry->liveTarget(alive);
        if (!alive) {
            entry->dead = true;
            needsCompaction = true;
            continue;
        }
        entry->elapsed += dt;
        for (;;) {
            // The end of the delay is itself the first firing. With delay 0.5, interval 0.1 and
            // elapsed 0.62, the loop fires at 0.5, leaving 0.12, then at 0.1, leaving 0.02, and
            // stops.
            const double due = entry->inDelay ? entry->delay : entry->interval;
            if (entry->elapsed + kDueSlack < due)
                break;
            // The remainder carries over so that firings do not drift; a firing within the slack
            // makes it slightly negative, hence the floor at 0.
            entry->elapsed = std::max(0.0, entry->elapsed - due);
            entry->inDelay = false;
            ++entry->fired;
            if (entry->repeat != kRepeatForever && entry->fired > entry->repeat) {
                // Marked before the last call, so that a call-back scheduling the same timer again
                // gets a new entry instead of restarting one that is about to be dropped.
                entry->dead = true;
                needsCompaction = true;
            }
            const auto seconds = static_cast<float>(due > 0 ? due : dt);
            const unsigned long long sequence = entry->sequence;
            // restart sets fired to 0, while it is at least 1 here, so a difference after the call
            // means the timer was rescheduled.
            const unsigned firedBefore = entry->fired;
            if (entry->selector)
                (protector.get()->*(entry->selector))(seconds);
            else
                entry->callback(seconds);
            // Stop when the call-back unscheduled, paused or rescheduled this timer.
            if (entry->dead || entry->paused || entry->sequence != sequence || entry->fired != firedBefore)
                break;
            if (entry->interval <= 0) {
                entry->elapsed = 0;
                break;
            }
        }
    }

    ticking = false;
    if (!pendingUpdates.empty()) {
        for (auto& entry : pendingUpdates) {
            if (entry->dead)
                continue;
            auto position = std::upper_bound(updates.begin(), updates.end(), entry,
                                             [](const auto& a, const auto& b) { return a->priority < b->priority; });
            updates.insert(position, std::move(entry));
        }
        // The merged entries left null pointers behind, which compact would dereference, so the
        // list is emptied before it runs.
        pendingUpdates.clear();
    }
    compact();
}

// Entries whose target died go too, but a death alone does not set needsCompaction, so such
// entries can stay in the lists for a while. That is why lookups and counts test for a live
// target.
void Scheduler::compact()
{
    if (!needsCompaction)
        return;
    needsCompaction = false;
    auto gone = [](const std::unique_ptr<Entry>& entry) {
        bool alive = false;
        entry->liveTarget(alive);
        return entry->dead || !alive;
    };
    for (auto* list : { &updates, &pendingUpdates, &timers })
        std::erase_if(*list, gone);
}

std::size_t Scheduler::getTimerCount() const
{
    return static_cast<std::size_t>(std::count_if(timers.begin(), timers.end(), [](const auto& entry) {
        bool alive = false;
        entry->liveTarget(alive);
        return !entry->dead && alive;
    }));
}

std::size_t Scheduler::getUpdateCount() const
{
    std::size_t count = 0;
    for (const auto* list : { &updates, &pendingUpdates }) {
        for (const auto& entry : *list) {
            bool alive = false;
            entry->liveTarget(alive);
            if (!entry->dead && alive)
                ++count;
        }
    }
    return count;
}

} // namespace stage
