/*
 * Keeps the running actions grouped by node and steps them once per frame. The elements vector
 * owns the groups and fixes their order, while byTarget finds a node's group quickly; both must
 * always change together. Stepping or stopping an action can call back into the manager, so
 * removal only empties slots and marks groups, and compact erases them later. Outside a step that
 * happens at the end of the removing call, during a step at the end of update.
 */
#include "stage/ActionManager.h"

#include "stage/Action.h"
#include "stage/Node.h"

#include <algorithm>
#include <cassert>

namespace stage {

struct ActionManager::Slot {
    RefPtr<Action> action;
    // The step during which the action was run; it is stepped from the next one on.
    uint64_t addedInStep = 0;
};

struct ActionManager::Element {
    Node* target = nullptr;
    // A stopped action leaves an empty slot until compaction, so indices stay valid mid-step.
    std::vector<Slot> actions;
    bool paused = false;
    bool removed = false;
};

ActionManager::ActionManager() = default;

ActionManager::~ActionManager()
{
    removeAllActions();
}

ActionManager::Element* ActionManager::find(const Node* target) const
{
    auto found = byTarget.find(target);
    return found == byTarget.end() ? nullptr : found->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    assert(action && target);
    assert(!action->getTarget() && "an action runs on one node at a time");
    Element* element = find(target);
    if (!element) {
        auto created = std::make_unique<Element>();
        created->target = target;
        created->paused = paused;
        element = created.get();
        elements.push_back(std::move(created));
        // The map can hold a plain pointer because the group is allocated separately and does not
        // move when the vector grows.
        byTarget[target] = element;
    }
    // A group emptied earlier but not yet compacted is used again, and takes the new paused state
    // as a fresh one would.
    if (element->removed) {
        element->removed = false;
        element->paused = paused;
    }
    // Holds the action through its start, even if starting it removes it from the group again.
    RefPtr<Action> keep = action;
    // Outside a step the mark is 0, which never equals the serial of a step since that is raised
    // before the first one; the action is then stepped in the very next update.
    element->actions.push_back({ keep, updating ? stepSerial : 0 });
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action)
{
    if (!action)
        return;
    Element* element = find(action->getOriginalTarget());
    if (!element)
        return;
    for (auto& slot : element->actions) {
        if (slot.action.get() == action) {
            // The slot is emptied before stop runs, so a nested removal can't find the action and
            // stop it twice. The loop must end right after stop, as stop may add actions and
            // reallocate the slots being iterated.
            RefPtr<Action> stopping = std::move(slot.action);
            slot.action = nullptr;
            needsCompaction = true;
            stopping->stop();
            break;
        }
    }
    // During a step, erasing would shift the indices update is using, so it compacts by itself
    // when finished.
    if (!updating)
        compact();
}

void ActionManager::removeActionByTag(int tag, Node* target)
{
    Element* element = find(target);
    if (!element)
        return;
    for (auto& slot : element->actions) {
        // Only the first action with this tag, in the order they were run, is stopped.
        if (slot.action && slot.action->getTag() == tag) {
            RefPtr<Action> stopping = std::move(slot.action);
            slot.action = nullptr;
            needsCompaction = true;
            stopping->stop();
            break;
        }
    }
    if (!updating)
        compact();
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    std::vector<RefPtr<Action>> stopping = takeAllActions(target);
    for (auto& action : stopping)
        action->stop();
    if (!updating)
        compact();
}

void ActionManager::dropActionsOfDestroyedTarget(Node* target)
{
    std::vector<RefPtr<Action>> dropped = takeAllActions(target);
    for (auto& action : dropped)
        action->forgetTarget();
    // Releases the actions before compaction, as their destructors may run further code.
    dropped.clear();
    if (!updating)
        compact();
}

std::vector<RefPtr<Action>> ActionManager::takeAllActions(Node* target)
{
    std::vector<RefPtr<Action>> taken;
    Element* element = find(target);
    if (!element)
        return taken;
    // Stopping may run code that touches this element again, so take the actions out first.
    for (auto& slot : element->actions) {
        if (slot.action)
            taken.push_back(std::move(slot.action));
        slot.action = nullptr;
    }
    element->removed = true;
    needsCompaction = true;
    return taken;
}

void ActionManager::removeAllActions()
{
    // The targets are copied first because each removal may compact, and so change, the elements
    // vector.
    std::vector<Node*> targets;
    for (auto& element : elements)
        targets.push_back(element->target);
    for (Node* target : targets)
        removeAllActionsFromTarget(target);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const
{
    if (Element* element = find(target)) {
        for (const auto& slot : element->actions) {
            if (slot.action && slot.action->getTag() == tag)
                return slot.action.get();
        }
    }
    return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    Element* element = find(target);
    if (!element)
        return 0;
    return static_cast<std::size_t>(std::count_if(element->actions.begin(), element->actions.end(),
                                                  [](const Slot& slot) { return bool(slot.action); }));
}

std::size_t ActionManager::getNumberOfRunningActions() const
{
    std::size_t count = 0;
    for (const auto& element : elements)
        count += getNumberOfRunningActionsInTarget(element->target);
    return count;
}

void ActionManager::pauseTarget(Node* target)
{
    if (Element* element = find(target))
        element->paused = true;
}

void ActionManager::resumeTarget(Node* target)
{
    if (Element* element = find(target))
        element->paused = false;
}

void ActionManager::update(float dt)
{
    assert(!updating && "ActionManager::update is not re-entrant");
    updating = true;
    ++stepSerial;
    // Counts are taken up front, so groups and actions appended during the step are not visited.
    // Slots are reached by index each time, since appending may reallocate the vector.
    const std::size_t elementCount = elements.size();
    for (std::size_t e = 0; e < elementCount; ++e) {
        Element* element = elements[e].get();
        if (element->paused || element->removed)
            continue;
        RefPtr<Node> protector = element->target;
        const std::size_t actionCount = element->actions.size();
        for (std::size_t a = 0; a < actionCount; ++a) {
            if (element->actions[a].addedInStep == stepSerial)
                continue;
            RefPtr<Action> action = element->actions[a].action;
            if (!action)
                continue;
            action->step(dt);
            // The step may have stopped this action (or all of the node's) already.
            if (element->actions[a].action == action && action->isDone()) {
                // Emptied before stop, so code run by stop no longer finds the finished action
                // here.
                element->actions[a].action = nullptr;
                needsCompaction = true;
                action->stop();
            }
            // A call-back may have paused the node or removed all its actions; the rest of the
            // group is then left alone for this frame.
            if (element->paused || element->removed)
                break;
        }
    }
    updating = false;
    compact();
}

void ActionManager::compact()
{
    if (!needsCompaction)
        return;
    needsCompaction = false;
    for (auto& element : elements) {
        std::erase_if(element->actions, [](const Slot& slot) { return !slot.action; });
        // A group without actions goes away together with its paused state, so the next addAction
        // sets that anew.
        if (element->actions.empty())
            element->removed = true;
    }
    std::erase_if(elements, [this](const std::unique_ptr<Element>& element) {
        if (!element->removed)
            return false;
        // The map entry must go with the group, or find would return a pointer to freed memory.
        byTarget.erase(element->target);
        return true;
    });
}

} // namespace stage
