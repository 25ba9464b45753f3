/*
 * Routes each touch, by its id, to registered receivers of two kinds. Targeted receivers are
 * offered a new touch in service order and may claim it, and one that swallows keeps it from
 * everyone after it; standard receivers get whatever was not swallowed. touchBegan records the
 * holders in the active map, and later phases go to those holders alone. Callbacks may add or
 * remove receivers, so dispatching walks copies of the lists and checks the alive flag, which the
 * copies share with the registry through the same Entry.
 */
#include "stage/TouchDispatcher.h"

#include "stage/Director.h"
#include "stage/Node.h"
#include "stage/Scene.h"
#include "stage/ScrollView.h"

#include <algorithm>

namespace stage {

TargetedTouchDelegate::~TargetedTouchDelegate()
{
    // The derived object is already gone here, so removal must only compare the address and never
    // call the receiver.
    TouchDispatcher::getInstance().removeDelegate(this);
}

StandardTouchDelegate::~StandardTouchDelegate()
{
    TouchDispatcher::getInstance().removeDelegate(this);
}

TouchDispatcher& TouchDispatcher::getInstance()
{
    // Kept for the life of the process: receivers destroyed during static destruction still
    // unregister themselves.
    static TouchDispatcher* dispatcher = new TouchDispatcher();
    return *dispatcher;
}

void TouchDispatcher::insertSorted(std::vector<EntryPtr>& list, EntryPtr entry)
{
    // Lower priority first; for equal priorities the older registration first.
    auto position = std::find_if(list.begin(), list.end(), [&](const EntryPtr& other) {
        // A new entry has the highest order and lands behind its equals, while a moved entry keeps
        // its order. With priority 0 entries of orders 1 and 3 in the list, one of order 2 goes
        // between them.
        return other->priority > entry->priority || (other->priority == entry->priority && other->order > entry->order);
    });
    list.insert(position, std::move(entry));
}

TouchDispatcher::EntryPtr TouchDispatcher::findTargeted(const TargetedTouchDelegate* delegate) const
{
    for (const EntryPtr& entry : targetedEntries) {
        if (entry->targeted == delegate)
            return entry;
    }
    return nullptr;
}

TouchDispatcher::EntryPtr TouchDispatcher::findStandard(const StandardTouchDelegate* delegate) const
{
    for (const EntryPtr& entry : standardEntries) {
        if (entry->standard == delegate)
            return entry;
    }
    return nullptr;
}

void TouchDispatcher::addTargetedDelegate(TargetedTouchDelegate* delegate, int priority, Swallow swallow)
{
    if (!delegate)
        return;
    // Registering again updates the existing entry, so the receiver keeps its order and the
    // touches it holds.
    if (EntryPtr existing = findTargeted(delegate)) {
        existing->swallow = swallow;
        setPriority(delegate, priority);
        return;
    }
    auto entry = std::make_shared<Entry>();
    entry->targeted = delegate;
    // These casts give null for a receiver that is not a Ref or not a Node. Without a node,
    // serviceOrder places it behind the receivers in the running scene that have the same
    // priority.
    entry->owner = dynamic_cast<Ref*>(delegate);
    entry->node = dynamic_cast<const Node*>(delegate);
    entry->priority = priority;
    entry->swallow = swallow;
    entry->order = nextOrder++;
    insertSorted(targetedEntries, std::move(entry));
}

void TouchDispatcher::addStandardDelegate(StandardTouchDelegate* delegate, int priority)
{
    if (!delegate)
        return;
    if (EntryPtr existing = findStandard(delegate)) {
        std::erase(standardEntries, existing);
        existing->priority = priority;
        insertSorted(standardEntries, existing);
        return;
    }
    auto entry = std::make_shared<Entry>();
    entry->standard = delegate;
    entry->owner = dynamic_cast<Ref*>(delegate);
    entry->priority = priority;
    entry->order = nextOrder++;
    insertSorted(standardEntries, std::move(entry));
}

void TouchDispatcher::removeDelegate(TargetedTouchDelegate* delegate)
{
    if (EntryPtr entry = findTargeted(delegate)) {
        // The flag reaches the list copies that a running dispatch is walking, which erasing from
        // the registry does not.
        entry->alive = false;
        std::erase(targetedEntries, entry);
        // The touch itself stays active even when this leaves it without holders, until it ends,
        // is cancelled or everything is reset.
        for (auto& [id, touch] : active)
            std::erase(touch.holders, entry);
    }
}

void TouchDispatcher::removeDelegate(StandardTouchDelegate* delegate)
{
    if (EntryPtr entry = findStandard(delegate)) {
        entry->alive = false;
        std::erase(standardEntries, entry);
        for (auto& [id, touch] : active)
            std::erase(touch.standardHolders, entry);
    }
}

void TouchDispatcher::setPriority(TargetedTouchDelegate* delegate, int priority)
{
    EntryPtr entry = findTargeted(delegate);
    if (!entry || entry->priority == priority)
        return;
    // Taken out before its priority changes, so the list is sorted when insertSorted looks for the
    // new place.
    std::erase(targetedEntries, entry);
    entry->priority = priority;
    insertSorted(targetedEntries, entry);
}

bool TouchDispatcher::isRegistered(const TargetedTouchDelegate* delegate) const
{
    return findTargeted(delegate) != nullptr;
}

bool TouchDispatcher::isRegistered(const StandardTouchDelegate* delegate) const
{
    return findStandard(delegate) != nullptr;
}

std::vector<TargetedTouchDelegate*> TouchDispatcher::holdersOf(int touchId) const
{
    std::vector<TargetedTouchDelegate*> result;
    auto found = active.find(touchId);
    if (found == active.end())
        return result;
    for (const EntryPtr& entry : found->second.holders) {
        if (entry->alive)
            result.push_back(entry->targeted);
    }
    return result;
}

namespace {

// The node's place in the running scene: the index in drawing order at each level, from the
// scene down. False when the node is not part of the running scene.
bool scenePath(const Node* node, std::vector<std::size_t>& path)
{
    path.clear();
    const Node* current = node;
    while (const Node* parent = current->getParent()) {
        const auto& siblings = parent->getChildren();
        const auto found = std::find(siblings.begin(), siblings.end(), current);
        if (found == siblings.end())
            return false;
        // Indices are gathered from the node upwards and reversed below. A node at index 2 of a
        // layer at index 0 of the scene pushes 2, then 0, and ends with the path {0, 2}.
        path.push_back(static_cast<std::size_t>(found - siblings.begin()));
        current = parent;
    }
    std::reverse(path.begin(), path.end());
    // The climb stops at the topmost ancestor, so a detached tree or one under another scene fails
    // here. The running scene itself passes with an empty path.
    return current == Director::getInstance().getRunningScene();
}

} // namespace

std::vector<TouchDispatcher::EntryPtr> TouchDispatcher::serviceOrder() const
{
    struct Ranked {
        EntryPtr entry;
        bool inScene = false;
        std::vector<std::size_t> path;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(targetedEntries.size());
    for (const EntryPtr& entry : targetedEntries) {
        Ranked item { entry, false, {} };
        // Worked out afresh for each new touch, because nodes may have moved in the tree since
        // they registered.
        item.inScene = entry->node && scenePath(entry->node, item.path);
        ranked.push_back(std::move(item));
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.entry->priority != b.entry->priority)
            return a.entry->priority < b.entry->priority;
        // Within one priority, receivers in the running scene come before the rest, which fall
        // back to registration order.
        if (a.inScene != b.inScene)
            return a.inScene;
        if (!a.inScene)
            return a.entry->order < b.entry->order;
        // Paths are compared from the scene down. {1} comes before {0, 2} because 1 is drawn after
        // 0 at the first level, and {0} comes before {0, 2} because all shared levels agree and it
        // is shorter.
        const std::size_t common = std::min(a.path.size(), b.path.size());
        for (std::size_t level = 0; level < common; ++level) {
            if (a.path[level] != b.path[level])
                return a.path[level] > b.path[level]; // drawn later: on top
        }
        if (a.path.size() != b.path.size())
            return a.path.size() < b.path.size(); // the container first
        return a.entry->order < b.entry->order;
    });
    std::vector<EntryPtr> result;
    result.reserve(ranked.size());
    for (Ranked& item : ranked)
        result.push_back(std::move(item.entry));
    return result;
}

bool TouchDispatcher::touchBegan(int id, Vec2 location)
{
    // An id that begins again while still active first cancels the old touch at its last location,
    // so its holders are told it is over. This happens even when dispatching is switched off,
    // since that is tested afterwards and stops new touches only.
    if (active.count(id))
        touchCancelled(id, active.at(id).touch->getLocation());
    if (!dispatchEvents)
        return false;

    RefPtr<Touch> touch = RefPtr<Touch>::adopt(new Touch(id, location));
    ActiveTouch state;
    state.touch = touch;

    const std::vector<EntryPtr> targeted = serviceOrder();
    for (const EntryPtr& entry : targeted) {
        if (!entry->alive)
            continue;
        // Holds a reference during the callback, which may drop the last other one.
        RefPtr<Ref> protector(entry->owner);
        // The flag is read again after the call, because a receiver that unregisters itself while
        // claiming the touch must neither hold nor swallow it.
        if (entry->targeted->onTouchBegan(touch.get()) && entry->alive) {
            state.holders.push_back(entry);
            if (entry->swallow == Swallow::Yes) {
                state.swallowed = true;
                break;
            }
        }
    }

    if (!state.swallowed) {
        // Reached also when targeted receivers claimed the touch without swallowing it. The copy
        // keeps the loop valid if a callback changes the registrations.
        const std::vector<EntryPtr> standard = standardEntries;
        const std::vector<Touch*> touches { touch.get() };
        for (const EntryPtr& entry : standard) {
            if (!entry->alive)
                continue;
            // Standard receivers are not asked: each one still registered at its turn becomes a
            // holder.
            state.standardHolders.push_back(entry);
            RefPtr<Ref> protector(entry->owner);
            entry->standard->onTouchesBegan(touches);
        }
    }

    // Receivers removed while later ones were being offered the touch hold nothing.
    std::erase_if(state.holders, [](const EntryPtr& entry) { return !entry->alive; });
    std::erase_if(state.standardHolders, [](const EntryPtr& entry) { return !entry->alive; });
    const bool taken = !state.holders.empty() || !state.standardHolders.empty();
    // Stored only after all offers are made, so holdersOf and cancelTouchFor do not find the touch
    // during its own began callbacks. A touch nobody took is not stored, and its later phases
    // return false.
    if (taken)
        active[id] = std::move(state);
    return taken;
}

void TouchDispatcher::dispatchLater(int id, Vec2 location, Phase phase)
{
    auto found = active.find(id);
    if (found == active.end())
        return;
    RefPtr<Touch> touch = found->second.touch;
    // Moved before anyone is called, so all holders see the new location.
    touch->moveTo(location);
    const std::vector<EntryPtr> holders = found->second.holders;
    const std::vector<EntryPtr> standard = found->second.standardHolders;
    // An ended or cancelled touch is forgotten before its holders hear of it, so a callback that
    // looks up the id finds it free. The local reference keeps the touch alive until the loops
    // finish.
    if (phase != Phase::Moved)
        active.erase(found);

    for (const EntryPtr& entry : holders) {
        // An earlier receiver may take the touch from a later one through cancelTouchFor during a
        // move, and that one must get no further moves. The other phases cannot ask stillHolds, as
        // the touch has already left the map.
        if (!entry->alive || (phase == Phase::Moved && !stillHolds(id, entry)))
            continue;
        RefPtr<Ref> protector(entry->owner);
        switch (phase) {
        case Phase::Moved: entry->targeted->onTouchMoved(touch.get()); break;
        case Phase::Ended: entry->targeted->onTouchEnded(touch.get()); break;
        case Phase::Cancelled: entry->targeted->onTouchCancelled(touch.get()); break;
        }
    }
    const std::vector<Touch*> touches { touch.get() };
    for (const EntryPtr& entry : standard) {
        if (!entry->alive)
            continue;
        RefPtr<Ref> protector(entry->owner);
        switch (phase) {
        case Phase::Moved: entry->standard->onTouchesMoved(touches); break;
        case Phase::Ended: entry->standard->onTouchesEnded(touches); break;
        case Phase::Cancelled: entry->standard->onTouchesCancelled(touches); break;
        }
    }
}

bool TouchDispatcher::touchMoved(int id, Vec2 location)
{
    if (!active.count(id))
        return false;
    dispatchLater(id, location, Phase::Moved);
    // Looked up again because a callback may have ended or cancelled the touch during the move.
    return active.count(id) > 0;
}

bool TouchDispatcher::touchEnded(int id, Vec2 location)
{
    if (!active.count(id))
        return false;
    dispatchLater(id, location, Phase::Ended);
    return true;
}

bool TouchDispatcher::touchCancelled(int id, Vec2 location)
{
    if (!active.count(id))
        return false;
    dispatchLater(id, location, Phase::Cancelled);
    return true;
}

bool TouchDispatcher::stillHolds(int id, const EntryPtr& entry) const
{
    auto found = active.find(id);
    if (found == active.end())
        return false;
    const auto& holders = found->second.holders;
    // Compares entries rather than receivers, so one that was removed and registered again, and
    // thus has a new entry, no longer holds the touch.
    return std::find(holders.begin(), holders.end(), entry) != holders.end();
}

void TouchDispatcher::cancelTouchFor(int touchId, const std::function<bool(TargetedTouchDelegate*)>& which)
{
    auto found = active.find(touchId);
    if (found == active.end())
        return;
    RefPtr<Touch> touch = found->second.touch;
    std::vector<EntryPtr> cancelled;
    // Holders are taken out first and told afterwards, so their callbacks can change the active
    // map freely. The predicate runs while the holder list is being filtered, so it must not add
    // or remove receivers or touches. Standard holders keep the touch.
    std::erase_if(found->second.holders, [&](const EntryPtr& entry) {
        if (!entry->alive || !which(entry->targeted))
            return false;
        cancelled.push_back(entry);
        return true;
    });
    for (const EntryPtr& entry : cancelled) {
        if (!entry->alive)
            continue;
        RefPtr<Ref> protector(entry->owner);
        entry->targeted->onTouchCancelled(touch.get());
    }
}

void TouchDispatcher::cancelAllTouches()
{
    // The first element is fetched anew each round, since cancelling erases it and the callbacks
    // may change the map further.
    while (!active.empty()) {
        auto first = active.begin();
        touchCancelled(first->first, first->second.touch->getLocation());
    }
}

void TouchDispatcher::reset()
{
    // Marks the entries dead so that a dispatch in progress skips them once the lists are cleared.
    // No receiver is told that its touches are gone.
    for (const EntryPtr& entry : targetedEntries)
        entry->alive = false;
    for (const EntryPtr& entry : standardEntries)
        entry->alive = false;
    targetedEntries.clear();
    standardEntries.clear();
    active.clear();
    dispatchEvents = true;
}

bool isVisibleInWorld(const Node* node)
{
    for (const Node* current = node; current; current = current->getParent()) {
        if (!current->isVisible())
            return false;
    }
    // A null node skips the loop and counts as not visible.
    return node != nullptr;
}

Vec2 convertTouchToNodeSpace(const Node* node, const Touch* touch)
{
    return node->convertToNodeSpace(touch->getLocation());
}

namespace {

bool insideContent(const Node* node, Vec2 worldPoint)
{
    // Tested in the node's own space, where the content runs from (0, 0) to its size. The edges
    // count as inside: a width of 100 accepts both x = 0 and x = 100.
    const Vec2 local = node->convertToNodeSpace(worldPoint);
    const Size size = node->getContentSize();
    return local.x >= 0 && local.y >= 0 && local.x <= size.width && local.y <= size.height;
}

} // namespace

bool hitTest(const Node* node, Vec2 worldPoint)
{
    // The visibility test comes first because it also turns away a null node, which insideContent
    // would dereference.
    if (!isVisibleInWorld(node) || !insideContent(node, worldPoint))
        return false;
    // Content scrolled out of a clipping view is not drawn there, so it cannot be touched there.
    for (const Node* ancestor = node->getParent(); ancestor; ancestor = ancestor->getParent()) {
        const auto* view = dynamic_cast<const ScrollView*>(ancestor);
        // The climb goes on past the first clipping view, so with nested views the point must lie
        // inside each of them.
        if (view && view->isClippingToBounds() && !insideContent(view, worldPoint))
            return false;
    }
    return true;
}

} // namespace stage
