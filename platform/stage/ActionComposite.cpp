/*
 * Combines actions into larger ones that run in order, side by side or repeatedly. Sequence, Spawn
 * and Repeat convert their own progress back into seconds, then give their children progress
 * within their own spans; RepeatForever passes frame time on instead. Children are started and
 * stopped by their container, which tracks which are running. Since a child's update may stop the
 * container, the target is checked again after such updates.
 */
#include "stage/ActionComposite.h"

#include <algorithm>

namespace stage {

namespace {

std::vector<RefPtr<FiniteTimeAction>> keepNonNull(const std::vector<FiniteTimeAction*>& list)
{
    std::vector<RefPtr<FiniteTimeAction>> kept;
    for (FiniteTimeAction* action : list) {
        if (action)
            kept.emplace_back(action);
    }
    return kept;
}

float fraction(double part, double whole)
{
    // A child without length has no meaningful fraction and counts as complete.
    return whole > 0 ? static_cast<float>(std::clamp(part / whole, 0.0, 1.0)) : 1.0f;
}

} // namespace

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& list)
{
    auto* sequence = new Sequence();
    sequence->actions = keepNonNull(list);
    float total = 0;
    for (const auto& action : sequence->actions)
        total += action->getDuration();
    return autoreleaseIfInitialised(sequence, sequence->initWithDuration(total));
}

void Sequence::startWithTarget(Node* node)
{
    ActionInterval::startWithTarget(node);
    current = 0;
    currentStart = 0;
    currentStarted = false;
}

void Sequence::stop()
{
    // Only the running child is stopped: earlier ones were stopped as they finished and later ones
    // never started. The flag is cleared first, so a nested stop does not stop the child twice.
    if (current < actions.size() && currentStarted) {
        currentStarted = false;
        actions[current]->stop();
    }
    ActionInterval::stop();
}

void Sequence::update(float progress)
{
    if (!target)
        return;
    // A child's call-back may release the last outside reference; this one keeps the object alive
    // until the method returns.
    RefPtr<Sequence> protector = this;
    const double now = static_cast<double>(progress) * getDuration();
    // One large frame step may finish several children. With lengths 1 and 2, progress 0.5 means
    // 1.5 seconds: the first gets update(1) and stop, then the second starts and receives 0.5 / 2
    // = 0.25.
    while (current < actions.size()) {
        RefPtr<FiniteTimeAction> action = actions[current];
        if (!currentStarted) {
            action->startWithTarget(target);
            currentStarted = true;
        }
        const double end = currentStart + action->getDuration();
        // At progress 1 the time comparison is bypassed, so rounding in the summed durations
        // cannot leave a child unfinished.
        if (progress < 1 && now + kActionTimeSlack < end) {
            action->update(fraction(now - currentStart, action->getDuration()));
            return;
        }
        action->update(1);
        // A call-back may have stopped this sequence (and the action with it).
        if (!target)
            return;
        action->stop();
        currentStarted = false;
        currentStart = end;
        ++current;
    }
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& list)
{
    auto* spawn = new Spawn();
    spawn->actions = keepNonNull(list);
    // The longest child sets the duration; shorter ones finish early and are then skipped.
    float longest = 0;
    for (const auto& action : spawn->actions)
        longest = std::max(longest, action->getDuration());
    return autoreleaseIfInitialised(spawn, spawn->initWithDuration(longest));
}

void Spawn::startWithTarget(Node* node)
{
    ActionInterval::startWithTarget(node);
    finished.assign(actions.size(), false);
    for (auto& action : actions)
        action->startWithTarget(node);
}

void Spawn::stop()
{
    for (std::size_t i = 0; i < actions.size(); ++i) {
        // The list of flags is empty until the first start, so stopping before that touches no
        // child.
        if (i < finished.size() && !finished[i]) {
            finished[i] = true;
            actions[i]->stop();
        }
    }
    ActionInterval::stop();
}

void Spawn::update(float progress)
{
    if (!target)
        return;
    RefPtr<Spawn> protector = this;
    const double now = static_cast<double>(progress) * getDuration();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (finished[i])
            continue;
        RefPtr<FiniteTimeAction> action = actions[i];
        const double length = action->getDuration();
        if (progress < 1 && now + kActionTimeSlack < length) {
            action->update(fraction(now, length));
        } else {
            // Marked before the update, so if a call-back stops the whole spawn, this child is
            // stopped only once, below.
            finished[i] = true;
            action->update(1);
            action->stop();
        }
        if (!target)
            return;
    }
}

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times)
{
    if (!action)
        return nullptr;
    auto* repeat = new Repeat();
    repeat->inner = action;
    repeat->times = times;
    return autoreleaseIfInitialised(repeat,
                                    repeat->initWithDuration(action->getDuration() * static_cast<float>(times)));
}

void Repeat::startWithTarget(Node* node)
{
    ActionInterval::startWithTarget(node);
    completed = 0;
    innerStarted = false;
}

void Repeat::stop()
{
    if (innerStarted) {
        innerStarted = false;
        inner->stop();
    }
    ActionInterval::stop();
}

// Rounds are counted, not derived from progress, so a long frame still runs each skipped round
// from start to stop. With a 2-second inner action repeated 3 times, progress 0.75 is 4.5 seconds:
// two rounds complete and the third gets 0.5 / 2 = 0.25. Zero repetitions never start the inner
// action.
void Repeat::update(float progress)
{
    if (!target)
        return;
    RefPtr<Repeat> protector = this;
    const double round = inner->getDuration();
    const double now = static_cast<double>(progress) * getDuration();
    while (completed < times) {
        if (!innerStarted) {
            inner->startWithTarget(target);
            innerStarted = true;
        }
        const double roundStart = completed * round;
        if (progress < 1 && now + kActionTimeSlack < roundStart + round) {
            inner->update(fraction(now - roundStart, round));
            return;
        }
        inner->update(1);
        if (!target)
            return;
        inner->stop();
        innerStarted = false;
        ++completed;
    }
}

RepeatForever* RepeatForever::create(ActionInterval* action)
{
    if (!action)
        return nullptr;
    auto* repeat = new RepeatForever();
    repeat->inner = action;
    return autoreleaseIfInitialised(repeat, true);
}

void RepeatForever::startWithTarget(Node* node)
{
    Action::startWithTarget(node);
    inner->startWithTarget(node);
}

void RepeatForever::stop()
{
    inner->stop();
    Action::stop();
}

void RepeatForever::step(float dt)
{
    if (!target)
        return;
    RefPtr<RepeatForever> protector = this;
    inner->step(dt);
    // With a 1-second round at 0.9, a step of 0.3 reaches 1.2; the action restarts and receives
    // the remaining 0.2. A carry longer than a round goes through the loop again.
    while (target && inner->isDone()) {
        // What the round ran past its end (slightly negative within the slack) starts the next.
        const double carry = inner->getElapsed() - inner->getDuration();
        inner->stop();
        inner->startWithTarget(target);
        // An inner action without length is done at once after each restart, so it is limited to
        // one restart per step; otherwise this loop would not end.
        if (inner->getDuration() <= 0 || carry == 0)
            break;
        inner->step(static_cast<float>(carry));
    }
}

} // namespace stage
