/*
 * Moves a container child inside a clipped window, using the container's position itself as the
 * scroll offset. Touch handlers move it directly and add up the distance in movedThisFrame; update
 * turns that into a velocity once per frame while the finger is down, and after release uses it to
 * slide and then spring back. Later moves go through moveContentTo, which calls didScroll; the
 * first placement at creation does not. update checks dragging, sliding and relocating in that
 * order, and the first one set decides what the frame does.
 */
#include "stage/ScrollView.h"

#include "stage/Director.h"
#include "stage/Renderer.h"
#include "stage/Scene.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace stage {

namespace {

// Speed lost per second while sliding, as an exponential rate.
constexpr float kFriction = 4.0f;
// Much faster loss while carried past an edge.
constexpr float kEdgeFriction = 24.0f;
// Below this speed (points per second) a slide ends.
constexpr float kStopSpeed = 5.0f;
// A finger that rested this long before lifting throws nothing.
constexpr float kRestBeforeRelease = 0.1f;
constexpr float kRelocateSeconds = 0.2f;

} // namespace

ScrollView* ScrollView::create(Size viewSize, Node* container)
{
    auto* view = new ScrollView();
    if (!view->initWithViewSize(viewSize, container)) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool ScrollView::initWithViewSize(Size viewSize, Node* content)
{
    if (!Node::init())
        return false;
    setContentSize(viewSize);
    container = content ? content : Node::create();
    if (!container)
        return false;
    // The offset and its bounds are computed from the container's bottom-left corner, so its
    // position has to mean that corner.
    container->setAnchorPoint({ 0, 0 });
    container->setIgnoreAnchorPointForPosition(true);
    addChild(container);
    container->setPosition(clampOffset({ 0, 0 }));
    return true;
}

void ScrollView::setViewSize(Size size)
{
    setContentSize(size);
    moveContentTo(clampOffset(getContentOffset()));
}

void ScrollView::setContainerSize(Size size)
{
    container->setContentSize(size);
    moveContentTo(clampOffset(getContentOffset()));
}

Size ScrollView::getContainerSize() const
{
    return container->getContentSize();
}

Vec2 ScrollView::getContentOffset() const
{
    return container->getPosition();
}

Vec2 ScrollView::minContainerOffset() const
{
    const Size view = getViewSize();
    const Size content = container->getContentSize();
    const float width = content.width * container->getScaleX();
    const float height = content.height * container->getScaleY();
    // A 300-high view over 1000-high content allows y from -700 (content's top at the view's top)
    // to 0. Over 100-high content both limits are 200, which pins it to the top. The lower limit
    // never exceeds the upper one, as std::clamp requires.
    return { std::min(0.0f, view.width - width), view.height - height };
}

Vec2 ScrollView::maxContainerOffset() const
{
    const Size view = getViewSize();
    const float height = container->getContentSize().height * container->getScaleY();
    return { 0, std::max(0.0f, view.height - height) };
}

Vec2 ScrollView::clampOffset(Vec2 offset) const
{
    const Vec2 low = minContainerOffset();
    const Vec2 high = maxContainerOffset();
    return { std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y) };
}

Vec2 ScrollView::constrainToDirection(Vec2 delta) const
{
    switch (direction) {
    case ScrollViewDirection::Horizontal: return { delta.x, 0 };
    case ScrollViewDirection::Vertical: return { 0, delta.y };
    case ScrollViewDirection::Both: break;
    }
    return delta;
}

void ScrollView::setContentOffset(Vec2 offset)
{
    stopScrolling();
    moveContentTo(clampOffset(offset));
}

void ScrollView::scrollByWheel(Vec2 notches)
{
    // One notch towards the player, y = -1, moves vertical content up by 40, showing what lies
    // below; a horizontal view gets x -40 instead, showing what lies right.
    Vec2 delta { -notches.x * kWheelStep, -notches.y * kWheelStep };
    if (direction == ScrollViewDirection::Horizontal) {
        delta = { delta.x + notches.y * kWheelStep, 0 };
    }
    setContentOffset(getContentOffset() + constrainToDirection(delta));
}

ScrollView* ScrollView::findUnder(Vec2 world)
{
    Node* scene = Director::getInstance().getRunningScene();
    ScrollView* found = nullptr;
    std::vector<Node*> stack { scene };
    // Tree order, children in drawing order: a later match is drawn over an earlier one.
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        if (!node)
            continue;
        auto* view = dynamic_cast<ScrollView*>(node);
        if (view && view->isRunning() && view->isTouchEnabled() && hitTest(view, world))
            found = view;
        const auto& children = node->getChildren();
        // Pushed last to first, so the first child is popped and its whole subtree walked before
        // the second.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            stack.push_back(*child);
    }
    return found;
}

void ScrollView::moveContentTo(Vec2 offset)
{
    // Without a change didScroll is not called, which also ends the recursion when a delegate sets
    // the same offset again.
    if (offset == container->getPosition())
        return;
    container->setPosition(offset);
    didScroll();
}

void ScrollView::didScroll()
{
    if (delegate)
        delegate->scrollViewDidScroll(this);
}

void ScrollView::stopScrolling()
{
    sliding = false;
    relocating = false;
    velocity = {};
}

void ScrollView::setTouchPriority(int priority)
{
    touchPriority = priority;
    if (TouchDispatcher::getInstance().isRegistered(this))
        TouchDispatcher::getInstance().setPriority(this, priority);
}

void ScrollView::onEnter()
{
    TouchDispatcher::getInstance().addTargetedDelegate(this, touchPriority, Swallow::No);
    Node::onEnter();
    if (!Director::getInstance().getScheduler()->isUpdateScheduled(this))
        scheduleUpdate();
}

void ScrollView::onExit()
{
    TouchDispatcher::getInstance().removeDelegate(this);
    // No end or cancel arrives after the removal, and a flag left set would make onTouchBegan
    // refuse every later touch.
    dragging = false;
    stopScrolling();
    Node::onExit();
}

bool ScrollView::onTouchBegan(Touch* touch)
{
    if (!touchEnabled || dragging || !isRunning() || !hitTest(this, touch->getLocation()))
        return false;
    stopScrolling();
    dragging = true;
    touchMoved = false;
    touchId = touch->getId();
    touchStartLocal = convertToNodeSpace(touch->getLocation());
    lastTouchLocal = touchStartLocal;
    movedThisFrame = {};
    sinceLastMove = 0;
    return true;
}

void ScrollView::onTouchMoved(Touch* touch)
{
    if (!dragging || touch->getId() != touchId)
        return;
    const Vec2 local = convertToNodeSpace(touch->getLocation());
    if (!touchMoved) {
        // Distance along both axes counts, so a sideways move over a vertical view also ends the
        // tap, though constrainToDirection then keeps the content still.
        if (local.distance(touchStartLocal) <= kScrollThreshold)
            return;
        // From here on the content follows the finger from where it first touched, and the
        // controls inside the content lose the touch: a scroll is not a press.
        touchMoved = true;
        const Node* content = container;
        // The walk up from a holder finds controls below the container. This view sits above it
        // and so keeps the touch, as does a holder that is no Node and casts to null.
        TouchDispatcher::getInstance().cancelTouchFor(touch->getId(), [content](TargetedTouchDelegate* holder) {
            for (const Node* node = dynamic_cast<const Node*>(holder); node; node = node->getParent()) {
                if (node == content)
                    return true;
            }
            return false;
        });
    }
    // On the first move past the threshold lastTouchLocal is still the start point: a finger that
    // went from y 100 to 108 moves the content by 8 at once, not by 1.
    const Vec2 delta = constrainToDirection(local - lastTouchLocal);
    lastTouchLocal = local;
    Vec2 target = getContentOffset() + delta;
    if (!bounceable) {
        target = clampOffset(target);
    } else {
        // Past an edge by at most half the view.
        const Size view = getViewSize();
        const Vec2 inside = clampOffset(target);
        target.x = std::clamp(target.x, inside.x - view.width / 2, inside.x + view.width / 2);
        target.y = std::clamp(target.y, inside.y - view.height / 2, inside.y + view.height / 2);
    }
    // Taken after clamping and before the move, so it counts only distance the content really
    // travels; several moves in one frame add up.
    movedThisFrame += target - getContentOffset();
    sinceLastMove = 0;
    moveContentTo(target);
}

void ScrollView::onTouchEnded(Touch* touch)
{
    if (!dragging || touch->getId() != touchId)
        return;
    dragging = false;
    if (touchMoved && sinceLastMove < kRestBeforeRelease) {
        // Movement since the last update has not been sampled yet, so it sets the speed: 10 points
        // in 1/60 s give 600 per second. Without any, the speed of the last moving frame stands.
        if (movedThisFrame.x != 0 || movedThisFrame.y != 0) {
            const float dt = Director::getInstance().getDeltaTime();
            if (dt > 0)
                velocity = movedThisFrame / dt;
        }
        sliding = velocity.length() > kStopSpeed;
    } else {
        velocity = {};
    }
    movedThisFrame = {};
    if (!sliding)
        startRelocationIfNeeded();
}

void ScrollView::onTouchCancelled(Touch* touch)
{
    if (!dragging || touch->getId() != touchId)
        return;
    dragging = false;
    velocity = {};
    movedThisFrame = {};
    startRelocationIfNeeded();
}

void ScrollView::startRelocationIfNeeded()
{
    const Vec2 current = getContentOffset();
    const Vec2 inside = clampOffset(current);
    if (inside == current)
        return;
    relocating = true;
    relocateFrom = current;
    relocateTo = inside;
    relocateElapsed = 0;
}

void ScrollView::update(float dt)
{
    if (dragging) {
        if (movedThisFrame.x != 0 || movedThisFrame.y != 0) {
            if (dt > 0)
                velocity = movedThisFrame / dt;
        } else {
            sinceLastMove += dt;
        }
        movedThisFrame = {};
        return;
    }
    if (sliding) {
        const Vec2 current = getContentOffset();
        Vec2 target = current + velocity * dt;
        const Vec2 inside = clampOffset(target);
        // Only the axis that hit an edge loses its speed, so a diagonal slide goes on along the
        // other.
        if (!bounceable) {
            if (inside.x != target.x)
                velocity.x = 0;
            if (inside.y != target.y)
                velocity.y = 0;
            target = inside;
            velocity = velocity * std::exp(-kFriction * dt);
        } else {
            const bool past = !(inside == target);
            // The exponential makes the speed lost per second independent of the frame rate. From
            // 600 points per second it takes ln(600/5)/4, about 1.2 s, to reach kStopSpeed, but
            // only about 0.2 s past an edge.
            velocity = velocity * std::exp(-(past ? kEdgeFriction : kFriction) * dt);
        }
        moveContentTo(target);
        if (velocity.length() <= kStopSpeed) {
            sliding = false;
            velocity = {};
            startRelocationIfNeeded();
        }
        return;
    }
    if (relocating) {
        relocateElapsed += dt;
        const float t = std::min(1.0f, relocateElapsed / kRelocateSeconds);
        // Fast first, then slowing: t = 0.5 gives 0.75, so content that was 60 past the edge has
        // 15 left.
        const float eased = 1 - (1 - t) * (1 - t);
        if (t >= 1) {
            // Cleared before the last move, so the delegate sees isScrolling() false there;
            // relocateTo is used as it is, without rounding error.
            relocating = false;
            moveContentTo(relocateTo);
        } else {
            moveContentTo(relocateFrom + (relocateTo - relocateFrom) * eased);
        }
    }
}

void ScrollView::visit(Renderer& renderer, const AffineTransform& parentToWorld)
{
    if (!clipping || !isVisible()) {
        Node::visit(renderer, parentToWorld);
        return;
    }
    // The clip needs this node's own world transform, while Node::visit is still handed the
    // parent's.
    const AffineTransform nodeToWorld = nodeToParentTransform().concat(parentToWorld);
    const Size view = getViewSize();
    renderer.pushClip(nodeToWorld.apply(Rect { 0, 0, view.width, view.height }));
    Node::visit(renderer, parentToWorld);
    renderer.popClip();
}

} // namespace stage
