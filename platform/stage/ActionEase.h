#pragma once

#include "stage/Action.h"

namespace stage {

// Runs an action fast at first and slowing towards its end: progress t becomes t^(1/rate).
// A rate of 1 (or not above 0) leaves the action linear.
class EaseOut : public ActionInterval {
public:
    // Null when the action is null.
    static EaseOut* create(ActionInterval* action, float rate);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float progress) override;
    float getRate() const { return rate; }

protected:
    EaseOut() = default;

private:
    RefPtr<ActionInterval> inner;
    float rate = 1;
};

} // namespace stage
