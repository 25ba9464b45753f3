#pragma once

#include "stage/Ref.h"

namespace stage {

class Node;

// Times within this many seconds of an action's end count as its end, so frame steps that add up
// to a duration finish the action on that frame despite float rounding.
inline constexpr double kActionTimeSlack = 1e-5;

inline constexpr int kActionTagInvalid = -1;

// Something that changes a node over time. Actions are reference-counted, built by `create`
// (autoreleased) and started by `Node::runAction`, after which the action manager holds them.
//
// Life: startWithTarget (reads the start values) -> update(progress) any number of times ->
// stop. An interval action's last update is always exactly update(1), so it ends on its target
// values whatever the frame steps were. An action runs on one node at a time.
class Action : public Ref {
public:
    virtual void startWithTarget(Node* target);
    // Ends the action; the target is forgotten.
    virtual void stop();
    // Forgets a target that is being destroyed, without touching it (no stop effects).
    void forgetTarget() { target = nullptr; }
    virtual bool isDone() const { return true; }
    // Advances by `dt` seconds of frame time (used for the outermost action).
    virtual void step(float dt);
    // Applies the state at `progress` from 0 (start) to 1 (end).
    virtual void update(float progress);

    Node* getTarget() const { return target; }
    // The node the action was last started on, kept after stop.
    Node* getOriginalTarget() const { return originalTarget; }
    int getTag() const { return tag; }
    void setTag(int tag) { this->tag = tag; }

protected:
    Action() = default;

    Node* target = nullptr;
    Node* originalTarget = nullptr;

private:
    int tag = kActionTagInvalid;
};

// An action of known duration, in seconds.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return duration; }

protected:
    float duration = 0;
};

// An action that takes time; stepped by elapsed frame time.
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return elapsed + kActionTimeSlack >= duration; }
    double getElapsed() const { return elapsed; }

protected:
    bool initWithDuration(float seconds);

private:
    double elapsed = 0;
};

// An action that happens at once; `execute` runs exactly once per start.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override { update(1); }
    void update(float progress) override;
    bool isDone() const override { return done; }

protected:
    virtual void execute() = 0;

private:
    bool done = false;
};

} // namespace stage
