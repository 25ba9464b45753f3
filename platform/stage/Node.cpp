/*
 * Keeps a tree of reference-counted nodes in which each child list is sorted by z-order, and
 * passes running state, opacity, colour and transforms down it. Adding a child retains it, sorts
 * it in, updates its displayed values and enters it if the parent is running; detaching exits it
 * and gives the reference back. Entering and leaving resume and pause a node's timers and actions,
 * while cleanup removes them. The transform to the parent is cached behind a dirty flag, but world
 * transforms are built from the ancestor chain on each request.
 */
#include "stage/Node.h"

#include "stage/Action.h"
#include "stage/ActionManager.h"
#include "stage/Director.h"
#include "stage/Renderer.h"
#include "stage/Scheduler.h"

#include <algorithm>
#include <cassert>

namespace stage {

namespace {

Scheduler& scheduler()
{
    return *Director::getInstance().getScheduler();
}

ActionManager& actionManager()
{
    return *Director::getInstance().getActionManager();
}

// Treats both bytes as fractions of 255 and rounds to the nearest: 128 by 128 is (16384 + 127) /
// 255 = 64. Multiplying by 255 returns the value unchanged.
uint8_t multiply(uint8_t value, uint8_t by)
{
    return static_cast<uint8_t>((static_cast<unsigned>(value) * by + 127) / 255);
}

Color3B multiply(Color3B color, Color3B by)
{
    return { multiply(color.r, by.r), multiply(color.g, by.g), multiply(color.b, by.b) };
}

// A plain counter without a lock, so nodes must be created and destroyed on one thread.
std::size_t liveNodes = 0;

} // namespace

Node::Node()
{
    ++liveNodes;
}

std::size_t Node::liveCount()
{
    return liveNodes;
}

Node::~Node()
{
    --liveNodes;
    // Children still attached lose their parent; they were never told onExit if they were not
    // running, and a running tree is always exited before its last reference goes.
    for (Node* child : children) {
        // Others may still hold the child, so its parent pointer must not outlive this node. The
        // release comes last because it may destroy the child.
        child->parent = nullptr;
        child->release();
    }
    children.clear();
    actionManager().dropActionsOfDestroyedTarget(this);
    // Scheduled callbacks can hold a bare `this`, as the one in scheduleUpdateWithPriority does,
    // so they must go before the memory does.
    scheduler().unscheduleAllForTarget(this);
}

Node* Node::create()
{
    auto* node = new Node();
    return autoreleaseIfInitialised(node, node->init());
}

bool Node::init()
{
    return true;
}

void Node::setPosition(Vec2 newPosition)
{
    position = newPosition;
    markTransformDirty();
}

void Node::setAnchorPoint(Vec2 anchor)
{
    anchorPoint = anchor;
    markTransformDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore)
{
    ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

void Node::setContentSize(Size size)
{
    contentSize = size;
    markTransformDirty();
}

void Node::setScale(float scale)
{
    scaleX = scaleY = scale;
    markTransformDirty();
}

void Node::setScaleX(float scale)
{
    scaleX = scale;
    markTransformDirty();
}

void Node::setScaleY(float scale)
{
    scaleY = scale;
    markTransformDirty();
}

void Node::setRotation(float degreesClockwise)
{
    rotation = degreesClockwise;
    markTransformDirty();
}

void Node::setOpacity(uint8_t opacity)
{
    realOpacity = opacity;
    // 255 is the neutral factor: under no parent, or one that does not cascade, the node shows its
    // own opacity.
    updateDisplayedOpacity(parent && parent->cascadeOpacity ? parent->displayedOpacity : 255);
}

// Starts from realOpacity, not from the last displayed value, so repeated updates do not add up.
// An opacity of 128 under a cascading parent shown at 128 displays as 64.
void Node::updateDisplayedOpacity(uint8_t parentOpacity)
{
    displayedOpacity = multiply(realOpacity, parentOpacity);
    for (Node* child : children)
        child->updateDisplayedOpacity(cascadeOpacity ? displayedOpacity : 255);
}

void Node::setCascadeOpacityEnabled(bool enabled)
{
    cascadeOpacity = enabled;
    // The node's own displayed value depends on its parent's flag, so only the children need
    // updating.
    for (Node* child : children)
        child->updateDisplayedOpacity(cascadeOpacity ? displayedOpacity : 255);
}

void Node::setColor(Color3B color)
{
    realColor = color;
    updateDisplayedColor(parent && parent->cascadeColor ? parent->displayedColor : Color3B::white());
}

void Node::updateDisplayedColor(Color3B parentColor)
{
    displayedColor = multiply(realColor, parentColor);
    for (Node* child : children)
        child->updateDisplayedColor(cascadeColor ? displayedColor : Color3B::white());
}

void Node::setCascadeColorEnabled(bool enabled)
{
    cascadeColor = enabled;
    for (Node* child : children)
        child->updateDisplayedColor(cascadeColor ? displayedColor : Color3B::white());
}

void Node::setZOrder(int z)
{
    // An unchanged z returns early, which keeps the node's place among siblings of equal z; a real
    // change puts it after them.
    if (z == zOrder)
        return;
    if (!parent) {
        zOrder = z;
        return;
    }
    auto& siblings = parent->children;
    // Taken out before zOrder changes, so that the list is still sorted when insertChild searches
    // it.
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    zOrder = z;
    parent->insertChild(this);
}

// upper_bound stops at the first sibling with a greater z, so equals stay in the order they were
// inserted. Adding z 0 to a list of 0, 0, 1 puts the child at index 2.
void Node::insertChild(Node* child)
{
    auto position = std::upper_bound(children.begin(), children.end(), child->zOrder,
                                     [](int z, const Node* sibling) { return z < sibling->zOrder; });
    children.insert(position, child);
}

void Node::addChild(Node* child)
{
    assert(child);
    addChild(child, child->zOrder, child->tag);
}

void Node::addChild(Node* child, int z)
{
    assert(child);
    addChild(child, z, child->tag);
}

void Node::addChild(Node* child, int z, int childTag)
{
    assert(child && child != this);
    assert(!child->parent && "a node can have only one parent");
    // The asserts are gone in builds with NDEBUG; there the call is ignored instead.
    if (!child || child->parent || child == this)
        return;
    // This is the parent's reference, given back on detaching or in the parent's destructor.
    child->retain();
    child->zOrder = z;
    child->tag = childTag;
    child->parent = this;
    insertChild(child);
    child->updateDisplayedOpacity(cascadeOpacity ? displayedOpacity : 255);
    child->updateDisplayedColor(cascadeColor ? displayedColor : Color3B::white());
    // Comes last because onEnter may run overriding code, which should find the parent link, order
    // and displayed values complete.
    if (running)
        child->onEnter();
}

void Node::detachChild(Node* child, bool cleanupChild)
{
    // Keep the child alive and out of the list before calling into it.
    auto found = std::find(children.begin(), children.end(), child);
    if (found == children.end())
        return;
    // The list holds bare pointers, so erasing gives up no reference; the one taken in addChild
    // lasts until the release below.
    children.erase(found);
    // onExit and cleanup run while `parent` is still set, so overrides can reach the parent they
    // are leaving.
    if (child->running)
        child->onExit();
    if (cleanupChild)
        child->cleanup();
    child->parent = nullptr;
    // Neutral values bring the node back to its own opacity and colour, now that no parent affects
    // it.
    child->updateDisplayedOpacity(255);
    child->updateDisplayedColor(Color3B::white());
    child->release();
}

void Node::removeChild(Node* child, bool cleanupChild)
{
    if (!child || child->parent != this)
        return;
    detachChild(child, cleanupChild);
}

void Node::removeChildByTag(int childTag, bool cleanupChild)
{
    if (Node* child = getChildByTag(childTag))
        removeChild(child, cleanupChild);
}

void Node::removeFromParentAndCleanup(bool cleanupThis)
{
    if (parent)
        parent->removeChild(this, cleanupThis);
}

void Node::removeAllChildrenWithCleanup(bool cleanupChildren)
{
    std::vector<Node*> removing;
    // Emptying the list first keeps callbacks from disturbing the loop. A removeChild made from
    // one finds nothing to detach and returns, leaving the release to this loop, and a child added
    // meanwhile stays.
    removing.swap(children);
    for (Node* child : removing) {
        if (child->running)
            child->onExit();
        if (cleanupChildren)
            child->cleanup();
        child->parent = nullptr;
        child->updateDisplayedOpacity(255);
        child->updateDisplayedColor(Color3B::white());
        child->release();
    }
}

Node* Node::getChildByTag(int childTag) const
{
    // When several children share a tag, the first in z-order is returned.
    for (Node* child : children) {
        if (child->tag == childTag)
            return child;
    }
    return nullptr;
}

const AffineTransform& Node::nodeToParentTransform() const
{
    if (transformDirty) {
        const Vec2 anchor = getAnchorPointInPoints();
        Vec2 origin = position;
        // Here the position names the unscaled corner instead of the anchor. With the anchor at
        // (50, 25) and the position at (10, 10), the anchor lands on (60, 35) and the corner on
        // (10, 10).
        if (ignoreAnchorPointForPosition)
            origin += anchor;
        // Move the anchor to the origin, scale, rotate, then move it to its place.
        transform = AffineTransform::translation(-anchor.x, -anchor.y)
                        .concat(AffineTransform::scaling(scaleX, scaleY))
                        .concat(rotation == 0 ? AffineTransform::identity() : AffineTransform::rotation(rotation))
                        .concat(AffineTransform::translation(origin.x, origin.y));
        transformDirty = false;
    }
    return transform;
}

// The result is in the parent's coordinates and covers this node's content size only, not its
// children.
Rect Node::boundingBox() const
{
    return nodeToParentTransform().apply(Rect { Vec2 {}, contentSize });
}

AffineTransform Node::nodeToWorldTransform() const
{
    AffineTransform result = nodeToParentTransform();
    // Works outwards from the node, so each ancestor's transform is applied after those below it.
    for (const Node* ancestor = parent; ancestor; ancestor = ancestor->parent)
        result = result.concat(ancestor->nodeToParentTransform());
    return result;
}

AffineTransform Node::worldToNodeTransform() const
{
    return nodeToWorldTransform().inverted();
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const
{
    return worldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const
{
    return nodeToWorldTransform().apply(nodePoint);
}

void Node::onEnter()
{
    // An overridden callback further down may drop the last outside reference to this node; the
    // protector keeps it alive until the method returns.
    RefPtr<Node> protector = this;
    // Set before the children enter: a child added during the loop is not in the copied list, so
    // addChild has to enter it.
    running = true;
    resumeSchedulerAndActions();
    const std::vector<Node*> entering = children;
    for (Node* child : entering) {
        if (child->parent == this && !child->running)
            child->onEnter();
    }
}

void Node::onExit()
{
    RefPtr<Node> protector = this;
    pauseSchedulerAndActions();
    // Cleared before the children exit, so that a child added meanwhile is not entered.
    running = false;
    const std::vector<Node*> exiting = children;
    for (Node* child : exiting) {
        if (child->parent == this && child->running)
            child->onExit();
    }
}

// Goes further than onExit, which only pauses. A node detached without cleanup keeps its actions
// and timers, and they resume when it enters again.
void Node::cleanup()
{
    RefPtr<Node> protector = this;
    stopAllActions();
    unscheduleAllSelectors();
    const std::vector<Node*> cleaning = children;
    for (Node* child : cleaning) {
        if (child->parent == this)
            child->cleanup();
    }
}

Action* Node::runAction(Action* action)
{
    assert(action);
    if (!action)
        return nullptr;
    // On a node that is not running the action starts paused, and onEnter resumes it. The schedule
    // methods pass the same flag.
    actionManager().addAction(action, this, !running);
    return action;
}

void Node::stopAllActions()
{
    actionManager().removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action)
{
    actionManager().removeAction(action);
}

void Node::stopActionByTag(int actionTag)
{
    actionManager().removeActionByTag(actionTag, this);
}

Action* Node::getActionByTag(int actionTag) const
{
    return actionManager().getActionByTag(actionTag, this);
}

std::size_t Node::getNumberOfRunningActions() const
{
    return actionManager().getNumberOfRunningActionsInTarget(this);
}

void Node::scheduleUpdateWithPriority(int priority)
{
    scheduler().scheduleUpdate(this, priority, !running, [this](float dt) { update(dt); });
}

void Node::unscheduleUpdate()
{
    scheduler().unscheduleUpdate(this);
}

void Node::update(float)
{
}

void Node::schedule(SEL_SCHEDULE selector, float interval, unsigned repeat, float delay)
{
    scheduler().schedule(selector, this, interval, repeat, delay, !running);
}

void Node::scheduleOnce(SEL_SCHEDULE selector, float delay)
{
    scheduler().schedule(selector, this, 0, 0, delay, !running);
}

void Node::unschedule(SEL_SCHEDULE selector)
{
    scheduler().unschedule(selector, this);
}

bool Node::isScheduled(SEL_SCHEDULE selector) const
{
    return scheduler().isScheduled(selector, const_cast<Node*>(this));
}

void Node::schedule(std::function<void(float)> callback, const std::string& key, float interval, unsigned repeat,
                    float delay)
{
    scheduler().schedule(std::move(callback), this, key, interval, repeat, delay, !running);
}

void Node::scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key)
{
    scheduler().schedule(std::move(callback), this, key, 0, 0, delay, !running);
}

void Node::unschedule(const std::string& key)
{
    scheduler().unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const
{
    return scheduler().isScheduled(key, const_cast<Node*>(this));
}

void Node::unscheduleAllSelectors()
{
    scheduler().unscheduleAllForTarget(this);
}

// Covers this node alone; onExit reaches the descendants by exiting each running child in turn.
void Node::pauseSchedulerAndActions()
{
    scheduler().pauseTarget(this);
    actionManager().pauseTarget(this);
}

void Node::resumeSchedulerAndActions()
{
    scheduler().resumeTarget(this);
    actionManager().resumeTarget(this);
}

void Node::draw(Renderer&, const AffineTransform&)
{
}

void Node::visit(Renderer& renderer, const AffineTransform& parentToWorld)
{
    // Returning here hides the whole subtree, since children are visited only from this method.
    if (!visible)
        return;
    // Built once and handed down, so that drawing does not climb the ancestors for each node.
    const AffineTransform toWorld = nodeToParentTransform().concat(parentToWorld);
    std::size_t index = 0;
    // Relies on the list being sorted: children with negative z are drawn behind this node and the
    // rest in front. With z values -1, 0 and 2, the order is -1, the node itself, 0, 2.
    for (; index < children.size() && children[index]->zOrder < 0; ++index)
        children[index]->visit(renderer, toWorld);
    draw(renderer, toWorld);
    for (; index < children.size(); ++index)
        children[index]->visit(renderer, toWorld);
}

} // namespace stage
