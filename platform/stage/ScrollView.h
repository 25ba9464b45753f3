#pragma once

#include "stage/Geometry.h"
#include "stage/Node.h"
#include "stage/TouchDispatcher.h"

namespace stage {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // The content offset changed (drag, deceleration, bounce back or a call).
    virtual void scrollViewDidScroll(ScrollView* view) { }
};

enum class ScrollViewDirection { Horizontal, Vertical, Both };

// A window (its content size, the view size) onto a larger container node that the player drags.
//
// The content offset is the container's position in the view: (0, 0) shows the container's
// bottom-left corner at the view's bottom-left; moving the content up means a larger y. The
// offset stays between minContainerOffset() and maxContainerOffset(); content shorter than the
// view sits against the view's top edge (and content narrower than it against the left edge).
//
// Touches: registered with the TouchDispatcher while running, at its touch priority (0 unless
// set), without swallowing, so controls inside the content still get their touches. It takes a
// touch that begins inside the view while touch handling is on. The content follows the finger
// once the touch has moved more than kScrollThreshold points from where it began, and the controls
// inside the content that hold the touch then get it cancelled; a touch that never got that far
// is a tap, not a scroll. On release the content keeps moving with the
// finger's last speed, slowing down frame by frame; with bouncing on it may be dragged or carried
// past the edges and springs back, with bouncing off it stops at the edges. Motion runs in
// `update`, driven by the frame loop.
//
// Drawing is clipped to the view while clipping is on (the default).
class ScrollView : public Node, public TargetedTouchDelegate {
public:
    static constexpr float kScrollThreshold = 7;

    // A view of `viewSize` over `container` (a new empty node when null). Autoreleased.
    static ScrollView* create(Size viewSize, Node* container = nullptr);

    void setViewSize(Size size);
    Size getViewSize() const { return getContentSize(); }
    Node* getContainer() const { return container; }
    // The scrolled content's size (the container's content size).
    void setContainerSize(Size size);
    Size getContainerSize() const;

    void setDirection(ScrollViewDirection value) { direction = value; }
    ScrollViewDirection getDirection() const { return direction; }
    void setBounceable(bool value) { bounceable = value; }
    bool isBounceable() const { return bounceable; }
    void setClippingToBounds(bool value) { clipping = value; }
    bool isClippingToBounds() const { return clipping; }

    // Places the content, clamped to the bounds; tells the delegate; stops any motion under way.
    void setContentOffset(Vec2 offset);
    Vec2 getContentOffset() const;
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;

    // While off, touches are not taken (a touch already taken finishes).
    void setTouchEnabled(bool enabled) { touchEnabled = enabled; }
    bool isTouchEnabled() const { return touchEnabled; }
    void setTouchPriority(int priority);
    int getTouchPriority() const { return touchPriority; }

    void setDelegate(ScrollViewDelegate* value) { delegate = value; }
    ScrollViewDelegate* getDelegate() const { return delegate; }

    // A touch is down on the view.
    bool isDragging() const { return dragging; }
    // The touch that is down (or the last one) has moved far enough to scroll.
    bool isTouchMoved() const { return touchMoved; }
    // The content is still moving after a release (sliding or springing back).
    bool isScrolling() const { return sliding || relocating; }
    // Stops sliding and springing back where the content is.
    void stopScrolling();

    // Points the content moves per notch of a mouse wheel.
    static constexpr float kWheelStep = 40;
    // A mouse wheel turned by `notches` (y: away from the player is positive, scrolling towards
    // what lies above; x: positive scrolls towards what lies right) over this view: the content
    // moves kWheelStep points per notch, clamped to the bounds, without bouncing. A view that
    // scrolls only sideways takes the vertical wheel as sideways (down goes right).
    void scrollByWheel(Vec2 notches);
    // The view a wheel at `world` scrolls: the topmost (last drawn) scroll view of the running
    // scene that is shown, takes touches and contains the point; null when none.
    static ScrollView* findUnder(Vec2 world);

    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void visit(Renderer& renderer, const AffineTransform& parentToWorld) override;

protected:
    ScrollView() = default;
    bool initWithViewSize(Size viewSize, Node* container);
    // Called after every change of the offset; the table view lays out its cells here.
    virtual void didScroll();

private:
    Vec2 clampOffset(Vec2 offset) const;
    Vec2 constrainToDirection(Vec2 delta) const;
    void moveContentTo(Vec2 offset);
    void endTouch();
    void startRelocationIfNeeded();

    Node* container = nullptr; // a child
    ScrollViewDirection direction = ScrollViewDirection::Vertical;
    ScrollViewDelegate* delegate = nullptr;
    bool bounceable = true;
    bool clipping = true;
    bool touchEnabled = true;
    int touchPriority = 0;

    bool dragging = false;
    bool touchMoved = false;
    int touchId = -1;
    Vec2 touchStartLocal; // in the view's own space
    Vec2 lastTouchLocal;
    Vec2 movedThisFrame;
    float sinceLastMove = 0;
    Vec2 velocity; // points per second, in the view's space

    bool sliding = false;
    bool relocating = false;
    Vec2 relocateFrom;
    Vec2 relocateTo;
    float relocateElapsed = 0;
};

} // namespace stage
