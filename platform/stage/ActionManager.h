#pragma once

#include "stage/Ref.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace stage {

class Action;
class Node;

// Steps the running actions of every node once per frame.
//
// The manager retains each action until it is done or stopped; it does not retain the nodes (a
// node removes its actions in `cleanup` and when destroyed). Nodes are stepped in the order in
// which they got their first action, and each node's actions in the order they were run. An
// action run during the step starts being stepped on the next frame; one stopped during the step
// is not stepped again. While a node's actions are stepped the node is kept alive, so a call-back
// that removes it from the tree is safe.
//
// Main thread only.
class ActionManager {
public:
    ActionManager();
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // Starts the action on the target (it reads its start values now). A paused target's
    // actions wait; `paused` is used when the target has no actions yet.
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    // For a node's destructor: forgets its actions without stopping them, since stopping may
    // touch the (half-destroyed) node.
    void dropActionsOfDestroyedTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    std::size_t getNumberOfRunningActions() const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    void update(float dt);

private:
    struct Slot;
    struct Element;
    Element* find(const Node* target) const;
    std::vector<RefPtr<Action>> takeAllActions(Node* target);
    void compact();

    std::vector<std::unique_ptr<Element>> elements;
    std::unordered_map<const Node*, Element*> byTarget;
    bool updating = false;
    uint64_t stepSerial = 0;
    bool needsCompaction = false;
};

} // namespace stage
