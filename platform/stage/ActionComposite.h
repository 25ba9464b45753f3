#pragma once

#include "stage/Action.h"

#include <concepts>
#include <initializer_list>
#include <vector>

namespace stage {

// Runs actions one after the other. An action is started (reads its start values) when its
// turn comes and ends on update(1) before the next one starts, so instant actions between them
// (call-backs) run exactly once, in order, on the frame their time is reached. Null entries are
// skipped.
class Sequence : public ActionInterval {
public:
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions)
    {
        return create(std::vector<FiniteTimeAction*>(actions));
    }
    template <typename... Actions>
    requires(sizeof...(Actions) > 0
             && (std::convertible_to<Actions, FiniteTimeAction*> && ...)) static Sequence* create(Actions... actions)
    {
        return create(std::vector<FiniteTimeAction*> { static_cast<FiniteTimeAction*>(actions)... });
    }

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float progress) override;

protected:
    Sequence() = default;

private:
    std::vector<RefPtr<FiniteTimeAction>> actions;
    std::size_t current = 0;
    double currentStart = 0;
    bool currentStarted = false;
};

// Runs actions side by side; it lasts as long as the longest. Null entries are skipped.
class Spawn : public ActionInterval {
public:
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions)
    {
        return create(std::vector<FiniteTimeAction*>(actions));
    }
    template <typename... Actions>
    requires(sizeof...(Actions) > 0
             && (std::convertible_to<Actions, FiniteTimeAction*> && ...)) static Spawn* create(Actions... actions)
    {
        return create(std::vector<FiniteTimeAction*> { static_cast<FiniteTimeAction*>(actions)... });
    }

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float progress) override;

protected:
    Spawn() = default;

private:
    std::vector<RefPtr<FiniteTimeAction>> actions;
    std::vector<bool> finished;
};

// Runs an action `times` times in a row; each round starts afresh from the node's state then.
class Repeat : public ActionInterval {
public:
    // Null when the action is null.
    static Repeat* create(FiniteTimeAction* action, unsigned times);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float progress) override;

protected:
    Repeat() = default;

private:
    RefPtr<FiniteTimeAction> inner;
    unsigned times = 0;
    unsigned completed = 0;
    bool innerStarted = false;
};

// Runs an action round after round until stopped. Time past the end of a round is carried into
// the next one, so the rounds never drift from the frame time. An action of no duration runs
// one round per frame.
class RepeatForever : public Action {
public:
    // Null when the action is null.
    static RepeatForever* create(ActionInterval* action);

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    ActionInterval* getInnerAction() const { return inner.get(); }

protected:
    RepeatForever() = default;

private:
    RefPtr<ActionInterval> inner;
};

} // namespace stage
